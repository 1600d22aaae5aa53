#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/zupen.h"

// A touch recording is text, one finger event a line:
//     time_ms phase finger x y [pressure]
// with phase one of down, move, up, cancel, and a stylus's pressure (0 to 1)
// where a stroke followed it; a line without one is a finger's. Blank lines
// and lines starting with '#' are skipped. Lines that share a time and a
// phase form one event, as the platform delivered them.
enum class ZuTouchPhase { Down, Move, Up, Cancel };

struct ZuTouchLine {
    int64_t time_ms = 0;
    ZuTouchPhase phase = ZuTouchPhase::Down;
    int finger = 0;
    float x = 0.0f;
    float y = 0.0f;
    ZuPressure pressure = std::nullopt;
};

struct ZuTouchRecording {
    std::vector<ZuTouchLine> lines;
    // Empty when the text was read whole; otherwise what was wrong, and the
    // number of the first offending line (counted from 1).
    std::string error;
    int error_line = 0;

    bool ok() const { return error.empty(); }

    // Refuses the whole text at its first bad line: a line that does not
    // parse, a time that runs backwards, a finger that lands twice or moves
    // or lifts without having landed.
    static ZuTouchRecording parse(const std::string& text);
    static std::string format(const ZuTouchLine& line);
    static const char* phaseName(ZuTouchPhase p);
};
