// Gestures that used to lose work, each played as touch records through the
// real touch logic and controller.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/layers/history_check.h"
#include "shell/qt/zureplay.h"
#include "tests/shell/gesture_rig.h"
#include "tests/shell/pictures.h"

namespace {


Touches twoStrokes()
{
    Touches t;
    t.stroke(60, 300, 400, 360);
    t.stroke(60, 500, 400, 440);
    return t;
}

QImage pictureOf(const Touches& t)
{
    GestureRig rig;
    rig.play(t);
    return rig.picture();
}

// Undo and redo, then anything that cancels a press: the redone stroke stays.
TEST(Gestures, ACancelledPressKeepsWhatRedoBroughtBack)
{
    const QImage want = pictureOf(twoStrokes());
    struct Case {
        const char* cancel;
        void (*add)(Touches&, GestureRig&);
    } cases[] = {
        {"a pinch on the canvas", [](Touches& t, GestureRig&) { t.pinch(240, 600, 80); }},
        {"a two-finger drag", [](Touches& t, GestureRig&) {
             t.down(0, 200, 600).wait(30).down(1, 260, 600);
             for (int i = 1; i <= 4; ++i)
                 t.wait(16).move(0, 200, 600 + 10.0f * i).move(1, 260, 600 + 10.0f * i);
             t.wait(16).up(0, 200, 640).up(1, 260, 640).wait(600);
         }},
        {"a double tap on Pencil (the pen dialog)", [](Touches& t, GestureRig& rig) {
             const ZuPair g = rig.cellCentre(ToolPanel::kPencilCell);
             t.doubleTap(float(g.x), float(g.y));
         }},
    };
    for (const Case& k : cases) {
        GestureRig rig;
        Touches t = twoStrokes();
        t.swipe(true, 480).swipe(true, 480).swipe(false, 480).swipe(false, 480);
        k.add(t, rig);
        rig.play(t);
        EXPECT_TRUE(samePixels(rig.picture(), want)) << k.cancel;
        // Picture and history agree: one undo takes the second stroke away.
        Touches undo;
        undo.t = t.t;
        undo.swipe(true, 480);
        rig.play(undo);
        Touches first;
        first.stroke(60, 300, 400, 360);
        EXPECT_TRUE(samePixels(rig.picture(), pictureOf(first))) << k.cancel << ", then undo";
    }
}

int64_t tapInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

float tapDistance()
{
    return float(QGuiApplication::styleHints()->touchDoubleTapDistance());
}

// Taps at the limits: the last finger up just within the interval, one
// finger slid just short of the tap distance. The view is zoomed in first,
// so a tap mistaken for a pan or zoom would show.
TEST(Gestures, TwoFingerTapUndoesThreeFingerTapRedoes)
{
    ASSERT_GT(tapDistance(), 1.0f);
    Touches first;
    first.stroke(60, 300, 400, 360);
    const QImage blank = pictureOf(Touches()), one = pictureOf(first), two = pictureOf(twoStrokes());
    ASSERT_FALSE(samePixels(one, two));

    GestureRig rig;
    Touches t = twoStrokes();
    t.pinch(240, 200, 100);
    rig.play(t);
    ASSERT_EQ(rig.c().zoom, 1);
    const int shift_x = rig.c().shift_x, shift_y = rig.c().shift_y;
    const struct {
        int fingers;
        const QImage* want;
    } steps[] = {{2, &one}, {2, &blank}, {2, &blank}, {3, &one}, {3, &two}, {3, &two}, {2, &one}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        Touches tap;
        tap.t = t.t + 1000 * int64_t(i + 1);
        tap.fingersTap(steps[i].fingers, 100, 500, tapInterval(), tapDistance() - 1.0f);
        rig.play(tap);
        EXPECT_TRUE(samePixels(rig.picture(), *steps[i].want)) << "step " << i << ", " << steps[i].fingers << " fingers";
        EXPECT_EQ(rig.c().zoom, 1) << "step " << i;
        EXPECT_EQ(rig.c().shift_x, shift_x) << "step " << i;
        EXPECT_EQ(rig.c().shift_y, shift_y) << "step " << i;
    }
}

// Gestures close to a tap that must neither undo nor redo: after two
// strokes and one undo, the picture keeps the first stroke alone.
TEST(Gestures, NearTapsNeitherUndoNorRedo)
{
    Touches first;
    first.stroke(60, 300, 400, 360);
    const QImage want = pictureOf(first);
    struct Case {
        const char* name;
        void (*add)(Touches&);
    } cases[] = {
        {"two fingers, the last up 1 ms late", [](Touches& t) { t.fingersTap(2, 100, 500, tapInterval() + 1); }},
        {"three fingers, the last up 1 ms late", [](Touches& t) { t.fingersTap(3, 100, 500, tapInterval() + 1); }},
        {"two fingers, one slid the tap distance",
         [](Touches& t) { t.fingersTap(2, 100, 500, tapInterval() / 2, tapDistance()); }},
        {"three fingers, one slid the tap distance",
         [](Touches& t) { t.fingersTap(3, 100, 500, tapInterval() / 2, tapDistance()); }},
        {"a quick pinch", [](Touches& t) { t.pinch(240, 500, 80); }},
        {"a quick pan", [](Touches& t) {
             t.down(0, 200, 600).down(1, 260, 600).wait(40);
             t.move(0, 200, 640).move(1, 260, 640).wait(40);
             t.up(0, 200, 640).up(1, 260, 640).wait(600);
         }},
        {"a three-finger swipe up", [](Touches& t) {
             for (int f = 0; f < 3; ++f)
                 t.down(f, 100.0f + 100.0f * float(f), 700);
             t.wait(40);
             for (int f = 0; f < 3; ++f)
                 t.move(f, 100.0f + 100.0f * float(f), 100);
             t.wait(40);
             for (int f = 0; f < 3; ++f)
                 t.up(f, 100.0f + 100.0f * float(f), 100);
             t.wait(600);
         }},
    };
    for (const Case& k : cases) {
        GestureRig rig;
        Touches t = twoStrokes();
        t.swipe(true, 480);
        rig.play(t);
        ASSERT_TRUE(samePixels(rig.picture(), want)) << "the swipe undid the second stroke";
        Touches near;
        near.t = t.t;
        k.add(near);
        rig.play(near);
        EXPECT_TRUE(samePixels(rig.picture(), want)) << k.name;
    }
}

// A width pinch begun on a button changes the width and nothing else: the
// stroke after it is the same as after a pinch begun between buttons.
TEST(Gestures, AWidthPinchBegunOnAButtonLeavesNothingArmed)
{
    auto play = [](int cell, unsigned* width, ZuColor* color) {
        GestureRig rig;
        const ZuPair at = cell < 0 ? rig.gapBeside(ToolPanel::kUndoCell) : rig.cellCentre(cell);
        Touches t;
        for (int i = 0; i < 4; ++i)
            t.stroke(60, 200.0f + 80.0f * i, 400, 240.0f + 80.0f * i);
        t.pinch(float(at.x), float(at.y), 100);
        t.stroke(80, 650, 420, 700);
        t.stroke(80, 720, 420, 760);
        rig.play(t);
        *width = rig.c().current_pen->width();
        *color = rig.c().current_pen->color();
        return rig.picture();
    };
    unsigned want_width = 0;
    ZuColor want_color;
    const QImage want = play(-1, &want_width, &want_color);
    ASSERT_GT(want_width, 4u) << "the pinch between buttons widens the pen";
    struct Case {
        const char* name;
        int cell;
    } cases[] = {{"Undo", ToolPanel::kUndoCell},       {"palette", ToolPanel::kPaletteCell},
                 {"Pencil", ToolPanel::kPencilCell},   {"Eraser", ToolPanel::kEraserCell},
                 {"Panel", ToolPanel::kPanelCell},     {"Zoom", ToolPanel::kZoomCell},
                 {"picker", ToolPanel::kColorPickerCell}};
    for (const Case& k : cases) {
        unsigned width = 0;
        ZuColor color;
        const QImage got = play(k.cell, &width, &color);
        EXPECT_EQ(width, want_width) << k.name;
        EXPECT_TRUE(color == want_color) << k.name;
        EXPECT_TRUE(samePixels(got, want)) << k.name;
    }
}

// The first tap of a double tap that opens the layer dialog changes nothing.
TEST(Gestures, ADoubleTapOpeningTheLayerDialogChangesNoLayer)
{
    GestureRig rig;
    Touches open;
    const ZuPair layer = rig.cellCentre(ToolPanel::kLayerCell);
    open.tap(float(layer.x), float(layer.y)).wait(600);
    open.stroke(60, 500, 400, 560);
    rig.play(open);
    ASSERT_EQ(rig.c().optional_panel, int(CanvasController::kLayerPanelShown));
    const ZuRect panel = rig.c().optional_rect;
    ASSERT_FALSE(panel.isEmpty());
    const int current = int(rig.stack().current);
    const QImage before = rig.picture();

    // A point of each row: the visibility column and the name beside it.
    auto pointOf = [&](int row, bool visibility) {
        for (int y = panel.y; y < panel.y + panel.h; ++y)
            for (int x = panel.x; x < panel.x + panel.w; ++x)
                if (rig.c().layer_panel.layerNum(y - panel.y) == row &&
                    (rig.c().layer_panel.typeNum(x - panel.x) == 0) == visibility)
                    return ZuPair(x, y);
        return ZuPair(-1, -1);
    };
    for (int row = 0; row < rig.stack().numOfLayers(); ++row) {
        for (bool visibility : {true, false}) {
            const ZuPair p = pointOf(row, visibility);
            if (p.x < 0)
                continue;
            const size_t dialogs = rig.dialogs.shown.size();
            Touches t;
            t.t = int64_t(rig.now * 1000) + 1000;
            t.doubleTap(float(p.x), float(p.y));
            rig.play(t);
            ASSERT_EQ(rig.dialogs.shown.size(), dialogs + 1) << "row " << row;
            EXPECT_EQ(rig.dialogs.shown.back(), "layer");
            EXPECT_EQ(int(rig.stack().current), current) << "row " << row;
            for (int i = 0; i < rig.stack().numOfLayers(); ++i)
                EXPECT_TRUE(rig.stack().getShowing(i)) << "row " << row << " layer " << i;
            EXPECT_TRUE(samePixels(rig.picture(), before)) << "row " << row;
            // The dialog took the panel away; bring it back for the next row.
            Touches reopen;
            reopen.t = int64_t(rig.now * 1000) + 1000;
            reopen.tap(float(layer.x), float(layer.y)).wait(600);
            rig.play(reopen);
        }
    }
}

} // namespace

namespace {

const QString kGestures = QStringLiteral(QM_SOURCE_DIR "/tests/shell/data/gestures/");

std::string readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Each fault as a recording beside the gestures that give the picture it
// must leave; QM_UPDATE_FIXTURES=1 writes them afresh.
struct FaultRecording {
    const char* file;
    const char* reference;
    Touches (*fault)(GestureRig&);
    Touches (*right)(GestureRig&);
};

Touches redoThenPinch(GestureRig&)
{
    Touches t = twoStrokes();
    t.swipe(true, 480).swipe(false, 480);
    t.pinch(240, 600, 80);
    return t;
}

Touches justTwoStrokes(GestureRig&)
{
    return twoStrokes();
}

Touches pinchOn(ZuPair at)
{
    Touches t = twoStrokes();
    t.pinch(float(at.x), float(at.y), 100);
    t.stroke(80, 650, 420, 700);
    t.stroke(80, 720, 420, 760);
    return t;
}

Touches layerPanelOpened(GestureRig& rig)
{
    Touches t = twoStrokes();
    const ZuPair layer = rig.cellCentre(ToolPanel::kLayerCell);
    t.tap(float(layer.x), float(layer.y)).wait(600);
    return t;
}

Touches layerRowDoubleTap(GestureRig& rig)
{
    Touches t = layerPanelOpened(rig);
    GestureRig probe;
    probe.play(t);
    const ZuRect panel = probe.c().optional_rect;
    // The visibility box of the bottom row: the layer the strokes are on.
    t.doubleTap(float(panel.x + 4), float(panel.y + panel.h * 5 / 6));
    return t;
}

const FaultRecording kFaults[] = {
    {"redo-then-pinch.txt", "two-strokes.txt", redoThenPinch, justTwoStrokes},
    {"pinch-on-undo.txt", "pinch-between-buttons.txt",
     [](GestureRig& rig) { return pinchOn(rig.cellCentre(ToolPanel::kUndoCell)); },
     [](GestureRig& rig) { return pinchOn(rig.gapBeside(ToolPanel::kUndoCell)); }},
    {"pinch-on-palette.txt", "pinch-between-buttons.txt",
     [](GestureRig& rig) { return pinchOn(rig.cellCentre(ToolPanel::kPaletteCell)); },
     [](GestureRig& rig) { return pinchOn(rig.gapBeside(ToolPanel::kUndoCell)); }},
    {"double-tap-layer-row.txt", "layer-panel-opened.txt", layerRowDoubleTap, layerPanelOpened},
};

} // namespace

TEST(Gestures, RecordedFaultsReplayToTheRightPicture)
{
    if (qEnvironmentVariableIsSet("QM_UPDATE_FIXTURES")) {
        QDir().mkpath(kGestures);
        for (const FaultRecording& f : kFaults) {
            GestureRig rig;
            for (auto [name, make] : {std::pair{f.file, f.fault}, std::pair{f.reference, f.right}}) {
                QFile out(kGestures + QString::fromLatin1(name));
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(("# 480 x 800\n" + make(rig).text()).c_str());
            }
        }
    }
    for (const FaultRecording& f : kFaults) {
        std::string error;
        const QImage got = ZuReplay::play(readText(kGestures + QString::fromLatin1(f.file)), ZuPair(480, 800), &error);
        ASSERT_FALSE(got.isNull()) << f.file << ": " << error;
        const QImage want =
            ZuReplay::play(readText(kGestures + QString::fromLatin1(f.reference)), ZuPair(480, 800), &error);
        ASSERT_FALSE(want.isNull()) << f.reference << ": " << error;
        EXPECT_TRUE(samePixels(got, want)) << f.file;
    }
}

// A finger held on a tool button: the panel stays on the screen.
TEST(Gestures, AHeldButtonKeepsThePanelOnTheScreen)
{
    for (int cell : {ToolPanel::kUndoCell, ToolPanel::kZoomCell, ToolPanel::kBrushCell, ToolPanel::kPencilCell,
                     ToolPanel::kEraserCell, ToolPanel::kSelectCell, ToolPanel::kColorPickerCell}) {
        GestureRig rig;
        Touches t;
        t.stroke(20, 200, 460, 700);
        const ZuPair at = rig.cellCentre(cell);
        t.down(0, float(at.x), float(at.y)).wait(500);
        rig.play(t);
        const ZuRect r = rig.c().tools_rect;
        const uint16_t* panel = rig.c().tool_panel->infoImage();
        const std::vector<uint16_t> screen = rig.vc.view->screenPixels();
        int wrong = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                wrong += screen[size_t(r.y + y) * size_t(rig.c().view_width) + size_t(r.x + x)] !=
                         panel[size_t(y) * size_t(r.w) + size_t(x)];
        EXPECT_EQ(wrong, 0) << "cell " << cell;
    }
}

// A button pressed in the layer move mode ends it at once; a second finger
// that cancels the press keeps it ended, and the picture is what the
// history draws.
TEST(Gestures, AMoveModeEndedByACancelledPressStaysEnded)
{
    GestureRig rig(ZuPair(320, 480));
    Touches t;
    t.stroke(248, 134, 138, 159);
    const ZuPair move = rig.cellCentre(ToolPanel::kMoveCell);
    t.stroke(float(move.x), float(move.y), 280, 439);  // dragged off: the layer moves
    t.stroke(37, 449, -75, 444);
    const ZuPair zoom = rig.cellCentre(ToolPanel::kZoomCell);
    t.pinch(float(zoom.x), float(zoom.y), 42);
    rig.play(t);
    EXPECT_EQ(rig.c().interaction().picture_move, interaction::PictureMove::None);
    EXPECT_TRUE(historyDrawsPicture(rig.stack()));
}

// A palette tap while a copied block floats, then a press beside the block:
// the press drops the block and its moves draw nothing (the palette's
// finger used to stay "drawing" and the moves drew a stroke never begun).
TEST(Gestures, APaletteTapOverAFloatingBlockLeavesNoFingerDrawing)
{
    GestureRig rig(ZuPair(320, 480));
    Touches t;
    const ZuPair select = rig.cellCentre(ToolPanel::kSelectCell);
    t.tap(float(select.x), float(select.y)).wait(600);
    t.stroke(188, 388, 67, 393);  // frames the block
    const ZuPair palette = rig.cellCentre(ToolPanel::kPaletteCell);
    t.tap(float(palette.x), float(palette.y)).wait(600);
    rig.play(t);
    ASSERT_EQ(rig.c().interaction().selection, interaction::Selection::Placing);
    const QImage before = rig.picture();
    Touches beside;
    beside.t = t.t;
    beside.stroke(81, 102, 20, 57);
    rig.play(beside);
    EXPECT_EQ(rig.c().interaction().selection, interaction::Selection::Idle);
    EXPECT_TRUE(samePixels(rig.picture(), before)) << "the press beside the block only dropped it";
    EXPECT_TRUE(historyDrawsPicture(rig.stack()));
}
