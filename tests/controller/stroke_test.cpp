// Strokes driven through the controller with press, move and release in
// screen pixels, compared with the same segments drawn straight on a layer.
#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "platform/oneshottimer.h"

namespace {

constexpr uint16_t kWhite = 0xFFFE;

// Something for the cloud to blur and the eraser to erase.
void paintStripes(SketchPainter& l)
{
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            l.buf[size_t(y) * size_t(l.width) + size_t(x)] =
                ((x / 3 + y / 5) & 1) ? SketchPainter::pack_color(ZuColor(40, 90, 200)) : kWhite;
}

struct ToolCase {
    const char* name;
    void (CanvasController::*select)();
    bool colored_layer;  // the eraser needs something to erase
};

class StrokeThroughController : public ::testing::TestWithParam<ToolCase> {};

TEST_P(StrokeThroughController, EqualsTheSameSegmentsDrawnOnTheLayer)
{
    Screen s(320, 480);
    (s.c->*GetParam().select)();
    if (GetParam().colored_layer)
        paintStripes(s.currentLayer());
    const std::vector<ZuPair> pts = {{40, 200}, {52, 210}, {90, 214}, {91, 260}, {60, 300}};
    std::vector<uint16_t> before = pixels(s.currentLayer());
    ZuPen pen = *s.c->current_pen;
    s.stroke(pts);

    SketchPainter ref(s.currentLayer().width, s.currentLayer().height, 0);
    std::copy(before.begin(), before.end(), ref.buf);
    ref.setPen(pen);
    SketchPainter::clearMask();
    for (size_t i = 1; i < pts.size(); ++i)
        ref.drawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    SketchPainter::clearMask();

    std::vector<uint16_t> got = pixels(s.currentLayer());
    EXPECT_NE(got, before) << "the stroke drew nothing";
    EXPECT_EQ(firstDifference(got, pixels(ref), ref.width), "");
}

TEST_P(StrokeThroughController, ScreenShowsTheCompositeBelowThePanels)
{
    Screen s(320, 480);
    (s.c->*GetParam().select)();
    s.stroke({{40, 200}, {120, 260}, {200, 230}});
    const SketchPainter& comp = s.stack();
    const std::vector<uint16_t> screen = s.shown();
    for (int y = s.c->tools_rect.h; y < 480; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(screen[size_t(y) * 320 + size_t(x)], comp.buf[size_t(y) * 320 + size_t(x)])
                << "at (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(Tools, StrokeThroughController,
                         ::testing::Values(ToolCase{"pencil", &CanvasController::set_pencil, false},
                                           ToolCase{"brush", &CanvasController::set_brush, false},
                                           ToolCase{"cloud", &CanvasController::set_cloud, true},
                                           ToolCase{"eraser", &CanvasController::set_eraser, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Stroke, EveryPressArmsTheHalfSecondTimer)
{
    Screen s(320, 480);
    ManualOneShotTimer timer;
    s.c->press_timer = &timer;
    s.press(100, 200);
    EXPECT_EQ(timer.pending(), 1u);
    timer.advance(0.49);
    EXPECT_EQ(timer.pending(), 1u);
    timer.advance(0.01);
    EXPECT_EQ(timer.pending(), 0u) << "it fired, and did nothing";
    s.release(100, 200);
    s.c->press_timer = nullptr;
}

TEST(Stroke, TapDrawsNothing)
{
    Screen s(320, 480);
    std::vector<uint16_t> before = pixels(s.currentLayer());
    s.stroke({{100, 200}});
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), before, 320), "");
    EXPECT_EQ(s.c->interaction().finger, interaction::Finger::Up);
}

// 20000 is the last squared distance that still draws. 20001 is not a sum of
// two squares, so the nearest reachable jump beyond the limit is 20002.
TEST(Stroke, JumpFilterDrawsUpToTheLimitOnly)
{
    struct Case {
        int dx, dy;
        bool draws;
    } cases[] = {{100, 100, true}, {141, 11, false}, {140, 20, true}};
    for (const Case& k : cases) {
        Screen s(320, 480);
        s.press(60, 150);
        s.move(60 + k.dx, 150 + k.dy);
        // Midway between the two touches.
        uint16_t mid = s.currentLayer().buf[size_t(150 + k.dy / 2) * 320 + size_t(60 + k.dx / 2)];
        EXPECT_EQ(mid != kWhite, k.draws) << k.dx << "," << k.dy;
        // After a jump the stroke goes on from the new point.
        s.move(60 + k.dx, 150 + k.dy + 20);
        EXPECT_NE(s.currentLayer().buf[size_t(150 + k.dy + 10) * 320 + size_t(60 + k.dx)], kWhite);
        s.release(60 + k.dx, 150 + k.dy + 20);
    }
}

TEST(Stroke, DragPastTheEdgeDrawsAlongIt)
{
    Screen s(320, 480);
    s.press(280, 240);
    // Steps short enough for the jump filter, the last ones below the screen.
    for (int y = 240; y <= 640; y += 100)
        s.move(400, y);
    s.release(400, 640);
    const SketchPainter& l = s.currentLayer();
    // Runs stop short of the last column, so look just inside it.
    EXPECT_NE(l.buf[240 * 320 + 316], kWhite) << "towards the right edge on the row of the stroke";
    EXPECT_NE(l.buf[400 * 320 + 317], kWhite) << "along the right edge";
    EXPECT_NE(l.buf[470 * 320 + 317], kWhite) << "along the right edge near the bottom";
}

TEST(Stroke, CancelledPressRestoresTheLayer)
{
    Screen s(320, 480);
    s.stroke({{40, 200}, {120, 220}});
    std::vector<uint16_t> kept = pixels(s.currentLayer());
    s.press(50, 300);
    s.move(150, 320);
    ASSERT_NE(pixels(s.currentLayer()), kept);
    s.c->mousePressEventCancelled();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), kept, 320), "");
    EXPECT_EQ(s.c->interaction().finger, interaction::Finger::Up);
    // Moves after the cancellation draw nothing until the next press.
    s.move(200, 350);
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), kept, 320), "");
}

// One undo after a stroke gives the picture before it and one redo the
// picture after it; a step with nothing to take says so on the screen.
TEST(Stroke, UndoAndRedoStepsThroughTheController)
{
    Screen s(320, 480);
    std::vector<uint16_t> blank = pixels(s.currentLayer());
    s.stroke({{40, 200}, {120, 220}});
    std::vector<uint16_t> drawn = pixels(s.currentLayer());
    const struct {
        bool undo;
        const std::vector<uint16_t>* picture;
        const char* label;
    } steps[] = {
        {true, &blank, "undo: stroke"},
        {true, &blank, "nothing to undo"},
        {false, &drawn, "redo: stroke"},
        {false, &drawn, "nothing to redo"},
        {true, &blank, "undo: stroke"},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n++);
        if (step.undo)
            s.c->undoOneStep();
        else
            s.c->redoOneStep();
        EXPECT_EQ(firstDifference(pixels(s.currentLayer()), *step.picture, 320), "");
        EXPECT_EQ(s.view.btn_info_string.value_or(""), step.label);
    }
}

TEST(Stroke, AutosaveRunsAtMostOncePerMinuteOfStrokeEnds)
{
    Screen s(320, 480);
    s.now = 1000.0;
    s.stroke({{40, 200}, {60, 220}});
    EXPECT_EQ(s.saves, 0) << "the first stroke end only records the time";
    EXPECT_EQ(s.c->last_save_time, 1000.0);
    s.now = 1059.5;
    s.stroke({{40, 250}, {60, 270}});
    EXPECT_EQ(s.saves, 0) << "within 60 s nothing is saved";
    s.now = 1060.0;
    s.stroke({{40, 300}, {60, 320}});
    EXPECT_EQ(s.saves, 1);
    EXPECT_EQ(s.c->last_save_time, 1060.0);
    s.now = 1100.0;
    s.stroke({{40, 350}, {60, 370}});
    EXPECT_EQ(s.saves, 1);
}

TEST(Stroke, ClearImageLeavesThreeWhiteLayersWithTheFirstCurrent)
{
    Screen s(320, 480);
    s.stroke({{40, 200}, {120, 220}});
    s.stack().createLayer();
    s.stack().setLayer(3);
    s.c->clearImage(false);
    ASSERT_EQ(s.stack().numOfLayers(), 3);
    EXPECT_EQ(s.stack().current, 0u);
    for (int i = 0; i < 3; ++i)
        for (size_t p = 0; p < 320u * 480u; p += 997)
            ASSERT_EQ(s.layer(i).buf[p], kWhite) << "layer " << i;
    EXPECT_FALSE(s.c->layer_dirty);
}

}  // namespace

namespace {

// A cancelled stroke goes back to the layer as the last change left it,
// whatever that change was: a stroke, a cleared layer, an undo.
TEST(Stroke, ACancelledStrokeKeepsEveryChangeBeforeIt)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    const auto cancelled = [&] {
        c.painter->beginPress();
        c.painter->drawLine(30, 100, 200, 120, true);
        c.painter->cancelCurrentLayer();
        c.painter->endPress();
    };
    s.stroke({{40, 300}, {120, 300}});
    const auto one = pixels(s.currentLayer());
    cancelled();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), one, 320), "");
    s.c->clearCurrentLayer();
    const auto cleared = pixels(s.currentLayer());
    cancelled();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), cleared, 320), "");
    s.c->undoOneStep();
    cancelled();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), one, 320), "");
}

// Two taps on the undo button take the last two strokes back; the screen follows.
TEST(Stroke, UndoButtonTapsTakeStrokesBackOneByOne)
{
    Screen s(320, 480);
    const std::vector<uint16_t> blank = pixels(s.currentLayer());
    s.stroke({{40, 200}, {120, 220}});
    std::vector<uint16_t> one = pixels(s.currentLayer());
    s.stroke({{40, 300}, {120, 320}});
    s.tapCell(1);
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), one, 320), "");
    EXPECT_EQ(s.shown()[310 * 320 + 80], kWhite) << "the screen follows";
    s.tapCell(1);
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), blank, 320), "");
}

}  // namespace
