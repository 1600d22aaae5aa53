// Strokes through the stack (the alpha-layer path), undo, redo, the history
// scrub, and moving layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "engine/undopainter.h"
#include "layers/layeredpainter.h"

namespace {

std::vector<uint16_t> pixels(const SketchPainter* r)
{
    return std::vector<uint16_t>(r->buf, r->buf + r->width * r->height);
}

int count_if_differs(const std::vector<uint16_t>& a, const SketchPainter* r)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != r->buf[i];
    return n;
}

uint16_t rgb5(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 11 | g << 6 | b << 1); }

// Three white layers as a new picture has them; pencil, black, width 5.
class StrokeTest : public ::testing::Test {
protected:
    LayeredPainter lp{64, 32};
    ZuPen pencil{ZuColor(0, 0, 0), 5};

    void SetUp() override
    {
        lp.fill(ZuColor(255, 255, 255), true);
        lp.createLayer();
        lp.createLayer();
        lp.setLayer(0);
        lp.history.clear();  // the new picture is where the history starts
        pencil.brush_method = kPencilMethod;
        pencil.density = 128;
        pencil.cloud_density = 128;
        pencil.antialias = false;
        lp.setPen(pencil, false, false);
    }

    void stroke(int x0, int y0, int x1, int y1)
    {
        lp.drawLine(x0, y0, x1, y1, true);
        lp.backupCurrentLayer();
        lp.clearMask();
    }

    uint16_t at(const SketchPainter* r, int x, int y) const { return r->buf[r->get_index(x, y)]; }
};

TEST_F(StrokeTest, StrokeOnTheBottomLayerNeverTakesTheAlphaPath)
{
    lp.layers[0]->composition_method = kCompAlpha;
    auto above = pixels(lp.layers[1]);
    stroke(10, 10, 30, 10);
    EXPECT_EQ(at(lp.layers[0], 20, 10), 0);
    EXPECT_EQ(count_if_differs(above, lp.layers[1]), 0);
    EXPECT_EQ(at(&lp, 20, 10), 0);
}

// Layer 1 is the alpha layer under the current layer 2.
class AlphaStrokeTest : public StrokeTest {
protected:
    SketchPainter* mask_layer = nullptr;
    SketchPainter* upper = nullptr;
    void SetUp() override
    {
        StrokeTest::SetUp();
        lp.setCompositionMethod(1, kCompAlpha);
        lp.setLayer(2);
        mask_layer = lp.layers[1];
        upper = lp.layers[2];
    }
};

TEST_F(AlphaStrokeTest, StrokePaintsTheAlphaLayerGreyInTheSameFootprint)
{
    lp.setLayerAlpha(1, 128);
    stroke(10, 16, 50, 16);
    int painted = 0;
    for (int i = 0; i < 64 * 32; ++i) {
        bool on_upper = upper->buf[i] != 0xFFFE;
        bool on_mask = mask_layer->buf[i] != 0xFFFE;
        ASSERT_EQ(on_upper, on_mask) << "pixel (" << i % 64 << ", " << i / 64 << ")";
        if (on_upper) {
            ++painted;
            EXPECT_EQ(upper->buf[i], 0);
            EXPECT_EQ(mask_layer->buf[i], rgb5(16, 16, 16));
        }
    }
    EXPECT_GT(painted, 100);
    // Mask weight 17 of 32 for the white below, 15 for the black stroke.
    EXPECT_EQ(at(&lp, 30, 16), rgb5(16, 16, 16));
    EXPECT_EQ(at(&lp, 30, 5), 0xFFFE);
}

TEST_F(AlphaStrokeTest, AlphaZeroShowsStrokesAtFullStrength)
{
    lp.setLayerAlpha(1, 0);
    stroke(10, 16, 50, 16);
    EXPECT_EQ(at(mask_layer, 30, 16), 0) << "grey 256 is stored as 0: black";
    EXPECT_EQ(at(&lp, 30, 16), 0);
}

TEST_F(AlphaStrokeTest, ErasingWhitensTheAlphaLayerAndLeavesTheUpperLayer)
{
    lp.setLayerAlpha(1, 200);
    stroke(10, 16, 50, 16);
    auto upper_before = pixels(upper);
    uint16_t grey = at(mask_layer, 30, 16);
    ASSERT_NE(grey, 0xFFFE);

    ZuPen eraser = pencil;
    eraser.brush_method = kEraserMethod;
    eraser.setColor(ZuColor(255, 255, 255));
    lp.setPen(eraser, false, false);
    stroke(10, 16, 50, 16);
    EXPECT_EQ(count_if_differs(upper_before, upper), 0);
    uint16_t after = at(mask_layer, 30, 16);
    EXPECT_GT(after >> 11, grey >> 11) << "brushed towards white";
    EXPECT_EQ(mask_layer->pen.brush_method, kBrushMethod);
    EXPECT_EQ(mask_layer->pen.density, 100u);
}

TEST_F(AlphaStrokeTest, HiddenAlphaLayerIsNotPaintedButTheStrokeIs)
{
    lp.setShowing(1, false);
    stroke(10, 16, 50, 16);
    EXPECT_EQ(at(upper, 30, 16), 0);
    EXPECT_EQ(at(mask_layer, 30, 16), 0xFFFE);
}

TEST_F(StrokeTest, DrawWithoutUpdateLeavesTheComposite)
{
    auto before = pixels(&lp);
    lp.drawLine(5, 5, 20, 20, false);
    EXPECT_EQ(at(lp.layers[0], 12, 12), 0);
    EXPECT_EQ(count_if_differs(before, &lp), 0);
    lp.clearMask();
}

TEST_F(StrokeTest, SegmentBoxIsWidenedAndClampedToTheCanvas)
{
    // Composite stale everywhere; only the segment's box is rebuilt.
    std::fill_n(lp.buf, 64 * 32, uint16_t(0x1110));
    lp.drawLine(62, 30, 70, 40, true);
    lp.clearMask();
    // m = 5 / 2 + 1 = 3: columns 59..63 (from 58, pair-aligned), rows 27..31.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 58 && y >= 27;
            EXPECT_EQ(at(&lp, x, y) != 0x1110, inside) << "pixel (" << x << ", " << y << ")";
        }
}

TEST_F(StrokeTest, PenInfoIsWipedBeforeTheStrokeDraws)
{
    lp.setShowingTools(false);
    lp.showPenInfo();
    ASSERT_TRUE(lp.info_showing);
    // On a narrow canvas the box is clamped to columns 0.., rows 4..
    ASSERT_EQ(at(&lp, 1, 10), 0xFFFF);
    lp.drawLine(50, 25, 51, 25, true);
    lp.clearMask();
    EXPECT_FALSE(lp.info_showing);
    EXPECT_EQ(at(&lp, 1, 10), 0xFFFE);
}

// ---------------------------------------------------------------------------
// Undo, redo and the scrub

// Every undo and redo that reports a step changes the picture by one
// stroke; with none left it reports nothing and changes nothing.
TEST_F(StrokeTest, EachUndoRemovesAStrokeAndEachRedoBringsOneBack)
{
    auto blank = pixels(lp.layers[0]);
    stroke(5, 5, 40, 5);
    auto one = pixels(lp.layers[0]);
    stroke(5, 20, 40, 20);
    auto two = pixels(lp.layers[0]);
    ASSERT_NE(one, two);

    EXPECT_TRUE(lp.undo());
    EXPECT_EQ(pixels(lp.layers[0]), one) << "the first undo removes the last stroke";
    EXPECT_EQ(pixels(lp.backup_layer), one) << "undo refreshes the backup";
    EXPECT_EQ(at(&lp, 20, 20), 0xFFFE) << "and the composite";
    EXPECT_TRUE(lp.undo());
    EXPECT_EQ(pixels(lp.layers[0]), blank);
    EXPECT_FALSE(lp.undo());
    EXPECT_EQ(pixels(lp.layers[0]), blank);

    EXPECT_TRUE(lp.redo());
    EXPECT_EQ(pixels(lp.layers[0]), one);
    EXPECT_EQ(pixels(lp.backup_layer), one) << "and redo: a cancel must not lose the redone stroke";
    EXPECT_EQ(at(&lp, 20, 5), 0);
    EXPECT_TRUE(lp.redo());
    EXPECT_EQ(pixels(lp.layers[0]), two);
    EXPECT_FALSE(lp.redo());
    EXPECT_EQ(pixels(lp.layers[0]), two);
}

TEST_F(StrokeTest, UndoWithEmptyHistoryShowsTheBaseImage)
{
    lp.layers[0]->buf[7] = 0x0F00;
    lp.setLayer(0);
    EXPECT_FALSE(lp.undo());
    EXPECT_EQ(lp.layers[0]->buf[7], 0x0F00);
}

TEST_F(StrokeTest, ScrubShowsAFractionOfTheHistory)
{
    auto blank = pixels(lp.layers[0]);
    stroke(5, 5, 40, 5);
    stroke(5, 20, 40, 20);
    auto two = pixels(lp.layers[0]);
    lp.undo(0u);
    EXPECT_EQ(pixels(lp.layers[0]), blank);
    EXPECT_EQ(at(&lp, 20, 5), 0xFFFE);
    lp.undo(65536u);
    EXPECT_EQ(pixels(lp.layers[0]), two);
    EXPECT_EQ(at(&lp, 20, 20), 0);
}

TEST_F(StrokeTest, CancelDropsTheStrokeInProgress)
{
    stroke(5, 5, 40, 5);
    auto one = pixels(lp.layers[0]);
    lp.beginPress();
    lp.drawLine(5, 20, 40, 20, true);
    lp.cancelCurrentLayer();
    lp.clearMask();
    EXPECT_EQ(pixels(lp.layers[0]), one);
    EXPECT_EQ(at(&lp, 20, 20), 0xFFFE);
}

// ---------------------------------------------------------------------------
// Shifting

struct ShiftCase {
    int dx, dy;
    int moved_x, moved_y;  // the move actually made, also left in the caller's pair
};

class ShiftTest : public StrokeTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftTest, CurrentLayerMovesCyclicallyWithLargeStepsKeptEven)
{
    const ShiftCase& c = GetParam();
    SketchPainter* l = lp.layers[0];
    for (int i = 0; i < 64 * 32; ++i)
        l->buf[i] = uint16_t(i * 2);
    auto before = pixels(l);
    ZuPair d(c.dx, c.dy);
    ZuRect all = lp.wholeCanvas();
    ZuPair s = lp.shiftCurrentLayer(d, all);
    EXPECT_EQ(d, ZuPair(c.moved_x, c.moved_y));
    EXPECT_EQ(s, ZuPair((c.moved_x + 64) % 64, (c.moved_y + 32) % 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            int sx = ((x + c.moved_x) % 64 + 64) % 64, sy = ((y + c.moved_y) % 32 + 32) % 32;
            ASSERT_EQ(l->buf[y * 64 + x], before[size_t(sy) * 64 + sx]) << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(lp.buf[5], l->buf[5]);

    lp.unshiftCurrentLayer();
    EXPECT_EQ(l->shift, ZuPair(0, 0));
    EXPECT_EQ(pixels(l), before) << "moved back";
}

// Leaving the layer move mode puts the layer back exactly. A small move left
// gives an odd accumulated shift above 8, and a large step is made even, so
// moving back in one step ended one column off.
TEST_F(StrokeTest, UnshiftReturnsTheLayerExactly)
{
    SketchPainter* l = lp.layers[0];
    for (int i = 0; i < 64 * 32; ++i)
        l->buf[i] = uint16_t(i * 2);
    const auto before = pixels(l);
    ZuRect all = lp.wholeCanvas();
    ZuPair d(-3, 0);
    EXPECT_EQ(lp.shiftCurrentLayer(d, all), ZuPair(61, 0));
    lp.unshiftCurrentLayer();
    EXPECT_EQ(pixels(l), before) << "one step of -3";
    for (ZuPair steps : {ZuPair(5, 0), ZuPair(0, -3), ZuPair(8, 8), ZuPair(-1, 9)}) {
        for (int i = 0; i < 3; ++i) {
            ZuPair step = steps;
            lp.shiftCurrentLayer(step, all);
        }
        lp.unshiftCurrentLayer();
        EXPECT_EQ(l->shift, ZuPair(0, 0));
        EXPECT_EQ(pixels(l), before) << "three steps of " << steps.x << ", " << steps.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ShiftTest,
                         ::testing::Values(ShiftCase{3, -5, 3, -5}, ShiftCase{9, 0, 8, 0}, ShiftCase{-9, 2, -10, 2},
                                           ShiftCase{8, 1, 8, 1}, ShiftCase{-8, 0, -8, 0},
                                           ShiftCase{200, 70, 200, 70}));

TEST_F(StrokeTest, ZeroShiftOnlyReportsTheAccumulatedShift)
{
    ZuPair d(3, 4);
    ZuRect all = lp.wholeCanvas();
    lp.shiftCurrentLayer(d, all);
    auto after = pixels(lp.layers[0]);
    ZuPair zero(0, 0);
    EXPECT_EQ(lp.shiftCurrentLayer(zero, all), ZuPair(3, 4));
    EXPECT_EQ(pixels(lp.layers[0]), after);
    lp.fixShiftCurrentLayer(true);
    EXPECT_EQ(lp.layers[0]->shift, ZuPair(0, 0));
}

TEST_F(StrokeTest, ShiftAllLayersLeavesHiddenLayersWhereTheyAre)
{
    for (SketchPainter* l : lp.layers)
        l->buf[0] = 0;
    lp.setShowing(1, false);
    ZuPair d(-2, 0);
    lp.shiftAllLayers(d);
    EXPECT_EQ(lp.layers[0]->buf[2], 0);
    EXPECT_EQ(lp.layers[2]->buf[2], 0);
    EXPECT_EQ(lp.layers[1]->buf[0], 0);
    EXPECT_EQ(lp.layers[1]->buf[2], 0xFFFE);
    for (const SketchPainter* l : lp.layers)
        EXPECT_EQ(l->shift, ZuPair(0, 0));
    EXPECT_EQ(at(&lp, 2, 0), 0);
}

} // namespace

// A cancel goes back to the press, whatever happened before it; with no
// press open (fingers that land together) it changes nothing.
TEST_F(StrokeTest, CancelReturnsToThePressAfterRedoAndScrub)
{
    stroke(5, 5, 40, 5);
    stroke(5, 20, 40, 20);
    const auto both = pixels(lp.layers[0]);
    ASSERT_TRUE(lp.undo());
    ASSERT_TRUE(lp.redo());
    lp.beginPress();
    lp.drawLine(5, 30, 40, 30, true);
    lp.cancelCurrentLayer();
    EXPECT_EQ(pixels(lp.layers[0]), both) << "the redone stroke stays";
    lp.endPress();

    const size_t shown = lp.history.cursor();
    lp.beginPress();
    lp.undo(0u);  // a scrub to the start
    lp.cancelCurrentLayer();
    EXPECT_EQ(pixels(lp.layers[0]), both);
    EXPECT_EQ(lp.history.cursor(), shown) << "the history is where the press found it";

    lp.layers[0]->buf[0] = 0x1230;
    lp.cancelCurrentLayer();
    EXPECT_EQ(lp.layers[0]->buf[0], 0x1230) << "no press open: nothing to cancel";
}

// A stroke on a hidden layer paints nothing and leaves nothing in the
// history for an undo or redo to draw later.
TEST_F(StrokeTest, AHiddenLayerTakesNoSegment)
{
    lp.setShowing(0, false);
    const auto blank = pixels(lp.layers[0]);
    const size_t before = lp.history.end();
    lp.drawLine(5, 5, 40, 5, true);
    lp.clearMask();
    EXPECT_EQ(pixels(lp.layers[0]), blank);
    EXPECT_EQ(lp.history.end(), before) << "no step";
}

// Undo while the layer is moved (the move mode) lands the move as a step
// and takes it back; redo brings it again, and the strokes stay undoable.
TEST_F(StrokeTest, UndoWhileALayerIsMovedTakesTheMoveBack)
{
    stroke(5, 5, 40, 5);
    stroke(5, 20, 40, 20);
    const auto both = pixels(lp.layers[0]);
    ZuRect all = lp.wholeCanvas();
    ZuPair d(21, 3);
    lp.shiftCurrentLayer(d, all);
    const auto moved = pixels(lp.layers[0]);
    std::string what;
    ASSERT_TRUE(lp.undo(&what));
    EXPECT_EQ(what, "move layer 0 contents");
    EXPECT_EQ(lp.layers[0]->shift, ZuPair(0, 0));
    EXPECT_EQ(pixels(lp.layers[0]), both);
    ASSERT_TRUE(lp.redo());
    EXPECT_EQ(pixels(lp.layers[0]), moved);
    lp.unshiftCurrentLayer();  // leaving the mode after: nothing left to put back
    EXPECT_EQ(pixels(lp.layers[0]), moved);
    ASSERT_TRUE(lp.undo());
    ASSERT_TRUE(lp.undo(&what));
    EXPECT_EQ(what, "stroke");
    EXPECT_NE(pixels(lp.layers[0]), both);
}
