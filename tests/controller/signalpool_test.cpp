#include <gtest/gtest.h>

#include "controller/canvascontroller.h"
#include "core/signalpool.h"
#include "tests/core/signalpool_fixture.h"

namespace {

TEST_F(SignalPoolTest, CurrentChangedStillReachesTheControllerWithoutPanel)
{
    // The controller registers itself and the panels it holds; take the
    // layer panel away again.
    CanvasController controller(nullptr);
    ASSERT_EQ(SignalPool::canvas.owner, &controller);
    SignalPool::layerpanel = {};

    // Only the panel is reported missing: the controller took its call.
    EXPECT_EQ(output_of([] { SignalPool::currentChanged(2); }), "layerpanel = 0\n");
    // The dialog request reaches the controller, which does nothing with it.
    EXPECT_EQ(output_of([] { SignalPool::colorpanel_showDialog(ZuColor(10, 20, 30)); }), "");
}

} // namespace
