/*
 * Turns delays in seconds into Qt single shots, several of which can be pending at once.
 */
#include "platform/qt/qtoneshottimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QObject>
#include <QTimer>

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
    // Rounds up, so 0.0101 s asks for 11 ms; NaN and infinity mean no delay.
    double ms = std::isfinite(seconds) ? std::ceil(seconds * 1000.0) : 0.0;
    // Converting an out-of-range double to int is undefined, so the clamp comes first.
    ms = std::clamp(ms, 0.0, double(std::numeric_limits<int>::max()));
    QTimer::singleShot(int(ms), &d->context, std::move(callback));
}
