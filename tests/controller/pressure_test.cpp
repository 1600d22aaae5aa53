// A stylus's pressure through the controller: with the pen's switch on, the
// pencil, the eraser and the brush draw each segment at a width between 1 and
// the pen's own; the cloud, a finger and a pen with the switch off draw at the
// full width. Each segment keeps its width in the history, so undo, redo and a
// restart give back the very pixels drawn.
#include <gtest/gtest.h>

#include <vector>

#include "controller_fixture.h"
#include "persist_fixture.h"

namespace {

constexpr uint16_t kWhite = 0xFFFE;

struct Tool {
    const char* name;
    void (CanvasController::*select)();
    bool follows;  // the cloud keeps its footprint
};

const Tool kTools[] = {
    {"pencil", &CanvasController::set_pencil, true},
    {"eraser", &CanvasController::set_eraser, true},
    {"brush", &CanvasController::set_brush, true},
    {"cloud", &CanvasController::set_cloud, false},
};

// Something for the cloud to blur and the eraser to erase.
void paintStripes(SketchPainter& l)
{
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            l.buf[size_t(y) * size_t(l.width) + size_t(x)] =
                ((x / 3 + y / 5) & 1) ? SketchPainter::pack_color(ZuColor(40, 90, 200)) : kWhite;
}

const std::vector<ZuPair> kPath = {{40, 200}, {70, 230}, {150, 236}, {152, 300}, {90, 330}};

// The path drawn with one pressure at every event (none: a finger).
void strokeWith(Screen& s, const std::vector<ZuPair>& pts, ZuPressure p)
{
    s.c->mousePressEvent(pts.front(), p);
    for (size_t i = 1; i < pts.size(); ++i)
        s.c->mouseMoveEvent(pts[i], p);
    s.c->mouseReleaseEvent(pts.back(), p);
}

// A screen with the tool chosen at `width`, its switch as given, stripes on
// the current layer.
void prepare(Screen& s, const Tool& t, int width, bool pressure)
{
    (s.c->*t.select)();
    s.c->set_pen_width(width);
    s.c->set_pressure(pressure);
    paintStripes(s.currentLayer());
}

// Rows painted in column x of a white layer: the stroke's thickness there.
int thicknessAt(SketchPainter& l, int x)
{
    int n = 0;
    for (int y = 0; y < l.height; ++y)
        n += l.buf[size_t(y) * size_t(l.width) + size_t(x)] != kWhite;
    return n;
}

// A stylus stroke draws exactly what a finger draws with the pen set to the
// pressed width; for the cloud, and with the switch off, that is the full width.
TEST(Pressure, AStylusStrokeEqualsAFingerStrokeAtThePressedWidth)
{
    const struct {
        float pressure;
        int width;  // of a 20-pixel pen
    } cases[] = {
        {0.0f, 1}, {0.03f, 1}, {0.25f, 5}, {0.52f, 10}, {0.975f, 20}, {1.0f, 20},
    };
    for (const Tool& t : kTools)
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (on ? " switch on" : " switch off"));
            Screen stylus(320, 480), finger(320, 480);
            prepare(stylus, t, 20, on);
            prepare(finger, t, 20, false);
            for (const auto& c : cases) {
                SCOPED_TRACE("pressure " + std::to_string(c.pressure));
                strokeWith(stylus, kPath, c.pressure);
                finger.c->set_pen_width(on && t.follows ? c.width : 20);
                strokeWith(finger, kPath, std::nullopt);
                EXPECT_EQ(firstDifference(pixels(stylus.currentLayer()), pixels(finger.currentLayer()), 320), "");
                EXPECT_EQ(stylus.c->current_pen->width(), 20u) << "the pen itself keeps its width";
                // Both back to the stripes for the next case.
                stylus.c->undoOneStep();
                finger.c->undoOneStep();
                ASSERT_EQ(pixels(stylus.currentLayer()), pixels(finger.currentLayer()));
            }
        }
}

// A finger on a pen that follows pressure draws at the full width.
TEST(Pressure, AFingerDrawsAtTheFullWidthWithTheSwitchOn)
{
    Screen on(320, 480), off(320, 480);
    prepare(on, kTools[0], 12, true);
    prepare(off, kTools[0], 12, false);
    strokeWith(on, kPath, std::nullopt);
    strokeWith(off, kPath, std::nullopt);
    EXPECT_EQ(firstDifference(pixels(on.currentLayer()), pixels(off.currentLayer()), 320), "");
}

// Pressure rising along a line: the stroke grows from a hairline to the
// pen's width, and undo and redo give back the very pixels.
TEST(Pressure, WidthFollowsEachSegmentAndUndoRedoKeepTheirWidths)
{
    Screen s(320, 480);
    s.c->set_pencil();
    s.c->set_pen_width(30);
    s.c->set_pressure(true);
    const std::vector<uint16_t> blank = pixels(s.currentLayer());
    s.c->mousePressEvent(ZuPair(20, 300), 0.05f);
    for (int i = 1; i <= 10; ++i)
        s.c->mouseMoveEvent(ZuPair(20 + 28 * i, 300), 0.1f * float(i));
    s.c->mouseReleaseEvent(ZuPair(300, 300), 1.0f);
    const std::vector<uint16_t> drawn = pixels(s.currentLayer());

    // The segment around x = 62 was drawn at 0.2 (6 pixels), the one
    // around x = 286 at 1.0 (30 pixels).
    EXPECT_EQ(thicknessAt(s.currentLayer(), 62), 6);
    EXPECT_EQ(thicknessAt(s.currentLayer(), 286), 30);
    for (int x = 62; x + 28 <= 286; x += 28)
        EXPECT_LE(thicknessAt(s.currentLayer(), x), thicknessAt(s.currentLayer(), x + 28)) << "at x " << x;

    s.c->undoOneStep();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), blank, 320), "");
    s.c->redoOneStep();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), drawn, 320), "") << "the redo drew other widths";
    EXPECT_EQ(s.c->current_pen->width(), 30u);
}

// Strokes of varying pressure kept in the journal come back after a restart
// with every step undoing and redoing to the same pixels.
TEST_F(PersistTest, PressureStrokesComeBackFromTheJournalPixelForPixel)
{
    std::vector<std::vector<uint16_t>> along;
    {
        Screen a(160, 240);
        a.c->set_brush();
        a.c->set_pen_width(24);
        a.c->set_pressure(true);
        along.push_back(pixels(a.currentLayer()));
        for (int k = 0; k < 3; ++k) {
            a.c->mousePressEvent(ZuPair(10, 60 + 50 * k), 0.3f);
            for (int i = 1; i <= 6; ++i)
                a.c->mouseMoveEvent(ZuPair(10 + 22 * i, 60 + 50 * k + 5 * (i % 2)), float((i * 37 + k * 11) % 100) / 100.0f);
            a.c->mouseReleaseEvent(ZuPair(142, 60 + 50 * k), 0.0f);
            along.push_back(pixels(a.currentLayer()));
        }
        ASSERT_NE(along[1], along[0]);
        a.c->undoOneStep();
        EXPECT_TRUE(a.c->alerts.empty());
    }
    Screen b(160, 240);
    EXPECT_TRUE(b.c->alerts.empty());
    EXPECT_EQ(firstDifference(pixels(b.currentLayer()), along[2], 160), "");
    b.c->redoOneStep();
    EXPECT_EQ(firstDifference(pixels(b.currentLayer()), along[3], 160), "");
    for (int k = 2; k >= 0; --k) {
        SCOPED_TRACE(k);
        b.c->undoOneStep();
        EXPECT_EQ(firstDifference(pixels(b.currentLayer()), along[size_t(k)], 160), "");
    }
    for (size_t k = 1; k < along.size(); ++k) {
        SCOPED_TRACE(k);
        b.c->redoOneStep();
        EXPECT_EQ(firstDifference(pixels(b.currentLayer()), along[k], 160), "");
    }
}

// The switch belongs to each pen: set on one, the others keep theirs, and a
// stroke in progress cannot change it.
TEST(Pressure, TheSwitchBelongsToEachPenAndWaitsForTheStroke)
{
    Screen s(320, 480);
    s.c->set_brush();
    s.c->set_pressure(true);
    s.c->set_pencil();
    EXPECT_FALSE(s.c->pencil_pen.pressure);
    EXPECT_TRUE(s.c->brush_pen.pressure);
    EXPECT_FALSE(s.c->followsPressure());
    s.c->set_pressure(true);
    EXPECT_TRUE(s.c->followsPressure());
    s.c->set_cloud();
    s.c->set_pressure(true);
    EXPECT_FALSE(s.c->followsPressure()) << "the cloud keeps its width";

    s.c->set_pencil();
    s.c->mousePressEvent(ZuPair(40, 200), 0.5f);
    s.c->set_pressure(false);
    EXPECT_TRUE(s.c->pencil_pen.pressure) << "changed under a stroke";
    s.c->mouseReleaseEvent(ZuPair(40, 200), 0.5f);
}

} // namespace
