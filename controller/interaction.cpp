#include "controller/interaction.h"

namespace interaction {

namespace {

using Cell = ToolPanel::Cell;

// Pressing any button but these two, or a gap between buttons, ends both
// picture-move modes.
bool leavesMoveModes(int cell)
{
    return cell != ToolPanel::kPaletteCell && cell != ToolPanel::kMoveCell;
}

void press_cell(Step& s, int cell)
{
    s.cell = cell;
    s.next = afterCellPress(s.next, cell);
    s.effects.add(Effect::CellPress);
    if (leavesMoveModes(cell))
        s.effects.add(Effect::LeaveMoveModes);
}

Step press(const State& now, const Facts& f)
{
    Step s{now, {}, -1};
    State& n = s.next;
    const bool on_tools = f.panels_shown && f.in_tools;
    const bool on_optional = f.panels_shown && f.optional != OptionalPanel::None && f.in_optional;

    if (now.selection == Selection::Framing) {
        s.effects.add(Effect::CopyPress);
        return s;
    }
    if (now.selection == Selection::Placing) {
        // Only the tool panel and the block itself take a press while a
        // block floats; anywhere else drops it.
        if (on_tools) {
            press_cell(s, f.cell);
        } else if (f.in_block) {
            s.effects.add(Effect::PastePress);
        } else {
            n.selection = Selection::Idle;
            s.effects.add(Effect::PasteCancel);
        }
        return s;
    }

    s.effects.add(Effect::PressTimer);
    if (on_tools) {
        press_cell(s, f.cell);
        // The palette's press goes on as a color pick at the same point.
        if (f.cell != ToolPanel::kPaletteCell)
            return s;
    } else if (on_optional) {
        switch (f.optional) {
        case OptionalPanel::Layer:
            n.finger = Finger::LayerPanel;
            n.layer_row_held = true;
            s.effects.add(Effect::LayerRowPress);
            break;
        case OptionalPanel::Color:
            n.finger = Finger::ColorPanel;
            s.effects.add(Effect::ColorPanelPress);
            break;
        default:
            n.finger = Finger::Drawing;
            s.effects.add(Effect::LoupeStrokeStart);
            break;
        }
        return s;
    }

    if (n.zoom_tap) {
        n.zoom_tap = false;
        s.effects.add(Effect::ZoomIn);
        return s;
    }
    if (f.optional == OptionalPanel::Loupe) {
        s.effects.add(Effect::CentreLoupe);
        return s;
    }
    n.finger = Finger::Drawing;
    s.effects.add(Effect::StrokeStart);
    // Moving the picture starts with the first move; anything else draws
    // (or picks) at the press point too.
    if (n.picture_move != PictureMove::Picture)
        s.effects.add(Effect::FirstMove);
    return s;
}

Step move(const State& now, const Facts& f)
{
    Step s{now, {}, -1};
    State& n = s.next;

    // The Select button dragged off the panel ends the selection and
    // becomes the antialias drag (the order of these checks matters).
    if (now.selection == Selection::Pressed && !f.in_tools) {
        n.selection = afterSelectButton(Selection::Pressed);
        if (!now.drawing())
            n.tool_drag = ToolPanel::kSelectCell;
        s.effects.add(Effect::SelectAbandon);
        s.cell = n.tool_drag ? int(*n.tool_drag) : -1;
        s.effects.add(Effect::CellDrag);
        n = afterCellDrag(n);
        return s;
    }
    switch (now.selection) {
    case Selection::Framing:
        s.effects.add(Effect::CopyMove);
        return s;
    case Selection::Placing:
        s.effects.add(Effect::PasteMove);
        return s;
    case Selection::Pressed:
        return s;
    case Selection::Idle:
        break;
    }
    if (now.tool_drag && f.panels_shown && !f.in_tools) {
        s.cell = int(*now.tool_drag);
        s.effects.add(Effect::CellDrag);
        n = afterCellDrag(n);
        return s;
    }
    // A held layer row swallows moves off the panel until its release.
    if (now.layer_row_held && f.panels_shown && f.optional == OptionalPanel::Layer && !f.in_layer_rows)
        return s;
    // A stroke passes over the color panel; only a press on it drags there.
    if (f.in_optional && f.optional == OptionalPanel::Color && !now.drawing()) {
        if (now.finger == Finger::ColorPanel)
            s.effects.add(Effect::ColorPanelDrag);
        return s;
    }
    if (f.optional == OptionalPanel::Loupe) {
        // A finger picking a color (the palette's) never draws there.
        if (f.in_optional && now.drawing() && !now.pick) {
            s.effects.add(Effect::LoupeMove);
            return s;
        }
        // Nothing is drawn outside an open loupe panel: the finger is done.
        if (f.panels_shown)
            n.finger = Finger::Up;
    }
    if (n.drawing())
        s.effects.add(Effect::StrokeMove);
    return s;
}

Step release(const State& now, const Facts& f)
{
    Step s{now, {}, -1};
    State& n = s.next;

    // Every release lifts the finger, whichever way it went: a finger left
    // "drawing" (a palette press over a floating block) would draw the next
    // press's moves without a stroke begun.
    n.finger = Finger::Up;
    n.held.reset();
    if (now.pick) {
        n.pick = false;
        s.effects.add(Effect::PickColor);
    }
    s.effects.add(Effect::ResetPen);
    if (now.selection != Selection::Idle) {
        // A button pressed while a block floats had its moves taken by the
        // block: its drag ends here unused, not in the next stroke.
        n.tool_drag.reset();
        if (now.selection == Selection::Pressed)
            n.selection = Selection::Framing;
        else if (now.selection == Selection::Framing)
            n.selection = f.copy_empty ? Selection::Idle : Selection::Placing;
        s.effects.add(Effect::SelectRelease);
        return s;
    }
    if (now.picture_move == PictureMove::Layer)
        s.effects.add(Effect::LayerShiftDone);
    if (now.tool_drag) {
        s.cell = int(*now.tool_drag);
        s.effects.add(Effect::CellRelease);
        n = afterCellRelease(n, f.in_tools, f.left);
    } else if (now.layer_row_held) {
        n.layer_row_held = false;
        s.effects.add(Effect::LayerRowRelease);
    } else if (f.optional == OptionalPanel::Color && f.panels_shown && f.in_optional && !now.drawing()) {
        s.effects.add(Effect::ColorPanelRelease);
    } else if (f.optional == OptionalPanel::Loupe && f.panels_shown) {
        s.effects.add(Effect::LoupeRelease);
    } else {
        s.effects.add(Effect::EndStroke);
    }
    s.effects.add(Effect::RefreshPanels);
    return s;
}

}  // namespace

Selection afterSelectButton(Selection s)
{
    return s == Selection::Idle ? Selection::Pressed : Selection::Idle;
}

PictureMove toggled(PictureMove now, PictureMove mode)
{
    return now == mode ? PictureMove::None : mode;
}

State afterCellPress(State s, int cell)
{
    s.finger = Finger::ToolPanel;
    s.held.reset();
    if (cell >= 0 && cell <= ToolPanel::kLayerCell)
        s.held = Cell(cell);
    switch (cell) {
    case ToolPanel::kPaletteCell:
        s.finger = Finger::Drawing;
        s.pick = true;
        s.tool_drag.reset();
        break;
    case ToolPanel::kSelectCell:
        s.selection = afterSelectButton(s.selection);
        break;
    case ToolPanel::kMoveCell:
        // A second press ends a move mode; otherwise the release says which.
        if (s.picture_move != PictureMove::None)
            s.picture_move = PictureMove::None;
        else
            s.tool_drag = ToolPanel::kMoveCell;
        break;
    case ToolPanel::kUndoCell:
    case ToolPanel::kZoomCell:
    case ToolPanel::kCloudCell:
    case ToolPanel::kEraserCell:
    case ToolPanel::kBrushCell:
    case ToolPanel::kPencilCell:
    case ToolPanel::kColorPickerCell:
        s.tool_drag = Cell(cell);
        break;
    default:
        break;
    }
    if (leavesMoveModes(cell))
        s.picture_move = PictureMove::None;
    return s;
}

State afterCellDrag(State s)
{
    if (s.tool_drag == ToolPanel::kZoomCell || s.tool_drag == ToolPanel::kColorPickerCell)
        s.tool_drag.reset();
    return s;
}

State afterCellRelease(State s, bool inside, bool left)
{
    if (!s.tool_drag)
        return s;
    const Cell cell = *s.tool_drag;
    s.tool_drag.reset();
    if (inside) {
        if (cell == ToolPanel::kMoveCell)
            s.picture_move = toggled(s.picture_move, PictureMove::Picture);
        else if (cell == ToolPanel::kZoomCell && !left)
            s.zoom_tap = !s.zoom_tap;
        else if (cell == ToolPanel::kColorPickerCell)
            s.pick = true;
    } else if (cell == ToolPanel::kMoveCell) {
        s.picture_move = toggled(s.picture_move, PictureMove::Layer);
    }
    return s;
}

Step step(const State& now, Input in, const Facts& facts)
{
    switch (in) {
    case Input::Press:
        return press(now, facts);
    case Input::Move:
        return move(now, facts);
    case Input::Release:
        return release(now, facts);
    case Input::Cancel:
        break;
    }
    // A cancelled press (a second finger, a double tap) disarms whatever it
    // armed, so nothing of it reaches the next press.
    Step s{now, {}, -1};
    State& n = s.next;
    n.finger = Finger::Up;
    n.held.reset();
    n.tool_drag.reset();
    n.layer_row_held = false;
    if (now.held) {
        if (*now.held == ToolPanel::kPaletteCell)
            n.pick = false;
        if (*now.held == ToolPanel::kSelectCell && now.selection == Selection::Pressed)
            n.selection = Selection::Idle;
        s.cell = int(*now.held);
        s.effects.add(Effect::CancelCell);
    }
    s.effects.add(Effect::CancelPress);
    return s;
}

const char* name(Effect e)
{
    static const char* const kNames[] = {
        "CopyPress",     "PastePress",     "PasteCancel",    "PressTimer",       "CellPress",     "LeaveMoveModes",
        "LayerRowPress", "ColorPanelPress", "LoupeStrokeStart", "ZoomIn",       "CentreLoupe",   "StrokeStart",
        "FirstMove",     "SelectAbandon",  "CopyMove",       "PasteMove",        "CellDrag",      "ColorPanelDrag",
        "LoupeMove",     "StrokeMove",     "PickColor",      "ResetPen",         "SelectRelease", "LayerShiftDone",
        "CellRelease",   "LayerRowRelease", "ColorPanelRelease", "LoupeRelease", "EndStroke",     "RefreshPanels",
        "CancelCell",    "CancelPress",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == size_t(Effect::CancelPress) + 1);
    return kNames[size_t(e)];
}

}  // namespace interaction
