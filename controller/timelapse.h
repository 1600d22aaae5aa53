#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A video of a picture being made, rendered after the fact from the
// picture's own history: its steps replay, segment by segment, on a stack of
// the picture's size, and frames are taken at even steps of the work so that
// the video lasts the chosen length. The last frame is the finished picture,
// held for a moment.
namespace timelapse {

struct Options {
    int seconds = 30;     // the making part; a short history gives fewer frames, never repeated ones
    int fps = 30;
    int longSide = 0;     // scale down to at most this many pixels on the long side; 0: the picture's size
    int holdSeconds = 2;  // the finished picture at the end
    // Where the history ends in WebM (VP9) rather than MP4 (H.264).
    bool webm = false;
};

// What a time-lapse replays: the making of a picture in the history's byte
// form (its first step a whole picture). It is a copy, so rendering it on
// another thread leaves the picture being painted alone.
struct Source {
    int width = 0, height = 0;
    std::vector<uint8_t> making;
};

struct Result {
    bool ok = false;
    bool cancelled = false;
    std::string path;     // where the video went
    std::string error;    // the whole sentence, for an alert
    std::string reason;   // the cause alone, for a notice
    std::string warning;  // steps that did not replay: the video covers those before them
    int frames = 0;       // frames written, the held end included
    int width = 0, height = 0;
};

// Called now and then with the share of the work done (0..1); returning
// false cancels.
using Progress = std::function<bool(double done)>;

// The video into the folder (made when missing), named after the date and
// time like the other exports.
Result renderToFolder(const Source& source, const Options& options, const std::string& folder,
                      const Progress& progress = {});
// The video at path, replacing what is there only once it is whole. A path
// ending in ".webm" asks for WebM; where H.264 is not available an ".mp4"
// path becomes ".webm" (Result::path says so).
Result renderToFile(const Source& source, const Options& options, const std::string& path,
                    const Progress& progress = {});

// The making of a saved picture (a .plist document); nothing, with the
// reason, when it has none or cannot be read.
std::optional<Source> sourceOfDocument(const std::string& path, std::string* why);

// The user's words for a picture without history.
extern const char kNoHistory[];

} // namespace timelapse
