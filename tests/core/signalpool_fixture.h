#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/signalpool.h"

// The slots are class-level: every test starts from an empty hub and leaves
// the slots as it found them for the other tests of the program.
class SignalPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_layerpanel = SignalPool::layerpanel;
        saved_colorpanel = SignalPool::colorpanel;
        saved_canvas = SignalPool::canvas;
        SignalPool::layerpanel = {};
        SignalPool::colorpanel = {};
        SignalPool::canvas = {};
    }
    void TearDown() override
    {
        SignalPool::layerpanel = saved_layerpanel;
        SignalPool::colorpanel = saved_colorpanel;
        SignalPool::canvas = saved_canvas;
    }

    static std::string output_of(const std::function<void()>& send)
    {
        testing::internal::CaptureStdout();
        send();
        return testing::internal::GetCapturedStdout();
    }

    SignalPool::LayerRows saved_layerpanel;
    SignalPool::ColorPicker saved_colorpanel;
    SignalPool::Canvas saved_canvas;
};
