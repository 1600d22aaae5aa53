/*
 * Checks the two static functions of ZuCommandLine: parse, which turns an argument list into
 * option fields or a non-empty error, and windowSize, which derives a window from an optional
 * request and the screen. Accepted command lines are checked field by field, defaults included,
 * while refused ones and window sizes run from tables. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "shell/zucommandline.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ReadsEveryOption)
{
    const ZuCommandLine c = ZuCommandLine::parse(
        Args{"--size", "320x480", "--loupe-follow", "on", "--record", "session.txt", "--stats"});
    // Stops the test here on a refused line, since the field checks below would only add noise.
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(c.stats);
    ASSERT_TRUE(c.size);
    EXPECT_EQ(*c.size, ZuPair(320, 480));
    EXPECT_EQ(c.loupe_follow, std::optional<bool>(true));
    EXPECT_EQ(c.record, "session.txt");

    const ZuCommandLine r = ZuCommandLine::parse(Args{"--replay", "in.txt", "--export", "out.png"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.replay, "in.txt");
    EXPECT_EQ(r.export_png, "out.png");
    EXPECT_FALSE(r.size);

    const ZuCommandLine o = ZuCommandLine::parse(Args{"--open", "a.plist", "--export", "out.png"});
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.open, "a.plist");
    EXPECT_EQ(o.export_png, "out.png");
    // Export needs no source option, whereas the table of refused lines has --open without an
    // export.
    EXPECT_EQ(ZuCommandLine::parse(Args{"--export", "out.png"}).error, "");

    const ZuCommandLine t = ZuCommandLine::parse(
        Args{"--open", "a.plist", "--timelapse", "v.mp4", "--length", "12", "--long-side", "1080"});
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.timelapse, "v.mp4");
    EXPECT_EQ(t.length, 12);
    EXPECT_EQ(t.long_side, 1080);
    // Pins the defaults: a length of 30, and a long side of 0 when none was asked for.
    const ZuCommandLine plain = ZuCommandLine::parse(Args{"--timelapse", "v.mp4"});
    EXPECT_EQ(plain.length, 30);
    EXPECT_EQ(plain.long_side, 0);

    EXPECT_TRUE(ZuCommandLine::parse(Args{"--help"}).help);
    EXPECT_TRUE(ZuCommandLine::parse(Args{"--version"}).version);
    const ZuCommandLine none = ZuCommandLine::parse(Args{});
    EXPECT_EQ(none.error, "");
    // For the optional fields this tests presence, so a loupe_follow holding false would fail here
    // as well.
    EXPECT_FALSE(none.size || none.loupe_follow || none.help || none.version || none.stats);
}

TEST(CommandLine, RefusesWhatItCannotUse)
{
    // Some rows lack a value or have a malformed or out-of-range one, such as "5s", where trailing
    // letters must not be ignored, or 3601. Others combine options that are fine alone, or leave
    // out one that another depends on: --length 5 is refused without --timelapse. An unknown
    // option and a bare file name close the list.
    const Args bad[] = {
        {"--size"},
        {"--size", "320"},
        {"--size", "320x"},
        {"--size", "x480"},
        {"--size", "-320x480"},
        {"--size", "100x480"},
        {"--size", "320x99999"},
        {"--loupe-follow", "yes"},
        {"--record"},
        {"--replay"},
        {"--open", "a.plist"},
        {"--export", "a.png", "--size", "320x480"},
        {"--export", "a.png", "--record", "b.txt"},
        {"--open", "a.plist", "--replay", "b.txt", "--export", "c.png"},
        {"--replay", "a.txt", "--record", "b.txt"},
        {"--replay", "a.txt", "--loupe-follow", "on"},
        {"--timelapse"},
        {"--length", "5"},
        {"--long-side", "720"},
        {"--timelapse", "v.mp4", "--length", "0"},
        {"--timelapse", "v.mp4", "--length", "3601"},
        {"--timelapse", "v.mp4", "--length", "5s"},
        {"--timelapse", "v.mp4", "--long-side", "8"},
        {"--timelapse", "v.mp4", "--export", "a.png"},
        {"--timelapse", "v.mp4", "--replay", "a.txt"},
        {"--stats", "--replay", "a.txt"},
        {"--stats", "--export", "a.png"},
        {"--stats", "--timelapse", "v.mp4"},
        {"--frobnicate"},
        {"picture.png"},
    };
    for (const Args& a : bad) {
        std::string joined;
        for (const auto& s : a)
            joined += s + " ";
        SCOPED_TRACE(joined);
        // Any non-empty error passes, so messages can be reworded freely.
        EXPECT_NE(ZuCommandLine::parse(a).error, "");
    }
}

TEST(CommandLine, WindowSizeFollowsTheScreenAndMultiplesOf16)
{
    // Sides round down to multiples of 16: 333x501 gives 20 * 16 = 320 by 31 * 16 = 496. A request
    // is first cut to the screen, so 2160x3840 on 1920x1080 becomes 1920x1080 and then 1920x1072.
    // Rounding alone gives no notice, but 1025 on a height of 1024 does, though it would round to
    // 1024 anyway.
    struct Case {
        std::optional<ZuPair> requested;
        ZuPair screen;
        ZuPair expected;
        bool told; // a notice says the request was cut to the screen
    } cases[] = {
        {std::nullopt, {1920, 1080}, {480, 800}, false},  // a desktop: a portrait window
        {std::nullopt, {2560, 1600}, {480, 800}, false},
        {std::nullopt, {390, 844}, {384, 832}, false},    // a handheld: all of it
        {std::nullopt, {0, 0}, {480, 800}, false},        // no screen known
        {ZuPair(333, 501), {2560, 1600}, {320, 496}, false},
        {ZuPair(2160, 3840), {1920, 1080}, {1920, 1072}, true},  // larger than the screen: cut to it
        {ZuPair(480, 800), {1280, 1024}, {480, 800}, false},
        {ZuPair(480, 1024), {1280, 1024}, {480, 1024}, false},   // exactly the screen fits
        {ZuPair(480, 1025), {1280, 1024}, {480, 1024}, true},
        {ZuPair(2160, 3840), {0, 0}, {2160, 3840}, false},       // no screen (a replay): as asked
    };
    for (const Case& c : cases) {
        // Starts non-empty so that a case without a notice passes only if the call clears the
        // string.
        std::string notice = "stale";
        EXPECT_EQ(ZuCommandLine::windowSize(c.requested, c.screen, &notice), c.expected)
            << c.screen.x << "x" << c.screen.y;
        EXPECT_EQ(!notice.empty(), c.told) << notice;
        if (c.told) {
            // The notice must name the final size, after cutting and rounding: 1920x1072, not the
            // screen's 1920x1080.
            EXPECT_NE(notice.find(std::to_string(c.expected.x) + "x" + std::to_string(c.expected.y)),
                      std::string::npos)
                << notice;
        }
    }
}

} // namespace
