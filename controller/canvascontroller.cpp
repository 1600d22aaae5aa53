#include "controller/canvascontroller.h"

#include <cstdlib>

#include "controller/historyjournal.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "core/signalpool.h"
#include "core/zucoordinate.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/oneshottimer.h"
#include "platform/platformlog.h"
#include "platform/platformtime.h"
#include "platform/userdefaults.h"

namespace {

int clamp_hi_lo(int v, int hi)
{
    // Upper bound first, then lower: a canvas of size 0 still gives 0.
    if (v > hi)
        v = hi;
    if (v < 0)
        v = 0;
    return v;
}

}  // namespace

CanvasController::CanvasController(ZuView* v)
    : pencil_pen(ZuColor(0, 0, 0), 4),
      brush_pen(ZuColor(255, 0, 0), 10),
      eraser_pen(ZuColor(255, 255, 255), 10),
      cloud_pen(ZuColor(128, 128, 128), 10),
      color_panel(240, 240, ZuColor(255, 0, 0)),
      layer_panel(1)
{
    pencil_pen.brush_method = kPencilMethod;
    pencil_pen.antialias = true;
    brush_pen.brush_method = kBrushMethod;
    brush_pen.density = 128;
    eraser_pen.brush_method = kPencilMethod;
    eraser_pen.antialias = false;
    cloud_pen.brush_method = kCloudMidMethod;
    cloud_pen.cloud_density = 128;
    // Fields the design leaves open when no saved state exists.
    pencil_pen.density = 128;
    pencil_pen.cloud_density = 128;
    brush_pen.antialias = true;
    brush_pen.cloud_density = 128;
    eraser_pen.density = 128;
    eraser_pen.cloud_density = 128;
    cloud_pen.density = 128;
    cloud_pen.antialias = true;
    current_pen = &pencil_pen;
    view = v;

    clock = platform::absoluteTime;
    save_current_layer = [this] { saveDefaultsForCurrentLayer(); };
    attachToHub();
}

void CanvasController::attachToHub()
{
    SignalPool::Canvas& slot = SignalPool::canvas;
    slot.owner = this;
    slot.toolPanelChanged = [this] { update_info_rect(); };
    slot.colorSelected = [this](unsigned short p) { getColor(p); };
    slot.colorFinished = [this] { finishColorPanel(); };
    slot.showColorDialog = [this](ZuColor c) { set_pen_color_dlg(c); };
    slot.paletteChanged = [this] { setUserPalette(); };
    slot.layerChanged = [this](int i) { layerChanged(i); };
}

CanvasController::~CanvasController()
{
    // The hub must not call into a controller that is gone.
    if (SignalPool::canvas.owner == this)
        SignalPool::canvas = {};
    // The view outlives the controller: it must not compose from one that is gone.
    if (view)
        view->setScreenSource({});
    // The journal writes what is queued and lets go of the history first.
    journal.reset();
    delete painter;
    delete tool_panel;
}

void CanvasController::setupPainter()
{
    platform::nslog("CanvasController::setupPainter() started");
    ZuPair s = view->viewSize();
    int w = s.x & ~1;
    int h = s.y;
    int m = (w < h ? w : h) / 16 * 8;
    loupe_size = ZuPair(m, m);
    view_width = w;
    view_height = h;

    tool_panel = new ToolPanel(w);
    painter = new LayeredPainter(view_width, view_height);
    painter->setToolPanel(tool_panel);
    painter->setShowingTools(true);
    shown_tools = ShownPanel();
    shown_color = ShownPanel();
    view->setScreenSource([this](const ZuRect& r, uint16_t* out, size_t stride) { composeScreen(r, out, stride); });
    painter->fill(ZuColor(255, 255, 255), true);
    painter->setLayer(0);
    tool_panel->setActive(ToolPanel::kPencilCell, true);
    set_pen_width(int(current_pen->width()));
    if (color_tool == 1)
        set_brush();
    else
        set_pencil();
    painter->setAntialias(true);
    current_pen->antialias = true;

    // A stored state that cannot be used leaves the start-up picture as it
    // is, so a new one is made as when nothing was stored.
    // A new picture drops the preferences object, and with it the news of a
    // store set aside as it opened: keep that for reportStorageAtLaunch.
    launch_moved_aside = UserDefaults::standardUserDefaults()->movedAsidePath();
    HistoryJournal::Base base = HistoryJournal::Base::Stored;
    {
        // Restoring what was stored is no step: the history starts here.
        PictureHistory::Pause restoring(painter->history);
        if (storedNumOfLayers() < 1) {
            base = HistoryJournal::Base::New;
        } else if (!loadDefaults()) {
            base = HistoryJournal::Base::Unreadable;
        }
        if (base != HistoryJournal::Base::Stored) {
            clearImage(false);
            painter->setLayer(0);
        }
    }
    painter->history.clear();
    open_journal(int(base));
    full_refresh();
    update_panels();
}

void CanvasController::reset_points()
{
    from_x = from_y = to_x = to_y = -1;
    from_sx = from_sy = to_sx = to_sy = -1;
}

interaction::Facts CanvasController::facts_at(const ZuPair& p) const
{
    interaction::Facts f;
    f.panels_shown = tools_mode != 0;
    f.optional = interaction::OptionalPanel(optional_panel);
    f.in_tools = tools_rect.contains(p.x, p.y);
    f.in_optional = optional_rect.contains(p.x, p.y);
    f.in_layer_rows = layer_panel.rect().contains(p.x, p.y);
    if (f.in_tools && tool_panel) {
        const int lx = p.x - tools_rect.x, ly = p.y - tools_rect.y;
        f.cell = tool_panel->getIndex(lx, ly);
        f.left = tool_panel->isLeftside(lx, ly);
    }
    if (state_.selection == interaction::Selection::Placing) {
        int cx = p.x, cy = p.y;
        convert_geometry(&cx, &cy);
        f.in_block = SketchPainter::clipboard.rect().contains(cx, cy);
    } else if (state_.selection == interaction::Selection::Framing) {
        f.copy_empty = framed_rect(p).isEmpty();
    }
    return f;
}

void CanvasController::handle(interaction::Input in, const ZuPair& p)
{
    const interaction::State before = state_;
    const interaction::Facts facts = facts_at(p);
    if (in == interaction::Input::Press) {
        ++press_count;
        press_point = p;
        press_still = true;
        painter->beginPress();
        last_layer_tap = {};
        color_at_press = current_pen->color();
    }
    const interaction::Step s = interaction::step(before, in, facts);
    state_ = s.next;
    // A lifted finger stays down until its release has run: the tools must
    // not change under a stroke's last effects (a pick ends on the pen it began with).
    const bool lift_last = in == interaction::Input::Release || in == interaction::Input::Cancel;
    if (lift_last)
        state_.finger = before.finger;
    for (interaction::Effect e : s.effects)
        run(e, s.cell, before, p);
    if (lift_last)
        state_.finger = s.next.finger;
    if (in == interaction::Input::Release)
        painter->endPress();
}

void CanvasController::mousePressEvent(const ZuPair& raw, ZuPressure pressure)
{
    // Points far off any screen are pulled in, so the geometry below
    // cannot overflow.
    event_pressure = pressure;
    handle(interaction::Input::Press, zuClampPoint(raw));
}

void CanvasController::mouseMoveEvent(const ZuPair& raw, ZuPressure pressure)
{
    event_pressure = pressure;
    const ZuPair p = zuClampPoint(raw);
    if (std::abs(p.x - press_point.x) > kLongPressSlop || std::abs(p.y - press_point.y) > kLongPressSlop)
        press_still = false;
    handle(interaction::Input::Move, p);
}

void CanvasController::mouseReleaseEvent(const ZuPair& raw, ZuPressure pressure)
{
    event_pressure = pressure;
    handle(interaction::Input::Release, zuClampPoint(raw));
}

void CanvasController::mousePressEventCancelled()
{
    handle(interaction::Input::Cancel, ZuPair(-1, -1));
}

void CanvasController::run(interaction::Effect e, int cell, const interaction::State& before, const ZuPair& p)
{
    using interaction::Effect;
    switch (e) {
    case Effect::CopyPress:
        select_copy_press_event(p);
        break;
    case Effect::PastePress:
        SketchPainter::clipboard.floating = true;
        select_paste_move_event(p, false);
        break;
    case Effect::PasteCancel:
        apply_paste_cancel(before.selection);
        break;
    case Effect::PressTimer:
        if (press_timer)
            press_timer->schedule(0.5, [this, n = press_count] {
                if (n == press_count)
                    tapping();
            });
        break;
    case Effect::CellPress:
        tool_press(cell, p, before);
        // What the press did at once (a move mode ended, a block placed) is
        // done, not armed: a cancel goes back to the picture after it.
        painter->beginPress();
        break;
    case Effect::LeaveMoveModes:
        apply_unset_layer_shift_mode();
        apply_unset_shift_mode();
        // Their refresh of the whole screen covered the panel the finger holds.
        update_panels();
        painter->beginPress();
        break;
    case Effect::LayerRowPress:
        layerpanel_event(p);
        break;
    case Effect::ColorPanelPress:
        colorpanel_event(p);
        break;
    case Effect::LoupeStrokeStart:
        loupe_event(p);
        break;
    case Effect::ZoomIn:
    case Effect::CentreLoupe: {
        int x = p.x, y = p.y;
        convert_geometry(&x, &y);
        if (e == Effect::ZoomIn)
            set_zoom(x, y);
        else
            set_loupe_by_center(x, y);
        break;
    }
    case Effect::StrokeStart:
        start_stroke(p);
        break;
    case Effect::FirstMove:
        hideInfo();
        mouseMoveEvent(p, event_pressure);
        break;
    case Effect::SelectAbandon:
        if (!before.drawing()) {
            tool_panel->clearSelection();
            tool_panel->setActive(ToolPanel::kSelectCell, true);
        }
        apply_select_button(before.selection);
        break;
    case Effect::CopyMove:
        select_copy_move_event(p);
        break;
    case Effect::PasteMove:
        select_paste_move_event(p, true);
        break;
    case Effect::CellDrag:
        tool_drag_move(cell, p);
        break;
    case Effect::ColorPanelDrag:
        colorpanel_move_event(p);
        break;
    case Effect::LoupeMove:
        loupe_move_event(p);
        break;
    case Effect::StrokeMove:
        stroke_move(p);
        break;
    case Effect::PickColor:
        pick_color(p);
        break;
    case Effect::ResetPen:
        view->btn_info_string.reset();
        painter->setPen(*current_pen, true, true);
        break;
    case Effect::SelectRelease:
        if (before.selection == interaction::Selection::Framing)
            select_copy_release_event(p);
        update_panels();
        view->setNeedsDisplay();
        break;
    case Effect::LayerShiftDone:
        painter->updateRect(0, 0, canvasWidth(), canvasHeight());
        full_refresh();
        view->setNeedsDisplay();
        break;
    case Effect::CellRelease:
        tool_drag_release(cell, p);
        break;
    case Effect::LayerRowRelease:
        layerpanel_release_event(p);
        break;
    case Effect::ColorPanelRelease:
        color_panel.released(p.x - optional_rect.x, p.y - optional_rect.y);
        break;
    case Effect::LoupeRelease:
        loupe_release_event(p);
        break;
    case Effect::EndStroke:
        if (loupe)
            loupe->setHidden(true);
        if (stroke_in_progress() || layer_dirty)
            painter->backupCurrentLayer();
        reset_points();
        painter->clearMask();
        autosave_check();
        check_journal();
        painter->setPen(*current_pen, true, false);
        break;
    case Effect::RefreshPanels:
        update_info_rect();
        update_panels();
        view->setNeedsDisplay();
        break;
    case Effect::CancelCell:
        tool_press_cancel(cell, before);
        break;
    case Effect::CancelPress:
        // A pick under way gives the pen back the color it had.
        if (before.pick && before.drawing()) {
            current_pen->setColor(color_at_press);
            painter->setPen(*current_pen, true, false);
        }
        painter->cancelCurrentLayer();
        full_refresh();
        update_panels();
        if (loupe)
            loupe->setHidden(true);
        view->setNeedsDisplay();
        reset_points();
        break;
    }
}

void CanvasController::start_stroke(const ZuPair& p)
{
    to_sx = p.x;
    to_sy = p.y;
    to_x = p.x;
    to_y = p.y;
    convert_geometry(&to_x, &to_y);
    to_x = clamp_hi_lo(to_x, canvasWidth() - 1);
    to_y = clamp_hi_lo(to_y, canvasHeight() - 1);
    from_sx = to_sx;
    from_sy = to_sy;
    from_x = to_x;
    from_y = to_y;
}

bool CanvasController::followsPressure() const
{
    // A cloud's blur is its footprint: it keeps its width.
    return current_pen && current_pen != &cloud_pen && current_pen->pressure;
}

ZuPen CanvasController::stroke_pen() const
{
    ZuPen pen = *current_pen;
    if (event_pressure && followsPressure())
        pen.setWidth(zuPressedWidth(pen.width(), *event_pressure));
    // The history's records keep the width drawn; the switch is no part of them.
    pen.pressure = false;
    return pen;
}

void CanvasController::stroke_move(const ZuPair& p)
{
    // Each segment keeps the width it was drawn with in the history's
    // records, so a redo or a replay draws it again the same.
    const ZuPen pen = stroke_pen();
    advance_points(p);
    convert_geometry(&to_x, &to_y);

    if (pencil_half_lit || eraser_half_lit) {
        pencil_half_lit = false;
        tool_panel->setActive(ToolPanel::leftHalf(ToolPanel::kPencilCell), false);
        update_info_rect();
        eraser_half_lit = false;
        tool_panel->setActive(ToolPanel::leftHalf(ToolPanel::kEraserCell), false);
        update_info_rect();
    }

    const interaction::PictureMove moving = state_.picture_move;
    // A long jump starts a new segment, except while the picture moves.
    if (moving == interaction::PictureMove::None &&
        zuSquaredDistance(int64_t(from_sx) - to_sx, int64_t(from_sy) - to_sy) > kJumpLimit2) {
        from_sx = to_sx;
        from_sy = to_sy;
        from_x = to_x;
        from_y = to_y;
    }

    if (moving != interaction::PictureMove::None) {
        if (moving == interaction::PictureMove::Picture)
            shift_image_by_mouse();
        else
            layer_shift_image_by_mouse();
        to_x = clamp_hi_lo(to_x, view_width - 1);
        to_y = clamp_hi_lo(to_y, view_height - 1);
        from_x = to_x;
        from_y = to_y;
        return;
    }

    to_x = clamp_hi_lo(to_x, canvasWidth() - 1);
    to_y = clamp_hi_lo(to_y, canvasHeight() - 1);

    if (state_.pick) {
        ZuColor c = view->getColorAtX(p.x, p.y);
        if (color_tool == 1)
            set_brush();
        else
            set_pencil();
        current_pen->setColor(c);
        if (loupe) {
            loupe->setAlpha(1.0f);
            loupe->setPosCenterX(to_sx, to_sy);
        }
    } else {
        painter->setPen(pen, false, false);
        if (from_x != to_x || from_y != to_y)
            refresh_canvas_rect(painter->drawLine(from_x, from_y, to_x, to_y, true));
        if (loupe) {
            if (loupe->follow_finger) {
                loupe->setAlpha(0.5f);
                loupe->setPosCenterX(to_sx, to_sy);
            } else {
                place_loupe_corner();
            }
        }
    }

    if (loupe) {
        loupe->setHidden(false);
        loupe->set_bound_color(current_pen->color());
        loupe->setBufCenterX(to_sx, to_sy);
        loupe->setScale(4.0f);
        loupe->setNeedsDisplay();
    }
    layer_dirty = true;
}

ZuRect CanvasController::screen_rect_of(const ZuRect& canvas) const
{
    const ZuRect screen(0, 0, view_width, view_height);
    if (canvas.isEmpty())
        return ZuRect();
    // Not zoomed in, the screen copy shifts by the view origin where the
    // strokes do not: a shifted view is refreshed whole.
    if (zoom <= 0 && (shift_x != 0 || shift_y != 0))
        return screen;
    // The same mapping as disconvert_geometry, taken for both corners, so
    // every screen pixel that shows a changed canvas pixel is inside.
    int x0 = canvas.x, y0 = canvas.y, x1 = canvas.x + canvas.w - 1, y1 = canvas.y + canvas.h - 1;
    disconvert_geometry(&x0, &y0);
    disconvert_geometry(&x1, &y1);
    const int cell = zoom > 0 ? 1 << zoom : 1;
    return ZuRect(x0, y0, x1 - x0 + cell, y1 - y0 + cell) & screen;
}

void CanvasController::refresh_canvas_rect(const ZuRect& canvas)
{
    const ZuRect rect = screen_rect_of(canvas);
    if (rect.isEmpty())
        return;
    updateView(rect);
}

void CanvasController::advance_points(const ZuPair& p)
{
    from_x = to_x;
    from_y = to_y;
    from_sx = to_sx;
    from_sy = to_sy;
    to_sx = p.x;
    to_sy = p.y;
    to_x = p.x;
    to_y = p.y;
}

void CanvasController::place_loupe_corner()
{
    loupe->setAlpha(1.0f);
    float s = loupe->_scale;
    int x = int(float(loupe->_size.x) * s * 0.5f);
    int y = tools_mode == 2 ? int(float(view_height) + float(loupe->_size.y) * s * 0.5f)
                            : int(float(loupe->_size.y) * s * -0.5f);
    loupe->setPosCenterX(x, y);
}

void CanvasController::autosave_check()
{
    double now = clock ? clock() : platform::absoluteTime();
    if (last_save_time == 0.0) {
        last_save_time = now;
    } else if (now >= last_save_time + autosave_interval) {
        if (save_current_layer)
            save_current_layer();
        last_save_time = now;
    }
}

void CanvasController::tapping()
{
    // Only a button still held where it was pressed; a finger on the canvas
    // goes on drawing.
    if (!press_still || state_.finger != interaction::Finger::ToolPanel || !state_.held || !tools_long_pressed)
        return;
    const int cell = *state_.held;
    // The press is taken back, as a double tap's second press is; a pen held
    // is chosen, as a tap on it would, so its settings are the ones shown.
    mousePressEventCancelled();
    switch (cell) {
    case ToolPanel::kPencilCell:
    case ToolPanel::kBrushCell:
    case ToolPanel::kEraserCell:
    case ToolPanel::kCloudCell:
        tool_drag_release(cell, press_point);
        update_panels();
        break;
    default:
        break;
    }
    tools_long_pressed();
}

void CanvasController::step_history(bool back)
{
    const int w = painter->width, h = painter->height;
    std::string what;
    const bool stepped = back ? painter->undo(&what) : painter->redo(&what);
    // Undoing or redoing an opened picture may bring another size.
    if (painter->width != w || painter->height != h) {
        adjust_shift();
        adjust_loupe();
    }
    layer_dirty = layer_dirty || stepped;
    full_refresh();
    update_panels();
    view->setNeedsDisplay();
    if (stepped)
        show_label((back ? "undo: " : "redo: ") + what);
    else
        show_label(back ? "nothing to undo" : "nothing to redo");
}

void CanvasController::undoOneStep()
{
    step_history(true);
}

void CanvasController::redoOneStep()
{
    step_history(false);
}

void CanvasController::clearImage(bool dirty)
{
    // Clearing by the user is a step to undo; the start-up picture is where
    // the history begins.
    painter->recordWholePicture(StepKind::Clear, [this, dirty] {
        setSize(0, 0);
        painter->clear();
        // A layer refused for want of memory ends the loop rather than spinning.
        while (painter->numOfLayers() <= 2 && painter->createLayer()) {
        }
        painter->setLayer(0);
        return dirty;
    });
    UserDefaults::resetStandardUserDefaults();
    full_refresh();
    update_panels();
    view->setNeedsDisplay();
    layer_dirty = dirty;
}

void CanvasController::clearCurrentLayer()
{
    ZuColor c = painter->layers[painter->current]->paper_color;
    painter->fill(c, false);
    full_refresh();
    update_panels();
    view->setNeedsDisplay();
}

void CanvasController::layerChanged(int)
{
    if (pen_per_layer)
        getPenProperties();
}

void CanvasController::hideInfo()
{
    if (tools_mode == 0 && drawn_rect.w != 0) {
        drawn_rect = painter->hideInfo();
        update_info_rect();
        drawn_rect.w = 0;
    }
}
