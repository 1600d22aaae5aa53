#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "tests/engine/stroke_test_util.h"

namespace {

void set_brush(SketchPainter& sp, ZuColor color, unsigned width, unsigned density)
{
    ZuPen p = sp.pen;
    p.setColor(color);
    p.setWidth(width);
    p.brush_method = kBrushMethod;
    p.density = density;
    sp.setPen(p);
}

// One brush stroke of one segment, ended as at pen-up.
void stroke(SketchPainter& sp)
{
    sp.drawLine(2, 8, 12, 8);
    SketchPainter::clearMask();
}

struct Sequence {
    const char* name;
    ZuColor pen;
    ZuColor ground;
    unsigned density;
    std::vector<uint16_t> after_each_stroke; // the pixel in the middle of the band
};

} // namespace

// Over black and white at the weakest, the middle and the full weight, stroke
// after stroke: the mean, its truncation, and the one-step move that finishes
// the way to the pen color.
TEST(Brush, RepeatedStrokesMixTowardsThePenColor)
{
    const ZuColor black(0, 0, 0), white(255, 255, 255);
    const std::vector<Sequence> cases = {
        {"black d256 on white", black, white, 256, {0x0000, 0x0000}},
        {"white d256 on black", white, black, 256, {0xFFFE}},
        {"black d128 on white", black, white, 128, {grey(15), grey(7), grey(3), grey(1), grey(0), grey(0)}},
        {"white d128 on black", white, black, 128, {grey(15), grey(23), grey(27), grey(29), grey(30), grey(31), grey(31)}},
        {"white d8 on black", white, black, 8, {grey(1), grey(2), grey(3), grey(4)}},
        {"black d8 on white", black, white, 8, {grey(30), grey(29), grey(28)}},
        {"black d7 on white draws nothing", black, white, 7, {0xFFFE, 0xFFFE}},
        {"black d0 on white draws nothing", black, white, 0, {0xFFFE}},
        {"density above 256 counts as 256", black, white, 1000, {0x0000}},
        {"red d256 on blue", ZuColor(255, 0, 0), ZuColor(0, 0, 255), 256, {0xF800}},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.name);
        SketchPainter sp(16, 16, 0);
        sp.fill(c.ground);
        set_brush(sp, c.pen, 3, c.density);
        for (size_t i = 0; i < c.after_each_stroke.size(); ++i) {
            stroke(sp);
            EXPECT_TRUE(PixelIs(sp, 7, 8, c.after_each_stroke[i])) << "after stroke " << i + 1;
        }
    }
}

// The move applies only when the whole pixel would stay as it was: here green
// moves by the mean, so red (whose mean truncates back) gets no step.
TEST(Brush, OneStepMoveOnlyWhenNoChannelChanged)
{
    const unsigned d = 1;
    const uint32_t add = (31u << 20) * d; // pen red 31, green 0, blue 0
    uint32_t result = 0;
    const uint32_t old = 20u << 6;        // red 0, green 20, blue 0
    EXPECT_EQ(SketchPainter::blend(old, result, add, d, 0xF800, 0, 0), 19u << 6);
    EXPECT_EQ(result, 19u << 6);

    // Red alone would not change: now it takes its step.
    const uint32_t red_only = 0;
    EXPECT_EQ(SketchPainter::blend(red_only, result, add, d, 0xF800, 0, 0), 0x0800);
    EXPECT_EQ(result, 0x0800u);
}

// The spread-form mix against a plain per-channel one over random pixels,
// pens and weights.
TEST(Brush, BlendMatchesPerChannelMix)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 200000; ++n) {
        const uint16_t old = uint16_t(rng() & 0xFFFE);
        const ZuColor pen(int(rng() & 255), int(rng() & 255), int(rng() & 255));
        const unsigned d = 1 + rng() % 32;
        const int oc[3] = {old >> 11, (old >> 6) & 31, (old >> 1) & 31};
        const int pc[3] = {pen.red >> 3, pen.green >> 3, pen.blue >> 3};
        int nc[3];
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            nc[k] = (oc[k] * int(32 - d) + pc[k] * int(d)) / 32;
            same = same && nc[k] == oc[k];
        }
        if (same) {
            for (int k = 0; k < 3; ++k)
                nc[k] += pc[k] > oc[k] ? 1 : pc[k] < oc[k] ? -1 : 0;
        }
        const uint16_t want = uint16_t(nc[0] << 11 | nc[1] << 6 | nc[2] << 1);

        const uint32_t add = (uint32_t(pc[0]) << 20 | uint32_t(pc[1]) << 10 | uint32_t(pc[2])) * d;
        uint32_t result = 0;
        const uint32_t o = old;
        const uint16_t got = SketchPainter::blend(o, result, add, d, uint16_t(pc[0] << 11), uint16_t(pc[1] << 6),
                                                  uint16_t(pc[2] << 1));
        ASSERT_EQ(got, want) << "old " << hex16(old) << " pen " << pc[0] << "," << pc[1] << "," << pc[2] << " d " << d;
        ASSERT_EQ(result, want);
    }
}

// A brush segment covers exactly the band of a thick plain pencil line, and a
// brush disc the plain pencil disc, at every width, also along the edges.
TEST(Brush, BandAndDiscHaveThePencilShape)
{
    std::mt19937 rng(11);
    const int W = 40, H = 30;
    for (int n = 0; n < 400; ++n) {
        const unsigned width = 1 + rng() % 50;
        int x0 = int(rng() % W), y0 = int(rng() % H), x1 = int(rng() % W), y1 = int(rng() % H);
        if (n % 4 == 0)
            y0 = y1 = (n % 8 == 0) ? 0 : H - 1; // along the top or bottom edge
        SCOPED_TRACE(testing::Message() << "width " << width << " (" << x0 << "," << y0 << ")-(" << x1 << "," << y1
                                        << ")");

        SketchPainter brush(W, H, 0);
        brush.fill(ZuColor(255, 255, 255));
        set_brush(brush, ZuColor(0, 0, 0), width, 256);
        brush.draw_water_line(x0, y0, x1, y1, 256);
        brush.draw_water_circle(x1, y1, 256);
        SketchPainter::clearMask();

        SketchPainter pencil(W, H, 0);
        pencil.fill(ZuColor(255, 255, 255));
        ZuPen p = pencil.pen;
        p.setWidth(width);
        p.setColor(ZuColor(0, 0, 0));
        pencil.setPen(p);
        pencil.draw_line(x0, y0, x1, y1, false);
        pencil.draw_circle(x1, y1, false);
        SketchPainter::clearMask();

        ASSERT_TRUE(SamePixels(brush.buf, pixels_of(pencil), W));
    }
}

// Within one stroke a pixel mixes once however often segments cross it; the
// next stroke mixes it again.
TEST(Brush, MixesEachPixelOncePerStroke)
{
    SketchPainter sp(32, 32, 0);
    set_brush(sp, ZuColor(0, 0, 0), 9, 128);
    sp.drawLine(4, 16, 27, 16);
    sp.drawLine(27, 16, 4, 16);
    sp.drawLine(16, 4, 16, 27);
    EXPECT_TRUE(PixelIs(sp, 16, 16, grey(15)));
    EXPECT_TRUE(PixelIs(sp, 8, 16, grey(15)));
    SketchPainter::clearMask();
    sp.drawLine(16, 4, 16, 27);
    EXPECT_TRUE(PixelIs(sp, 16, 16, grey(7)));
    EXPECT_TRUE(PixelIs(sp, 8, 16, grey(15)));
    SketchPainter::clearMask();
}

// A stroke drawn on another thread (a video replaying a picture's making
// while the user paints) neither forgets nor resizes the memory of this
// thread's stroke: a pixel still mixes once, and the other raster's size,
// allocated in the middle, is no use-after-free.
TEST(Brush, AStrokeOnAnotherThreadLeavesThisStrokesMemoryAlone)
{
    SketchPainter sp(32, 32, 0);
    set_brush(sp, ZuColor(0, 0, 0), 9, 128);
    sp.drawLine(4, 16, 27, 16);
    std::thread([] {
        SketchPainter other(64, 48, 0);
        set_brush(other, ZuColor(0, 0, 0), 9, 128);
        other.drawLine(4, 16, 40, 16);
        SketchPainter::clearMask();
    }).join();
    sp.drawLine(27, 16, 4, 16);
    EXPECT_TRUE(PixelIs(sp, 8, 16, grey(15)));
    EXPECT_TRUE(PixelIs(sp, 16, 16, grey(15)));
    SketchPainter::clearMask();
}

TEST(Brush, PointFootprints)
{
    // Width 2: the two pixels left of and at the centre; width 1: nothing.
    SketchPainter sp(16, 16, 0);
    set_brush(sp, ZuColor(0, 0, 0), 2, 256);
    const std::vector<uint16_t> before = pixels_of(sp);
    sp.drawPoint(8, 8);
    SketchPainter::clearMask();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = y == 8 && (x == 7 || x == 8);
            EXPECT_TRUE(PixelIs(sp, x, y, inside ? 0x0000 : 0xFFFE));
        }
    }

    sp.fill(ZuColor(255, 255, 255));
    set_brush(sp, ZuColor(0, 0, 0), 1, 256);
    sp.drawPoint(8, 8);
    sp.drawLine(5, 5, 5, 5); // zero length and no discs below width 3
    SketchPainter::clearMask();
    EXPECT_TRUE(SamePixels(sp.buf, before, 16));
}
