// One history for the whole picture: every operation undoes to the picture
// before it and redoes (strokes by replaying their records) to the picture
// after it, across layer switches, budgets and random walks.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "layers/layeredpainter.h"
#include "tests/layers/history_check.h"

namespace {

// Odd sizes, so edge tiles are cut at the canvas edge.
constexpr int kW = 150, kH = 90;

// Gives each test a three-layer 150 by 90 picture with a cleared history, so step counts start
// from zero. The helpers drive the painter the way a press does, which is what makes a call of
// stroke() come out as one step.
class HistoryTest : public ::testing::Test {
public:
    LayeredPainter lp{kW, kH};

    void SetUp() override
    {
        lp.fill(ZuColor(255, 255, 255), true);
        lp.createLayer();
        lp.createLayer();
        lp.setLayer(0);
        // Cleared after the fill and the layer creation, so these can't be undone and a test may
        // expect history.end() to equal the number of its own operations.
        lp.history.clear();
        usePen(kPencilMethod, 5, ZuColor(20, 40, 200));
    }

    // Choosing a pen adds no step: tests switch pens between strokes and still count only the
    // strokes. The densities are fixed, so two calls with the same arguments give the same pen.
    void usePen(int method, int width, ZuColor color, bool antialias = false)
    {
        ZuPen p(color, width);
        p.brush_method = method;
        p.density = 160;
        p.cloud_density = 128;
        p.antialias = antialias;
        lp.setPen(p, false, false);
    }

    // Draws a polyline inside one press. N points give N - 1 drawLine calls, each starting where
    // the last one ended, and beginPress and endPress bracket them into a single history step. A
    // list of one point draws nothing.
    void stroke(std::vector<ZuPair> pts)
    {
        lp.beginPress();
        for (size_t i = 1; i < pts.size(); ++i)
            lp.drawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, true);
        lp.clearMask();
        lp.endPress();
    }

    // A picture worth undoing: strokes on two layers.
    void paintSome()
    {
        stroke({{10, 10}, {80, 30}, {140, 12}});
        // Switches to layer 2 and its own brush, then puts layer 0 and the fixture's pen back, so
        // a case without a setup starts from the state SetUp left plus two strokes.
        lp.setLayer(2);
        usePen(kBrushMethod, 9, ZuColor(200, 30, 30));
        stroke({{5, 80}, {70, 50}, {149, 89}});
        lp.setLayer(0);
        usePen(kPencilMethod, 5, ZuColor(20, 40, 200));
    }
};

// Sets the current layer to the same value on both sides of a comparison, because undo and redo of
// strokes don't bring the selection back. The argument is a copy, so the caller's picture keeps
// its own value.
StackPicture withoutCurrent(StackPicture p)
{
    p.current = 0;
    return p;
}

// One row of the table below. The operation must change the picture and add exactly one step, or
// the test fails before it tries an undo.
struct OpCase {
    const char* name;
    // The text undo must report for the step, compared exactly, including the layer number where
    // there is one.
    const char* label;
    std::function<void(HistoryTest&, LayeredPainter&)> setup;  // not recorded
    std::function<void(HistoryTest&, LayeredPainter&)> op;
};

class EveryOperation : public HistoryTest, public ::testing::WithParamInterface<OpCase> {};

// Undoes and redoes the new step alone first, then walks the entire history down to its start and
// up again. The second walk shows that the step also works as one link in a chain, with the
// strokes of paintSome replayed beneath it.
TEST_P(EveryOperation, UndoesToTheBeforePictureAndRedoesToTheAfter)
{
    const OpCase& c = GetParam();
    paintSome();
    if (c.setup) {
        // Changes outside the history would make its replay draw another
        // picture: the history starts after them.
        c.setup(*this, lp);
        lp.history.clear();
    }
    // Two steps when there is no setup, from the strokes of paintSome, so the operation makes the
    // third. After a setup the history is empty and the operation is the first.
    const size_t steps = lp.history.end();
    const StackPicture before = pictureOf(lp);
    c.op(*this, lp);
    const StackPicture after = pictureOf(lp);
    // An operation without effect would pass the undo and redo checks for nothing, so it is ruled
    // out first.
    ASSERT_FALSE(after == before) << "the operation changed nothing";
    ASSERT_EQ(lp.history.end(), steps + 1) << "one step";

    std::string what;
    ASSERT_TRUE(lp.undo(&what));
    EXPECT_EQ(what, c.label);
    // Compared with the current layer included: undoing the newest step, a layer deletion for
    // example, must also leave the selection as it was before.
    EXPECT_TRUE(pictureOf(lp) == before) << "undo";
    ASSERT_TRUE(lp.redo(&what));
    EXPECT_TRUE(pictureOf(lp) == after) << "redo";
    // And back again: every earlier step still undoes.
    while (lp.undo()) {
    }
    EXPECT_EQ(lp.history.cursor(), 0u);
    while (lp.redo()) {
    }
    // The selection is left out here, since the redo passes through strokes made on layers 0 and 2
    // and the layer switches between them were not steps.
    EXPECT_TRUE(withoutCurrent(pictureOf(lp)) == withoutCurrent(after)) << "all undone and all redone";
}

const ZuColor kOchre(200, 150, 40);

// The name in each row becomes part of the test's name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    History, EveryOperation,
    ::testing::Values(
        OpCase{"PencilStrokeOnTheBottomLayer", "stroke", nullptr,
               [](HistoryTest& t, LayeredPainter&) { t.stroke({{3, 3}, {60, 70}, {120, 20}}); }},
        OpCase{"EraserStrokeOnTheTopLayer", "stroke", [](HistoryTest&, LayeredPainter& p) { p.setLayer(2); },
               [](HistoryTest& t, LayeredPainter&) {
                   t.usePen(kEraserMethod, 12, ZuColor(0, 0, 0), true);
                   // Starts at x = 0 and y = 89 and ends at x = 149, the outermost pixels of a 150
                   // by 90 canvas, so the cut tiles at the edge are touched.
                   t.stroke({{0, 89}, {100, 60}, {149, 80}});
               }},
        OpCase{"WaterBrushStroke", "stroke", nullptr,
               [](HistoryTest& t, LayeredPainter&) {
                   t.usePen(kBrushMethod, 15, ZuColor(10, 200, 90), true);
                   t.stroke({{140, 5}, {20, 40}, {90, 85}});
               }},
        OpCase{"CloudStroke", "stroke", nullptr,
               [](HistoryTest& t, LayeredPainter&) {
                   t.usePen(kCloudMidMethod, 20, ZuColor(0, 0, 0), true);
                   t.stroke({{10, 10}, {80, 30}, {140, 40}});
               }},
        OpCase{"StrokeOverAnAlphaLayerPaintsTwoLayers", "stroke",
               [](HistoryTest&, LayeredPainter& p) {
                   // Layer 1 becomes an alpha layer directly below the layer drawn on, so undo has
                   // to put two layers back. These settings are steps themselves, which is why
                   // they belong to the setup.
                   p.setCompositionMethod(1, kCompAlpha);
                   p.setLayerAlpha(1, 90);
                   p.setLayer(2);
               },
               [](HistoryTest& t, LayeredPainter&) { t.stroke({{20, 20}, {130, 70}}); }},
        OpCase{"FillLayer", "clear layer 2", [](HistoryTest&, LayeredPainter& p) { p.setLayer(2); },
               [](HistoryTest&, LayeredPainter& p) { p.fill(kOchre, false); }},
        OpCase{"Clear", "clear", nullptr,
               [](HistoryTest&, LayeredPainter& p) {
                   // Two calls run inside one recording, and the test accepts them only as a
                   // single step that undoes both together.
                   p.recordWholePicture(StepKind::Clear, [&] {
                       p.clear();
                       p.createLayer();
                       return true;
                   });
               }},
        OpCase{"InsertLayers", "new layers", nullptr, [](HistoryTest&, LayeredPainter& p) { p.addLayers(2); }},
        OpCase{"DeleteLayer", "delete layer 2", [](HistoryTest&, LayeredPainter& p) { p.setLayer(1); },
               [](HistoryTest&, LayeredPainter& p) { p.deleteLayer(2); }},
        OpCase{"DeleteTheCurrentLayer", "delete layer 0", nullptr,
               [](HistoryTest&, LayeredPainter& p) { p.deleteCurrentLayer(); }},
        OpCase{"MoveLayer", "move layer 0", nullptr, [](HistoryTest&, LayeredPainter& p) { p.exchangeLayers(0, 2); }},
        OpCase{"Visibility", "layer 2 visibility", nullptr,
               [](HistoryTest&, LayeredPainter& p) { p.setShowing(2, false); }},
        OpCase{"Opacity", "layer 1 opacity", nullptr, [](HistoryTest&, LayeredPainter& p) { p.setLayerAlpha(1, 40); }},
        OpCase{"Method", "layer 2 method", nullptr,
               [](HistoryTest&, LayeredPainter& p) { p.setCompositionMethod(2, kCompMul); }},
        OpCase{"PaperOfTheCurrentLayer", "layer 0 paper color", nullptr,
               [](HistoryTest&, LayeredPainter& p) { p.setPaperColor(0, kOchre); }},
        OpCase{"PaperOfAnotherLayer", "layer 2 paper color", nullptr,
               [](HistoryTest&, LayeredPainter& p) { p.setPaperColor(2, kOchre); }},
        OpCase{"ShiftLayer", "move layer 0 contents", nullptr,
               [](HistoryTest&, LayeredPainter& p) {
                   ZuRect all = p.wholeCanvas();
                   // Three moves that add up to (-10, 8) must end as one step, as in a drag that
                   // is settled once by fixShiftCurrentLayer.
                   for (ZuPair d : {ZuPair(7, -3), ZuPair(-20, 11), ZuPair(3, 0)})
                       p.shiftCurrentLayer(d, all);
                   p.fixShiftCurrentLayer(true);
               }},
        OpCase{"ShiftPictureWithAHiddenLayer", "move picture",
               [](HistoryTest&, LayeredPainter& p) { p.setShowing(2, false); },
               [](HistoryTest&, LayeredPainter& p) {
                   // Layer 2 is hidden, but pictureOf compares its pixels all the same, so an undo
                   // or redo that treats a hidden layer differently from the live move shows up.
                   ZuPair d(-31, 17);
                   p.shiftAllLayers(d);
               }},
        OpCase{"Paste", "paste",
               [](HistoryTest&, LayeredPainter& p) {
                   // The brush stroke on layer 2 begins at (5, 80), inside this rectangle at the
                   // bottom left, so there is paint to paste. Copying is done in the setup and is
                   // not the step under test.
                   ZuRect from(0, 70, 60, 20);
                   p.copyClipboard(from, 2);
               },
               [](HistoryTest&, LayeredPainter& p) {
                   ZuPair at(100, 5);
                   p.pasteClipboard(at, 0);
               }},
        OpCase{"OpenAPictureOfAnotherSize", "open picture", nullptr,
               [](HistoryTest&, LayeredPainter& p) {
                   // Narrower and taller than the canvas, so undo and redo must change the size
                   // back and forth along with the layers. This painter is gone once the operation
                   // returns, so the redo has to work from what the step itself keeps.
                   LayeredPainter other(64, 130);
                   other.fill(kOchre, true);
                   other.createLayer();
                   other.setLayerAlpha(1, 77);
                   const PictureImage image = other.snapshotPicture();
                   p.recordWholePicture(StepKind::Open, [&] { return p.setPicture(image); });
               }}),
    [](const ::testing::TestParamInfo<OpCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Strokes on several layers, with switches between them, go back one by
// one, each on its own layer; the switches are not steps.
TEST_F(HistoryTest, StrokesAcrossLayerSwitchesUndoInOrder)
{
    // seen[k] is the picture after k strokes, with the untouched picture at index 0.
    std::vector<StackPicture> seen{pictureOf(lp)};
    int n = 0;
    // Layer 2 comes up twice with layer 1 in between, so going back has to change layers at each
    // undo instead of following the current one.
    for (int layer : {0, 2, 1, 2}) {
        lp.setLayer(layer);
        ++n;
        // The points depend on n, so no two strokes are alike: the first runs from (25, 5) to
        // (100, 35), the fourth from (85, 5) to (100, 80).
        stroke({{5 + 20 * n, 5}, {100, 20 + 15 * n}});
        seen.push_back(withoutCurrent(pictureOf(lp)));
    }
    ASSERT_EQ(lp.history.end(), 4u);
    // Four strokes give k = 4 down to 1, and the undo at k must show seen[k - 1].
    for (size_t k = seen.size() - 1; k > 0; --k) {
        ASSERT_TRUE(lp.undo());
        EXPECT_TRUE(withoutCurrent(pictureOf(lp)) == withoutCurrent(seen[k - 1])) << "after undo to " << k - 1;
    }
    EXPECT_FALSE(lp.undo());
    EXPECT_EQ(lp.current, 2u) << "undo leaves the current layer alone";
}

// A replay in parts, recompositing only what each part changed, shows after
// every part the composite a whole recomposite gives, and ends on the
// picture the strokes were drawn into: pencil, water brush, cloud, wide and
// thin, over an alpha layer, with a layer setting between.
TEST_F(HistoryTest, ReplayInPartsComposesWhatItChanged)
{
    // Puts a step at index 0 that stands for the starting picture. The replay below begins from
    // the snapshot taken right after it and therefore starts its loop at step 1.
    lp.recordOrigin(StepKind::Clear);
    const PictureImage start = lp.snapshotPicture();
    stroke({{10, 10}, {80, 30}, {140, 12}, {149, 89}});
    usePen(kBrushMethod, 17, ZuColor(200, 40, 20), true);
    lp.setLayer(2);
    stroke({{5, 80}, {70, 50}, {149, 89}, {0, 0}});
    lp.setCompositionMethod(1, kCompAlpha);
    usePen(kCloudMidMethod, 9, ZuColor(0, 0, 0), true);
    stroke({{20, 60}, {130, 20}, {60, 85}});
    lp.setLayerAlpha(2, 90);
    usePen(kPencilMethod, 40, ZuColor(10, 150, 60));
    stroke({{30, 5}, {31, 6}, {120, 70}});
    const StackPicture made = withoutCurrent(pictureOf(lp));

    // A stroke has one record for each segment and one for the pen-up, so the four strokes have 4,
    // 4, 3 and 3 records. Parts of 1 split at every record, parts of 2 leave an odd one over in
    // the strokes of 3, and parts of 5 take each stroke whole.
    for (size_t part : {size_t(1), size_t(2), size_t(5)}) {
        SCOPED_TRACE("parts of " + std::to_string(part));
        LayeredPainter replay(kW, kH);
        ASSERT_TRUE(replay.setPicture(start));
        for (size_t i = 1; i < lp.history.cursor(); ++i) {
            const HistoryStep& s = lp.history.at(i);
            // A step that is not a stroke can't be split, so it counts as one part whatever the
            // part size.
            const size_t n = s.kind == StepKind::Stroke ? s.records.size() : 1;
            for (size_t at = 0; at < n; at += part) {
                ZuRect dirty;
                ASSERT_TRUE(replay.replayPart(s, at, std::min(n, at + part), &dirty));
                // Recomposites only the area the part reported. If that area is too small, old
                // pixels remain outside it and differ from the whole recomposite made next.
                replay.updateRect(dirty);
                const std::vector<uint16_t> shown(replay.buf, replay.buf + kW * kH);
                // Besides giving the reference, the whole recomposite leaves a correct buffer for
                // the next part, so each part is judged by its own dirty area alone.
                replay.updateRect(replay.wholeCanvas());
                ASSERT_EQ(shown, std::vector<uint16_t>(replay.buf, replay.buf + kW * kH))
                    << "step " << i << " records " << at;
            }
        }
        EXPECT_TRUE(withoutCurrent(pictureOf(replay)) == made);
        EXPECT_EQ(replay.history.end(), 0u) << "a replay records nothing";
    }
    // A copy, so the history itself stays intact. The stack has layers 0 to 2, and a step that
    // names layer 9 must be refused.
    HistoryStep elsewhere = lp.history.at(1);
    elsewhere.layer = 9;
    ZuRect dirty;
    EXPECT_FALSE(lp.replayPart(elsewhere, 0, 1, &dirty));
}

// After the undo one step remains applied, and the new stroke takes the place of the undone one:
// the end is 2 and not 3, and there is nothing left to redo.
TEST_F(HistoryTest, DrawingAfterUndoDropsTheRedoBranch)
{
    stroke({{5, 5}, {100, 30}});
    stroke({{5, 50}, {100, 80}});
    ASSERT_TRUE(lp.undo());
    stroke({{50, 5}, {60, 85}});
    EXPECT_EQ(lp.history.end(), 2u);
    EXPECT_FALSE(lp.redo());
    EXPECT_TRUE(historyDrawsPicture(lp));
}

// A stroke over an alpha layer paints that layer too: a cancel takes it off
// both, and undo and redo carry both.
TEST_F(HistoryTest, AStrokeOverAnAlphaLayerCancelsAndUndoesOnBothLayers)
{
    lp.setCompositionMethod(0, kCompAlpha);
    lp.setLayer(1);
    lp.history.clear();
    const StackPicture before = pictureOf(lp);
    // Drawn without the stroke helper, because the cancel has to come while the press is still
    // open.
    lp.beginPress();
    lp.drawLine(10, 10, 120, 60, true);
    // Checks the premise first: had the alpha layer stayed untouched, the comparison after the
    // cancel would prove nothing about it.
    ASSERT_NE(pictureOf(lp).pixels[0], before.pixels[0]) << "the alpha layer is painted";
    lp.cancelCurrentLayer();
    EXPECT_TRUE(pictureOf(lp) == before);
    EXPECT_EQ(lp.history.end(), 0u);

    // The same line again, completed this time, so it becomes a step that carries both layers.
    stroke({{10, 10}, {120, 60}});
    const StackPicture after = pictureOf(lp);
    ASSERT_TRUE(lp.undo());
    EXPECT_TRUE(pictureOf(lp) == before);
    ASSERT_TRUE(lp.redo());
    EXPECT_TRUE(pictureOf(lp) == after);
}

// A slider dragged through many values is one step; a switch tapped and
// tapped back (the first tap of a double tap) leaves none.
TEST_F(HistoryTest, SettingDragIsOneStepAndARevertLeavesNone)
{
    // Runs through 128, 119 and so on down to 20. The layer already stands at 128, so the first
    // call changes nothing and the twelve that follow fold into one step.
    for (int a = 128; a >= 20; a -= 9)
        lp.setLayerAlpha(1, a);
    EXPECT_EQ(lp.history.end(), 1u);
    lp.setShowing(2, false);
    lp.setShowing(2, true);
    EXPECT_EQ(lp.history.end(), 1u);
    // With the visibility step gone, the opacity step is the newest again, and returning to 128
    // cancels it out.
    lp.setLayerAlpha(1, 128);
    EXPECT_EQ(lp.history.end(), 0u) << "back where it started";
    lp.setLayerAlpha(1, 128);
    EXPECT_EQ(lp.history.end(), 0u) << "no change, no step";
}

// Even a budget smaller than any stroke keeps the newest step. Of six strokes the first five lose
// their undo, so the floor is 5: one undo works, the second stops at the floor.
TEST_F(HistoryTest, BudgetDropsTheOldestFirstAndKeepsTheNewest)
{
    lp.history.setBudget(1);
    for (int i = 0; i < 6; ++i)
        stroke({{5, 5 + 10 * i}, {140, 8 + 10 * i}});
    EXPECT_EQ(lp.history.floor(), 5u);
    std::string what;
    ASSERT_TRUE(lp.undo(&what)) << "the newest stays undoable";
    EXPECT_FALSE(lp.undo());
    ASSERT_TRUE(lp.redo());
    EXPECT_TRUE(historyDrawsPicture(lp));

    lp.history.setBudget(size_t(64) << 20);
    for (int i = 0; i < 6; ++i)
        stroke({{5 + 10 * i, 5}, {8 + 10 * i, 85}});
    // Raising the budget doesn't bring dropped steps back, so the floor stays where it was while
    // the six new strokes all fit.
    EXPECT_EQ(lp.history.floor(), 5u) << "a larger budget keeps every new step";
    EXPECT_GT(lp.history.bytes(), 0u);
}

// Random strokes, operations, undos and redos: after each, the picture is
// exactly the one the same applied steps made live.
TEST_F(HistoryTest, RandomWalksAlwaysShowThePictureOfTheAppliedSteps)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Adds two layers to those already there, so the surplus is deleted and the history
        // cleared. Whatever the previous walk left in the remaining layers does no harm, since
        // live[0] is taken afterwards.
        SetUp();
        while (lp.numOfLayers() > 3)
            lp.deleteLayer(lp.numOfLayers() - 1);
        lp.history.clear();
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, so n must be above zero. The layer count qualifies: a walk starts with
        // three layers and deletes one only when there are five.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::vector<StackPicture> live{withoutCurrent(pictureOf(lp))};  // live[k]: after k steps
        for (int move = 0; move < 60; ++move) {
            // Of the 17 outcomes, 0 to 2 undo, 3 and 4 redo, 5 to 7 draw a stroke, and 8 to 16
            // take one operation each, with 16 falling to the default.
            const int what = pick(17);
            const int layers = lp.numOfLayers();
            if (what < 3) {
                if (lp.undo()) {
                    // After an undo the cursor is the number of steps still applied, which is the
                    // index of the picture expected.
                    EXPECT_TRUE(withoutCurrent(pictureOf(lp)) == live[lp.history.cursor()]) << "undo at " << move;
                }
                continue;
            }
            if (what < 5) {
                if (lp.redo()) {
                    EXPECT_TRUE(withoutCurrent(pictureOf(lp)) == live[lp.history.cursor()]) << "redo at " << move;
                }
                continue;
            }
            const size_t steps = lp.history.cursor();
            // Changes the selection at random before each operation. It is no step, which is why
            // the pictures are compared without it.
            lp.setLayer(pick(layers));
            static const int methods[] = {kPencilMethod, kBrushMethod, kEraserMethod, kCloudWeakMethod};
            switch (what) {
            case 5:
            case 6:
            case 7:
                usePen(methods[pick(4)], 1 + pick(20), ZuColor(pick(256), pick(256), pick(256)), pick(2) == 0);
                stroke({{pick(kW), pick(kH)}, {pick(kW), pick(kH)}, {pick(kW), pick(kH)}});
                break;
            case 8:
                lp.setCompositionMethod(pick(layers), pick(2) ? kCompAlpha : kCompMul);
                break;
            case 9:
                if (layers < 5)
                    lp.addLayers(1);
                else
                    lp.deleteLayer(pick(layers));
                break;
            case 10:
                // Both indices can be the same, in which case the checks after the switch also
                // cover a move that leads nowhere.
                lp.exchangeLayers(pick(layers), pick(layers));
                break;
            case 11:
                lp.fill(ZuColor(pick(256), pick(256), pick(256)), false);
                break;
            case 12:
                if (pick(2))
                    lp.setShowing(pick(layers), pick(2) == 0);
                else
                    lp.setLayerAlpha(pick(layers), pick(256));
                break;
            case 13: {
                // Stays inside the canvas: at most 74 + 75 = 149 of 150 across and 44 + 45 = 89 of
                // 90 down.
                ZuRect from(pick(kW / 2), pick(kH / 2), 1 + pick(kW / 2), 1 + pick(kH / 2));
                lp.copyClipboard(from, unsigned(pick(layers)));
                // Ranges from -10 to 139 across and -10 to 79 down, so a paste can also lie partly
                // outside the canvas.
                ZuPair to(pick(kW) - 10, pick(kH) - 10);
                lp.pasteClipboard(to, lp.current);
                break;
            }
            case 14: {
                ZuRect all = lp.wholeCanvas();
                ZuPair d(pick(40) - 20, pick(40) - 20);
                lp.shiftCurrentLayer(d, all);
                lp.fixShiftCurrentLayer(true);
                break;
            }
            case 15:
                lp.setPaperColor(pick(layers), ZuColor(pick(256), pick(256), pick(256)));
                break;
            default: {
                ZuPair d(pick(kW) - kW / 2, pick(kH) - kH / 2);
                lp.shiftAllLayers(d);
            }
            }
            (void)steps;
            // A new step drops the redo branch; an amended or retracted one
            // changes the picture where the history now stands.
            const size_t at = lp.history.cursor();
            // With the cursor at the end, the picture just made becomes the one expected for that
            // many steps, and resize drops those of a lost redo branch. For example, five steps
            // with two undone leave the cursor at 3; a new stroke makes it 4, and live shrinks
            // from six pictures to five. With redo steps still ahead, the operation added nothing,
            // so the picture must equal live[at].
            if (at == lp.history.end()) {
                live.resize(at + 1);
                live[at] = withoutCurrent(pictureOf(lp));
            } else {
                EXPECT_TRUE(withoutCurrent(pictureOf(lp)) == live[at]) << "nothing changed at " << move;
            }
        }
        // Ends each walk by undoing and replaying all its steps, including those that were never
        // undone on the way.
        EXPECT_TRUE(historyDrawsPicture(lp));
    }
}

}  // namespace
