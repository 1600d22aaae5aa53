// The loupe's placement and the area of the screen buffer it magnifies, and
// the canvas view's redraw bookkeeping.
#include <gtest/gtest.h>

#include "controller/zuloupe.h"
#include "controller/zuview.h"

namespace {

TEST(ZuLoupe, SitsOneLoupeHeightAboveTheFingerOrBelowNearTheTop)
{
    ZuLoupe loupe;
    loupe.setPosCenterX(100, 50);
    EXPECT_EQ(loupe.center.x, 100.0f);
    EXPECT_EQ(loupe.center.y, 130.0f);
    loupe.setPosCenterX(100, 100);
    EXPECT_EQ(loupe.center.y, 20.0f);
}

TEST(ZuLoupe, MagnifiedAreaStaysInsideTheBuffer)
{
    ZuView view(320, 480);
    ZuLoupe loupe;
    loupe.setup(&view);
    EXPECT_TRUE(loupe.hidden);
    EXPECT_TRUE(loupe.sourceRect().isEmpty()) << "no buffer yet: nothing to draw";
    view.setBufferSize(320 * 480);
    struct {
        int cx, cy;
        ZuRect want;
    } cases[] = {
        {0, 0, ZuRect(0, 0, 18, 18)},
        {319, 100, ZuRect(301, 91, 18, 18)},
        {311, 100, ZuRect(302, 91, 18, 18)},
        {-40, 900, ZuRect(0, 480 - 19, 18, 18)},
    };
    for (auto& k : cases) {
        loupe.setBufCenterX(k.cx, k.cy);
        EXPECT_EQ(loupe.sourceRect(), k.want) << k.cx << "," << k.cy;
    }
}

TEST(ZuLoupe, FrameColorBecomesOpaque)
{
    ZuLoupe loupe;
    ZuView view(32, 32);
    loupe.setup(&view);
    EXPECT_EQ(loupe.bound_alpha, 0.5f);
    loupe.set_bound_color(ZuColor(255, 0, 0));
    EXPECT_EQ(loupe.bound_color, ZuColor(255, 0, 0));
    EXPECT_EQ(loupe.bound_alpha, 1.0f);
}

TEST(ZuView, CollectsRedrawRequestsUntilDrained)
{
    ZuView view(321, 100);
    EXPECT_EQ(view.viewSize(), ZuPair(320, 100));
    view.setNeedsDisplayInRect(1, 2, 3, 4);
    view.setNeedsDisplayInRect(5, 5, 0, 4);  // empty: nothing to redraw
    bool whole = true;
    std::vector<ZuRectF> rects = view.takeDirtyRects(&whole);
    EXPECT_FALSE(whole);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (ZuRectF{1, 2, 3, 4}));
    view.setNeedsDisplay();
    rects = view.takeDirtyRects(&whole);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(rects.empty());
    view.takeDirtyRects(&whole);
    EXPECT_FALSE(whole);
}

TEST(ZuView, ColorOutsideTheBufferIsWhite)
{
    ZuView view(4, 2);
    view.setBufferSize(8);
    view.buf[1 * 4 + 3] = 0xF800;  // pure red
    EXPECT_EQ(view.getColorAtX(3, 1), ZuColor(255, 7, 7));
    EXPECT_EQ(view.getColorAtX(4, 1), ZuColor(255, 255, 255));
    EXPECT_EQ(view.getColorAtX(0, -1), ZuColor(255, 255, 255));
}

}  // namespace
