#pragma once

#include <cstdint>

#include "shell/zutouch.h"

// Counts quick taps on one spot the way the platform counts double clicks:
// a finger landing within the interval of the previous landing and within
// the distance of it continues the run. Time comes from the caller, so a
// replay counts exactly as the live session did.
class ZuTapCounter {
public:
    ZuTapCounter(int64_t intervalMs, double distance);

    // A single finger lands at p. Returns its tap count; `previous` receives
    // where the previous tap of the run lifted, or p when a new run starts.
    int press(int64_t timeMs, ZuLocation p, ZuLocation* previous);
    // The finger of the latest press lifted at p.
    void release(ZuLocation p);
    // Several fingers at once are no tap: the next landing starts a new run.
    void reset();

    int64_t intervalMs() const { return interval_ms; }
    double distance() const { return max_distance; }

private:
    int64_t interval_ms;
    double max_distance;
    bool have_press = false;
    bool released = false;
    int64_t press_time = 0;
    ZuLocation press_pt;
    ZuLocation release_pt;
    int count = 0;
};
