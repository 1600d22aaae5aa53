// The loupe's placement and the area of the screen it magnifies, and the
// canvas view's redraw bookkeeping and composing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "tests/controller/controller_fixture.h"

namespace {

// The distance is 80 in both directions. A finger at y = 100 puts the center at 100 - 80 = 20; at
// y = 50 that would be -30, so the loupe goes below, to 50 + 80 = 130.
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
    EXPECT_TRUE(loupe.sourceRect().isEmpty()) << "no screen yet: nothing to draw";
    const std::vector<uint16_t> pixels(320 * 480);
    showPixels(view, pixels);
    // The area is 18 pixels square and starts 9 before the center, so y = 100 gives 91. At x = 311
    // the start is 302, and 302 + 18 = 320 just fits; 319 would start at 310, so it is put at 320
    // - 19 = 301. Centers before the first pixel start at 0.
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
    // Starts as true so that takeDirtyRects has to write false and cannot pass by leaving the flag
    // alone.
    bool whole = true;
    std::vector<ZuRectF> rects = view.takeDirtyRects(&whole);
    EXPECT_FALSE(whole);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (ZuRectF{1, 2, 3, 4}));
    // A request for the whole view comes back as the flag alone, without a rectangle, and taking
    // it resets the flag for the next call.
    view.setNeedsDisplay();
    rects = view.takeDirtyRects(&whole);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(rects.empty());
    view.takeDirtyRects(&whole);
    EXPECT_FALSE(whole);
}

TEST(ZuView, ColorOutsideTheViewIsWhite)
{
    ZuView view(4, 2);
    EXPECT_EQ(view.getColorAtX(0, 0), ZuColor(255, 255, 255)) << "no screen yet";
    std::vector<uint16_t> pixels(8, 0);
    pixels[1 * 4 + 3] = 0xF800;  // pure red
    showPixels(view, pixels);
    // A channel's five bits are read with the three low bits set, so a full channel gives 255 and
    // an empty one 7, not 0.
    EXPECT_EQ(view.getColorAtX(3, 1), ZuColor(255, 7, 7));
    // x = 4 on the last row would index pixel 8 of 8, and y = -1 would index before the first, so
    // both must be answered without reading the buffer.
    EXPECT_EQ(view.getColorAtX(4, 1), ZuColor(255, 255, 255));
    EXPECT_EQ(view.getColorAtX(0, -1), ZuColor(255, 255, 255));
}

// A rectangle reaching past the view is composed only where it lies inside,
// from the caller's first pixel on; nothing is written past it.
TEST(ZuView, ComposesOnlyTheRectangleInsideTheView)
{
    ZuView view(6, 4);
    std::vector<uint16_t> pixels(24);
    // Each pixel gets its own value, with bit 0 left clear, so one copied from the wrong place
    // shows up.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(i << 1);
    showPixels(view, pixels);
    struct {
        ZuRect asked, written;
    } cases[] = {
        {ZuRect(4, 2, 5, 5), ZuRect(4, 2, 2, 2)},
        {ZuRect(-2, -1, 4, 3), ZuRect(0, 0, 2, 2)},
        {ZuRect(6, 0, 2, 2), ZuRect()},
        {ZuRect(1, 1, 0, 2), ZuRect()},
    };
    for (const auto& k : cases) {
        // A 4 by 4 target filled with a value that no source pixel has (they end at 46), so
        // untouched places can be told from written ones.
        std::vector<uint16_t> out(16, 0x1234);
        const ZuRect got = view.composeScreen(k.asked, out.data(), 4);
        EXPECT_EQ(got, k.written);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // For the first case got is 2 by 2, so only out[0], out[1], out[4] and out[5] may
                // change: rows stay 4 apart in the target, however narrow the written part is.
                const bool in = x < got.w && y < got.h;
                const uint16_t want = in ? pixels[size_t(got.y + y) * 6 + size_t(got.x + x)] : uint16_t(0x1234);
                EXPECT_EQ(out[size_t(y) * 4 + size_t(x)], want) << x << ", " << y;
            }
    }
    // Composing only reads the screen; its pixels must be the same afterwards.
    EXPECT_EQ(view.screenPixels(), pixels);
}

}  // namespace
