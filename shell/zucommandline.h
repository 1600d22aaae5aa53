#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/zupair.h"

// The program's options. Without any, it starts as it always does.
//   quillmoss [--size WxH] [--loupe-follow on|off] [--record FILE] [--stats]
//   quillmoss --replay FILE [--export PICTURE.png] [--size WxH]
//   quillmoss [--open SAVED.plist|IMAGE] --export PICTURE.png
//   quillmoss [--open SAVED.plist] --timelapse VIDEO.mp4 [--length SECONDS] [--long-side PIXELS]
//   quillmoss --help | --version
struct ZuCommandLine {
    std::optional<ZuPair> size;
    std::optional<bool> loupe_follow;
    std::string record;
    std::string replay;
    std::string export_png;
    std::string open;
    std::string timelapse;
    int length = 30;     // seconds of a time-lapse's making
    int long_side = 0;   // 0: the picture's own size
    bool stats = false;  // the touch-to-screen and frame-rate overlay
    bool help = false;
    bool version = false;
    // Empty when the arguments were understood.
    std::string error;

    static ZuCommandLine parse(const std::vector<std::string>& args);
    // The options; shown after a mistake in them.
    static std::string usage();
    // The options and then the gestures, for --help.
    static std::string helpText();

    // The window size: the requested one, else the whole screen when it is
    // small (a handheld), else a portrait 480 x 800. Rounded down to
    // multiples of 16. A requested side longer than the screen's (when the
    // screen is known, not 0 x 0) is cut to it, and *notice, when given,
    // says so in words for the user; otherwise it is left empty.
    static ZuPair windowSize(std::optional<ZuPair> requested, ZuPair screen, std::string* notice = nullptr);

    static constexpr int kMinSide = 160;
    static constexpr int kMaxSide = 8192;
    static constexpr int kMaxLength = 3600;
};
