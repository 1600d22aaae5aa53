// The layer stack: layers, settings, snapshots, pen, and the exact reports
// each operation sends through the hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/signalpool.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"

namespace {

using Calls = std::vector<std::string>;

// Records every layer report the hub passes on.
class Recorder {
public:
    // Holds the reports in arrival order, gathered since the last take().
    Calls calls;
    Recorder()
    {
        // The hook is a single static slot and the lambda keeps a pointer to this object. Two
        // recorders alive together would share that slot: the later one takes over, and destroying
        // either leaves both without reports.
        SignalPool::trace = [this](const std::string& c) { calls.push_back(c); };
    }
    ~Recorder() { SignalPool::trace = nullptr; }
    Calls take()
    {
        // Swapping with an empty vector hands the list out and resets it in one go, so a later
        // take() returns only what was sent in between.
        Calls out;
        out.swap(calls);
        return out;
    }
};

// One layer as the reports print it: showing appears as 1 or 0 and method as its number, for
// example 4 for kCompNormal.
struct LayerState {
    bool showing;
    int method;
    int alpha;
};

// What setLayer sends for a stack in the given state.
Calls layer_reports(int current, const std::vector<LayerState>& layers)
{
    // The order is part of the contract: the current index, then three reports per layer from the
    // bottom up, then the panel. Two layers give 1 + 2 * 3 + 1 = 8 entries.
    Calls out{"currentChanged(" + std::to_string(current) + ")"};
    for (size_t i = 0; i < layers.size(); ++i) {
        std::string n = std::to_string(i);
        out.push_back("showingChanged(" + n + "," + std::to_string(layers[i].showing) + ")");
        out.push_back("compositionChanged(" + n + "," + std::to_string(layers[i].method) + ")");
        out.push_back("alphaChanged(" + n + "," + std::to_string(layers[i].alpha) + ")");
    }
    out.push_back("toolPanelChanged()");
    return out;
}

// Joins two expected lists in order. The left list is taken by value, so neither argument changes.
Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stack as the controller sets it up: white, every layer kCompMin at 128.
class StackTest : public ::testing::Test {
protected:
    // The member order matters. The panel is built first and destroyed last because the stack is
    // handed its address. The recorder comes last, so it hears neither the stack's construction
    // nor its destruction.
    ToolPanel panel{480};
    LayeredPainter lp{32, 8};
    Recorder rec;

    void SetUp() override
    {
        lp.setToolPanel(&panel);
        // Filling with true also resets the layer settings, which takes the first layer's alpha
        // from 255 to the 128 that added layers start with.
        lp.fill(ZuColor(255, 255, 255), true);
        while (lp.numOfLayers() < 3)
            lp.createLayer();
        lp.setLayer(0);
        lp.history.clear();  // the new picture is where the history starts
        // Throws away what the setup itself sent, so that a test sees just its own reports.
        rec.take();
    }

    // Tags each layer by its first pixel so that moves can be followed.
    void tag_layers()
    {
        // Writes straight into the layer buffers. The composite is not updated and no report goes
        // out, so the tags serve only to identify layers.
        for (int i = 0; i < lp.numOfLayers(); ++i)
            lp.layers[i]->buf[0] = uint16_t('A' + i);
    }
    std::string order() const
    {
        // Reads the tags from the bottom layer up: moving layer 0 to the top of A, B, C reads as
        // "BCA".
        std::string s;
        for (const SketchPainter* l : lp.layers)
            s += char(l->buf[0]);
        return s;
    }
    // The expected state of n untouched layers: showing, method 0 (kCompMin), alpha 128, as SetUp
    // leaves them.
    const std::vector<LayerState> plain(int n) const { return std::vector<LayerState>(n, {true, 0, 128}); }
};

// Does without the fixture, because SetUp fills the stack and would hide the initial alpha of 255.
TEST(StackConstruction, NewStackHasOneOpaqueMinLayer)
{
    LayeredPainter lp(32, 8);
    ASSERT_EQ(lp.numOfLayers(), 1);
    EXPECT_EQ(lp.current, 0u);
    EXPECT_EQ(lp.layers[0]->composition_method, kCompMin);
    EXPECT_EQ(lp.layers[0]->alpha, 255u);
    EXPECT_EQ(LayeredPainter::latest, &lp);
    EXPECT_EQ(LayeredPainter::alpha_mask->size, SketchPainter::mask->size);
    // The size is asserted first because the next check indexes the table. 257 entries allow
    // indices 0 to 256.
    ASSERT_EQ(lp.sqrt_tbl.size(), 257u);
    EXPECT_EQ(lp.sqrt_tbl[200], 200);
    lp.fill(ZuColor(255, 255, 255), true);
    EXPECT_EQ(lp.layers[0]->alpha, 128u);
}

// ---------------------------------------------------------------------------
// Reports, in order

TEST_F(StackTest, SetLayerReportsEveryLayerAndLightsItsCell)
{
    lp.setLayer(2);
    EXPECT_EQ(rec.take(), layer_reports(2, plain(3)));
    EXPECT_EQ(lp.current, 2u);
    // Layer n lights cell 26 + n, so layer 2 lights cell 28 and the other five layer cells stay
    // dark.
    for (int c = 26; c <= 31; ++c)
        EXPECT_EQ(panel.actives[c], c == 28) << "cell " << c;
    EXPECT_FALSE(panel.actives[11]);
    // There are six indicators, and those with no layer behind them must be off.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel.showings[i], i < 3) << "indicator " << i;

    // Out of range keeps the current layer but still reports everything.
    for (int n : {3, -1}) {
        lp.setLayer(n);
        EXPECT_EQ(rec.take(), layer_reports(2, plain(3))) << "setLayer(" << n << ")";
        EXPECT_EQ(lp.current, 2u);
    }
}

TEST_F(StackTest, CreateLayerReportsTheNewTopLayerThenEverything)
{
    lp.createLayer();
    // The new layer gets index 3 and is reported on its own, alpha before showing. The full
    // setLayer sequence follows, with the current index still 0.
    Calls want{"numOfLayersChanged(4)", "alphaChanged(3,128)", "showingChanged(3,1)", "toolPanelChanged()"};
    EXPECT_EQ(rec.take(), want + layer_reports(0, plain(4)));
    EXPECT_EQ(lp.current, 0u);
    SketchPainter* top = lp.layers[3];
    EXPECT_EQ(top->composition_method, kCompMin);
    EXPECT_EQ(top->alpha, 128u);
    EXPECT_TRUE(top->showing);
    // 0xFFFE is white as the layers store it, with bit 0 clear, so a new layer starts out blank.
    EXPECT_EQ(top->buf[5], 0xFFFE);
    EXPECT_TRUE(panel.showings[3]);
}

TEST_F(StackTest, DeleteLayerReportsTheLayersThatMovedDown)
{
    lp.createLayer();
    // Gives layers 2 and 3 different settings, so the reports after the deletion show which layer
    // landed at which index.
    lp.setLayerAlpha(3, 7);
    lp.setShowing(2, false);
    lp.setLayer(2);
    rec.take();

    lp.deleteLayer(1);
    // Old layers 2 and 3 move down to 1 and 2, and just those two are reported before the full
    // sequence. Index 0 lies below the gap and is left out.
    Calls want{"numOfLayersChanged(3)", "alphaChanged(1,128)", "showingChanged(1,0)",
               "alphaChanged(2,7)",     "showingChanged(2,1)", "toolPanelChanged()"};
    // The current index stays 2, which now means the former layer 3 with alpha 7.
    std::vector<LayerState> now{{true, 0, 128}, {false, 0, 128}, {true, 0, 7}};
    EXPECT_EQ(rec.take(), want + layer_reports(2, now));
    EXPECT_FALSE(panel.showings[1]);
}

TEST_F(StackTest, SettingsReportOnlyWhatChanged)
{
    lp.setShowing(1, false);
    // For this setting the panel report comes before the layer's own report.
    EXPECT_EQ(rec.take(), (Calls{"toolPanelChanged()", "showingChanged(1,0)"}));
    EXPECT_FALSE(panel.showings[1]);

    lp.setLayerAlpha(2, 40);
    EXPECT_EQ(rec.take(), (Calls{"alphaChanged(2,40)"}));

    lp.setCompositionMethod(1, kCompNormal);
    // A change of method sends the whole setLayer sequence. The list also carries the earlier
    // steps: layer 1 is still hidden and layer 2 has alpha 40.
    EXPECT_EQ(rec.take(), layer_reports(0, {{true, 0, 128}, {false, 4, 128}, {true, 0, 40}}));

    lp.fill(ZuColor(0, 0, 0), false);
    EXPECT_EQ(rec.take(), (Calls{"toolPanelChanged()"}));

    // Indices outside the stack change and report nothing.
    lp.setShowing(3, true);
    lp.setLayerAlpha(-1, 9);
    lp.setCompositionMethod(7, 2);
    lp.deleteLayer(5);
    lp.exchangeLayers(0, 3);
    EXPECT_TRUE(rec.take().empty());
    // A query outside the stack answers false, the same as for a hidden layer.
    EXPECT_FALSE(lp.getShowing(3));
    EXPECT_FALSE(lp.getShowing(-1));
}

TEST_F(StackTest, FillAllResetsEveryLayer)
{
    lp.setCompositionMethod(1, kCompScreen);
    lp.setLayerAlpha(2, 3);
    lp.setShowing(1, false);
    rec.take();

    ZuColor c(0, 128, 255);
    lp.fill(c, true);
    Calls want;
    // Each layer is reported, including layer 0, whose settings were already at these values.
    for (int i = 0; i < 3; ++i) {
        want.push_back("alphaChanged(" + std::to_string(i) + ",128)");
        want.push_back("showingChanged(" + std::to_string(i) + ",1)");
    }
    want.push_back("toolPanelChanged()");
    EXPECT_EQ(rec.take(), want);
    for (const SketchPainter* l : lp.layers) {
        EXPECT_TRUE(l->showing);
        EXPECT_EQ(l->composition_method, kCompMin);
        EXPECT_EQ(l->alpha, 128u);
    }
    // Buffers hold packed pixels, so the colour has to be packed before comparing. Three equal
    // layers under kCompMin give that same colour in the composite.
    uint16_t p = SketchPainter::pack_color(c);
    EXPECT_TRUE(std::all_of(lp.buf, lp.buf + 32 * 8, [p](uint16_t v) { return v == p; }));
}

TEST_F(StackTest, ClearLeavesOneWhiteLayer)
{
    lp.setLayer(2);
    // Blackens the bottom layer directly, so the white found there afterwards must come from
    // clear().
    lp.layers[0]->fill(ZuColor(0, 0, 0));
    rec.take();
    lp.clear();
    Calls want{"numOfLayersChanged(1)"};
    // The sequence for a one-layer stack comes first, then the reports of a fill of all layers: 1
    // + 5 + 3 = 9 entries.
    want = want + layer_reports(0, plain(1)) + Calls{"alphaChanged(0,128)", "showingChanged(0,1)", "toolPanelChanged()"};
    EXPECT_EQ(rec.take(), want);
    ASSERT_EQ(lp.numOfLayers(), 1);
    EXPECT_EQ(lp.current, 0u);
    EXPECT_EQ(lp.layers[0]->buf[0], 0xFFFE);
    EXPECT_EQ(lp.buf[0], 0xFFFE);
}

TEST(StackSingle, DeletingTheOnlyLayerDoesNothing)
{
    LayeredPainter lp(16, 2);
    Recorder rec;
    // Keeping the pointer tells an untouched layer from one that was deleted and replaced by a new
    // one.
    SketchPainter* only = lp.layers[0];
    lp.deleteLayer(0);
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(lp.numOfLayers(), 1);
    EXPECT_EQ(lp.layers[0], only);
}

// ---------------------------------------------------------------------------
// Moving and deleting layers, and where the current index ends up

struct MoveCase {
    // A count below 3 has no effect, since SetUp already makes three layers and the test can only
    // add more. The indices from and to may lie outside the stack.
    int count, current, from, to;
    const char* order;
    int want_current;
};

class StackMove : public StackTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(StackMove, MovesTheLayerAndKeepsTrackOfTheCurrentOne)
{
    const MoveCase& c = GetParam();
    while (lp.numOfLayers() < c.count)
        lp.createLayer();
    tag_layers();
    lp.setLayer(c.current);
    rec.take();
    lp.exchangeLayers(c.from, c.to);
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(int(lp.current), c.want_current);
    Calls sent = rec.take();
    // An expected order equal to the starting one marks a move that must do nothing and send
    // nothing. For count 3 the starting order is "ABC".
    if (std::string(c.order) == std::string("ABCD").substr(0, size_t(c.count)))
        EXPECT_TRUE(sent.empty());
    else
        EXPECT_EQ(sent.front(), "currentChanged(" + std::to_string(c.want_current) + ")");
}

// The expected index is not always where the old current layer lands. In the first row C is
// current and ends at position 1, yet the index becomes 0. In the fourth row C moves from 2 to 1
// and the index goes with it.
INSTANTIATE_TEST_SUITE_P(Cases, StackMove,
                         ::testing::Values(MoveCase{3, 2, 0, 2, "BCA", 0},  // current sat at 'to'
                                           MoveCase{3, 1, 0, 2, "BCA", 2},  // adjusted 0 equals from
                                           MoveCase{3, 1, 2, 0, "CAB", 0},
                                           MoveCase{4, 2, 0, 3, "BCDA", 1},  // C stays current
                                           MoveCase{3, 1, 1, 2, "ACB", 2},   // B follows its layer
                                           MoveCase{3, 0, 1, 1, "ABC", 0},
                                           MoveCase{3, 0, -1, 0, "ABC", 0},
                                           MoveCase{3, 0, 0, 3, "ABC", 0}));

struct DeleteCase {
    int count, current, n;
    const char* order;
    int want_current;
};

class StackDelete : public StackTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(StackDelete, DeletesAndClampsTheCurrentIndex)
{
    const DeleteCase& c = GetParam();
    while (lp.numOfLayers() < c.count)
        lp.createLayer();
    tag_layers();
    lp.setLayer(c.current);
    lp.deleteLayer(c.n);
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(int(lp.current), c.want_current);
}

// The index is kept as a position and lowered only when it would pass the end: deleting layer 2 of
// three while it is current leaves "AB" and index 1. Deleting above or below otherwise leaves the
// number alone.
INSTANTIATE_TEST_SUITE_P(Cases, StackDelete,
                         ::testing::Values(DeleteCase{4, 2, 0, "BCD", 2},  // position 2 is now D
                                           DeleteCase{3, 2, 2, "AB", 1}, DeleteCase{3, 0, 1, "AC", 0},
                                           DeleteCase{3, 1, 2, "AB", 1}));

TEST_F(StackTest, LayersFromSixUpWorkWithoutACell)
{
    while (lp.numOfLayers() < 8)
        lp.createLayer();
    lp.setLayer(7);
    EXPECT_EQ(lp.current, 7u);
    // Cells 26 to 31 serve layers 0 to 5, so with layer 7 current none of them may be lit.
    for (int c = 26; c <= 31; ++c)
        EXPECT_FALSE(panel.actives[c]) << "cell " << c;
    lp.setLayerAlpha(7, 9);
    lp.setShowing(6, false);
    EXPECT_FALSE(lp.getShowing(6));
    // The current layer itself is moved here, so the index follows it to 0, and its alpha of 9
    // travels with it.
    lp.exchangeLayers(7, 0);
    EXPECT_EQ(lp.current, 0u);
    EXPECT_EQ(lp.layers[0]->alpha, 9u);
}

// An empty rectangle recomposites nothing, wherever it starts and whatever
// the layers hold: the composite is left holding a value no layer gives, so
// any pixel the compositor touched would show.
TEST_F(StackTest, EmptyRectangleLeavesTheCompositeAlone)
{
    while (lp.numOfLayers() < 6)
        lp.createLayer();
    // Mixes several methods in one stack, because the rule must hold whichever way a layer is
    // blended.
    const int methods[] = {kCompMin, kCompMask, kCompMin, kCompSat, kCompScreen, kCompNormal};
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 rng(14);
    for (int i = 0; i < lp.numOfLayers(); ++i) {
        SketchPainter* layer = lp.layers[i];
        layer->composition_method = methods[i];
        layer->alpha = 200;
        for (int p = 0; p < 32 * 8; ++p)
            layer->buf[p] = uint16_t(rng() & 0xFFFE);
    }
    ZuRect block(2, 2, 3, 3);
    lp.copyClipboard(block, 0);
    // Puts the 3 by 3 block over x 5 to 7 and y 1 to 3, so several of the empty rectangles start
    // inside it.
    SketchPainter::clipboard.x = 5;
    SketchPainter::clipboard.y = 1;

    // The rectangles cover zero and negative sizes, odd and even starts, and starts at or beyond
    // the edges. In the last one both sides are negative and their product is 256, so testing the
    // area alone would not recognise it as empty.
    struct Case {
        int x, y, w, h;
    } cases[] = {
        {5, 2, 0, 3},  {4, 2, 0, 3},  {31, 7, 0, 1}, {32, 2, 0, 2},  {-3, -1, 0, 0}, {5, 2, 0, 0},
        {5, 2, -1, 3}, {6, 2, -3, 3}, {7, 2, -4, 3}, {5, 2, 3, 0},   {4, 2, 3, 0},   {5, 2, 3, -2},
        {4, 7, 2, -1}, {5, 8, 2, 0},  {0, 0, -32, -8},
    };
    constexpr uint16_t kUntouched = 0x5554;
    // Runs the cases with the bottom layer shown and hidden, since a hidden bottom layer is
    // replaced by its paper colour.
    for (bool bottom_showing : {true, false}) {
        for (bool floating : {false, true}) {
            lp.layers[0]->showing = bottom_showing;
            SketchPainter::clipboard.floating = floating;
            rec.take();
            for (const Case& c : cases) {
                // Refilled before each case, so a stray pixel is blamed on the rectangle that
                // caused it.
                std::fill_n(lp.buf, 32 * 8, kUntouched);
                lp.updateRect(c.x, c.y, c.w, c.h);
                const int changed = int(std::count_if(lp.buf, lp.buf + 32 * 8, [](uint16_t p) { return p != kUntouched; }));
                EXPECT_EQ(changed, 0) << "rectangle (" << c.x << ", " << c.y << ", " << c.w << ", " << c.h
                                      << "), bottom showing " << bottom_showing << ", floating block " << floating;
            }
            EXPECT_EQ(rec.take(), Calls{});
        }
    }
    // The clipboard is static and outlives this test's stack, so it is put back for the tests that
    // follow.
    SketchPainter::clipboard.floating = false;
    SketchPainter::clipboard.source = nullptr;

    // The same stack still composites a rectangle that holds pixels.
    std::fill_n(lp.buf, 32 * 8, kUntouched);
    // Guards against a pass for the wrong reason: if updateRect did nothing at all, the checks
    // above would succeed too.
    lp.updateRect(5, 2, 1, 1);
    EXPECT_NE(lp.buf[5 + 2 * 32], kUntouched);
}

// ---------------------------------------------------------------------------
// Snapshots, pen, information box, paper

TEST_F(StackTest, CancelTakesOnlyTheOpenStrokeOff)
{
    lp.setPen(ZuPen(ZuColor(0, 0, 0), 3), false, false);
    lp.beginPress();
    lp.drawLine(2, 1, 20, 1, true);
    lp.clearMask();
    lp.endPress();
    // Copies the layer after the first stroke has been closed with endPress(). This is the state
    // the cancel must bring back, first stroke included.
    const std::vector<uint16_t> kept(lp.layers[0]->buf, lp.layers[0]->buf + size_t(lp.width * lp.height));

    lp.beginPress();
    lp.drawLine(2, 5, 20, 5, true);
    // Makes sure the second line really changed the layer. Otherwise the comparison after the
    // cancel would prove nothing.
    ASSERT_NE(lp.layers[0]->buf[lp.get_index(10, 5)], kept[size_t(lp.get_index(10, 5))]);
    lp.cancelCurrentLayer();
    EXPECT_EQ(std::vector<uint16_t>(lp.layers[0]->buf, lp.layers[0]->buf + size_t(lp.width * lp.height)), kept);
    EXPECT_EQ(lp.buf[lp.get_index(10, 5)], lp.layers[0]->buf[lp.get_index(10, 5)]) << "the composite follows";

    // Pixels set behind the stack's back on another layer are what its
    // stroke starts from, and what its cancel goes back to.
    lp.layers[2]->buf[1] = 0x4440;
    lp.setLayer(2);
    lp.beginPress();
    // The line runs through pixel (1, 0), the one just set by hand, so the cancel has something to
    // restore there.
    lp.drawLine(0, 0, 6, 0, true);
    lp.cancelCurrentLayer();
    EXPECT_EQ(lp.layers[2]->buf[1], 0x4440);
}

TEST_F(StackTest, PenGoesWhereItIsSent)
{
    ZuPen p(ZuColor(10, 20, 30), 7);
    p.brush_method = kBrushMethod;
    p.density = 99;
    // The stack's own pen is set whatever the flags say. The first flag also sends the pen to the
    // panel, the second to the current layer.
    lp.setPen(p, false, false);
    EXPECT_EQ(lp.pen.width(), 7u);
    EXPECT_NE(panel.pen.width(), 7u);
    // getPen() reads the current layer's pen and not the stack's own, which is why it does not yet
    // show width 7.
    EXPECT_EQ(lp.getPen().width(), lp.layers[0]->pen.width());
    EXPECT_NE(lp.getPen().width(), 7u);

    lp.setPen(p, true, true);
    EXPECT_EQ(panel.pen.width(), 7u);
    EXPECT_EQ(lp.getPen().width(), 7u);
    EXPECT_EQ(lp.getPenMethod(), kBrushMethod);

    lp.setPenDensity(40, true, false);
    EXPECT_EQ(lp.pen.density, 40u);
    EXPECT_EQ(panel.density, 40);
    // The layer was left out of this call, so it still has the 99 it received with the whole pen.
    EXPECT_EQ(lp.getPenDensity(), 99);
    lp.setPenDensity(41, false, true);
    EXPECT_EQ(lp.getPenDensity(), 41);

    lp.setPenMethod(kEraserMethod);
    EXPECT_EQ(lp.pen.brush_method, kEraserMethod);
    EXPECT_EQ(lp.getPenMethod(), kBrushMethod) << "layers keep their own method";
}

TEST_F(StackTest, PenInfoBoxIsDrawnAndWipedOnlyWhenToolsAreHidden)
{
    // The box is 54 pixels square and would not fit the fixture's 32 by 8 stack.
    LayeredPainter wide(160, 64);
    wide.setToolPanel(&panel);
    wide.fill(ZuColor(255, 255, 255), true);
    ZuPen p(ZuColor(255, 0, 0), 9);
    wide.setPen(p, false, false);

    wide.setShowingTools(true);
    // With the tools visible the pen goes to the panel instead: nothing is drawn and the returned
    // rectangle is empty.
    ZuRect& r0 = wide.showPenInfo();
    EXPECT_FALSE(wide.info_showing);
    EXPECT_EQ(panel.pen.width(), 9u);
    EXPECT_EQ(r0.w, 0);

    wide.setShowingTools(false);
    ZuRect r = wide.showPenInfo();
    EXPECT_EQ(r, ZuRect(74, 4, 54, 54));  // (160 - 85) with bit 0 cleared
    EXPECT_TRUE(wide.info_showing);
    // The corner is black and its neighbour is 0xFFFF, which differs from the page's white 0xFFFE
    // by bit 0.
    EXPECT_EQ(wide.buf[wide.get_index(74, 4)], 0x0000);
    EXPECT_EQ(wide.buf[wide.get_index(75, 4)], 0xFFFF);
    // The centre of the box, 27 pixels in from its corner at (74, 4), shows the pen's colour.
    EXPECT_EQ(wide.buf[wide.get_index(74 + 27, 31)], SketchPainter::pack_color(ZuColor(255, 0, 0)));
    // The column just left of the box must be untouched.
    EXPECT_EQ(wide.buf[wide.get_index(73, 4)], 0xFFFE);
    for (int y = 4; y < 58; ++y)
        for (int x = 74; x < 128; ++x)
            ASSERT_FALSE(SketchPainter::mask->get(uint32_t(wide.get_index(x, y))))
                << "stroke mask left marked at (" << x << ", " << y << ")";

    // Wiping the box must give back the plain white composite, with nothing of the frame or the
    // pen sample left.
    wide.hideInfo();
    EXPECT_FALSE(wide.info_showing);
    EXPECT_TRUE(std::all_of(wide.buf, wide.buf + 160 * 64, [](uint16_t v) { return v == 0xFFFE; }));
}

TEST_F(StackTest, InfoStringsMarkTheCurrentLayer)
{
    lp.setLayer(1);
    lp.setShowing(2, false);
    lp.setCompositionMethod(2, kCompMask);
    lp.setLayerAlpha(2, 5);
    std::vector<std::string> s = lp.infoStrings();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], "  S min. 128");
    EXPECT_EQ(s[1], "* S min. 128");
    // The alpha is right-aligned in four columns, so 5 takes three spaces before it and 128 takes
    // one.
    EXPECT_EQ(s[2], "  Hmask   5");
}

TEST_F(StackTest, PaperColorOfAnotherLayerLeavesTheCompositeAlone)
{
    lp.setPaperColor(2, ZuColor(100, 150, 200));
    // The stored paper colour has the three low bits of each channel set: 100 becomes 103, 150
    // becomes 151 and 200 becomes 207.
    EXPECT_EQ(lp.layers[2]->paper_color, ZuColor(103, 151, 207));
    // The stack's own paper colour follows the bottom layer alone, so setting layer 2 leaves it
    // white.
    EXPECT_EQ(lp.paper_color, ZuColor(255, 255, 255));
    lp.setPaperColor(0, ZuColor(100, 150, 200));
    EXPECT_EQ(lp.layers[0]->paper_color, ZuColor(103, 151, 207));
    EXPECT_EQ(lp.paper_color, ZuColor(103, 151, 207));

    // Hidden bottom layer: the composite shows its paper.
    lp.setShowing(0, false);
    // The layers above are white, and under kCompMin white lets the darker paper through.
    EXPECT_EQ(lp.buf[3], SketchPainter::pack_color(ZuColor(103, 151, 207)));
}

TEST_F(StackTest, PasteGoesToTheChosenLayerAndIsAStep)
{
    lp.layers[1]->fill(ZuColor(0, 0, 0));
    ZuRect from(0, 0, 4, 2);
    lp.copyClipboard(from, 1);
    // A marker at (0, 0), where the rejected paste further down is aimed.
    lp.layers[0]->buf[0] = 0x4560;
    const uint16_t under = lp.layers[0]->buf[lp.get_index(10, 3)];
    ZuPair at(10, 3);
    lp.pasteClipboard(at, 0);
    EXPECT_EQ(lp.layers[0]->buf[lp.get_index(10, 3)], 0);
    // The 4 by 2 block covers x 10 to 13 and y 3 to 4, so this is its last pixel.
    EXPECT_EQ(lp.buf[lp.get_index(13, 4)], 0);
    // Layer 1 is black here too, but it was filled directly and only the pasted rectangle has been
    // recomposited, so the composite still holds white.
    EXPECT_EQ(lp.buf[lp.get_index(14, 4)], 0xFFFE);
    ASSERT_TRUE(lp.undo());
    EXPECT_EQ(lp.layers[0]->buf[lp.get_index(10, 3)], under);
    ASSERT_TRUE(lp.redo());
    EXPECT_EQ(lp.layers[0]->buf[lp.get_index(10, 3)], 0);

    ZuPair bad(0, 0);
    // A paste that is refused must not add an undo step either.
    const size_t steps = lp.history.end();
    lp.pasteClipboard(bad, 3);  // no such layer
    EXPECT_EQ(lp.layers[0]->buf[0], 0x4560);
    EXPECT_EQ(lp.history.end(), steps);
    SketchPainter::clipboard.source = nullptr;
}

TEST_F(StackTest, ResizingKeepsEveryRasterAndBothMasksInStep)
{
    lp.layers[1]->buf[lp.get_index(3, 2)] = 0;
    lp.setSize(48, 16, 1);
    // The composite, the three layers and the two backup rasters must share one size, because the
    // same pixel index is used across them.
    std::vector<const SketchPainter*> all{&lp, lp.layers[0], lp.layers[1], lp.layers[2], lp.backup_layer,
                                          lp.alpha_backup};
    for (const SketchPainter* r : all)
        EXPECT_EQ(r->width * r->height, 48 * 16);
    // The index is worked out again after the resize, since a pixel's offset depends on the
    // raster's size. The mark must still be found at (3, 2).
    EXPECT_EQ(lp.layers[1]->buf[lp.get_index(3, 2)], 0);
    EXPECT_EQ(lp.buf[lp.get_index(3, 2)], 0);
    EXPECT_EQ(LayeredPainter::alpha_mask->size, SketchPainter::mask->size);
    EXPECT_EQ(lp.layers[2]->orientation, 1);
}

} // namespace
