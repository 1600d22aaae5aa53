// Panels, loupe panel and copy and paste on a 320 x 480 screen.
#include <gtest/gtest.h>

#include "tests/layers/history_check.h"
#include "controller_fixture.h"
#include "engine/undopainter.h"
#include "platform/oneshottimer.h"

namespace {

TEST(Panels, RectanglesForBothToolPanelPositions)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    ASSERT_EQ(c.tool_panel->size(), ZuPair(320, 60));
    c.set_color_panel();
    c.update_info_rect();
    EXPECT_EQ(c.tools_rect, ZuRect(0, 0, 320, 60));
    EXPECT_EQ(c.optional_rect, ZuRect(80, 60, 240, 240));
    c.show_hide_tools(2);
    EXPECT_EQ(c.tools_rect, ZuRect(0, 420, 320, 60));
    EXPECT_EQ(c.optional_rect, ZuRect(0, 180, 240, 240));
    // The tool panel's picture is on the screen at its place.
    const std::vector<uint16_t> screen = s.shown();
    const uint16_t* panel = c.tool_panel->infoImage();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 320; x += 7)
            ASSERT_EQ(screen[size_t(420 + y) * 320 + size_t(x)], panel[size_t(y) * 320 + size_t(x)]);
}

TEST(Panels, LayerPanelSitsOnePixelLeftOfItsRectangle)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    ASSERT_EQ(c.painter->numOfLayers(), 3);
    s.tapCell(11);
    EXPECT_EQ(c.optional_panel, int(CanvasController::kLayerPanelShown));
    EXPECT_EQ(c.optional_rect, ZuRect(224, 60, 96, 48));
    EXPECT_EQ(c.layer_panel.rect(), ZuRect(223, 60, 96, 48));
    EXPECT_EQ(s.view.layers_pt.x, 223.0f);
    EXPECT_EQ(s.view.layers_pt.y, 60.0f);
    EXPECT_TRUE(s.view.layers_img != nullptr);
}

TEST(Panels, LayerPanelTapSelectsTheRowAndTogglesVisibility)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    s.tapCell(11);
    // Rows: layer 2 at the top. A tap on the opacity column of layer 1's row.
    s.press(224 + 60, 60 + 16 + 8);
    s.release(224 + 60, 60 + 16 + 8);
    EXPECT_EQ(c.painter->current, 1u);
    // Press on layer 2's visibility, lift on another row: only the toggle stays.
    s.press(224 + 5, 60 + 8);
    s.release(224 + 5, 60 + 40);
    EXPECT_FALSE(c.painter->getShowing(2));
    EXPECT_EQ(c.painter->current, 1u);
}

TEST(Panels, PanelButtonAndSwipesCycleThePositions)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        s.tapCell(2);
        seen.push_back(c.tools_mode);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 2}));
    c.show_hide_tools(1);
    c.show_hide_tools(1);
    EXPECT_EQ(c.tools_mode, 0);
    c.show_hide_tools(1);
    EXPECT_EQ(c.tools_mode, 1);
    EXPECT_EQ(c.tools_rect, ZuRect(0, 0, 320, 60));
}

// The line names the value and shows the change since the press, with a
// real minus sign (U+2212) when the value went down.
TEST(Panels, DensityDragsSetTheDensityFromTheFingersXAndSayByHowMuch)
{
    const std::string minus = "\xE2\x88\x92";
    struct Step {
        int x;
        unsigned density;
        std::string text;
    };
    struct Case {
        int cell;
        ZuPen CanvasController::*pen;
        uint32_t ZuPen::*field;
        std::vector<Step> steps;
    } cases[] = {
        {8, &CanvasController::brush_pen, &ZuPen::density,
         {{0, 0, "density 0 (" + minus + "128)"}, {319, 256, "density 256 (+128)"},
          {160, 140, "density 140 (+12)"}, {107, 90, "density 90 (" + minus + "38)"}}},
        {6, &CanvasController::cloud_pen, &ZuPen::cloud_density,
         {{319, 255, "cloud density 255 (+127)"}, {0, 0, "cloud density 0 (" + minus + "128)"},
          {128, 110, "cloud density 110 (" + minus + "18)"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("cell " + std::to_string(k.cell));
        Screen s(320, 480);
        CanvasController& c = *s.c;
        ZuPair p = s.cellPoint(k.cell);
        s.press(p.x, p.y);
        EXPECT_EQ(c.current_pen, &(c.*k.pen)) << "the tool is selected on the press";
        for (const Step& step : k.steps) {
            s.move(step.x, 240);
            EXPECT_EQ((c.*k.pen).*k.field, step.density) << step.x;
            EXPECT_EQ(s.info(), step.text);
        }
        s.release(160, 240);
        EXPECT_EQ(c.current_pen, &(c.*k.pen));
        EXPECT_FALSE(c.interaction().tool_drag);
    }
}

TEST(Panels, UndoDragScrubsTheHistory)
{
    Screen s(320, 480);
    std::vector<uint16_t> blank = pixels(s.currentLayer());
    s.stroke({{40, 200}, {120, 220}});
    s.stroke({{40, 300}, {120, 320}});
    std::vector<uint16_t> both = pixels(s.currentLayer());
    ZuPair p = s.cellPoint(1);
    s.press(p.x, p.y);
    s.move(5, 240);  // below W / 30: the base image
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), blank, 320), "");
    s.move(300, 240);  // beyond 0.89 W: the whole history
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), both, 320), "");
    s.release(300, 240);
}

TEST(Panels, ZoomDragCyclesTheLoupeMagnification)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        s.dragZoomTo(ZuPair(100, 400));
        ASSERT_EQ(c.optional_panel, int(CanvasController::kLoupePanelShown));
        shown.push_back(1 << c.loupe_zoom);
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 4, 8, 2, 4}));
    EXPECT_EQ(c.optional_rect, ZuRect(320 - 160, 60, 160, 160));
}

TEST(Panels, LoupePanelShowsTheMagnifiedCanvasAndDrawsThroughIt)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    s.dragZoomTo(ZuPair(100, 400));
    // A press outside both panels centres the loupe panel there and draws nothing.
    std::vector<uint16_t> before = pixels(s.currentLayer());
    s.press(60, 300);
    s.release(60, 300);
    EXPECT_EQ(pixels(s.currentLayer()), before);
    ZuRect g = c.optional_rect;
    const ZuRect inside(g.x + 2, g.y + 2, g.w - 4, g.h - 4);  // within the frame
    const std::vector<uint16_t> screen = s.shown();
    for (int y = g.y; y < g.y + g.h; ++y)
        for (int x = g.x; x < g.x + g.w; ++x) {
            if (!inside.contains(x, y) || c.loupe_close_rect().contains(x, y))
                continue;
            int cx = (x >> c.loupe_zoom) + c.loupe_shift_x, cy = (y >> c.loupe_zoom) + c.loupe_shift_y;
            ASSERT_EQ(screen[size_t(y) * 320 + size_t(x)], s.stack().buf[size_t(cy) * 320 + size_t(cx)])
                << "(" << x << ", " << y << ")";
        }
    // A stroke inside the loupe panel lands on the canvas point it shows.
    s.press(g.x + 20, g.y + 20);
    s.move(g.x + 100, g.y + 20);
    s.release(g.x + 100, g.y + 20);
    int cx = ((g.x + 60) >> c.loupe_zoom) + c.loupe_shift_x, cy = ((g.y + 20) >> c.loupe_zoom) + c.loupe_shift_y;
    EXPECT_NE(s.currentLayer().buf[size_t(cy) * 320 + size_t(cx)], 0xFFFE);
}

// The loupe panel has a frame that shows on any picture and a close cell
// in its corner; the rest of the screen is as without them. A tap on the
// cell closes the panel and draws nothing, also when the finger then
// wanders over the canvas; a press beside the cell still draws.
TEST(Panels, LoupePanelHasAFrameAndACloseCell)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Screen s(320, 480);
        CanvasController& c = *s.c;
        if (mode != c.tools_mode)
            c.show_hide_tools(mode);
        s.stroke({{20, 100}, {300, 420}});
        const std::vector<uint16_t> closed = s.shown();
        s.dragZoomTo(ZuPair(100, 300));
        ASSERT_EQ(c.optional_panel, int(CanvasController::kLoupePanelShown));
        const ZuRect g = c.optional_rect;
        const ZuRect x = c.loupe_close_rect();
        ASSERT_FALSE(x.isEmpty());
        EXPECT_EQ(x.x + x.w, g.x + g.w) << "in the panel's top right corner";
        EXPECT_EQ(x.y, g.y);
        EXPECT_GE(x.w, 16);
        std::vector<uint16_t> screen = s.shown();
        auto at = [&](int px, int py) { return screen[size_t(py) * 320 + size_t(px)]; };
        for (int i = 0; i < g.w; ++i) {
            EXPECT_EQ(at(g.x + i, g.y), 0x0000);
            EXPECT_EQ(at(g.x + i, g.y + g.h - 1), 0x0000);
            if (i > 0 && i < g.w - 1 && !x.contains(g.x + i, g.y + 1)) {
                EXPECT_EQ(at(g.x + i, g.y + 1), 0xFFFE);
            }
        }
        for (int i = 0; i < g.h; ++i) {
            EXPECT_EQ(at(g.x, g.y + i), 0x0000);
            EXPECT_EQ(at(g.x + 1, g.y + i), i == 0 || i == g.h - 1 ? 0x0000 : 0xFFFE);
        }
        // The cross: its centre dark, its corners' middles light.
        EXPECT_EQ(at(x.x + x.w / 2, x.y + x.h / 2), 0x0000);
        EXPECT_EQ(at(x.x + x.w / 2, x.y + 2), 0xFFFE);
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 320; ++px)
                if (!g.contains(px, py) && !c.tools_rect.contains(px, py)) {
                    ASSERT_EQ(at(px, py), closed[size_t(py) * 320 + size_t(px)]) << px << ", " << py;
                }

        // Pressed beside the cell, the panel draws as before.
        const std::vector<uint16_t> picture = pixels(s.currentLayer());
        s.press(x.x - 30, x.y + 30);
        s.move(x.x - 60, x.y + 60);
        s.release(x.x - 60, x.y + 60);
        EXPECT_NE(pixels(s.currentLayer()), picture);
        c.undoOneStep();
        ASSERT_EQ(firstDifference(pixels(s.currentLayer()), picture, 320), "");

        s.press(x.x + x.w / 2, x.y + x.h / 2);
        s.move(100, 200);
        s.move(200, 300);
        s.release(200, 300);
        EXPECT_EQ(c.optional_panel, int(CanvasController::kNoPanel));
        EXPECT_TRUE(c.loupe_close_rect().isEmpty());
        EXPECT_EQ(firstDifference(pixels(s.currentLayer()), picture, 320), "") << "the closing tap drew";
        // Where the panel was, the picture shows again.
        screen = s.shown();
        for (int py = g.y; py < g.y + g.h; ++py)
            for (int px = g.x; px < g.x + g.w; ++px)
                if (!c.tools_rect.contains(px, py)) {
                    ASSERT_EQ(at(px, py), closed[size_t(py) * 320 + size_t(px)]) << px << ", " << py;
                }
    }
}

// Copy and paste

ZuRect copyBlock(Screen& s, ZuPair from, ZuPair to)
{
    s.tapCell(3);
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Framing);
    s.press(from.x, from.y);
    s.move((from.x + to.x) / 2, (from.y + to.y) / 2);
    s.move(to.x, to.y);
    s.release(to.x, to.y);
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Placing);
    return SketchPainter::clipboard.rect();
}

std::vector<uint16_t> clipboardPixels()
{
    const QoClipboard& c = SketchPainter::clipboard;
    return std::vector<uint16_t>(c.buf, c.buf + size_t(c.width) * size_t(c.height));
}

TEST(Selection, DraggedEitherWayGivesTheSameBlock)
{
    Screen s(320, 480);
    s.stroke({{40, 150}, {200, 330}});
    ZuRect forward = copyBlock(s, {50, 120}, {180, 260});
    std::vector<uint16_t> block = clipboardPixels();
    s.press(5, 470);  // outside the block: dropped
    s.release(5, 470);
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Idle);
    ZuRect backward = copyBlock(s, {180, 260}, {50, 120});
    EXPECT_EQ(forward, ZuRect(50, 120, 131, 141));
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(clipboardPixels(), block);
}

TEST(Selection, CopyRectangleIsClippedToTheCanvas)
{
    Screen s(320, 480);
    ZuRect r = copyBlock(s, {250, 400}, {400, 700});
    EXPECT_EQ(r, ZuRect(250, 400, 70, 80));
}

TEST(Selection, MovingTheFloatingBlockLeavesLayersAloneUntilSelectPastesIt)
{
    Screen s(320, 480);
    s.stroke({{40, 150}, {140, 250}});
    copyBlock(s, {30, 140}, {150, 260});
    std::vector<std::vector<uint16_t>> layers;
    for (int i = 0; i < s.stack().numOfLayers(); ++i)
        layers.push_back(pixels(s.layer(i)));
    std::vector<uint16_t> block = clipboardPixels();

    s.press(90, 200);
    s.move(120, 230);
    s.move(150, 260);
    s.release(150, 260);
    EXPECT_EQ(SketchPainter::clipboard.rect(), ZuRect(90, 200, 121, 121));
    for (int i = 0; i < s.stack().numOfLayers(); ++i)
        EXPECT_EQ(pixels(s.layer(i)), layers[size_t(i)]) << "layer " << i;
    EXPECT_EQ(s.view.copy_paste_rect, (ZuRectF{90, 200, 122, 122}));

    s.tapCell(3);  // the select button pastes at the shown place
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Idle);
    EXPECT_EQ(s.view.copy_paste_rect.w, 0.0f);
    const SketchPainter& l = s.currentLayer();
    for (int y = 0; y < 121; y += 3)
        for (int x = 0; x < 121; x += 3)
            ASSERT_EQ(l.buf[size_t(200 + y) * 320 + size_t(90 + x)], block[size_t(y) * 121 + size_t(x)])
                << "(" << x << ", " << y << ")";
}

// A touch that is cancelled (a second finger, a double tap) takes back only
// what that touch drew: a finished loupe stroke or a pasted block stays.
TEST(Selection, CancelledTouchKeepsTheLastLoupeStrokeAndPaste)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    s.stroke({{40, 150}, {140, 250}});
    s.dragZoomTo(ZuPair(100, 400));
    ASSERT_EQ(c.optional_panel, int(CanvasController::kLoupePanelShown));
    const ZuRect g = c.optional_rect;
    s.press(g.x + 20, g.y + 20);
    s.move(g.x + 60, g.y + 30);
    s.move(g.x + 100, g.y + 40);
    s.release(g.x + 100, g.y + 40);
    std::vector<uint16_t> kept = pixels(s.currentLayer());

    // The first tap of a double tap outside the loupe panel, then the second press is cancelled.
    s.press(20, 420);
    s.release(20, 420);
    s.press(20, 420);
    c.mousePressEventCancelled();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), kept, 320), "") << "loupe stroke";

    copyBlock(s, {30, 140}, {150, 260});
    s.press(90, 200);
    s.move(150, 280);
    s.release(150, 280);
    s.tapCell(3);
    ASSERT_EQ(c.interaction().selection, interaction::Selection::Idle);
    kept = pixels(s.currentLayer());
    s.press(20, 420);
    c.mousePressEventCancelled();
    EXPECT_EQ(firstDifference(pixels(s.currentLayer()), kept, 320), "") << "paste";
}

}  // namespace

namespace {

TEST(Panels, PressBetweenButtonsLeavesShiftModeAndTheMoveButtonTogglesIt)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    int gap = -1;
    for (int x = 0; x < c.tools_rect.w && gap < 0; ++x)
        if (c.tool_panel->getIndex(x, 40) == -1)
            gap = x;
    ASSERT_GE(gap, 0);
    c.set_shift_mode();
    ASSERT_TRUE(c.interaction().picture_move == interaction::PictureMove::Picture);
    s.press(c.tools_rect.x + gap, c.tools_rect.y + 40);
    s.release(c.tools_rect.x + gap, c.tools_rect.y + 40);
    EXPECT_FALSE(c.interaction().picture_move == interaction::PictureMove::Picture);
    s.tapCell(4);
    EXPECT_TRUE(c.interaction().picture_move == interaction::PictureMove::Picture) << "released on the move button";
    s.tapCell(4);
    EXPECT_FALSE(c.interaction().picture_move == interaction::PictureMove::Picture) << "pressed again while on";
}

}  // namespace

namespace {

// The information line starts ten pixels left of the tool panel's centre on
// its top edge; the loupe, when it does not follow the finger, sits in the
// corner beside the tool panel.
TEST(Panels, InformationLineAndLoupeCornerFollowTheToolPanel)
{
    struct {
        int mode;
        ZuPointF info;
        ZuPointF loupe;  // the 20 x 20 loupe at scale 4 asked for (40, -40) or (40, 480 + 40)
    } cases[] = {{1, {150, 0}, {40, 40}}, {2, {150, 420}, {40, 440}}};
    for (auto& k : cases) {
        Screen s(320, 480);
        CanvasController& c = *s.c;
        if (k.mode != c.tools_mode)
            c.show_hide_tools(k.mode);
        c.set_pen_width(6);
        EXPECT_EQ(s.info(), "width 6");
        EXPECT_EQ(s.view.info_string_pt.x, k.info.x) << "mode " << k.mode;
        EXPECT_EQ(s.view.info_string_pt.y, k.info.y) << "mode " << k.mode;

        s.press(100, 300);
        s.move(140, 310);
        EXPECT_EQ(s.loupe.center.x, k.loupe.x) << "mode " << k.mode;
        EXPECT_EQ(s.loupe.center.y, k.loupe.y) << "mode " << k.mode;
        EXPECT_EQ(s.loupe.view_alpha, 1.0f);
        s.release(140, 310);

        // Following the finger: half transparent, placed from the touch.
        s.loupe.follow_finger = true;
        s.press(100, 300);
        s.move(140, 310);
        EXPECT_EQ(s.loupe.view_alpha, 0.5f);
        EXPECT_EQ(s.loupe.center.x, 140.0f);
        EXPECT_EQ(s.loupe.center.y, 310.0f - 80.0f);
        s.release(140, 310);
    }
}

// With the panels hidden a pen change shows the pen in a box drawn into the
// composite; the next press wipes it, and a stroke through the box's place
// is drawn in full (the box's footprint leaves no marks in the stroke mask).
TEST(Panels, PenInformationBoxWhileThePanelsAreHidden)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.show_hide_tools(1);
    ASSERT_EQ(c.tools_mode, 0);
    c.set_pen_width(9);
    EXPECT_EQ(c.drawn_rect, ZuRect(234, 4, 54, 54));  // x = (320 - 85) with bit 0 cleared
    auto screen = [&s](int x, int y) { return s.view.screenPixels()[size_t(y) * 320 + size_t(x)]; };
    EXPECT_EQ(screen(234, 4), 0x0000);
    EXPECT_EQ(screen(235, 4), 0xFFFF);
    EXPECT_EQ(screen(287, 57), 0xFFFF);
    EXPECT_EQ(screen(261, 31), 0x0000) << "the black pen's footprint on a white column";
    EXPECT_EQ(screen(288, 57), 0xFFFE);

    s.press(200, 31);
    EXPECT_EQ(screen(234, 4), 0xFFFE) << "wiped by the press";
    EXPECT_EQ(c.drawn_rect.w, 0);
    s.move(300, 31);
    s.release(300, 31);
    // A straight stroke: away from its ends every column looks the same,
    // also inside the box's place, antialiased edges included.
    const uint16_t* l = s.currentLayer().buf;
    EXPECT_EQ(l[31 * 320 + 261], 0x0000);
    for (int y = 24; y <= 38; ++y)
        for (int x = 215; x <= 285; ++x)
            ASSERT_EQ(l[size_t(y) * 320 + size_t(x)], l[size_t(y) * 320 + 210]) << "stroke pixel (" << x << ", " << y << ")";
}

// Dragging the pencil button into the left half of the screen lights its
// half cell; releasing outside keeps the tool that was selected, and the
// next stroke puts the half cell out.
TEST(Panels, PencilDraggedOutLightsItsHalfCellUntilTheNextStroke)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.set_brush();
    ZuPair p = s.cellPoint(9);
    s.press(p.x, p.y);
    s.move(50, 300);
    EXPECT_TRUE(c.pencilHalfLit());
    EXPECT_TRUE(c.tool_panel->actives[24]);
    s.move(250, 300);
    EXPECT_FALSE(c.pencilHalfLit()) << "right half";
    EXPECT_FALSE(c.tool_panel->actives[24]);
    s.move(50, 300);
    s.release(50, 300);
    EXPECT_EQ(c.current_pen, &c.brush_pen) << "released outside the panel";
    EXPECT_FALSE(c.interaction().tool_drag);
    EXPECT_TRUE(c.tool_panel->actives[24]);

    s.press(100, 350);
    s.move(120, 350);
    EXPECT_FALSE(c.pencilHalfLit());
    EXPECT_FALSE(c.tool_panel->actives[24]);
    s.release(120, 350);
}

// A press outside both panels centres the loupe panel on that canvas point,
// held so that the panel shows only canvas pixels.
TEST(Panels, LoupePanelCentredNearTheEdgeStaysOnTheCanvas)
{
    struct {
        int mode;
        ZuPair press;
        ZuPair shift;
    } cases[] = {
        // Panel at (160, 60, 160, 160): wanted (5 - 40 - 80, 470 - 40 - 30) = (-115, 400).
        {1, {5, 470}, {-80, 369}},
        // Panel at (0, 260, 160, 160): wanted (315 - 40 - 0, 100 - 40 - 130) = (275, -70).
        {2, {315, 100}, {239, -70}},
    };
    for (auto& k : cases) {
        Screen s(320, 480);
        CanvasController& c = *s.c;
        if (k.mode != c.tools_mode)
            c.show_hide_tools(k.mode);
        s.dragZoomTo(ZuPair(100, 300));
        ASSERT_EQ(c.optional_panel, int(CanvasController::kLoupePanelShown));
        ASSERT_EQ(c.loupe_zoom, 1);
        s.press(k.press.x, k.press.y);
        s.release(k.press.x, k.press.y);
        EXPECT_EQ(ZuPair(c.loupe_shift_x, c.loupe_shift_y), k.shift) << "mode " << k.mode;
        EXPECT_EQ(s.info(), "loupe");
    }
}

// The frame of the floating block follows the view's zoom and origin and is
// one canvas pixel wider and higher than the block.
TEST(Selection, PasteFrameFollowsZoomAndOrigin)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    ZuRect block = copyBlock(s, {50, 120}, {180, 260});
    ASSERT_EQ(block, ZuRect(50, 120, 131, 141));
    struct {
        int zoom, sx, sy;
        ZuRectF frame;
    } cases[] = {
        {0, 0, 0, {50, 120, 132, 142}},
        {1, 10, 20, {80, 200, 240, 280}},  // (80, 200, 264, 284) cut at the screen's edge
        {-1, 0, 0, {25, 60, 66, 71}},
        {-2, 0, 0, {12, 30, 33, 35}},
    };
    for (auto& k : cases) {
        c.zoom = k.zoom;
        c.shift_x = k.sx;
        c.shift_y = k.sy;
        c.draw_paste_rectangle();
        EXPECT_EQ(s.view.copy_paste_rect, k.frame) << "zoom " << k.zoom;
    }
    c.zoom = 0;
    c.shift_x = c.shift_y = 0;
    c.set_select_mode_paste_cancel();
}

}  // namespace

// Words that only report what just happened go by themselves; the pen's
// own numbers stay. A notice replaced meanwhile is not taken away early.
TEST(Panels, PassingWordsGoByThemselves)
{
    Screen s(480, 800);
    ManualOneShotTimer timer;
    int refreshed = 0;
    s.c->notice_timer = &timer;
    s.c->refreshed = [&] { ++refreshed; };

    s.stroke({{40, 300}, {100, 300}, {160, 300}});
    s.c->undoOneStep();
    EXPECT_EQ(s.view.btn_info_string.value_or(""), "undo: stroke");
    s.c->undoOneStep();
    EXPECT_EQ(s.view.btn_info_string.value_or(""), "nothing to undo");
    timer.advance(CanvasController::kNoticeSeconds / 2);
    EXPECT_TRUE(s.view.btn_info_string.has_value());
    timer.advance(CanvasController::kNoticeSeconds);
    EXPECT_FALSE(s.view.btn_info_string.has_value()) << "the label went";
    EXPECT_GT(refreshed, 0) << "and the screen was told";

    struct Case {
        const char* words;
        void (*cause)(CanvasController&);
    } cases[] = {
        {"zoom in", [](CanvasController& c) { c.set_zoom(100, 100); }},
        {"loupe panel", [](CanvasController& c) { c.set_loupe_panel(); }},
        {"color panel", [](CanvasController& c) { c.set_color_panel(); }},
    };
    for (const Case& k : cases) {
        k.cause(*s.c);
        s.c->update_info_string(false);
        EXPECT_EQ(s.view.info_string.value_or(""), k.words);
        timer.advance(CanvasController::kNoticeSeconds * 2);
        EXPECT_FALSE(s.view.info_string.has_value()) << k.words;
    }

    s.c->set_zoom(100, 100);
    s.c->update_info_string(false);
    timer.advance(CanvasController::kNoticeSeconds / 2);
    s.c->set_pen_width(7);
    s.c->update_info_string(false);
    timer.advance(CanvasController::kNoticeSeconds * 2);
    EXPECT_EQ(s.view.info_string.value_or(""), "width 7") << "the pen's width stays";
}

// Hiding the layer panel leaves no picture of it to be drawn later (it
// showed through the layer dialog).
TEST(Panels, AHiddenLayerPanelLeavesNoImageBehind)
{
    Screen s(480, 800);
    s.c->show_hide_layers();
    s.c->update_panels();
    ASSERT_TRUE(s.view.layers_img != nullptr);
    s.c->show_hide_layers();
    EXPECT_TRUE(s.view.layers_img == nullptr);
}

// Each tap on Undo takes one more step back, across strokes and a cleared
// layer alike, with a label naming it; picture and history agree after each.
TEST(Panels, UndoTapUndoesOneMoreStepEachTime)
{
    Screen s(320, 480);
    auto shown = [&] { return std::vector<uint16_t>(s.currentLayer().buf, s.currentLayer().buf + 320 * 480); };
    const auto blank = shown();
    s.stroke({{40, 200}, {100, 210}, {160, 220}});
    const auto one = shown();
    s.stroke({{40, 300}, {100, 310}, {160, 320}});
    const auto two = shown();
    s.c->clearCurrentLayer();

    s.tapCell(ToolPanel::kUndoCell);
    EXPECT_EQ(shown(), two) << "the cleared layer comes back";
    EXPECT_EQ(s.view.btn_info_string.value_or(""), "undo: clear layer 0");
    s.tapCell(ToolPanel::kUndoCell);
    EXPECT_EQ(shown(), one);
    EXPECT_EQ(s.view.btn_info_string.value_or(""), "undo: stroke");
    EXPECT_TRUE(historyDrawsPicture(s.stack()));
    s.tapCell(ToolPanel::kUndoCell);
    EXPECT_EQ(shown(), blank);
    s.tapCell(ToolPanel::kUndoCell);
    EXPECT_EQ(shown(), blank);
    EXPECT_EQ(s.view.btn_info_string.value_or(""), "nothing to undo");
    s.c->redoOneStep();
    EXPECT_EQ(shown(), one);
    EXPECT_EQ(s.view.btn_info_string.value_or(""), "redo: stroke");
}
