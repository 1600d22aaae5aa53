/*
 * Sends signals through the static functions of SignalPool with receivers missing or registered,
 * and judges the result by standard output and by the receiver's state. A null receiver pointer
 * yields one line such as canvas = 0, while a registered receiver yields no line of its own. The
 * fixture clears the four pointers, a test body registers what it needs, and output_of collects
 * what the signals print.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "controller/canvascontroller.h"
#include "layers/signalpool.h"
#include "panels/layerpanel.h"

namespace {

// The receivers are class-level: every test starts from an empty hub and
// leaves the pointers as it found them for the other tests of the program.
class SignalPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_layerpanel = SignalPool::layerpanel;
        saved_colorpanel = SignalPool::colorpanel;
        saved_canvas = SignalPool::canvas;
        saved_layeredpainter = SignalPool::layeredpainter;
        SignalPool::layerpanel = nullptr;
        SignalPool::colorpanel = nullptr;
        SignalPool::canvas = nullptr;
        SignalPool::layeredpainter = nullptr;
    }
    // Runs after the locals of the test body are destroyed, so putting the saved pointers back
    // also removes the address of a panel or controller that a test registered.
    void TearDown() override
    {
        SignalPool::layerpanel = saved_layerpanel;
        SignalPool::colorpanel = saved_colorpanel;
        SignalPool::canvas = saved_canvas;
        SignalPool::layeredpainter = saved_layeredpainter;
    }

    static std::string output_of(const std::function<void()>& send)
    {
        // Only one stdout capture can be open at a time in GoogleTest, so send must not call
        // output_of or start a capture itself.
        testing::internal::CaptureStdout();
        send();
        return testing::internal::GetCapturedStdout();
    }

    LayerPanel* saved_layerpanel = nullptr;
    ColorPanel* saved_colorpanel = nullptr;
    CanvasController* saved_canvas = nullptr;
    LayeredPainter* saved_layeredpainter = nullptr;
};

TEST_F(SignalPoolTest, EverySignalNamesItsMissingReceiver)
{
    struct Case {
        const char* signal;
        std::function<void()> send;
        // Compared as the whole output, so the newline, the number of lines and their order all
        // count.
        const char* notice;
    };
    const Case cases[] = {
        {"hueChanged", [] { SignalPool::hueChanged(768); }, "colorpanel = 0\n"},
        {"satlum_selected", [] { SignalPool::satlum_selected(1, 2, 3); }, "colorpanel = 0\n"},
        {"toolPanelChanged", [] { SignalPool::toolPanelChanged(); }, "canvas = 0\n"},
        {"showingChanged", [] { SignalPool::showingChanged(0, true); }, "layerpanel = 0\n"},
        {"compositionChanged", [] { SignalPool::compositionChanged(0, 4); }, "layerpanel = 0\n"},
        {"alphaChanged", [] { SignalPool::alphaChanged(0, 64); }, "layerpanel = 0\n"},
        {"numOfLayersChanged", [] { SignalPool::numOfLayersChanged(3); }, "layerpanel = 0\n"},
        {"colorpanel_selected", [] { SignalPool::colorpanel_selected(0xF800); }, "canvas = 0\n"},
        {"colorpanel_finished", [] { SignalPool::colorpanel_finished(); }, "canvas = 0\n"},
        {"colorpanel_showDialog", [] { SignalPool::colorpanel_showDialog(ZuColor(1, 2, 3)); },
         "canvas = 0\n"},
        {"paletteChanged", [] { SignalPool::paletteChanged(); }, "canvas = 0\n"},
        // Two receivers, each reported on its own line.
        {"currentChanged", [] { SignalPool::currentChanged(2); }, "layerpanel = 0\ncanvas = 0\n"},
    };
    // EXPECT rather than ASSERT lets the remaining signals run after a mismatch, and the signal
    // name tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(output_of(c.send), c.notice) << c.signal;
}

TEST_F(SignalPoolTest, LayerReportsReachTheRegisteredPanelQuietly)
{
    LayerPanel panel;
    SignalPool::layerpanel = &panel;

    // The canvas pointer is still null here; these four signals concern the layer panel alone, so
    // that must not be reported.
    EXPECT_EQ(output_of([] {
                  SignalPool::showingChanged(1, false);
                  SignalPool::compositionChanged(1, 2);
                  SignalPool::alphaChanged(1, 200);
                  SignalPool::numOfLayersChanged(4);
              }),
              "");
}

TEST_F(SignalPoolTest, CurrentChangedStillReachesThePanelWithoutController)
{
    LayerPanel panel;
    SignalPool::layerpanel = &panel;

    EXPECT_EQ(output_of([] { SignalPool::currentChanged(2); }), "canvas = 0\n");
    // The notice alone would not prove delivery; the stored 2 shows that a missing controller does
    // not cut the signal short.
    EXPECT_EQ(panel.current, 2);
}

TEST_F(SignalPoolTest, CurrentChangedStillReachesTheControllerWithoutPanel)
{
    // The controller registers itself and the panels it holds; take the
    // layer panel away again.
    CanvasController controller(nullptr);
    // The check below means something only if the constructor registered this controller, so a
    // failure stops the test here.
    ASSERT_EQ(SignalPool::canvas, &controller);
    SignalPool::layerpanel = nullptr;

    // Only the panel is reported missing: the controller took its call.
    EXPECT_EQ(output_of([] { SignalPool::currentChanged(2); }), "layerpanel = 0\n");
    // The dialog request reaches the controller, which does nothing with it.
    EXPECT_EQ(output_of([] { SignalPool::colorpanel_showDialog(ZuColor(10, 20, 30)); }), "");
}

} // namespace
