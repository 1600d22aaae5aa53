#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Runs a callback once, after an interval, on the main thread. The controller
// holds one of these so that tests can drive time by hand; the real one runs
// on the event loop of the platform (platform/qt/qtoneshottimer.h).
class OneShotTimer {
public:
    virtual ~OneShotTimer();
    virtual void schedule(double seconds, std::function<void()> callback) = 0;
};

// A timer for tests: time moves only when advance() is called.
class ManualOneShotTimer : public OneShotTimer {
public:
    void schedule(double seconds, std::function<void()> callback) override;

    // Moves time on and runs every callback that fell due, earliest first
    // (callbacks due at the same moment in the order they were scheduled).
    // A callback may schedule again; it runs too if it falls due in the window.
    void advance(double seconds);
    // Runs everything pending, however far away.
    void fireAll();

    size_t pending() const { return entries.size(); }
    double now() const { return clock; }

private:
    struct Entry {
        double due;
        unsigned long long order;
        std::function<void()> callback;
    };
    bool runNextDueBy(double limit);

    std::vector<Entry> entries;
    double clock = 0.0;
    unsigned long long nextOrder = 0;
};
