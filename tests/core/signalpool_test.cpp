/*
 * Sends each listed signal while the fixture keeps all receiver slots empty, and compares the
 * printed notice with the receiver that the signal should have reached.
 */
#include <gtest/gtest.h>

#include "core/signalpool.h"
#include "tests/core/signalpool_fixture.h"

namespace {

TEST_F(SignalPoolTest, EverySignalNamesItsMissingReceiver)
{
    struct Case {
        const char* signal;
        // The call is stored and not made here, because output_of has to start capturing stdout
        // before the signal is sent.
        std::function<void()> send;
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
    // The whole output is compared, so an extra line, a missing one or the two currentChanged
    // lines in the other order all fail. The notice names only the receiver, hence the signal name
    // in the message.
    for (const Case& c : cases)
        EXPECT_EQ(output_of(c.send), c.notice) << c.signal;
}

} // namespace
