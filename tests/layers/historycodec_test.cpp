// The byte form of history steps: every kind made by a live stack comes back
// field for field and undoes and redoes to the same pixels, the body alone
// redoes, and damaged, cut or inconsistent bytes are refused.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "layers/historycodec.h"
#include "layers/layeredpainter.h"
#include "tests/layers/history_check.h"

namespace {

// Odd sizes, so edge tiles are cut at the canvas edge.
constexpr int kW = 150, kH = 90;

// Turns a pen into text so that a mismatch can be printed as well as found. Only the fields
// written here are compared, so a pen field added to the encoding has to be added here too, or its
// loss would go unnoticed.
std::string penText(const ZuPen& p)
{
    return std::to_string(p.d_width) + "/" + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
           std::to_string(p.blue) + "/" + std::to_string(p.p_red) + "," + std::to_string(p.p_green) + "," +
           std::to_string(p.p_blue) + "/" + std::to_string(p.brush_method) + "/" + std::to_string(p.density) + "/" +
           std::to_string(p.cloud_density) + "/" + std::to_string(p.antialias);
}

// Pen and both end points in one line. A pen-up record goes through the same way, with its x0 of
// -1 visible in the text.
std::string recordText(const pen_stroke& r)
{
    return penText(r.pen) + " " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "-" + std::to_string(r.x1) +
           "," + std::to_string(r.y1);
}

// The same tiles holding the same pixels, packed or not.
bool samePatch(const TilePatch& a, const TilePatch& b)
{
    // Compares the shape before any pixels, so the buffers below can be sized from one patch and
    // used for both.
    if (a.width() != b.width() || a.height() != b.height() || a.tileCount() != b.tileCount() ||
        !(a.bounds() == b.bounds()))
        return false;
    // Patches without a size have no pixels to restore, and their shapes already agree.
    if (a.width() == 0 || a.height() == 0)
        return true;
    const size_t n = size_t(a.width()) * size_t(a.height());
    // Both buffers start with the same filler, so pixels that no tile covers agree and only the
    // restored ones can differ. Whether a patch holds its tiles packed doesn't matter, because the
    // comparison is made after restoring.
    std::vector<uint16_t> ra(n, 0xBEEF), rb(n, 0xBEEF);
    return a.restore(ra.data(), a.width(), a.height()) && b.restore(rb.data(), b.width(), b.height()) && ra == rb;
}

// Two missing pictures are the same and one missing picture is a difference. This matters for the
// many steps that carry no whole picture.
bool samePicture(const std::shared_ptr<const PictureImage>& a, const std::shared_ptr<const PictureImage>& b)
{
    if (!a || !b)
        return !a && !b;
    if (a->width != b->width || a->height != b->height || a->current != b->current || a->paper != b->paper ||
        a->states != b->states || a->pixels.size() != b->pixels.size())
        return false;
    // Indexing both lists is fine here, as their lengths were found equal above.
    for (size_t i = 0; i < a->pixels.size(); ++i)
        if (!samePatch(a->pixels[i], b->pixels[i]))
            return false;
    return true;
}

::testing::AssertionResult sameStep(const HistoryStep& a, const HistoryStep& b)
{
    // Collects the name of each differing field instead of stopping at the first, so one failure
    // shows the full extent of a codec mistake. The id is not among the fields and is checked
    // separately by the caller. A new field in HistoryStep needs its own check here.
    std::vector<std::string> differ;
    const auto check = [&](bool same, const char* field) {
        if (!same)
            differ.push_back(field);
    };
    check(a.kind == b.kind, "kind");
    check(a.layer == b.layer, "layer");
    check(a.other == b.other, "other");
    check(a.before == b.before, "before");
    check(a.after == b.after, "after");
    check(a.d == b.d, "d");
    check(a.moved == b.moved, "moved");
    check(a.color == b.color, "color");
    check(a.records.size() == b.records.size(), "records.size");
    // Runs to the shorter length, since a difference in count is already noted and must not lead
    // to reading past the end.
    for (size_t i = 0; i < a.records.size() && i < b.records.size(); ++i)
        if (recordText(a.records[i]) != recordText(b.records[i])) {
            // Only the first differing record is spelled out; in a stroke of thousands the rest
            // would bury the message.
            differ.push_back("record " + std::to_string(i) + ": " + recordText(a.records[i]) + " vs " +
                             recordText(b.records[i]));
            break;
        }
    check(samePatch(a.after_pixels, b.after_pixels), "after_pixels");
    check(samePicture(a.picture_after, b.picture_after), "picture_after");
    check(a.current_before == b.current_before, "current_before");
    check(a.current_after == b.current_after, "current_after");
    check(a.undoable == b.undoable, "undoable");
    check(samePatch(a.before_pixels, b.before_pixels), "before_pixels");
    check(samePatch(a.before_alpha, b.before_alpha), "before_alpha");
    check(a.deleted == b.deleted, "deleted");
    check(a.composite_paper_before == b.composite_paper_before, "composite_paper_before");
    check(samePicture(a.picture_before, b.picture_before), "picture_before");
    if (differ.empty())
        return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& d : differ)
        all += " " + d;
    return ::testing::AssertionFailure() << "differ:" << all;
}

// Encodes a step and decodes it again. The id and kind are handed to decode by the caller, next to
// the two byte parts. With with_undo false the undo part is empty, which decode takes as a step
// that can be redone but not undone.
std::optional<HistoryStep> roundTrip(const HistoryStep& s, bool with_undo = true)
{
    const std::vector<uint8_t> body = historycodec::encodeBody(s);
    const std::vector<uint8_t> undo = with_undo ? historycodec::encodeUndo(s) : std::vector<uint8_t>();
    return historycodec::decode(s.id, s.kind, body.data(), body.size(), undo.data(), undo.size());
}

// A live three-layer painter with a stroke on layers 0 and 2 and an empty history, so that the
// next operation is found at history.at(0).
class Stack {
public:
    LayeredPainter lp{kW, kH};

    Stack()
    {
        lp.fill(ZuColor(255, 255, 255), true);
        lp.createLayer();
        lp.createLayer();
        lp.setLayer(0);
        usePen(kPencilMethod, 5, ZuColor(20, 40, 200));
        stroke({{10, 10}, {80, 30}, {140, 12}});
        lp.setLayer(2);
        usePen(kBrushMethod, 9, ZuColor(200, 30, 30));
        stroke({{5, 80}, {70, 50}, {149, 89}});
        lp.setLayer(0);
        usePen(kPencilMethod, 5, ZuColor(20, 40, 200));
        // Comes last, so that the strokes above are part of the starting picture and not steps in
        // front of the one under test.
        lp.history.clear();
    }

    // The density is a parameter here so that a stroke can change it between segments.
    void usePen(int method, int width, ZuColor color, bool antialias = false, unsigned density = 160)
    {
        ZuPen p(color, width);
        p.brush_method = method;
        p.density = density;
        p.cloud_density = 128;
        p.antialias = antialias;
        p.setPaperColor(ZuColor(250, 240, 230));
        lp.setPen(p, false, false);
    }

    // The hook, if given, runs before each segment with that segment's index, starting at 1. It
    // lets the pen change while the press is open, which produces one stroke whose records hold
    // different pens.
    void stroke(std::vector<ZuPair> pts, const std::function<void(size_t)>& between = nullptr)
    {
        lp.beginPress();
        for (size_t i = 1; i < pts.size(); ++i) {
            if (between)
                between(i);
            lp.drawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, true);
        }
        lp.clearMask();
        lp.endPress();
    }
};

// One step to be made by a live painter, with the kind it must turn out to be. Several rows may
// share a kind where its contents differ, as strokes do.
struct KindCase {
    const char* name;
    StepKind kind;
    std::function<void(Stack&)> setup;  // not recorded
    std::function<void(Stack&)> op;     // makes exactly one step
};

// GoogleTest finds this function by the type of its argument and uses it when it prints a
// parameter. Without it the raw bytes of the struct would be printed.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

const ZuColor kOchre(200, 150, 40);

const KindCase kKinds[] = {
    {"PencilStroke", StepKind::Stroke, nullptr, [](Stack& t) { t.stroke({{3, 3}, {60, 70}, {120, 20}}); }},
    {"CloudStrokeWhosePenChangesOnTheWay", StepKind::Stroke, nullptr,
     [](Stack& t) {
         t.usePen(kCloudMidMethod, 20, ZuColor(0, 0, 0), true);
         // The hook sets the pen before each of the three segments: widths 19, 18 and 17 with
         // densities 140, 180 and 220. No two segments share a pen, so a codec that kept only the
         // first one would fail the record comparison.
         t.stroke({{10, 10}, {80, 30}, {140, 40}, {100, 80}},
                  [&](size_t i) { t.usePen(kCloudMidMethod, 20 - int(i), ZuColor(0, 0, 0), true, 100 + 40 * unsigned(i)); });
     }},
    {"EraserStrokeOnTheTopLayer", StepKind::Stroke, [](Stack& t) { t.lp.setLayer(2); },
     [](Stack& t) {
         t.usePen(kEraserMethod, 12, ZuColor(0, 0, 0), true);
         t.stroke({{0, 89}, {100, 60}, {149, 80}});
     }},
    {"StrokeOverAnAlphaLayer", StepKind::Stroke,
     [](Stack& t) {
         // Layer 1 becomes an alpha layer under the layer drawn on, so the step has to carry the
         // earlier pixels of two layers through the codec.
         t.lp.setCompositionMethod(1, kCompAlpha);
         t.lp.setLayerAlpha(1, 90);
         t.lp.setLayer(2);
     },
     [](Stack& t) {
         t.usePen(kBrushMethod, 15, ZuColor(10, 200, 90), true);
         t.stroke({{20, 20}, {130, 70}});
     }},
    {"FillLayer", StepKind::FillLayer, [](Stack& t) { t.lp.setLayer(2); }, [](Stack& t) { t.lp.fill(kOchre, false); }},
    {"Clear", StepKind::Clear, nullptr,
     [](Stack& t) {
         t.lp.recordWholePicture(StepKind::Clear, [&] {
             t.lp.clear();
             t.lp.createLayer();
             return true;
         });
     }},
    {"OpenAPictureOfAnotherSize", StepKind::Open, nullptr,
     [](Stack& t) {
         // Another size, another layer count and settings of its own, so the pictures before and
         // after share little and neither could stand in for the other.
         LayeredPainter other(64, 130);
         other.fill(kOchre, true);
         other.createLayer();
         other.setLayerAlpha(1, 77);
         other.setCompositionMethod(1, kCompScreen);
         const PictureImage image = other.snapshotPicture();
         t.lp.recordWholePicture(StepKind::Open, [&] { return t.lp.setPicture(image); });
     }},
    {"InsertLayers", StepKind::InsertLayers, nullptr, [](Stack& t) { t.lp.addLayers(2); }},
    {"DeleteTheCurrentLayer", StepKind::DeleteLayer, [](Stack& t) { t.lp.setLayerAlpha(0, 33); },
     [](Stack& t) { t.lp.deleteCurrentLayer(); }},
    {"MoveLayer", StepKind::MoveLayer, [](Stack& t) { t.lp.setLayer(1); },
     [](Stack& t) { t.lp.exchangeLayers(2, 0); }},
    {"Opacity", StepKind::LayerSetting, nullptr, [](Stack& t) { t.lp.setLayerAlpha(1, 40); }},
    {"Visibility", StepKind::LayerSetting, nullptr, [](Stack& t) { t.lp.setShowing(2, false); }},
    {"PaperOfTheCurrentLayer", StepKind::LayerSetting, nullptr, [](Stack& t) { t.lp.setPaperColor(0, kOchre); }},
    {"ShiftLayer", StepKind::ShiftLayer, nullptr,
     [](Stack& t) {
         ZuRect all = t.lp.wholeCanvas();
         // The two moves add up to (-13, 8) and are settled as one step.
         for (ZuPair d : {ZuPair(7, -3), ZuPair(-20, 11)})
             t.lp.shiftCurrentLayer(d, all);
         t.lp.fixShiftCurrentLayer(true);
     }},
    {"ShiftPictureWithAHiddenLayer", StepKind::ShiftPicture, [](Stack& t) { t.lp.setShowing(1, false); },
     [](Stack& t) {
         ZuPair d(-31, 17);
         t.lp.shiftAllLayers(d);
     }},
    {"Paste", StepKind::Paste,
     [](Stack& t) {
         // Covers the start of the layer 2 stroke at (5, 80), so the pasted piece holds paint.
         ZuRect from(0, 70, 60, 20);
         t.lp.copyClipboard(from, 2);
     },
     [](Stack& t) {
         ZuPair at(100, 5);
         t.lp.pasteClipboard(at, 0);
     }},
};

// Each parameter runs with a fresh stack, so a step put into the history by one test can't reach
// another.
class EveryKind : public ::testing::TestWithParam<KindCase> {
protected:
    Stack t;
    StackPicture before, after;

    // The case's step, made live; the picture before and after it.
    const HistoryStep& make()
    {
        const KindCase& c = GetParam();
        if (c.setup) {
            c.setup(t);
            t.lp.history.clear();
        }
        before = pictureOf(t.lp);
        c.op(t);
        after = pictureOf(t.lp);
        // Checks that end the function with a bare return can't be used in one that returns a
        // value, so these only report. The test that relies on the step count asserts it again
        // itself.
        EXPECT_FALSE(after == before) << "the operation changed nothing";
        EXPECT_EQ(t.lp.history.end(), 1u) << "one step";
        // A reference into the history. The tests copy the step at once, because the slot is
        // overwritten later with decoded steps.
        const HistoryStep& s = t.lp.history.at(0);
        EXPECT_EQ(s.kind, c.kind);
        return s;
    }
};

// Both sides get the same current layer, so that the selection, which a redo need not restore,
// stays out of the comparison.
StackPicture withoutCurrent(StackPicture p)
{
    p.current = 0;
    return p;
}

// The decoded step is the step: the stack undoes and redoes it to the same
// pixels, and the body alone (its undo part dropped) still redoes it.
TEST_P(EveryKind, DecodedStepUndoesAndRedoesAsTheOriginal)
{
    const HistoryStep original = make();
    ASSERT_EQ(t.lp.history.end(), 1u);
    const std::optional<HistoryStep> full = roundTrip(original);
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(sameStep(original, *full));
    EXPECT_EQ(full->id, original.id);
    // Restored steps take the memory the stack's own do.
    EXPECT_LE(full->bytes(), original.bytes() + 64);

    // Puts the decoded step in the place of the live one, so the undo that follows works from
    // decoded data alone.
    t.lp.history.at(0) = *full;
    ASSERT_TRUE(t.lp.undo());
    EXPECT_TRUE(withoutCurrent(pictureOf(t.lp)) == withoutCurrent(before)) << "undo";

    // Encoded from the original again, not from the decoded step, so a fault in the first round
    // trip can't hide one in the second.
    const std::optional<HistoryStep> body_only = roundTrip(original, false);
    ASSERT_TRUE(body_only.has_value());
    EXPECT_FALSE(body_only->undoable);
    // Builds what a step without its undo part should look like: dropUndo removes the undo data,
    // and the two remaining fields that only the undo part carries go back to their defaults.
    HistoryStep expected = original;
    expected.dropUndo();
    expected.deleted = LayerState();
    expected.composite_paper_before = ZuColor();
    EXPECT_TRUE(sameStep(expected, *body_only));
    // The undo above left the cursor in front of this slot, so the redo runs the step decoded from
    // the body alone.
    t.lp.history.at(0) = *body_only;
    ASSERT_TRUE(t.lp.redo());
    EXPECT_TRUE(withoutCurrent(pictureOf(t.lp)) == withoutCurrent(after)) << "redo from the body alone";
    EXPECT_FALSE(t.lp.undo()) << "without its undo part the step stays done";
}

// Every cut, a changed format byte, another or an unknown kind, and a byte
// too many are refused; no changed byte crashes.
TEST_P(EveryKind, DamagedBytesAreRefused)
{
    const HistoryStep s = make();
    const std::vector<uint8_t> body = historycodec::encodeBody(s);
    const std::vector<uint8_t> undo = historycodec::encodeUndo(s);
    // The loop over cut undo parts would pass without checking anything if this part were empty.
    ASSERT_FALSE(undo.empty());
    // Takes the lengths apart from the vectors, so a cut is tried by passing a smaller number
    // instead of copying the bytes.
    const auto decodes = [&](const std::vector<uint8_t>& b, size_t n, const std::vector<uint8_t>& u, size_t un,
                             StepKind kind) {
        return historycodec::decode(1, kind, b.data(), n, u.data(), un).has_value();
    };
    // The whole bytes must decode first; otherwise each refusal below could have some other cause.
    ASSERT_TRUE(decodes(body, body.size(), undo, undo.size(), s.kind));
    for (size_t n = 0; n < body.size(); ++n)
        ASSERT_FALSE(decodes(body, n, undo, undo.size(), s.kind)) << "body cut to " << n << " of " << body.size();
    // No undo part at all is a step that cannot be undone; any part of one is damage.
    for (size_t n = 1; n < undo.size(); ++n)
        ASSERT_FALSE(decodes(body, body.size(), undo, n, s.kind)) << "undo cut to " << n << " of " << undo.size();

    for (const std::vector<uint8_t>* part : {&body, &undo}) {
        // Fresh copies for each part, so that only one of the two is damaged at a time and the
        // other stays whole.
        std::vector<uint8_t> b = body, u = undo;
        std::vector<uint8_t>& changed = part == &body ? b : u;
        changed[0] ^= 0x01;
        EXPECT_FALSE(decodes(b, b.size(), u, u.size(), s.kind)) << "format byte";
        // The same XOR a second time restores the byte, which leaves the added byte as the only
        // damage in the next check.
        changed[0] ^= 0x01;
        changed.push_back(0);
        EXPECT_FALSE(decodes(b, b.size(), u, u.size(), s.kind)) << "trailing byte";
    }
    // Picks the following kind, and for Paste, which ends the range, goes back to Stroke, so the
    // bytes are always offered under a valid kind that is not their own.
    const StepKind another = s.kind == StepKind::Paste ? StepKind::Stroke : StepKind(uint8_t(s.kind) + 1);
    for (StepKind k : {another, StepKind(0), StepKind(12), StepKind(255)})
        EXPECT_FALSE(decodes(body, body.size(), undo, undo.size(), k)) << "kind " << int(k);

    // Whatever a damaged byte decodes to, the sanitizers watch the reading.
    for (const std::vector<uint8_t>* part : {&body, &undo})
        for (size_t i = 0; i < part->size(); ++i) {
            // Changes one byte at a time and leaves the rest whole, so the decoder gets as far as
            // that byte before it meets the damage.
            std::vector<uint8_t> b = body, u = undo;
            (part == &body ? b : u)[i] ^= 0xA5;
            // The result is ignored on purpose: a changed byte can still be a valid value, such as
            // another color, so neither answer would be wrong.
            decodes(b, b.size(), u, u.size(), s.kind);
        }
}

INSTANTIATE_TEST_SUITE_P(HistoryCodec, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

// Fails when a kind between Stroke and Paste has no row in the table. The loop ends at Paste, so a
// kind added after it needs this bound moved as well.
TEST(HistoryCodec, TheTableCoversEveryKind)
{
    for (uint8_t k = uint8_t(StepKind::Stroke); k <= uint8_t(StepKind::Paste); ++k) {
        bool found = false;
        for (const KindCase& c : kKinds)
            found = found || uint8_t(c.kind) == k;
        EXPECT_TRUE(found) << "kind " << int(k);
    }
}

// A long stroke costs a few bytes a segment: its pen is written once.
TEST(HistoryCodec, ALongStrokeBodyIsSmall)
{
    Stack t;
    std::vector<ZuPair> pts;
    // 31 points, with x from 4 to 124 in steps of 4 and y in a sawtooth between 30 and 60, so the
    // segments change direction and stay on the canvas.
    for (int i = 0; i <= 30; ++i)
        pts.emplace_back(4 + i * 4, 45 + (i % 7) * 5 - 15);
    t.usePen(kBrushMethod, 11, ZuColor(90, 20, 160), true);
    t.stroke(pts);
    ASSERT_EQ(t.lp.history.end(), 1u);
    const HistoryStep& s = t.lp.history.at(0);
    ASSERT_EQ(s.records.size(), 31u);
    const std::vector<uint8_t> body = historycodec::encodeBody(s);
    // Fewer than 400 bytes for 31 records is under 13 bytes each on average, which leaves no room
    // for a full pen in every record.
    EXPECT_LT(body.size(), 400u) << "30 segments and a pen-up";
    const std::optional<HistoryStep> back = roundTrip(s);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(sameStep(s, *back));
}

// Thousands of segments (a long scribble) go through the packed form.
TEST(HistoryCodec, AVeryLongStrokeRoundTripsPacked)
{
    // Built by hand, since only the byte form is tested here and no painter has to draw the 5000
    // segments.
    HistoryStep s;
    s.kind = StepKind::Stroke;
    s.layer = 1;
    ZuPen pen(ZuColor(1, 2, 3), 7);
    pen.brush_method = kCloudWideMethod;
    pen.density = 90;
    for (int i = 0; i < 5000; ++i) {
        // The density rises at 0, 500 and so on up to 4500, which gives ten different pens, from
        // 93 to 120, each used for a run of 500 records.
        if (i % 500 == 0)
            pen.density += 3;
        pen_stroke r;
        r.pen = pen;
        r.x0 = i % 149;
        r.y0 = (i * 7) % 89;
        // Each segment ends where the next one begins: for i = 0 it runs from (0, 0) to (1, 7),
        // and i = 1 starts at (1, 7). The remainders keep the coordinates on the canvas and now
        // and then make a long jump back.
        r.x1 = (i + 1) % 149;
        r.y1 = (i * 7 + 7) % 89;
        s.records.push_back(r);
    }
    // The closing pen-up record, marked by x0 = -1. A stroke that doesn't end with one is refused.
    s.records.push_back(pen_stroke{ZuPen(), -1, 0, 0, 0});
    // An undoable stroke must come with a patch for its earlier pixels, so it gets one of canvas
    // size.
    s.before_pixels = TilePatch::diff(nullptr, nullptr, kW, kH);
    const std::vector<uint8_t> body = historycodec::encodeBody(s);
    // With 5001 records the limit is 20004 bytes, below four bytes a record, less than the four
    // coordinates alone would take as plain integers.
    EXPECT_LT(body.size(), s.records.size() * 4);
    const std::optional<HistoryStep> back = roundTrip(s);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(sameStep(s, *back));
    // Cuts near the start, in the middle and just before the last byte; trying each length would
    // take far longer on a body of this size.
    for (size_t n : {size_t(3), body.size() / 2, body.size() - 1})
        EXPECT_FALSE(historycodec::decode(1, s.kind, body.data(), n, nullptr, 0).has_value()) << n;
}

// Steps the stack could not have made are refused even when every byte is whole.
struct Inconsistent {
    const char* name;
    std::function<void(HistoryStep&)> spoil;
};

// The smallest stroke that decode accepts: one segment, a pen-up and a patch for undo. The cases
// below each break one thing in it or replace it.
HistoryStep aStroke()
{
    HistoryStep s;
    s.kind = StepKind::Stroke;
    s.layer = 1;
    pen_stroke seg;
    seg.x1 = 20;
    seg.y1 = 10;
    pen_stroke up;
    up.x0 = -1;
    s.records = {seg, up};
    s.before_pixels = TilePatch::diff(nullptr, nullptr, kW, kH);
    return s;
}

// Two layers of 20 by 10, hence 200 pixels each. Each call makes a new picture, so a case can
// spoil one and use another as the intact counterpart. It is returned changeable for that reason,
// although a step holds it as const.
std::shared_ptr<PictureImage> aPicture()
{
    auto p = std::make_shared<PictureImage>();
    p->width = 20;
    p->height = 10;
    const std::vector<uint16_t> raster(200, 0x1234);
    for (int i = 0; i < 2; ++i) {
        p->states.push_back(LayerState());
        p->pixels.push_back(TilePatch::whole(raster.data(), 20, 10));
    }
    return p;
}

TEST(HistoryCodec, StepsTheStackCouldNotHaveMadeAreRefused)
{
    // The unspoiled stroke has to pass, so that a refusal below is due to the change made to it.
    ASSERT_TRUE(roundTrip(aStroke()).has_value());
    const Inconsistent cases[] = {
        {"negative layer", [](HistoryStep& s) { s.layer = -1; }},
        {"stroke without records", [](HistoryStep& s) { s.records.clear(); }},
        {"stroke without a final pen-up", [](HistoryStep& s) { s.records.pop_back(); }},
        {"segment far off the canvas", [](HistoryStep& s) { s.records[0].x1 = INT32_MAX; }},
        {"alpha stroke on the bottom layer",
         [](HistoryStep& s) {
             // Names a second, alpha layer for a stroke on layer 0, which has no layer beneath it.
             s.layer = 0;
             s.other = 1;
         }},
        {"undoable stroke without its tiles", [](HistoryStep& s) { s.before_pixels = TilePatch(); }},
        {"no layers inserted",
         [](HistoryStep& s) {
             // Starts again from an empty step, as do the cases after it that use another kind, so
             // that leftover stroke records can't be the reason for the refusal.
             s = HistoryStep();
             s.kind = StepKind::InsertLayers;
             s.other = 0;
         }},
        {"unknown layer field",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::LayerSetting;
             s.other = 9;
         }},
        {"picture moved with no layer",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::ShiftPicture;
             // The distance is fine, but the list of moved layers stays empty.
             s.d = ZuPair(3, 3);
         }},
        {"shift beyond any canvas",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::ShiftLayer;
             // The smallest int, whose negative doesn't fit into an int, so even turning the move
             // around would overflow.
             s.d = ZuPair(INT32_MIN, 0);
         }},
        {"open without a picture",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::Open;
             // The picture before is present, so the missing picture after is the only fault; the
             // next case is the reverse.
             s.picture_before = aPicture();
         }},
        {"undoable open without the picture before",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::Open;
             s.picture_after = aPicture();
         }},
        {"picture whose current layer is missing",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::Clear;
             auto p = aPicture();
             // The picture has layers 0 and 1, so 2 is the first index beyond them.
             p->current = 2;
             s.picture_after = p;
             s.picture_before = aPicture();
         }},
        {"picture with a layer of another size",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::Clear;
             auto p = aPicture();
             const std::vector<uint16_t> raster(21 * 10, 0);
             // One column wider than the 20 by 10 picture, while the number of layers still
             // matches.
             p->pixels[1] = TilePatch::whole(raster.data(), 21, 10);
             s.picture_after = p;
             s.picture_before = aPicture();
         }},
        {"picture without layers",
         [](HistoryStep& s) {
             s = HistoryStep();
             s.kind = StepKind::Clear;
             auto p = aPicture();
             // Both lists are emptied together, so they still agree in length and having no layers
             // at all is the fault.
             p->states.clear();
             p->pixels.clear();
             s.picture_after = p;
             s.picture_before = aPicture();
         }},
    };
    for (const Inconsistent& c : cases) {
        HistoryStep s = aStroke();
        c.spoil(s);
        EXPECT_FALSE(roundTrip(s).has_value()) << c.name;
    }
    // Without those faults the same shapes pass.
    HistoryStep open;
    // An Open step with both pictures intact must pass, which shows that the Open cases above were
    // refused for the picture they lacked.
    open.kind = StepKind::Open;
    open.picture_after = aPicture();
    open.picture_before = aPicture();
    EXPECT_TRUE(roundTrip(open).has_value());
}

} // namespace
