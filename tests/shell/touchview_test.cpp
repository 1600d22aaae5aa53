#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>

#include <memory>

#include "shell/qt/zutouchwidget.h"
#include "shell/zutapcounter.h"
#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "tests/shell/fakes.h"

namespace {

using Calls = std::vector<std::string>;

QPointingDevice* touchDevice()
{
    static QPointingDevice* dev = QTest::createTouchDevice();
    return dev;
}

// A 320 x 480 touch layer over the fakes, fed with real Qt touch events.
// Time is the fixture's: each event happens at `now`.
class TouchGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget = std::make_unique<ZuTouchWidget>(&view);
        widget->resize(320, 480);
        widget->setClock([this] { return now; });
        widget->show();
        view.setup(widget->width(), widget->height(), &canvas, &preview, &dialogs);
    }

    void down(int id, QPoint p) { QTest::touchEvent(widget.get(), touchDevice()).press(id, p, widget.get()); }
    void move(int id, QPoint p) { QTest::touchEvent(widget.get(), touchDevice()).move(id, p, widget.get()); }
    void up(int id, QPoint p) { QTest::touchEvent(widget.get(), touchDevice()).release(id, p, widget.get()); }
    void move2(QPoint a, QPoint b)
    {
        QTest::touchEvent(widget.get(), touchDevice()).move(0, a, widget.get()).move(1, b, widget.get());
    }
    void tap(QPoint p)
    {
        down(0, p);
        up(0, p);
    }

    int64_t now = 1000;
    ZuTouchView view;
    RecordingCanvas canvas;
    RecordingDialogs dialogs;
    RecordingPreview preview;
    std::unique_ptr<ZuTouchWidget> widget;
};

TEST_F(TouchGestures, OneFingerBecomesPressMovesAndRelease)
{
    down(0, {10, 20});
    move(0, {15, 22});
    move(0, {30, 40});
    up(0, {31, 41});
    EXPECT_EQ(canvas.calls, (Calls{"press 10 20", "move 15 22", "move 30 40", "release 31 41"}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(TouchGestures, MouseActsAsOneFinger)
{
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, {50, 60});
    QTest::mouseMove(widget.get(), {55, 70});
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, {56, 71});
    ASSERT_GE(canvas.calls.size(), 2u);
    EXPECT_EQ(canvas.calls.front(), "press 50 60");
    EXPECT_EQ(canvas.calls.back(), "release 56 71");
}

// Two taps at the same spot within the double-click interval open the
// dialog of the place; the controller sees the second press cancelled and a
// release without a press.
struct DoubleTapCase {
    const char* name;
    QPoint at;
    const char* dialog;
    Calls extra; // controller calls between the cancel and the last release
};

class DoubleTapPlaces : public TouchGestures, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(DoubleTapPlaces, OpensTheDialogOfThePlace)
{
    const DoubleTapCase& c = GetParam();
    const std::string at = std::to_string(c.at.x()) + " " + std::to_string(c.at.y());
    tap(c.at);
    now += 100;
    tap(c.at);
    Calls expected{"press " + at, "release " + at, "cancel"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    expected.push_back("release " + at);
    EXPECT_EQ(canvas.calls, expected);
    EXPECT_EQ(dialogs.shown, (Calls{c.dialog}));
}

INSTANTIATE_TEST_SUITE_P(Places, DoubleTapPlaces,
                         ::testing::Values(DoubleTapCase{"tools", {250, 50}, "pen", {}},
                                           DoubleTapCase{"optional", {100, 350}, "layer", {"revert layer tap", "layers", "rect 0 0 320 480"}},
                                           DoubleTapCase{"canvas", {100, 100}, "file", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The run's edges: a second landing exactly one interval after the first
// starts a new run, one millisecond sooner continues it; exactly the
// distance away still continues it.
TEST(TapCounter, IntervalAndDistanceEdges)
{
    const struct {
        const char* what;
        int64_t gap;
        float dx;
        int count;
    } cases[] = {
        {"just under the interval", 399, 0.0f, 2},
        {"exactly the interval", 400, 0.0f, 1},
        {"exactly the distance", 100, 10.0f, 2},
        {"just past the distance", 100, 10.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZuTapCounter taps(400, 10.0);
        ZuLocation previous;
        ASSERT_EQ(taps.press(5000, ZuLocation{100, 100}, &previous), 1);
        taps.release(ZuLocation{100, 100});
        EXPECT_EQ(taps.press(5000 + c.gap, ZuLocation{100 + c.dx, 100}, &previous), c.count);
    }
}

TEST_F(TouchGestures, SecondTapIsAnOrdinaryPressWhenTheRunDoesNotHold)
{
    struct Case {
        const char* what;
        bool firstMoved;
        int64_t gap;
        QPoint second;
    } cases[] = {
        {"the first tap moved", true, 100, {100, 100}},
        {"too late", false, 5000, {100, 100}},
        {"seven pixels aside", false, 100, {107, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.calls.clear();
        dialogs.shown.clear();
        now += 10000;
        down(0, {100, 100});
        if (c.firstMoved)
            move(0, {101, 100});
        up(0, {100, 100});
        now += c.gap;
        tap(c.second);
        EXPECT_TRUE(dialogs.shown.empty());
        const std::string at = std::to_string(c.second.x()) + " " + std::to_string(c.second.y());
        EXPECT_EQ(canvas.withoutMoves(), (Calls{"press 100 100", "release 100 100", "press " + at, "release " + at}));
    }
}

TEST_F(TouchGestures, SecondFingerCancelsThePressAndMovesNoLongerDraw)
{
    down(0, {100, 100});
    move(0, {110, 100});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {200, 100}, widget.get());
    EXPECT_EQ(canvas.calls, (Calls{"press 100 100", "move 110 100", "cancel"}));
    move2({90, 100}, {210, 100});
    EXPECT_EQ(canvas.calls.size(), 3u) << "two fingers send no canvas moves";
    EXPECT_FALSE(preview.transforms.empty());
}

// Fingers 200 apart about (160, 300), spread or pinched with the midpoint
// still, or dragged together; lifting one finger commits.
struct TwoFingerCase {
    const char* name;
    QPoint a0, b0, a1, b1;
    int zoom;
    const char* commit;
};

class TwoFingerCommit : public TouchGestures, public ::testing::WithParamInterface<TwoFingerCase> {};

TEST_P(TwoFingerCommit, ShiftOrZoom)
{
    const TwoFingerCase& c = GetParam();
    canvas.zoom_level = c.zoom;
    down(0, c.a0);
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, c.b0, widget.get());
    move2(c.a1, c.b1);
    QTest::touchEvent(widget.get(), touchDevice()).release(0, c.a1, widget.get()).stationary(1);
    EXPECT_EQ(canvas.calls.back(), c.commit);
    EXPECT_TRUE(preview.transforms.back().isIdentity()) << "every lift drops the preview";
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, TwoFingerCommit,
    ::testing::Values(
        // 280 / 200 = 1.4: log2 rounds to 0, a shift by the (still) midpoint.
        TwoFingerCase{"ratio_1_40_shift", {60, 300}, {260, 300}, {20, 300}, {300, 300}, 0, "shift 0 0"},
        // 290 / 200 = 1.45: log2 is 0.54, one step in about the start midpoint.
        TwoFingerCase{"ratio_1_45_zoom", {60, 300}, {260, 300}, {15, 300}, {305, 300}, 0, "zoom 1 160 300"},
        TwoFingerCase{"quarter_zooms_out_two", {60, 300}, {260, 300}, {135, 300}, {185, 300}, 0, "zoom -2 160 300"},
        // The midpoint travels 200, as far as the fingers were apart: a drag,
        // whatever the distance ratio.
        TwoFingerCase{"drag_with_spread", {60, 300}, {260, 300}, {240, 300}, {480, 300}, 0, "shift -200 0"},
        TwoFingerCase{"drag_scaled_by_zoom", {60, 300}, {260, 300}, {60, 100}, {260, 100}, 1, "shift 0 100"},
        TwoFingerCase{"clamped_to_16", {150, 300}, {160, 300}, {0, 300}, {310, 300}, 0, "zoom 4 155 300"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchGestures, PreviewTranslatesBelowOneAndAHalfAndScalesAboutTheStartMidpointAbove)
{
    down(0, {60, 300});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {260, 300}, widget.get());
    move2({15, 300}, {305, 300}); // 1.45 rounds to 1: a pure translation, here by nothing
    EXPECT_EQ(preview.transforms.back(), ZuAffine::translation(0, 0));
    EXPECT_DOUBLE_EQ(preview.durations.back(), 0.05);
    move2({135, 300}, {185, 300}); // 0.25 about (160, 300), i.e. (0, 60) from the centre
    const ZuAffine t = preview.transforms.back();
    EXPECT_DOUBLE_EQ(t.a, 0.25);
    EXPECT_DOUBLE_EQ(t.d, 0.25);
    EXPECT_DOUBLE_EQ(t.tx, 0.0);
    EXPECT_DOUBLE_EQ(t.ty, 45.0);
}

TEST_F(TouchGestures, LiftingOneOfTwoFingersCommitsOnceThenDrains)
{
    down(0, {60, 300});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {260, 300}, widget.get());
    move2({15, 300}, {305, 300});
    QTest::touchEvent(widget.get(), touchDevice()).release(0, {15, 300}, widget.get()).stationary(1);
    const Calls committed = canvas.calls;
    EXPECT_EQ(committed.back(), "zoom 1 160 300");
    // Draining: the remaining finger moves, a new finger lands and leaves.
    move(1, {250, 250});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(1).press(2, {20, 20}, widget.get());
    QTest::touchEvent(widget.get(), touchDevice()).stationary(1).move(2, {40, 40}, widget.get());
    QTest::touchEvent(widget.get(), touchDevice()).stationary(1).release(2, {40, 40}, widget.get());
    QTest::touchEvent(widget.get(), touchDevice()).release(1, {250, 250}, widget.get());
    EXPECT_EQ(canvas.calls, committed);
    // Every finger is up: the slots are free and one finger draws again.
    now += 1000;
    tap({5, 6});
    EXPECT_EQ(canvas.calls.size(), committed.size() + 2);
    EXPECT_EQ(canvas.calls.back(), "release 5 6");
}

// Only the second finger moves: the first is measured from where it landed,
// even though it moved far in an earlier gesture.
TEST_F(TouchGestures, AFingerThatHoldsStillIsMeasuredFromWhereItLanded)
{
    down(0, {60, 300});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {260, 300}, widget.get());
    move2({10, 50}, {300, 450});
    QTest::touchEvent(widget.get(), touchDevice()).release(0, {10, 50}, widget.get()).release(1, {300, 450}, widget.get());
    canvas.calls.clear();

    now += 1000;
    down(0, {100, 300});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {200, 300}, widget.get());
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).move(1, {300, 300}, widget.get()); // 200 / 100
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).release(1, {300, 300}, widget.get());
    EXPECT_EQ(canvas.calls, (Calls{"press 100 300", "cancel", "zoom 1 150 300"}));
}

TEST_F(TouchGestures, ANewTouchSequenceClearsFingersWhoseEndWasLost)
{
    down(0, {100, 100});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {200, 100}, widget.get());
    // A sequence begins anew (here from a second touch screen, as when the
    // end of the first was lost) while the widget still holds two fingers.
    static QPointingDevice* other = QTest::createTouchDevice();
    QTest::touchEvent(widget.get(), other).press(7, {50, 60}, widget.get());
    EXPECT_EQ(canvas.calls, (Calls{"press 100 100", "cancel", "cancel", "press 50 60"}));
    EXPECT_EQ(widget->input().fingersDown(), 1u);
}

TEST_F(TouchGestures, PinchOnToolPanelChangesPenWidthLiveAndCommitsNothing)
{
    canvas.pen_width = 10;
    down(0, {220, 80}); // inside the tool panel
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {220, 180}, widget.get());
    move2({220, 60}, {220, 210}); // 150 / 100
    move2({220, 75}, {220, 180}); // 105 / 100 -> 10.5 rounds away from zero
    QTest::touchEvent(widget.get(), touchDevice()).release(0, {220, 75}, widget.get()).stationary(1);
    QTest::touchEvent(widget.get(), touchDevice()).release(1, {220, 180}, widget.get());
    EXPECT_EQ(canvas.calls, (Calls{"press 220 80", "cancel", "width 15", "width 11"}));
    EXPECT_TRUE(preview.transforms.back().isIdentity());
}

// One finger held on the tool panel, the other moved away and back: the
// width follows the spread all the way to its maximum (a spread past three
// times the start once read as a drag and put the width back), and stays
// between its bounds beyond them.
TEST(TouchRecordingGestures, WidthPinchFollowsTheSpreadToTheMaximum)
{
    ZuTouchView view;
    RecordingCanvas canvas;
    canvas.pen_width = 10;
    view.setup(320, 480, &canvas, nullptr, nullptr);
    ZuTouchInput input(&view, 400, 10);
    std::string text = "0 down 0 220 80\n0 down 1 220 120\n"; // 40 apart, both in the tool panel
    const struct {
        int spread;
        int width;
    } steps[] = {{100, 25}, {119, 30}, {121, 30}, {160, 40}, {200, 50}, {240, 50}, {390, 50}, {20, 5}, {2, 1}};
    Calls expected{"cancel"};
    int t = 10;
    for (const auto& s : steps) {
        text += std::to_string(t) + " move 1 220 " + std::to_string(80 + s.spread) + "\n";
        expected.push_back("width " + std::to_string(s.width));
        t += 10;
    }
    text += std::to_string(t) + " up 1 220 82\n" + std::to_string(t + 10) + " up 0 220 80\n";
    const ZuTouchRecording rec = ZuTouchRecording::parse(text);
    ASSERT_TRUE(rec.ok()) << rec.error;
    input.replay(rec.lines);
    EXPECT_EQ(canvas.calls, expected);
}

// Three fingers on a 320 x 480 view: three quarters of the width is 240 in
// total, three quarters of the height 360; a straying finger may deviate
// less than a quarter of the other axis (120 or 80).
struct SwipeCase {
    const char* name;
    QPoint d0, d1, d2; // displacement of each finger
    const char* call;  // nullptr: nothing
};

class ThreeFingerSwipe : public TouchGestures, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(ThreeFingerSwipe, JudgedOnceWhenTheFirstFingerLifts)
{
    const SwipeCase& c = GetParam();
    const QPoint s0{160, 200}, s1{170, 240}, s2{180, 280};
    auto w = widget.get();
    down(0, s0);
    QTest::touchEvent(w, touchDevice()).stationary(0).press(1, s1, w);
    QTest::touchEvent(w, touchDevice()).stationary(0).stationary(1).press(2, s2, w);
    QTest::touchEvent(w, touchDevice()).move(0, s0 + c.d0, w).move(1, s1 + c.d1, w).move(2, s2 + c.d2, w);
    QTest::touchEvent(w, touchDevice()).release(1, s1 + c.d1, w).stationary(0).stationary(2);
    QTest::touchEvent(w, touchDevice()).release(0, s0 + c.d0, w).stationary(2);
    QTest::touchEvent(w, touchDevice()).release(2, s2 + c.d2, w);
    Calls expected{"press 160 200", "cancel"};
    if (c.call)
        expected.push_back(c.call);
    EXPECT_EQ(canvas.calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Directions, ThreeFingerSwipe,
                         ::testing::Values(SwipeCase{"left_undoes", {-90, 5}, {-90, 0}, {-90, -5}, "undo"},
                                           SwipeCase{"right_redoes", {90, 0}, {90, 0}, {90, 0}, "redo"},
                                           SwipeCase{"up_tools_top", {0, -150}, {0, -150}, {0, -150}, "tools 1"},
                                           SwipeCase{"down_tools_bottom", {0, 130}, {5, 130}, {0, 130}, "tools 2"},
                                           SwipeCase{"short_does_nothing", {-80, 0}, {-80, 0}, {-80, 0}, nullptr},
                                           SwipeCase{"stray_finger_cancels", {-90, 0}, {-90, 120}, {-90, 0}, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchGestures, TouchesStartNothingWhileADialogIsOpen)
{
    const struct {
        const char* name;
        bool RecordingDialogs::*open;
    } covers[] = {
        {"pen dialog", &RecordingDialogs::pen_visible},
        {"layer dialog", &RecordingDialogs::layer_visible},
        {"gesture guide", &RecordingDialogs::guide_visible},
    };
    for (const auto& cover : covers) {
        SCOPED_TRACE(cover.name);
        dialogs.pen_visible = dialogs.layer_visible = dialogs.guide_visible = false;
        dialogs.*cover.open = true;
        canvas.calls.clear();
        now += 1000;
        down(0, {100, 100});
        move(0, {120, 100});
        up(0, {120, 100});
        now += 100;
        tap({120, 100});
        EXPECT_TRUE(canvas.calls.empty());
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

TEST_F(TouchGestures, CancelledTouchesCancelThePressAndFreeTheSlots)
{
    down(0, {100, 100});
    QTest::touchEvent(widget.get(), touchDevice()).stationary(0).press(1, {200, 100}, widget.get());
    QTouchEvent cancel(QEvent::TouchCancel, touchDevice());
    QCoreApplication::sendEvent(widget.get(), &cancel);
    EXPECT_EQ(canvas.calls, (Calls{"press 100 100", "cancel", "cancel"}));
    EXPECT_TRUE(preview.transforms.back().isIdentity());
    now += 1000;
    tap({7, 8});
    EXPECT_EQ(canvas.calls.back(), "release 7 8");
}

TEST_F(TouchGestures, TerminationSavesTheState)
{
    view.applicationWillTerminate();
    EXPECT_EQ(canvas.calls, (Calls{"save"}));
}

} // namespace
