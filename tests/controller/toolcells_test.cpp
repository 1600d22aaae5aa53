// Every tool-panel button through the controller: what a press shows and
// starts, and where a drag off the panel and its release leave the tools.
#include <gtest/gtest.h>

#include "panels/toolpanel.h"
#include "tests/controller/controller_fixture.h"

namespace {

struct CellCase {
    ToolPanel::Cell cell;
    const char* label;      // shown while the button is held
    bool drags;        // a press starts a drag off the panel
};

} // namespace

TEST(ToolCells, EachButtonShowsItsNameAndStartsItsDrag)
{
    const CellCase cases[] = {
        {ToolPanel::kUndoCell, "Undo", true},
        {ToolPanel::kSelectCell, "Select", false},
        {ToolPanel::kMoveCell, "Move", true},
        {ToolPanel::kZoomCell, "Zoom", true},
        {ToolPanel::kCloudCell, "Cloud", true},
        {ToolPanel::kEraserCell, "Eraser", true},
        {ToolPanel::kBrushCell, "Brush", true},
        {ToolPanel::kPencilCell, "Pencil", true},
        {ToolPanel::kColorPickerCell, "ColorPicker", true},
    };
    for (const CellCase& k : cases) {
        SCOPED_TRACE(k.label);
        Screen s(320, 480);
        const ZuPair p = s.cellPoint(k.cell);
        s.press(p.x, p.y);
        EXPECT_EQ(s.view.btn_info_string.value_or(""), k.label);
        EXPECT_EQ(s.c->interaction().tool_drag.has_value(), k.drags);
        if (k.drags) {
            EXPECT_EQ(s.c->interaction().tool_drag, k.cell);
        }
        s.move(160, 300);
        s.release(160, 300);
        EXPECT_FALSE(s.c->interaction().tool_drag) << "every drag ends with its finger";
        EXPECT_FALSE(s.view.btn_info_string.has_value()) << "the name goes with the finger";
    }
}

// A tool chosen by tapping its button stays chosen and lights only its own
// button; the halves say which side was tapped.
TEST(ToolCells, ToolButtonsChooseTheirPenAndLightTheTappedHalf)
{
    struct {
        ToolPanel::Cell cell;
        ZuPen CanvasController::*pen;
    } tools[] = {{ToolPanel::kPencilCell, &CanvasController::pencil_pen},
                 {ToolPanel::kEraserCell, &CanvasController::eraser_pen},
                 {ToolPanel::kBrushCell, &CanvasController::brush_pen},
                 {ToolPanel::kCloudCell, &CanvasController::cloud_pen}};
    for (const auto& t : tools)
        for (int quarter : {-1, 1}) {
            SCOPED_TRACE(int(t.cell) * 10 + quarter);
            Screen s(320, 480);
            const ZuPair p = s.cellPoint(t.cell, quarter);
            s.press(p.x, p.y);
            EXPECT_TRUE(s.c->tool_panel->actives[size_t(quarter < 0 ? ToolPanel::leftHalf(t.cell)
                                                                  : ToolPanel::rightHalf(t.cell))]);
            s.release(p.x, p.y);
            EXPECT_EQ(s.c->current_pen, &(s.c->*t.pen));
            for (ToolPanel::Cell other :
                 {ToolPanel::kPencilCell, ToolPanel::kEraserCell, ToolPanel::kBrushCell, ToolPanel::kCloudCell})
                EXPECT_EQ(s.c->tool_panel->actives[size_t(other)], other == t.cell) << other;
        }
}

// While a finger holds a button the panel stays on the screen (a press that
// refreshed the whole screen used to paint the canvas over it) and shows the
// button lit; a button lit only for being held goes dark with its release.
TEST(ToolCells, AHeldButtonStaysOnScreenAndLit)
{
    const ToolPanel::Cell cells[] = {ToolPanel::kUndoCell,  ToolPanel::kSelectCell,  ToolPanel::kMoveCell,
                                     ToolPanel::kZoomCell,  ToolPanel::kCloudCell,   ToolPanel::kEraserCell,
                                     ToolPanel::kBrushCell, ToolPanel::kPencilCell,  ToolPanel::kColorPickerCell};
    for (ToolPanel::Cell cell : cells) {
        SCOPED_TRACE(int(cell));
        Screen s(480, 800);
        s.stroke({{20, 200}, {460, 700}});  // something on the canvas to paint over the panel
        const ZuPair p = s.cellPoint(cell);
        s.press(p.x, p.y);
        const ZuRect r = s.c->tools_rect;
        const uint16_t* panel = s.c->tool_panel->infoImage();
        const std::vector<uint16_t> screen = s.shown();
        int wrong = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                wrong += screen[size_t(r.y + y) * size_t(s.c->view_width) + size_t(r.x + x)] !=
                         panel[size_t(y) * size_t(r.w) + size_t(x)];
        EXPECT_EQ(wrong, 0) << "screen pixels of the panel that are not the panel";
        const auto& lit = s.c->tool_panel->actives;
        const bool halves = cell >= ToolPanel::kSelectCell && cell <= ToolPanel::kPencilCell;
        EXPECT_TRUE(lit[size_t(cell)] ||
                    (halves && (lit[size_t(ToolPanel::leftHalf(cell))] || lit[size_t(ToolPanel::rightHalf(cell))])));
        s.move(240, 500);
        s.release(240, 500);
        if (cell == ToolPanel::kUndoCell || cell == ToolPanel::kZoomCell) {
            EXPECT_FALSE(lit[size_t(cell)]) << "dark again after a drag off the panel";
        }
    }
}
