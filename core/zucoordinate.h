#pragma once

#include <cmath>
#include <cstdint>

#include "core/zupair.h"

// Screen coordinates are bounded where they enter the program: touches from
// the platform, lines of a touch recording, and the controller's input
// events. No screen comes near a million pixels, so the bound never moves an
// ordinary touch, and within it every sum, difference, square and zoom shift
// the controller and the touch view compute fits an int32_t (2^20 shifted by
// the deepest zoom is 2^24; the square of a difference, 2^42, is taken in
// 64 bits).
inline constexpr int32_t kZuCoordinateLimit = 1 << 20;

// Pulls a coordinate into [-kZuCoordinateLimit, kZuCoordinateLimit].
// Infinities go to the nearer end; NaN, which has no place at all, reads 0.
inline float zuClampCoordinate(float v)
{
    constexpr float lim = float(kZuCoordinateLimit);
    if (std::isnan(v))
        return 0.0f;
    return v < -lim ? -lim : (v > lim ? lim : v);
}

// The same from a double (as windowing systems give positions), before it
// is narrowed: a double beyond float's range does not convert at all.
inline float zuClampCoordinate(double v)
{
    constexpr double lim = double(kZuCoordinateLimit);
    if (std::isnan(v))
        return 0.0f;
    return float(v < -lim ? -lim : (v > lim ? lim : v));
}

inline int32_t zuClampCoordinate(int32_t v)
{
    return v < -kZuCoordinateLimit ? -kZuCoordinateLimit : (v > kZuCoordinateLimit ? kZuCoordinateLimit : v);
}

inline ZuPair zuClampPoint(const ZuPair& p)
{
    return ZuPair(zuClampCoordinate(p.x), zuClampCoordinate(p.y));
}

// dx * dx + dy * dy without overflow for any two int32_t differences: each
// difference is at most 2^32 in magnitude, and is capped at 2^30 before
// squaring so the sum stays below 2^62. Distances beyond the cap only ever
// meet "is it longer than" checks with far smaller limits.
inline int64_t zuSquaredDistance(int64_t dx, int64_t dy)
{
    constexpr int64_t cap = int64_t(1) << 30;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    dx = dx > cap ? cap : dx;
    dy = dy > cap ? cap : dy;
    return dx * dx + dy * dy;
}
