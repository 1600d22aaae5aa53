/*
 * Counts a run of taps from alternating press and release calls, comparing each landing with the
 * one before it and keeping the last lift to hand back as the previous location.
 */
#include "shell/zutapcounter.h"

#include <cmath>

ZuTapCounter::ZuTapCounter(int64_t intervalMs, double distance) : interval_ms(intervalMs), max_distance(distance) {}

int ZuTapCounter::press(int64_t timeMs, ZuLocation p, ZuLocation* previous)
{
    const double dx = static_cast<double>(p.x) - press_pt.x;
    const double dy = static_cast<double>(p.y) - press_pt.y;
    const int64_t dt = timeMs - press_time;
    // The time limit is exclusive and the distance inclusive: with 400 ms, a landing at 1400 after
    // one at 1000 starts a new run.
    const bool continues = have_press && released && dt >= 0 && dt < interval_ms &&
                           std::sqrt(dx * dx + dy * dy) <= max_distance;
    count = continues ? count + 1 : 1;
    if (previous)
        *previous = continues ? release_pt : p;
    have_press = true;
    released = false;
    press_time = timeMs;
    press_pt = p;
    return count;
}

void ZuTapCounter::release(ZuLocation p)
{
    if (!have_press)
        return;
    released = true;
    release_pt = p;
}

void ZuTapCounter::reset()
{
    have_press = false;
    released = false;
    count = 0;
}
