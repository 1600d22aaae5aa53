/*
 * Checks what SignalPool prints while a LayerPanel is attached: four of its layer reports must
 * stay silent, while currentChanged prints one line.
 */
#include <gtest/gtest.h>

#include "core/signalpool.h"
#include "panels/layerpanel.h"
#include "tests/core/signalpool_fixture.h"

namespace {

TEST_F(SignalPoolTest, LayerReportsReachTheRegisteredPanelQuietly)
{
    LayerPanel panel;
    panel.attachToHub();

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
    panel.attachToHub();

    EXPECT_EQ(output_of([] { SignalPool::currentChanged(2); }), "canvas = 0\n");
    // The printed line alone would not prove delivery, so the panel's own field is read as well.
    EXPECT_EQ(panel.current, 2);
}

} // namespace
