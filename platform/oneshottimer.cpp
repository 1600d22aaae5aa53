/*
 * Keeps a manual clock and a list of waiting callbacks; advance and fireAll repeat runNextDueBy,
 * which takes out the earliest entry, moves the clock to it and calls it.
 */
#include "platform/oneshottimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

OneShotTimer::~OneShotTimer() = default;

void ManualOneShotTimer::schedule(double seconds, std::function<void()> callback)
{
    if (!callback)
        return;
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    entries.push_back(Entry{clock + seconds, nextOrder++, std::move(callback)});
}

bool ManualOneShotTimer::runNextDueBy(double limit)
{
    auto next = std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    if (next == entries.end() || next->due > limit)
        return false;
    // Taken out before the call: the callback may schedule again, which can reallocate entries and
    // invalidate next.
    Entry entry = std::move(*next);
    entries.erase(next);
    clock = std::max(clock, entry.due);
    entry.callback();
    return true;
}

void ManualOneShotTimer::advance(double seconds)
{
    // A negative interval leaves the clock where it is.
    const double target = clock + std::max(0.0, seconds);
    while (runNextDueBy(target)) {
    }
    clock = target;
}

void ManualOneShotTimer::fireAll()
{
    while (runNextDueBy(std::numeric_limits<double>::infinity())) {
    }
}
