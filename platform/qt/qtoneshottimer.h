#pragma once

#include <functional>
#include <memory>

#include "platform/oneshottimer.h"

// The real timer, on the Qt event loop. Callbacks still pending when the
// object is destroyed never run.
class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer();
    ~QtOneShotTimer() override;
    void schedule(double seconds, std::function<void()> callback) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
