/*
 * Places the tool panel and at most one optional panel (color, layers or loupe) on the screen, and
 * turns touches in them into calls on the painter. tools_mode and optional_panel decide the
 * layout: update_info_rect computes the shared rectangles, and the update and event methods then
 * read them, so a change of either value needs a new layout before touches are mapped. The loupe
 * and the copy and paste code keep screen and canvas coordinates side by side, one for redrawing
 * and one for the pixels. Selection changes store the new state first and then apply effects
 * chosen by the old one.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/platformimage.h"

namespace {

ZuRectF to_float(const ZuRect& r)
{
    return ZuRectF{float(r.x), float(r.y), float(r.w), float(r.h)};
}

// Scales a canvas length by 2^z: 5 becomes 20 at z = 2 and 2 at z = -1. The positive case
// multiplies because v can be negative here, and shifting a negative value left is not defined in
// every C++ standard.
int scale_by_zoom(int v, int z)
{
    return z >= 0 ? v * (1 << z) : v >> -z;
}

}  // namespace

// ---- Layout and drawing of the panels ----

void CanvasController::update_info_rect()
{
    // Show again whatever the tool panel or the pen information box covered.
    updateView(drawn_rect);
    // With the tools hidden the three rectangles keep their last values.
    if (tools_mode == 0 || !tool_panel)
        return;
    ZuPair ts = tool_panel->size();
    ZuPair os(0, 0);
    if (optional_panel == kLayerPanelShown)
        os = layer_panel.size();
    else if (optional_panel == kLoupePanelShown)
        os = loupe_size;
    else if (optional_panel == kColorPanelShown)
        os = color_panel.size();
    // Mode 1 puts the tools at the top right with the optional panel below; otherwise they sit at
    // the bottom left with it above, and the layer panel alone goes to the right edge. In a
    // 1000x800 view with 300x100 tools and a 200x150 panel, mode 1 gives corners (700, 0) and
    // (800, 100); the other gives (0, 700) and (0, 550), or (800, 550) for layers.
    if (tools_mode == 1) {
        tools_rect = ZuRect(view_width - ts.x, 0, ts.x, ts.y);
        optional_rect = ZuRect(view_width - os.x, ts.y, os.x, os.y);
    } else {
        tools_rect = ZuRect(0, view_height - ts.y, ts.x, ts.y);
        int x = optional_panel == kLayerPanelShown ? view_width - os.x : 0;
        optional_rect = ZuRect(x, view_height - ts.y - os.y, os.x, os.y);
    }
    // Set before update_panels: update_optional_panel_rect takes the height of the tool panel from
    // drawn_rect, and the layer and loupe updates read the rectangles above.
    drawn_rect = tools_rect;
    update_panels();
    update_info_string(false);
}

void CanvasController::update_panels()
{
    // A layer panel image still waiting to be shown would outlive its panel.
    if (optional_panel != kLayerPanelShown)
        view->layers_img.reset();
    if (!tool_panel)
        return;
    update_panel_rect(tool_panel->size(), tool_panel->infoImage());
    update_optional_panel();
}

void CanvasController::update_tools_rect()
{
    if (tool_panel)
        update_panel_rect(tool_panel->size(), tool_panel->infoImage());
}

// Draws nothing itself: it records where the panel goes and which pixels it shows, then asks for
// that part of the view to be updated. The corner must agree with tools_rect in update_info_rect.
void CanvasController::update_panel_rect(const ZuPair& size, const uint16_t* pixels)
{
    if (tools_mode == 0)
        return;
    ZuPair corner = tools_mode == 1 ? ZuPair(view_width - size.x, 0) : ZuPair(0, view_height - size.y);
    shown_tools = ShownPanel{ZuRect(corner.x, corner.y, size.x, size.y), pixels};
    updateView(shown_tools.rect);
}

// The color panel's counterpart of update_panel_rect. It stacks against drawn_rect, so the layout
// must have run for the current tools_mode.
void CanvasController::update_optional_panel_rect(const ZuPair& size, const uint16_t* pixels)
{
    if (tools_mode == 0)
        return;
    ZuPair corner = tools_mode == 1 ? ZuPair(view_width - size.x, drawn_rect.h)
                                    : ZuPair(0, view_height - drawn_rect.h - size.y);
    shown_color = ShownPanel{ZuRect(corner.x, corner.y, size.x, size.y), pixels};
    updateView(shown_color.rect);
}

// Each panel reaches the screen its own way: the color panel as recorded pixels, the layer panel
// as an image handed to the view, the loupe by updating its area of the view.
void CanvasController::update_optional_panel()
{
    if (tools_mode == 0)
        return;
    switch (optional_panel) {
    case kColorPanelShown:
        update_optional_panel_rect(color_panel.size(), color_panel.infoImage());
        break;
    case kLayerPanelShown:
        update_layers_rect();
        break;
    case kLoupePanelShown:
        update_loupe_rect(optional_rect);
        break;
    default:
        break;
    }
}

void CanvasController::update_layers_rect()
{
    if (optional_panel != kLayerPanelShown)
        return;
    ZuPair ls = layer_panel.size();
    ZuRect r = tools_rect;
    // One pixel further left than optional_rect, as the panel picture is drawn.
    ZuPair pt = tools_mode == 1 ? ZuPair(r.x + r.w - 1 - ls.x, r.y + r.h) : ZuPair(r.x + r.w - 1 - ls.x, r.y - ls.y);
    // The panel is told its corner because layerpanel_release_event tests the lifted finger
    // against layer_panel.rect().
    layer_panel.setTopLeft(pt);
    view->layers_pt = ZuPointF{float(pt.x), float(pt.y)};
    view->layers_img = std::make_shared<const PlatformImage>(layer_panel.getImage());
}

// Clips r to the loupe and to the view, so callers may pass a rectangle that reaches past either.
void CanvasController::update_loupe_rect(ZuRect r)
{
    if (tools_mode == 0 || !painter)
        return;
    updateView(r & optional_rect & ZuRect(0, 0, view_width, view_height));
}

void CanvasController::show_hide_tools(int n)
{
    hideInfo();
    // 3 steps through the visible layouts and skips hidden: 0 goes to 1, 1 to 2, and 2 back to 1.
    // Another n works as a switch, hiding the tools when that layout is already shown.
    if (n == 3) {
        tools_mode = (tools_mode + 1) % 3;
        if (tools_mode == 0)
            tools_mode = 1;
    } else {
        tools_mode = n == tools_mode ? 0 : n;
    }
    painter->setShowingTools(tools_mode != 0);
    pending_info = view->info_string;
    update_info_rect();
    view->setNeedsDisplay();
}

// optional_panel holds a single value, so opening the layers closes a color or loupe panel. It
// must change before update_info_rect, which sizes optional_rect from it.
void CanvasController::show_hide_layers()
{
    if (optional_panel == kLayerPanelShown) {
        optional_panel = kNoPanel;
        layer_panel.setShow(false);
    } else {
        optional_panel = kLayerPanelShown;
        layer_panel.setShow(true);
    }
    update_info_rect();
    view->setNeedsDisplay();
}

// ---- Color panel ----

void CanvasController::set_color_panel()
{
    optional_panel = kColorPanelShown;
    // Shown from its next drawing on, where the panels are laid out then.
    shown_color = ShownPanel();
    color_panel.setInitColor(current_pen->color());
    view->setNeedsDisplay();
    notice("color panel");
    full_refresh();
}

void CanvasController::finishColorPanel()
{
    optional_panel = kNoPanel;
    // With no panel selected, the layout gives optional_rect a zero size.
    update_info_rect();
    full_refresh();
    view->setNeedsDisplay();
}

// The panel expects coordinates from its own corner: a touch at (850, 120) with optional_rect at
// (800, 100) arrives as (50, 20). The last argument tells a drag (true) from a press (false).
void CanvasController::colorpanel_event(const ZuPair& p)
{
    color_panel.clicked(p.x - optional_rect.x, p.y - optional_rect.y, false);
    update_optional_panel();
}

void CanvasController::colorpanel_move_event(const ZuPair& p)
{
    color_panel.clicked(p.x - optional_rect.x, p.y - optional_rect.y, true);
    update_optional_panel();
}

// ---- Layer panel ----

void CanvasController::layerpanel_event(const ZuPair& p)
{
    int n = layer_panel.layerNum(p.y - optional_rect.y);
    // Remembered for the release, which selects the row only if the finger lifts on the one it
    // pressed.
    layer_panel.editing = unsigned(n);
    // Taken before anything changes, so that revertLayerTap can restore both the visibility and
    // the current layer.
    last_layer_tap = {n, false, int(painter->current)};
    if (layer_panel.typeNum(p.x - optional_rect.x) == 0) {
        last_layer_tap.toggled_showing = true;
        painter->setShowing(n, !painter->getShowing(n));
        layer_dirty = true;
        full_refresh();
        view->setNeedsDisplay();
    }
}

void CanvasController::layerpanel_move_event(const ZuPair&) {}

// Takes back the last tap in the layer panel. The record is cleared first, so a second call finds
// no row and does nothing. Visibility is restored by flipping it again, which holds only while
// nothing else has changed it since the tap.
void CanvasController::revertLayerTap()
{
    const LayerTap tap = last_layer_tap;
    last_layer_tap = {};
    if (tap.row < 0)
        return;
    if (tap.toggled_showing)
        painter->setShowing(tap.row, !painter->getShowing(tap.row));
    if (tap.previous_layer >= 0 && tap.previous_layer != int(painter->current))
        painter->setLayer(tap.previous_layer);
    full_refresh();
    update_panels();
    view->setNeedsDisplay();
}

// Lifting inside the panel on another row than the pressed one leaves the current layer alone.
// Lifting outside it, or after the panel was closed, passes -1 to setLayer and lays the panels out
// again.
void CanvasController::layerpanel_release_event(const ZuPair& p)
{
    int n = layer_panel.layerNum(p.y - optional_rect.y);
    if (optional_panel == kLayerPanelShown && layer_panel.rect().contains(p.x, p.y)) {
        if (unsigned(n) == unsigned(layer_panel.editing))
            painter->setLayer(n);
    } else {
        painter->setLayer(-1);
        update_info_rect();
    }
}

// ---- Loupe panel ----

void CanvasController::set_loupe_panel()
{
    // The first call opens the loupe at the zoom last used, with its shift reset; further calls
    // step the zoom 1, 2, 3 and back to 1. The zoom is an exponent, so these magnify 2, 4 and 8
    // times.
    if (optional_panel == kLoupePanelShown) {
        loupe_zoom = loupe_zoom >= 3 ? 1 : loupe_zoom + 1;
    } else {
        optional_panel = kLoupePanelShown;
        loupe_shift_x = loupe_shift_y = 0;
    }
    view->setNeedsDisplay();
    notice("loupe panel");
    full_refresh();
}

// Solves loupe_convert_geometry for the shift that puts canvas point (x, y) at the middle of the
// loupe. With a 200 wide loupe at x = 800, zoom 2 and x = 500, the shift is 500 - 25 - 200 = 275;
// the middle, 900, then maps to 225 + 275 = 500. adjust_loupe may still move it near the edges.
void CanvasController::set_loupe_by_center(int x, int y)
{
    int z = loupe_zoom;
    loupe_shift_x = x - (loupe_size.x >> (z + 1)) - (optional_rect.x >> z);
    loupe_shift_y = y - (loupe_size.y >> (z + 1)) - (optional_rect.y >> z);
    adjust_loupe();
    view->setNeedsDisplay();
    notice("loupe");
    update_loupe_rect(optional_rect);
    updateView(optional_rect);
}

void CanvasController::adjust_loupe()
{
    int gx = optional_rect.x, gy = optional_rect.y, gw = optional_rect.w, gh = optional_rect.h;
    int z = loupe_zoom;
    if (loupe_shift_x < -(gx >> z))
        loupe_shift_x = (-gx) >> z;
    if (loupe_shift_y < -(gy >> z))
        loupe_shift_y = (-gy) >> z;
    // Held inside the picture, which may be larger or smaller than the screen.
    int t = ((gx + gw) >> z) + loupe_shift_x - canvasWidth() + 1;
    // If the loupe's right edge is at 1000, zoom 2 and shift 300 on a canvas 500 wide give t = 250
    // + 300 - 500 + 1 = 51, and the shift drops to 249. This limit comes after the left one and so
    // wins when the canvas is narrower than the loupe shows.
    if (t > 0)
        loupe_shift_x -= t;
    int u = ((gy + gh) >> z) + loupe_shift_y - canvasHeight() + 1;
    if (u > 0)
        loupe_shift_y -= u;
}

// Maps a screen point to the canvas in place. At zoom 2, screen columns 900 to 903 share canvas
// column 225 plus the shift.
void CanvasController::loupe_convert_geometry(int* x, int* y) const
{
    *x = (*x >> loupe_zoom) + loupe_shift_x;
    *y = (*y >> loupe_zoom) + loupe_shift_y;
}

void CanvasController::loupe_event(const ZuPair& p)
{
    if (loupe_close_rect().contains(p.x, p.y))
        return close_loupe_panel();
    // The snapshot a cancelled touch goes back to, so it has to be taken before the first line is
    // drawn.
    painter->backupCurrentLayer();
    to_sx = p.x;
    to_sy = p.y;
    to_x = p.x;
    to_y = p.y;
    loupe_convert_geometry(&to_x, &to_y);
    to_x = std::clamp(to_x, 0, std::max(canvasWidth() - 1, 0));
    to_y = std::clamp(to_y, 0, std::max(canvasHeight() - 1, 0));
    // Start and end are made equal and the press is handed on as a move, so a tap without a drag
    // also goes through drawLine. The s pair stays in screen pixels for redrawing, the other in
    // canvas pixels for the line.
    from_sx = to_sx;
    from_sy = to_sy;
    from_x = to_x;
    from_y = to_y;
    loupe_move_event(p);
}

void CanvasController::loupe_move_event(const ZuPair& p)
{
    const ZuPen pen = stroke_pen();
    advance_points(p);
    loupe_convert_geometry(&to_x, &to_y);
    // The loupe origin is held inside the screen; a canvas of another size
    // must still never be drawn outside.
    to_x = std::clamp(to_x, 0, std::max(canvasWidth() - 1, 0));
    to_y = std::clamp(to_y, 0, std::max(canvasHeight() - 1, 0));
    painter->setOrientation(0);
    painter->setPen(pen, false, false);
    refresh_canvas_rect(painter->drawLine(from_x, from_y, to_x, to_y, true));

    // Half the magnified pen width plus one pixel of margin: width 5 at zoom 2 gives 20 / 2 + 1 =
    // 11. The area to redraw reaches this far beyond both ends of the segment.
    int lr = (int(pen.width()) << loupe_zoom) / 2 + 1;
    ZuRect loupe_r = ZuRect(std::min(from_sx, to_sx) - lr, std::min(from_sy, to_sy) - lr,
                            std::abs(from_sx - to_sx) + 2 * lr + 1, std::abs(from_sy - to_sy) + 2 * lr + 1) &
                     optional_rect;
    update_loupe_rect(loupe_r);
    updateView(loupe_r);
    layer_dirty = true;
}

void CanvasController::loupe_release_event(const ZuPair&)
{
    // The finished stroke becomes the snapshot a cancelled touch goes back to;
    // without it a double tap or a second finger would erase the stroke.
    if (stroke_in_progress())
        painter->backupCurrentLayer();
    reset_points();
    painter->clearMask();
    // The moves gave the painter stroke_pen(); the selected pen is put back here.
    painter->setPen(*current_pen, true, false);
    update_panels();
}

// ---- Rectangle copy and paste ----

void CanvasController::mark_selection_cells(bool c3, bool c12, bool c13)
{
    // Callers light one cell at a time: the whole cell while a frame is awaited, the left half
    // once framing has begun, the right half when a copied block can be placed, and none at the
    // end.
    painter->setToolPanelActive(ToolPanel::kSelectCell, c3);
    painter->setToolPanelActive(ToolPanel::leftHalf(ToolPanel::kSelectCell), c12);
    painter->setToolPanelActive(ToolPanel::rightHalf(ToolPanel::kSelectCell), c13);
}

void CanvasController::set_select_mode()
{
    const interaction::Selection from = state_.selection;
    state_.selection = interaction::afterSelectButton(from);
    apply_select_button(from);
}

// The effects of the select button, chosen by the state it was pressed in. Idle starts a
// selection, Placing puts the block into the current layer where it was dragged, and any other
// state abandons the selection without pasting.
void CanvasController::apply_select_button(interaction::Selection from)
{
    QoClipboard& clip = SketchPainter::clipboard;
    ZuRect canvas(0, 0, canvasWidth(), canvasHeight());
    if (from == interaction::Selection::Idle) {
        mark_selection_cells(true, false, false);
        view->copy_paste_rect.w = 0.0f;
    } else if (from == interaction::Selection::Placing) {
        ZuPair pos(clip.x, clip.y);
        painter->pasteClipboard(pos, painter->current);
        // Snapshot the placed block too, so a cancelled touch keeps it.
        painter->backupCurrentLayer();
        // Cleared before updateRect, so the canvas is composed with the block as part of the layer
        // and no longer as a floating piece.
        clip.floating = false;
        painter->updateRect(canvas.x, canvas.y, canvas.w, canvas.h);
        full_refresh();
        mark_selection_cells(false, false, false);
        view->copy_paste_rect.w = 0.0f;
    } else {
        mark_selection_cells(false, false, false);
        view->copy_paste_rect.w = 0.0f;
        clip.floating = false;
        painter->updateRect(canvas.x, canvas.y, canvas.w, canvas.h);
        full_refresh();
    }
}

void CanvasController::select_copy_press_event(const ZuPair& p)
{
    select_screen_rect.x = p.x;
    select_screen_rect.y = p.y;
    // Zero width makes the old frame empty at the first move.
    select_screen_rect.w = 0;
    int x = p.x, y = p.y;
    convert_geometry(&x, &y);
    select_rect.x = x;
    select_rect.y = y;
    mark_selection_cells(false, true, false);
}

void CanvasController::select_copy_move_event(const ZuPair& p)
{
    select_move_x = p.x;
    select_move_y = p.y;
    // The frame shown lags one move behind the finger.
    ZuRectF old = to_float(select_screen_rect);
    view->setNeedsDisplayInRect(old.x, old.y, old.w, old.h);
    view->copy_paste_rect = old;
    // Both end columns count: from 100 to 109 is 10 wide.
    select_screen_rect.w = select_move_x - select_screen_rect.x + 1;
    select_screen_rect.h = select_move_y - select_screen_rect.y + 1;
    ZuRectF now = to_float(select_screen_rect);
    view->setNeedsDisplayInRect(now.x, now.y, now.w, now.h);
}

// Uses the pressed corner kept in select_rect and works for a drag in either direction. Pressing
// at canvas column 40 and lifting at 10 gives x = 10 and width 31; on a canvas 30 wide, that is
// cut to 20.
ZuRect CanvasController::framed_rect(const ZuPair& p) const
{
    int cx = p.x, cy = p.y;
    convert_geometry(&cx, &cy);
    int x0 = std::min(select_rect.x, cx), x1 = std::max(select_rect.x, cx);
    int y0 = std::min(select_rect.y, cy), y1 = std::max(select_rect.y, cy);
    // The finger can be lifted anywhere: copy only what lies on the canvas.
    return ZuRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1) & ZuRect(0, 0, canvasWidth(), canvasHeight());
}

void CanvasController::select_copy_release_event(const ZuPair& p)
{
    select_rect = framed_rect(p);
    if (select_rect.isEmpty()) {
        // Only the effects are undone here; state_.selection is not touched.
        apply_paste_cancel(interaction::Selection::Framing);
        return;
    }
    painter->copyClipboard(select_rect, painter->current);
    mark_selection_cells(false, false, true);
    // Set after the copy, when the clipboard holds the new block and its place.
    SketchPainter::clipboard.floating = true;
}

void CanvasController::select_paste_move_event(const ZuPair& p, bool moving)
{
    QoClipboard& clip = SketchPainter::clipboard;
    ZuRect canvas(0, 0, canvasWidth(), canvasHeight());
    paste_x0 = p.x;
    paste_y0 = p.y;
    convert_geometry(&paste_x0, &paste_y0);
    if (!moving) {
        paste_x1 = paste_x0;
        paste_y1 = paste_y0;
    }
    // The areas before and after the move are clipped to the canvas, since the block may hang
    // partly or wholly outside it.
    ZuRect a = clip.rect() & canvas;
    clip.x += paste_x0 - paste_x1;
    clip.y += paste_y0 - paste_y1;
    ZuRect b = clip.rect() & canvas;
    // The old area loses the block, the new one shows it.
    if (!a.isEmpty())
        painter->updateRect(a.x, a.y, a.w, a.h);
    if (!b.isEmpty())
        painter->updateRect(b.x, b.y, b.w, b.h);
    // Where the block was and where it is now.
    updateView(screen_rect_of(a));
    updateView(screen_rect_of(b));
    paste_x1 = paste_x0;
    paste_y1 = paste_y0;
    draw_paste_rectangle();
}

void CanvasController::draw_paste_rectangle()
{
    ZuRect c = SketchPainter::clipboard.rect();
    int z = zoom;
    // Canvas to screen: subtract the shift, then scale. At zoom 1 with shift 10, a block at 30 and
    // 20 wide is framed from 40 with width 42, the extra canvas pixel included.
    ZuRect f(scale_by_zoom(c.x - shift_x, z), scale_by_zoom(c.y - shift_y, z), scale_by_zoom(c.w + 1, z),
             scale_by_zoom(c.h + 1, z));
    f = f & ZuRect(0, 0, view_width, view_height);
    view->copy_paste_rect = to_float(f);
    updateView(f);
}

// The old state is saved before it is overwritten, because apply_paste_cancel needs to know what
// was abandoned.
void CanvasController::set_select_mode_paste_cancel()
{
    const interaction::Selection from = state_.selection;
    state_.selection = interaction::Selection::Idle;
    apply_paste_cancel(from);
}

void CanvasController::apply_paste_cancel(interaction::Selection from)
{
    if (from == interaction::Selection::Placing)
        painter->setToolPanelActive(ToolPanel::kSelectCell, false);
    painter->setToolPanelActive(ToolPanel::leftHalf(ToolPanel::kSelectCell), false);
    painter->setToolPanelActive(ToolPanel::rightHalf(ToolPanel::kSelectCell), false);
    view->copy_paste_rect.w = 0.0f;
    // The layers were not changed while the block floated, so dropping the flag and composing the
    // whole canvas again is enough to remove it.
    SketchPainter::clipboard.floating = false;
    painter->updateRect(0, 0, canvasWidth(), canvasHeight());
    full_refresh();
}
