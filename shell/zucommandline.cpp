/*
 * Turns the argument list into a checked set of options and later works out the window size. parse
 * reads the arguments left to right, stopping at the first it can't accept, and then tests the
 * combinations, which can't be judged until all are read. A mistake is reported through the error
 * field of the returned value, with the options read so far still set, so callers look there
 * first. A size is range-checked by parse but rounded and fitted only in windowSize, which is
 * given the screen's size.
 */
#include "shell/zucommandline.h"

#include <algorithm>
#include <charconv>

#include "shell/gestureguide.h"

namespace {

// Accepts exactly two integers around the first x. from_chars must stop at the x and at the end of
// the text, so 480x800 gives 480 and 800, while 480x800x2 and x800 fail. A minus sign gets through
// here and is caught by the range test in parse. *out is written only on success.
bool parseSize(const std::string& s, ZuPair* out)
{
    const size_t x = s.find('x');
    if (x == std::string::npos)
        return false;
    int w = 0, h = 0;
    const char* b = s.data();
    auto r1 = std::from_chars(b, b + x, w);
    auto r2 = std::from_chars(b + x + 1, b + s.size(), h);
    if (r1.ec != std::errc() || r1.ptr != b + x || r2.ec != std::errc() || r2.ptr != b + s.size())
        return false;
    *out = ZuPair(w, h);
    return true;
}

} // namespace

// The text repeats values held elsewhere, such as the default of 30 seconds and the rounding to
// 16, so a change to those must be made here too.
std::string ZuCommandLine::usage()
{
    return "usage: quillmoss [--size WxH] [--loupe-follow on|off] [--record FILE] [--stats]\n"
           "       quillmoss --replay FILE [--export PICTURE.png|.ora] [--size WxH]\n"
           "       quillmoss [--open FILE] --export PICTURE.png|.ora\n"
           "       quillmoss [--open SAVED.plist] --timelapse VIDEO.mp4 [--length SECONDS] [--long-side PIXELS]\n"
           "       quillmoss --help | --version\n"
           "\n"
           "  --size WxH            window (and canvas) size in pixels, rounded down to multiples of 16\n"
           "  --loupe-follow on|off whether the loupe follows the finger (kept for later starts)\n"
           "  --record FILE         write every touch to FILE, one event a line: time_ms phase finger x y\n"
           "                        and a stylus's pressure (0..1) where the stroke followed it\n"
           "  --stats               show how long a touch takes to reach the screen (the latest and the\n"
           "                        median over the last second) and the frames painted a second\n"
           "  --replay FILE         play a recording on a new picture without a window, then exit\n"
           "  --export PICTURE.png  after the replay, write the picture as PNG; without --replay, write\n"
           "                        the stored working picture (or the --open one) as PNG, without a window;\n"
           "                        a name ending in .ora writes the layers as OpenRaster instead\n"
           "  --open FILE           the picture to export: a saved picture (.plist), an OpenRaster\n"
           "                        file (.ora) or an image (PNG, JPEG, WebP, TIFF)\n"
           "  --timelapse VIDEO.mp4 a video of the working picture (or the --open saved picture) being\n"
           "                        made, replayed from its history; H.264 MP4, or VP9 WebM for a name\n"
           "                        ending in .webm or where H.264 is missing; progress on standard error\n"
           "  --length SECONDS      how long the making lasts in the video (default 30; the finished\n"
           "                        picture is held 2 s more); a short history gives a shorter video\n"
           "  --long-side PIXELS    scale the video down to at most this many pixels on its long side\n";
}

std::string ZuCommandLine::helpText()
{
    return usage() + "\nIn the window (F1 shows the guide with pictures):\n" + gestureguide::summary();
}

ZuCommandLine ZuCommandLine::parse(const std::vector<std::string>& args)
{
    ZuCommandLine c;
    // length has a default, so its value can't show whether --length was given: --length 30 looks
    // the same as none. These flags keep the two apart for the check after the loop.
    bool length_given = false, long_side_given = false;
    auto fail = [&c](const std::string& why) {
        c.error = why;
        return c;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as the option's value and moves i onto it, so the loop
        // doesn't read it as an option. An empty argument counts as missing, which lets an empty
        // record, replay or open mean "not given" in the later checks.
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return false;
            *v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--size") {
            ZuPair s;
            if (!value(&v) || !parseSize(v, &s))
                return fail("--size needs a size like 480x800");
            // Tested before rounding. Both limits are multiples of 16, so rounding down can't take
            // an accepted side below kMinSide: 170 becomes 160.
            if (s.x < kMinSide || s.y < kMinSide || s.x > kMaxSide || s.y > kMaxSide)
                return fail("--size " + v + ": each side must be from " + std::to_string(kMinSide) + " to " +
                            std::to_string(kMaxSide) + " pixels");
            c.size = s;
        } else if (a == "--loupe-follow") {
            if (!value(&v) || (v != "on" && v != "off"))
                return fail("--loupe-follow needs on or off");
            c.loupe_follow = v == "on";
        } else if (a == "--stats") {
            c.stats = true;
        } else if (a == "--record") {
            if (!value(&c.record))
                return fail("--record needs a file name");
        } else if (a == "--replay") {
            if (!value(&c.replay))
                return fail("--replay needs a file name");
        } else if (a == "--open") {
            if (!value(&c.open))
                return fail("--open needs a file name");
        } else if (a == "--timelapse") {
            if (!value(&c.timelapse))
                return fail("--timelapse needs a file name");
        } else if (a == "--length" || a == "--long-side") {
            int n = 0;
            // On a number too big for int, from_chars still stops after the digits but leaves n at
            // 0, so the range tests below refuse it. The value has to be fetched first, as v is
            // empty until then.
            const bool number = value(&v) && std::from_chars(v.data(), v.data() + v.size(), n).ptr == v.data() + v.size();
            if (a == "--length" && (!number || n < 1 || n > kMaxLength))
                return fail("--length needs a number of seconds from 1 to " + std::to_string(kMaxLength));
            if (a == "--long-side" && (!number || n < 16 || n > kMaxSide))
                return fail("--long-side needs a number of pixels from 16 to " + std::to_string(kMaxSide));
            (a == "--length" ? c.length : c.long_side) = n;
            (a == "--length" ? length_given : long_side_given) = true;
        } else if (a == "--export") {
            if (!value(&c.export_png))
                return fail("--export needs a file name");
        } else {
            return fail("unknown option \"" + a + "\"");
        }
    }
    if ((length_given || long_side_given) && c.timelapse.empty())
        return fail(std::string(length_given ? "--length" : "--long-side") + " needs --timelapse");
    // size and loupe_follow are optionals tested for presence, so --loupe-follow off counts as
    // given too. --stats isn't tested here; the last check refuses it.
    if (!c.timelapse.empty() && (!c.export_png.empty() || !c.replay.empty() || c.size || c.loupe_follow ||
                                 !c.record.empty()))
        return fail("--timelapse takes only --open, --length and --long-side");
    if (!c.open.empty() && c.export_png.empty() && c.timelapse.empty())
        return fail("--open needs --export or --timelapse");
    // --open with --replay alone has already failed above for want of --export, so this catches
    // the three together.
    if (!c.open.empty() && !c.replay.empty())
        return fail("--open and --replay cannot be used together");
    if (!c.export_png.empty() && c.replay.empty() && (c.size || c.loupe_follow || !c.record.empty()))
        return fail("--export without --replay takes only --open");
    if (!c.replay.empty() && !c.record.empty())
        return fail("--record and --replay cannot be used together");
    if (!c.replay.empty() && c.loupe_follow)
        return fail("--loupe-follow has no effect on a replay");
    if (c.stats && (!c.replay.empty() || !c.export_png.empty() || !c.timelapse.empty()))
        return fail("--stats shows in the window; --replay, --export and --timelapse open none");
    return c;
}

ZuPair ZuCommandLine::windowSize(std::optional<ZuPair> requested, ZuPair screen, std::string* notice)
{
    if (notice)
        notice->clear();
    const bool screenKnown = screen.x > 0 && screen.y > 0;
    // Without a request, one side shorter than the default is enough to take the whole screen:
    // 1024x600 gives 1024x592 after rounding.
    ZuPair s(480, 800);
    if (requested)
        s = *requested;
    else if (screenKnown && (screen.x < 480 || screen.y < 800))
        s = screen;
    // A window larger than the screen would hide part of the canvas and
    // the panels with it.
    if (requested && screenKnown && (s.x > screen.x || s.y > screen.y)) {
        // Each side is cut and rounded on its own: 1000x700 on an 800x600 screen gives 800x592.
        // kMinSide wins over the screen, so where a screen side is under 160 pixels the window
        // stays larger than it.
        const ZuPair fitted(std::max(std::min(s.x, screen.x) & ~15, kMinSide),
                            std::max(std::min(s.y, screen.y) & ~15, kMinSide));
        if (notice)
            *notice = "the size " + std::to_string(s.x) + "x" + std::to_string(s.y) + " does not fit the screen (" +
                      std::to_string(screen.x) + "x" + std::to_string(screen.y) + "); the window is " +
                      std::to_string(fitted.x) + "x" + std::to_string(fitted.y) + " instead.";
        return fitted;
    }
    // Clearing the low four bits rounds down to a multiple of 16: 500x810 gives 496x800.
    return ZuPair(s.x & ~15, s.y & ~15);
}
