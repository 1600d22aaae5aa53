#include "platform/oneshottimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QObject>
#include <QTimer>

OneShotTimer::~OneShotTimer() = default;

struct QtOneShotTimer::Impl {
    // Context object of the pending single shots: deleting it cancels them.
    QObject context;
};

QtOneShotTimer::QtOneShotTimer() : d(std::make_unique<Impl>()) {}

QtOneShotTimer::~QtOneShotTimer() = default;

void QtOneShotTimer::schedule(double seconds, std::function<void()> callback)
{
    if (!callback)
        return;
    double ms = std::isfinite(seconds) ? std::ceil(seconds * 1000.0) : 0.0;
    ms = std::clamp(ms, 0.0, double(std::numeric_limits<int>::max()));
    QTimer::singleShot(int(ms), &d->context, std::move(callback));
}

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
    Entry entry = std::move(*next);
    entries.erase(next);
    clock = std::max(clock, entry.due);
    entry.callback();
    return true;
}

void ManualOneShotTimer::advance(double seconds)
{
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
