// What each tool-panel button does: pressed, dragged off the panel, and
// released on the panel or off it. One row a button; adding a button is
// adding a row.
#include <array>
#include <cstdlib>
#include <string>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"

using Cell = ToolPanel::Cell;

// A row ties one panel cell to member functions, so the dispatchers below stay free of per-button
// cases. tool_press, tool_drag_move and tool_drag_release look the row up by cell and call the
// handler for their phase, if it has one. A gesture leaves its traces in controller fields:
// drag_start_value, undo_scrubbed and the two half_lit flags are written in one phase and read in
// a later one. Undoing a press that gets cancelled is not in the row; tool_press_cancel has its
// own switch, so a new button whose press changes something needs a case there too.
struct CanvasController::ToolCellActions {
    Cell cell;
    // The button's name on the canvas while it is held; nullptr for none.
    const char* label;
    // lx, ly: the press on the panel; before: the state the press found.
    // nullptr: the press only arms the button's drag (see interaction.cpp).
    void (CanvasController::*press)(int lx, int ly, const interaction::State& before);
    // x is the finger's position from the panel's left edge; nullptr: the
    // button has no drag.
    void (CanvasController::*drag)(int x);
    // p is in the same coordinates as tools_rect, not relative to the panel as lx, ly are;
    // release_zoom subtracts the panel's origin itself. nullptr: a release on the panel only
    // restores the lit halves.
    void (CanvasController::*release_inside)(const ZuPair& p);
    // nullptr: the current tool is chosen again.
    void (CanvasController::*release_outside)();
};

// Finds the row by its cell value, not by its position, so the order of the table is free. The row
// returned is static and may be kept; an index without a row gives nullptr, which callers must
// check.
const CanvasController::ToolCellActions* CanvasController::tool_cell(int index)
{
    using C = CanvasController;
    // The count must grow with the table: one row too many does not compile, but a count too large
    // quietly adds rows with a zero cell and null pointers.
    static const std::array<ToolCellActions, 12> kCells = {{
        {ToolPanel::kPaletteCell, "Palette", nullptr, nullptr, nullptr, nullptr},
        {ToolPanel::kUndoCell, "Undo", &C::press_undo, &C::drag_undo, &C::release_undo, nullptr},
        {ToolPanel::kPanelCell, "Panel", &C::press_panel, nullptr, nullptr, nullptr},
        {ToolPanel::kSelectCell, "Select", &C::press_select, &C::drag_select, &C::release_select, nullptr},
        {ToolPanel::kMoveCell, "Move", &C::press_move, nullptr, &C::release_move, &C::release_move_outside},
        {ToolPanel::kZoomCell, "Zoom", &C::press_lit, &C::drag_zoom, &C::release_zoom, nullptr},
        {ToolPanel::kCloudCell, "Cloud", &C::press_cloud, &C::drag_cloud, &C::release_cloud, nullptr},
        {ToolPanel::kEraserCell, "Eraser", &C::press_eraser, &C::drag_eraser, &C::release_eraser, nullptr},
        {ToolPanel::kBrushCell, "Brush", &C::press_brush, &C::drag_brush, &C::release_brush, nullptr},
        {ToolPanel::kPencilCell, "Pencil", &C::press_pencil, &C::drag_pencil, &C::release_pencil, nullptr},
        {ToolPanel::kColorPickerCell, "ColorPicker", &C::press_color_picker, &C::drag_color_picker,
         &C::release_color_picker, nullptr},
        {ToolPanel::kLayerCell, "Layer", &C::press_layer, nullptr, nullptr, nullptr},
    }};
    for (const ToolCellActions& row : kCells)
        if (row.cell == index)
            return &row;
    return nullptr;
}

void CanvasController::tool_press(int cell, const ZuPair& p, const interaction::State& before)
{
    const ToolCellActions* row = tool_cell(cell);
    if (!row)
        return;
    // Handlers get the press relative to the panel's corner: with tools_rect at x = 100, a press
    // at 130 arrives as lx = 30.
    if (row->press)
        (this->*row->press)(p.x - tools_rect.x, p.y - tools_rect.y, before);
    // The label is set even where press is nullptr, as for the palette; tool_press_cancel resets
    // it.
    if (row->label)
        view->btn_info_string = row->label;
}

void CanvasController::tool_drag_move(int cell, const ZuPair& p)
{
    // Cleared before the handler runs, because drag_eraser and drag_pencil light their own half
    // again afterwards.
    tool_panel->clearSelectionHalf();
    const ToolCellActions* row = tool_cell(cell);
    if (row && row->drag)
        (this->*row->drag)(p.x - tools_rect.x);
}

// Puts out the light that a held Undo, Zoom or Move button got from its press. Zoom and Move stay
// lit while their state_ mode is on; other cells are left alone, since their own handlers manage
// them.
void CanvasController::unlight_held(int cell)
{
    if (cell == ToolPanel::kUndoCell)
        tool_panel->setActive(ToolPanel::kUndoCell, false);
    else if (cell == ToolPanel::kZoomCell)
        tool_panel->setActive(ToolPanel::kZoomCell, state_.zoom_tap);
    else if (cell == ToolPanel::kMoveCell)
        tool_panel->setActive(ToolPanel::kMoveCell, state_.picture_move != interaction::PictureMove::None);
}

void CanvasController::tool_drag_release(int cell, const ZuPair& p)
{
    unlight_held(cell);
    const ToolCellActions* row = tool_cell(cell);
    // Three ways out: on the panel the row's release_inside runs, if any; off it release_outside
    // runs, which only Move has; any other release off the panel, even for a cell without a row,
    // chooses the current tool again.
    if (tools_rect.contains(p.x, p.y)) {
        if (row && row->release_inside)
            (this->*row->release_inside)(p);
    } else if (row && row->release_outside) {
        (this->*row->release_outside)();
    } else {
        reselect_current_tool();
        // reselect_current_tool has already restored the halves, so the call below would only
        // repeat it.
        return;
    }
    reselect_halves();
}

// Tells the tool by which pen object current_pen points at, not by the pen's contents; any pen
// other than pencil, brush or eraser counts as cloud.
void CanvasController::reselect_current_tool()
{
    if (current_pen == &pencil_pen)
        set_pencil();
    else if (current_pen == &brush_pen)
        set_brush();
    else if (current_pen == &eraser_pen)
        set_eraser();
    else
        set_cloud();
    reselect_halves();
}

// Restores the left-half lights of pencil and eraser from their flags after a drag has cleared
// them. The flags hold the last choice, so they must be kept in step wherever a half is lit.
void CanvasController::reselect_halves()
{
    tool_panel->clearSelectionHalf();
    tool_panel->setActive(ToolPanel::leftHalf(ToolPanel::kPencilCell), pencil_half_lit);
    update_info_rect();
    tool_panel->setActive(ToolPanel::leftHalf(ToolPanel::kEraserCell), eraser_half_lit);
    update_info_rect();
    update_info_string(false);
}

// Takes back what the press did at once, given the state from before it. Panel and Layer repeat
// the call their press made; cells missing from the switch need nothing beyond unlight_held and,
// if a tool drag was on, choosing the current tool again.
void CanvasController::tool_press_cancel(int cell, const interaction::State& before)
{
    view->btn_info_string.reset();
    unlight_held(cell);
    switch (cell) {
    case ToolPanel::kPanelCell:
        // The panel's jump goes back, so a pinch begun on it stays a width pinch.
        show_hide_tools(3);
        break;
    case ToolPanel::kLayerCell:
        show_hide_layers();
        break;
    case ToolPanel::kSelectCell:
        if (before.selection == interaction::Selection::Pressed)
            apply_select_button(interaction::Selection::Pressed);
        break;
    case ToolPanel::kPaletteCell:
        // The color goes back into the controller's pen first, and the painter is then handed that
        // pen.
        current_pen->setColor(color_at_press);
        painter->setPen(*current_pen, true, false);
        break;
    case ToolPanel::kColorPickerCell:
        tool_panel->setActive(ToolPanel::kColorPickerCell, false);
        break;
    default:
        break;
    }
    if (before.tool_drag)
        reselect_current_tool();
}

// ---- Presses ----

void CanvasController::press_lit(int lx, int ly, const interaction::State&)
{
    // A button whose action waits for its release or drag shows it is held.
    tool_panel->setActive(tool_panel->getIndex(lx, ly), true);
    update_tools_rect();
}

void CanvasController::press_undo(int lx, int ly, const interaction::State& before)
{
    // Cleared at each press, because a scrub that ended off the panel never reaches release_undo
    // and would make the next tap do nothing.
    undo_scrubbed = false;
    press_lit(lx, ly, before);
}

void CanvasController::press_panel(int, int, const interaction::State&)
{
    show_hide_tools(3);
}

void CanvasController::press_select(int, int, const interaction::State& before)
{
    apply_select_button(before.selection);
}

void CanvasController::press_move(int lx, int ly, const interaction::State& before)
{
    // A second press ends the move mode that was on; otherwise the release
    // chooses one.
    if (before.picture_move == interaction::PictureMove::Picture)
        apply_shift_mode();
    else if (before.picture_move == interaction::PictureMove::Layer)
        apply_layer_shift_mode();
    else
        press_lit(lx, ly, before);
}

void CanvasController::press_cloud(int lx, int ly, const interaction::State&)
{
    set_cloud_mode(tool_panel->isLeftside(lx, ly));
    // The baseline for the change drag_cloud shows. The brush shares this field, so each of the
    // two presses sets it anew, after its mode call.
    drag_start_value = int(painter->pen.cloud_density);
}

void CanvasController::press_eraser(int lx, int ly, const interaction::State&)
{
    set_eraser_mode(tool_panel->isLeftside(lx, ly));
}

void CanvasController::press_brush(int lx, int ly, const interaction::State&)
{
    set_brush_mode(tool_panel->isLeftside(lx, ly));
    drag_start_value = int(current_pen->density);
}

void CanvasController::press_pencil(int lx, int ly, const interaction::State&)
{
    set_pencil_mode(tool_panel->isLeftside(lx, ly));
}

void CanvasController::press_color_picker(int, int, const interaction::State&)
{
    tool_panel->setActive(ToolPanel::kColorPickerCell, true);
    update_panels();
}

void CanvasController::press_layer(int, int, const interaction::State&)
{
    show_hide_layers();
}

// ---- Drags off the panel ----

void CanvasController::drag_undo(int x)
{
    // A width of zero or less would break the division, so it counts as 1.
    const int W = view_width > 0 ? view_width : 1;
    // Maps the finger to a history position from 0 to 65536, with a dead zone at the left edge.
    // With W = 768 this is 100 * x - 2560: x = 25 gives -60, held to 0; x = 300 gives 27440; x =
    // 681 gives 65540, held to 65536.
    int f = 76800 * x / W - 2560;
    if (f > 65535)
        f = 65536;
    // Must come before the cast to unsigned, where a negative value would turn into a huge one.
    if (f <= 0)
        f = 0;
    painter->undo(unsigned(f));
    // Tells release_undo that this gesture has already moved the history, so that it takes no
    // further step.
    undo_scrubbed = true;
    layer_dirty = true;
    show_label("history " + std::to_string(painter->history.cursor()) + " of " +
               std::to_string(painter->history.end()));
    full_refresh();
}

void CanvasController::drag_select(int x)
{
    tool_panel->setActive(ToolPanel::kSelectCell, true);
    // The left half of the view turns antialiasing on, the right half off: in a view 800 wide, x =
    // 399 is on and x = 400 off. Painter and current pen are both set so that they agree.
    const bool a = x < view_width / 2;
    painter->setAntialias(a);
    current_pen->antialias = a;
}

void CanvasController::drag_zoom(int)
{
    set_loupe_panel();
    tool_panel->setActive(ToolPanel::kZoomCell, false);
}

// Density for a finger position, running from -10 at the panel's left edge to 290 one view width
// away; with W = 600, x = 20 gives 0 and x = 300 gives 140. Nothing is clamped here.
int CanvasController::density_of_drag(int x) const
{
    const int W = view_width > 0 ? view_width : 1;
    return 300 * x / W - 10;
}

// Builds a line such as "density 140 (+20)". The sign is written separately and the number is
// absolute, so a minus never appears twice; no change reads "+0".
void CanvasController::show_density_drag(const char* name, int now, int change)
{
    // A real minus sign (U+2212, UTF-8) for a lower value, a plus for the rest.
    const std::string sign = change < 0 ? "\xE2\x88\x92" : "+";
    pending_info = std::string(name) + " " + std::to_string(now) + " (" + sign + std::to_string(std::abs(change)) + ")";
    update_panel_rect(tool_panel->size(), tool_panel->infoImage());
    update_info_string(true);
}

void CanvasController::drag_cloud(int x)
{
    tool_panel->setActive(ToolPanel::kCloudCell, true);
    set_cloud_density(density_of_drag(x));
    show_density_drag("cloud density", int(painter->pen.cloud_density), int(cloud_pen.cloud_density) - drag_start_value);
}

void CanvasController::drag_eraser(int x)
{
    tool_panel->setActive(ToolPanel::kEraserCell, true);
    // Kept in the flag as well as on the panel, since reselect_halves lights the half from the
    // flag once the finger lifts.
    eraser_half_lit = x < view_width / 2;
    tool_panel->setActive(ToolPanel::leftHalf(ToolPanel::kEraserCell), eraser_half_lit);
    update_info_rect();
}

void CanvasController::drag_brush(int x)
{
    tool_panel->setActive(ToolPanel::kBrushCell, true);
    set_pen_density(density_of_drag(x));
    show_density_drag("density", int(current_pen->density), int(current_pen->density) - drag_start_value);
}

void CanvasController::drag_pencil(int x)
{
    tool_panel->setActive(ToolPanel::kPencilCell, true);
    pencil_half_lit = x < view_width / 2;
    tool_panel->setActive(ToolPanel::leftHalf(ToolPanel::kPencilCell), pencil_half_lit);
    update_info_rect();
}

void CanvasController::drag_color_picker(int)
{
    // Dragging the picker onto the canvas opens the color panel instead.
    set_color_panel();
    // The press lit this cell; with the color panel open instead, it goes dark.
    tool_panel->setActive(ToolPanel::kColorPickerCell, false);
}

// ---- Releases ----

void CanvasController::release_undo(const ZuPair&)
{
    tool_panel->setActive(ToolPanel::kUndoCell, false);
    // Each tap takes one more step back; a drag before the release has
    // scrubbed instead, and the tap leaves the history where the drag did.
    if (undo_scrubbed) {
        undo_scrubbed = false;
        full_refresh();
        view->setNeedsDisplay();
        return;
    }
    undoOneStep();
}

void CanvasController::release_select(const ZuPair&)
{
    tool_panel->setActive(ToolPanel::kSelectCell, false);
}

void CanvasController::release_move(const ZuPair&)
{
    apply_shift_mode();
}

// Where Move is let go picks its mode: off the panel it takes the layer variant, on the panel
// release_move takes the other.
void CanvasController::release_move_outside()
{
    apply_layer_shift_mode();
}

void CanvasController::release_zoom(const ZuPair& p)
{
    const int lx = p.x - tools_rect.x, ly = p.y - tools_rect.y;
    // The half under the finger at release decides, not the half pressed: the left one calls
    // set_unzoom, the right one only hides the info.
    if (tool_panel->isLeftside(lx, ly)) {
        set_unzoom();
        // Lit while held; afterwards lit only while a zoom tap is armed.
        painter->setToolPanelActive(ToolPanel::kZoomCell, state_.zoom_tap);
        update_panels();
    } else {
        painter->setToolPanelActive(ToolPanel::kZoomCell, state_.zoom_tap);
        update_panels();
        hideInfo();
    }
}

void CanvasController::release_cloud(const ZuPair&)
{
    set_cloud();
}

void CanvasController::release_eraser(const ZuPair&)
{
    set_eraser();
}

void CanvasController::release_brush(const ZuPair&)
{
    set_brush();
}

void CanvasController::release_pencil(const ZuPair&)
{
    set_pencil();
}

void CanvasController::release_color_picker(const ZuPair&)
{
    // Lit again here, because a drag that came back to the panel had put the light out.
    tool_panel->setActive(ToolPanel::kColorPickerCell, true);
    update_panels();
    hideInfo();
}
