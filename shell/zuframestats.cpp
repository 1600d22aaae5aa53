/*
 * Measures input waits and counts canvas paints over a sliding window. Each input goes through
 * inputArrived and then inputHandled, which starts a wait if a repaint was asked for; the next
 * framePainted that isn't overlay-only ends the wait and stores it as a sample.
 */
#include "shell/zuframestats.h"

#include <algorithm>
#include <cstdio>
#include <vector>

void ZuFrameStats::inputArrived(double nowMs)
{
    arrived = nowMs;
}

void ZuFrameStats::inputHandled(bool repaintAsked)
{
    // A wait already running is kept: inputs at 100 and 105 shown by a paint at 112 give one wait
    // of 12 ms.
    if (repaintAsked && arrived && !waiting_since)
        waiting_since = arrived;
    arrived.reset();
}

void ZuFrameStats::framePainted(double nowMs, bool overlayOnly)
{
    forget(nowMs);
    if (overlayOnly)
        return;
    frames.push_back(nowMs);
    if (waiting_since) {
        last = std::max(0.0, nowMs - *waiting_since);
        waits.push_back({nowMs, *last});
        waiting_since.reset();
    }
}

// Stops at the first entry young enough, so times must not run backwards. An entry exactly
// kWindowMs old is dropped.
void ZuFrameStats::forget(double nowMs)
{
    while (!frames.empty() && frames.front() <= nowMs - kWindowMs)
        frames.pop_front();
    while (!waits.empty() && waits.front().at <= nowMs - kWindowMs)
        waits.pop_front();
}

ZuFrameStats::Summary ZuFrameStats::summary(double nowMs)
{
    forget(nowMs);
    Summary s;
    s.last_ms = last;
    // The count is a rate only because the window is one second long.
    s.fps = int(frames.size());
    if (!waits.empty()) {
        std::vector<double> ms;
        ms.reserve(waits.size());
        for (const Sample& w : waits)
            ms.push_back(w.ms);
        // The upper middle of an even count: a median never better than half the waits.
        const auto mid = ms.begin() + ptrdiff_t(ms.size() / 2);
        std::nth_element(ms.begin(), mid, ms.end());
        s.median_ms = *mid;
    }
    return s;
}

std::string ZuFrameStats::text(const Summary& s)
{
    char buf[96];
    auto ms = [](const std::optional<double>& v, char* out, size_t n) {
        if (v)
            std::snprintf(out, n, "%.2f ms", *v);
        else
            std::snprintf(out, n, "-");
    };
    char last[32], median[32];
    ms(s.last_ms, last, sizeof last);
    ms(s.median_ms, median, sizeof median);
    std::snprintf(buf, sizeof buf, "touch to screen %s, median %s, %d fps", last, median, s.fps);
    return buf;
}
