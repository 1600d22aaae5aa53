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
