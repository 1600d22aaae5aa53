/*
 * Checks how an instant and its UTC offset become date text, how that text becomes a document
 * name, and how the wall and absolute clocks behave. A test can replace either clock with a
 * function, and passing an empty one ends the replacement. The replacement outlasts the call that
 * sets it, so a test clears it before it ends.
 */
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/platformtime.h"

using namespace platform;

TEST(DateText, LocalTimeWithOffset)
{
    struct Case {
        int64_t unix;
        int offset;
        const char* text;
    } cases[] = {
        {0, 0, "1970-01-01 00:00:00 +0000"},
        {1797299353, 0, "2026-12-15 01:49:13 +0000"},
        // The offset moves the local date across midnight both ways.
        {1797299353, -8 * 3600, "2026-12-14 17:49:13 -0800"},
        {1797299353, 5 * 3600 + 1800, "2026-12-15 07:19:13 +0530"},
        {1709164800 + 3599, 0, "2024-02-29 00:59:59 +0000"},
        {-1, 0, "1969-12-31 23:59:59 +0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateText(WallTime{c.unix, c.offset}), c.text);
    }
}

TEST(DateText, DocumentNamesDropColonsAndJoinWithUnderscores)
{
    EXPECT_EQ(documentBaseName("2026-12-15 01:49:13 +0000"), "2026-12-15_014913_+0000");
    EXPECT_EQ(documentBaseName("2026-12-14 17:49:13 -0800"), "2026-12-14_174913_-0800");
}

TEST(DateText, CurrentTimeHasTheFormatAndCanBeInjected)
{
    EXPECT_TRUE(std::regex_match(dateText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")))
        << dateText();
    // One hour of offset turns 01:49:13 UTC into 02:49:13 and is written as +0100.
    setWallTimeSourceForTesting([] { return WallTime{1797299353, 3600}; });
    EXPECT_EQ(dateText(), "2026-12-15 02:49:13 +0100");
    setWallTimeSourceForTesting({});
}

// The real clock reads the offset of the local zone at the instant, in the
// zone the environment names. POSIX zone strings need no zone database.
TEST(WallTime, RealClockCarriesTheLocalOffset)
{
    const char* was = std::getenv("TZ");
    // Copied, because setenv may overwrite the text that getenv pointed to.
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    const struct {
        const char* zone;
        // POSIX zone strings count hours west of Greenwich as positive, so -5:30 lies east and
        // gives 5 * 3600 + 1800 = 19800 seconds.
        int offset;
    } cases[] = {{"UTC0", 0}, {"<+0530>-5:30", 5 * 3600 + 1800}, {"<-08>8", -8 * 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        tzset();
        const int64_t before = int64_t(std::time(nullptr));
        const WallTime now = currentWallTime();
        EXPECT_EQ(now.utcOffsetSeconds, c.offset);
        EXPECT_GE(now.unixSeconds, before);
        EXPECT_LE(now.unixSeconds, before + 2);
    }
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    // The C library is told to read TZ again, or later tests could keep the last zone of the loop.
    tzset();
}

TEST(AbsoluteTime, SteadyAndInjectable)
{
    const double a = absoluteTime();
    const double b = absoluteTime();
    EXPECT_LE(a, b);
    double fake = 1000.0;
    // The lambda holds fake by reference, so adding 60 moves the clock without setting the source
    // again. It must be cleared before fake goes out of scope.
    setAbsoluteTimeSourceForTesting([&] { return fake; });
    EXPECT_EQ(absoluteTime(), 1000.0);
    fake += 60.0;
    EXPECT_EQ(absoluteTime(), 1060.0);
    setAbsoluteTimeSourceForTesting({});
    EXPECT_GE(absoluteTime(), b);
}
