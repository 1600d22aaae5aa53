#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Seconds from a steady clock; only differences mean anything.
double absoluteTime();

// A wall-clock instant with the local offset from UTC that applied to it.
struct WallTime {
    int64_t unixSeconds = 0;
    int utcOffsetSeconds = 0;
};
WallTime currentWallTime();

// "YYYY-MM-DD HH:MM:SS +ZZZZ" in the local time of the instant.
std::string dateText();
std::string dateText(const WallTime& when);

// The date text with every ":" removed and every " " made "_", the base name
// of a saved document: "2026-12-15_014913_+0000".
std::string documentBaseName(const std::string& dateText);

// Tests replace the clocks; an empty function restores the real one.
void setAbsoluteTimeSourceForTesting(std::function<double()> source);
void setWallTimeSourceForTesting(std::function<WallTime()> source);

} // namespace platform
