/*
 * Turns raw finger events into canvas actions: presses, strokes, double taps, pen width, zoom,
 * shift, undo and redo. Landing fingers fill up to three slots, each with a start and an end
 * point; a lone finger goes to the controller as it moves, while two or three are measured from
 * start to end point. A two-finger zoom or shift is only previewed until a finger lifts, which
 * commits it. That lift empties the first slot and so idles the remaining fingers until the last
 * is up. Tap timing reads a stored time, so setEventTime has to precede the event it belongs to.
 */
#include "shell/zutouchview.h"

#include "core/zucoordinate.h"
#include "core/zupen.h"
#include "platform/platformlog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The cast drops the fraction toward zero: 12.9 gives 12 and -0.5 gives 0.
ZuPair truncated(ZuLocation p)
{
    return ZuPair(static_cast<int32_t>(zuClampCoordinate(p.x)), static_cast<int32_t>(zuClampCoordinate(p.y)));
}

std::vector<ZuTouch> clamped(std::vector<ZuTouch> touches)
{
    for (ZuTouch& t : touches) {
        t.location = ZuLocation{zuClampCoordinate(t.location.x), zuClampCoordinate(t.location.y)};
        t.previous = ZuLocation{zuClampCoordinate(t.previous.x), zuClampCoordinate(t.previous.y)};
    }
    return touches;
}

// Id 0 marks an empty slot, so it must not match even if a touch carries it.
bool holds(const std::vector<ZuTouch>& touches, ZuTouchId id)
{
    return id != 0 && std::any_of(touches.begin(), touches.end(), [id](const ZuTouch& t) { return t.id == id; });
}

} // namespace

ZuTouchView::ZuTouchView() = default;

ZuTouchView::~ZuTouchView()
{
    delete _size;
}

// May be called again, since the old size is freed first. A width of 321.7 becomes 321, then 320.
// The gesture code uses _size and the controller without a null test, while preview and dialogs
// may be null.
void ZuTouchView::setup(float viewWidth, float viewHeight, CanvasInput* controller_, ZuPreviewTarget* preview_,
                        ZuDialogPresenter* dialogs_)
{
    delete _size;
    _size = new ZuPair(static_cast<int32_t>(viewWidth) & ~1, static_cast<int32_t>(viewHeight));
    preview = preview_;
    controller = controller_;
    dialogs = dialogs_;
    animation_duration = 0.05;
}

void ZuTouchView::applicationWillTerminate()
{
    if (controller)
        controller->saveDefaults();
}

void ZuTouchView::setEventTime(int64_t ms)
{
    now_ms = ms;
}

void ZuTouchView::setTapLimits(int64_t interval_ms, double distance)
{
    tap_interval_ms = interval_ms;
    tap_distance = distance;
}

// Distance is taken from the landing point, not along the path, and a spoiled tap stays spoiled
// until a new first finger lands. With a limit of 10, a finger 6 across and 8 down is exactly 10
// away and spoils it.
void ZuTouchView::noteTapMoves(const std::vector<ZuTouch>& touches)
{
    for (const ZuTouch& t : touches) {
        const ZuLocation* from = nullptr;
        if (t.id == 0)
            continue;
        if (t.id == _st0)
            from = &_spt0;
        else if (t.id == _st1)
            from = &_spt1;
        else if (t.id == _st2)
            from = &_spt2;
        if (!from)
            continue;
        const double dx = static_cast<double>(t.location.x) - from->x;
        const double dy = static_cast<double>(t.location.y) - from->y;
        if (!(std::sqrt(dx * dx + dy * dy) < tap_distance))
            tap_spoiled = true;
    }
}

// Asked when the first finger of a group lifts and again when the last does, so the whole gesture
// has to fit in the interval. A clock that ran backwards gives a negative time and no tap.
bool ZuTouchView::stillATap() const
{
    const int64_t held = now_ms - first_down_ms;
    return !tap_spoiled && held >= 0 && held <= tap_interval_ms;
}

bool ZuTouchView::dialogOpen() const
{
    return dialogs && (dialogs->penDialogVisible() || dialogs->layerDialogVisible() || dialogs->guideVisible());
}

void ZuTouchView::touchesBegan(const std::vector<ZuTouch>& raw)
{
    const std::vector<ZuTouch> touches = clamped(raw);
    if (dialogOpen() || touches.empty())
        return;
    // Keeps whether the previous touch moved before the flag is cleared for this one; isDoubleTap
    // needs the earlier value.
    prev_moved = _moved;
    _moved = false;

    // A finger's end point starts where it lands: a finger that holds still
    // through a gesture is measured from there, not from an earlier gesture.
    for (const ZuTouch& t : touches) {
        // All three slots must be empty, not just the first: after a multi-finger lift _st0 is 0
        // while the others are still taken, and a finger landing then must not start a new stroke.
        if (_st0 == 0 && _st1 == 0 && _st2 == 0) {
            _st0 = t.id;
            _spt0 = _ept0 = t.location;
            first_down_ms = now_ms;
            // The distance limit is 0 until setTapLimits is called, which spoils each gesture from
            // the start.
            tap_spoiled = tap_distance <= 0.0;
            pending_tap = 0;
            continue;
        }
        // A finger landing after one lifted, or a fourth, makes it no tap.
        if (_st0 == 0 || _st2 != 0)
            tap_spoiled = true;
        if (_st1 == 0 && _st2 == 0 && t.id != _st0) {
            _st1 = t.id;
            _spt1 = _ept1 = t.location;
            // The width at this moment is the base for the whole pinch, so repeated moves scale it
            // afresh instead of compounding.
            _sPenWidth = controller->penWidth();
            // The stroke or panel action of the first finger is abandoned.
            controller->mousePressEventCancelled();
        } else if (_st2 == 0 && t.id != _st0 && t.id != _st1) {
            _st2 = t.id;
            _spt2 = _ept2 = t.location;
            transformCancel();
        }
    }
    // Only a lone first finger goes on to press. Two fingers landing in one event return here
    // without a press.
    if (_st0 == 0 || _st1 != 0)
        return;

    const ZuTouch& t = touches.front();
    if (t.tapCount == 2 && isDoubleTap(t)) {
        doubleTapAt(t.location);
        return;
    }
    controller->mousePressEvent(truncated(t.location), t.pressure);
}

bool ZuTouchView::isDoubleTap(const ZuTouch& t) const
{
    // Within five whole pixels each way; compared as floats, since the
    // difference of two far-off points does not fit an int.
    if (!(std::fabs(t.previous.x - t.location.x) < 6.0f) || !(std::fabs(t.previous.y - t.location.y) < 6.0f))
        return false;
    // touchesBegan has just cleared _moved, so on that path prev_moved decides: a drag followed by
    // a quick tap is no double tap.
    return !prev_moved && !_moved;
}

void ZuTouchView::doubleTapAt(ZuLocation p)
{
    controller->mousePressEventCancelled();
    const ZuPair q = truncated(p);
    // The tool panel is tested first and wins wherever the two rectangles overlap.
    if (controller->toolsRect().contains(q.x, q.y)) {
        openPenSettings();
        return;
    }
    if (controller->optionalRect().contains(q.x, q.y)) {
        controller->revertLayerTap();
        controller->show_hide_layers();
        controller->updateRect(ZuRect(0, 0, _size->x, _size->y));
        if (dialogs)
            dialogs->showLayerDialog();
        return;
    }
    if (dialogs)
        dialogs->showFileAlert();
}

void ZuTouchView::openPenSettings()
{
    if (dialogs && !dialogOpen())
        dialogs->showPenDialog();
}

// Fed by touchesMoved and not by touchesEnded, so zoom, shift and swipes are measured to the last
// reported move, not to the location of the lift.
void ZuTouchView::updateEPt(const std::vector<ZuTouch>& touches)
{
    for (const ZuTouch& t : touches) {
        if (t.id == 0)
            continue;
        if (t.id == _st0)
            _ept0 = t.location;
        else if (t.id == _st1)
            _ept1 = t.location;
        else if (t.id == _st2)
            _ept2 = t.location;
    }
}

void ZuTouchView::touchesMoved(const std::vector<ZuTouch>& raw)
{
    const std::vector<ZuTouch> touches = clamped(raw);
    _moved = true;
    updateEPt(touches);
    noteTapMoves(touches);
    if (_st0 == 0 || touches.empty())
        return;
    if (_st1 == 0) {
        if (_st2 != 0)
            return;
        controller->mouseMoveEvent(truncated(touches.front().location), touches.front().pressure);
        return;
    }
    if (_st2 != 0)
        return; // three fingers only record their end points
    // The landing point of the first finger picks the gesture, not its present place, so a pinch
    // cannot switch between pen width and zoom midway. touchesEnded makes the same test.
    const ZuPair s = truncated(_spt0);
    if (controller->toolsRect().contains(s.x, s.y))
        changePenWidth();
    else
        transformWith();
}

float ZuTouchView::startSpread() const
{
    const float sx = _spt0.x - _spt1.x, sy = _spt0.y - _spt1.y;
    return sqrtf(sx * sx + sy * sy);
}

float ZuTouchView::spreadRatio() const
{
    const float ex = _ept0.x - _ept1.x, ey = _ept0.y - _ept1.y;
    const float ds = startSpread();
    return ds == 0.0f ? 1.0f : sqrtf(ex * ex + ey * ey) / ds;
}

// The shift is the travel of the midpoint between the two fingers. Fingers landing at x 100 and
// 200 and ending at 50 and 250 give diffx 0 and scale 2; if both move right by 120, that exceeds
// their spread of 100 and scale becomes 1. The final limits also keep scale above 0, which log2 in
// touchesEnded relies on.
void ZuTouchView::set_diff_scale()
{
    diffx = static_cast<float>(((static_cast<double>(_ept0.x) + _ept1.x) - (static_cast<double>(_spt0.x) + _spt1.x)) * 0.5);
    diffy = static_cast<float>(((static_cast<double>(_ept0.y) + _ept1.y) - (static_cast<double>(_spt0.y) + _spt1.y)) * 0.5);
    const float ds = startSpread();
    scale = spreadRatio();
    // A midpoint that travelled as far as the fingers were apart is a drag.
    if (ds * ds <= diffx * diffx + diffy * diffy)
        scale = 1.0f;
    scale = std::min(scale, 16.0f);
    scale = std::max(scale, 0.125f);
}

void ZuTouchView::transformWith()
{
    set_diff_scale();
    ZuAffine t;
    // Scales from 0.5 up to just under 1.5 round to 1 and are shown as a plain drag.
    if (roundf(scale) == 1.0f) {
        t = ZuAffine::translation(diffx, diffy);
    } else {
        // Scale about the starting midpoint, in centre-relative coordinates.
        const double cx = (_spt0.x + _spt1.x) * 0.5 - _size->x / 2;
        const double cy = (_spt0.y + _spt1.y) * 0.5 - _size->y / 2;
        // The order matters: midpoint to the origin, scale, then back, which leaves the midpoint
        // in place. In a view 320 wide with the midpoint at x 200, cx is 40; at scale 2 a point at
        // 50 goes to 10, 20 and then 60.
        t = ZuAffine::translation(-cx, -cy);
        t = ZuAffine::scaling(scale, scale).after(t);
        t = ZuAffine::translation(cx, cy).after(t);
    }
    if (preview)
        preview->setCanvasTransform(t, animation_duration);
}

void ZuTouchView::transformCancel()
{
    if (preview)
        preview->setCanvasTransform(ZuAffine::scaling(1.0, 1.0), 0.0);
}

void ZuTouchView::changePenWidth()
{
    // The width follows the spread alone: one finger held still while the
    // other moves away carries the midpoint along, and that is no drag here.
    // Past either end the width stays at that end.
    set_diff_scale();
    // A base width of 10 with the spread grown from 100 to 150 gives 15, if that lies within the
    // limits.
    const float width = std::clamp(static_cast<float>(_sPenWidth) * spreadRatio(), static_cast<float>(kMinPenWidth),
                                   static_cast<float>(kMaxPenWidth));
    const int w = static_cast<int>(lroundf(width));
    // A width that changed is a pinch begun, not a tap.
    if (w != static_cast<int>(_sPenWidth))
        tap_spoiled = true;
    controller->set_pen_width(w);
}

// For a two-finger tap, the first lift has one touch of two and sets pending_tap; the second has
// one of one, so the counts match, the undo runs and the slots are emptied. Both fingers lifting
// in one event do all this in a single call.
void ZuTouchView::touchesEnded(const std::vector<ZuTouch>& raw, size_t touchesForView)
{
    const std::vector<ZuTouch> touches = clamped(raw);
    // The preview goes back to identity before the controller takes the real zoom or shift, so the
    // two do not add up.
    transformCancel();
    noteTapMoves(touches);
    if (_st0 != 0 && !touches.empty()) {
        if (_st1 == 0 && _st2 == 0) {
            controller->mouseReleaseEvent(truncated(touches.front().location), touches.front().pressure);
            _st0 = 0;
        } else if (_st1 != 0 && _st2 == 0) {
            if (holds(touches, _st0) || holds(touches, _st1)) {
                const ZuPair s = truncated(_spt0);
                if (stillATap()) {
                    // An undo once the other finger lifts in time; the view
                    // stays where it was either way.
                    pending_tap = 2;
                } else if (!controller->toolsRect().contains(s.x, s.y)) {
                    // Recomputed here because fingers that never moved would otherwise leave the
                    // values of an earlier gesture.
                    set_diff_scale();
                    platform::nslogf("scale: %f", scale);
                    // Zoom goes in powers of two: scale 1.5 has log2 0.58 and gives one step, 1.3
                    // has 0.38 and gives none, which makes it a shift. The limits on scale hold
                    // the steps between -3 and 4.
                    const long steps = lround(log2(static_cast<double>(scale)));
                    if (steps != 0) {
                        controller->setZoom(static_cast<int>(steps), static_cast<int>((_spt0.x + _spt1.x) * 0.5),
                                        static_cast<int>((_spt0.y + _spt1.y) * 0.5));
                    } else {
                        // The origin moves against the fingers, in canvas pixels.
                        const float f = static_cast<float>(exp2(controller->zoomLevel()));
                        // At zoom level 1, f is 2, so fingers moving 30 to the right shift the
                        // origin by -15.
                        controller->setShift(static_cast<int>(-diffx / f), static_cast<int>(-diffy / f));
                    }
                }
                _st0 = 0;
            }
        } else if (_st1 != 0 && _st2 != 0) {
            if (holds(touches, _st0) || holds(touches, _st1) || holds(touches, _st2)) {
                // A swipe acts at once through checkSwipes, so it must not also leave a redo
                // pending for the last lift.
                const bool swiped = swipeAlong(true) != 0 || swipeAlong(false) != 0;
                checkSwipes();
                if (!swiped && stillATap())
                    pending_tap = 3;
                _st0 = 0;
            }
        }
    }
    if (touches.size() == touchesForView) {
        if (pending_tap == 2 && stillATap())
            controller->undoOneStep();
        else if (pending_tap == 3 && stillATap())
            controller->redoOneStep();
        pending_tap = 0;
        _st0 = _st1 = _st2 = 0;
    }
}

int ZuTouchView::swipeAlong(bool horizontal) const
{
    // The axis the fingers travel along, and the one across it.
    auto along = [horizontal](const ZuLocation& l) { return horizontal ? l.x : l.y; };
    auto across = [horizontal](const ZuLocation& l) { return horizontal ? l.y : l.x; };
    const int along_side = horizontal ? _size->x : _size->y;
    const int across_side = horizontal ? _size->y : _size->x;
    const ZuLocation* s[3] = {&_spt0, &_spt1, &_spt2};
    const ZuLocation* e[3] = {&_ept0, &_ept1, &_ept2};
    int m = 0;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // The finger that strays most across the axis counts, so one stray finger rejects the
        // swipe.
        m = std::max(m, std::abs(static_cast<int>(across(*s[i]) - across(*e[i]))));
        sum += along(*s[i]) - along(*e[i]);
    }
    if (!(static_cast<float>(m) < static_cast<float>(across_side / 4)))
        return 0;
    // The sum covers three fingers, so this asks for an average of over a quarter of the side. On
    // a side of 320 the bar is 240, and three fingers going 100 left sum to 300 and give 1.
    if (sum > static_cast<float>((3 * along_side) / 4))
        return 1;
    if (sum < static_cast<float>((-3 * along_side) / 4))
        return -1;
    return 0;
}

void ZuTouchView::checkSwipes()
{
    // Left undoes and right redoes; up and down show and hide the panels.
    const int sideways = swipeAlong(true);
    if (sideways > 0)
        controller->undoOneStep();
    else if (sideways < 0)
        controller->redoOneStep();
    // Both directions cannot fire together: a swipe along one axis needs an average travel that
    // the drift limit of the other forbids.
    const int upright = swipeAlong(false);
    if (upright != 0)
        controller->show_hide_tools(upright > 0 ? 1 : 2);
}

// Drops the gesture without committing zoom, shift or tap. The tap stays spoiled until a first
// finger lands again.
void ZuTouchView::touchesCancelled()
{
    transformCancel();
    if (controller)
        controller->mousePressEventCancelled();
    _st0 = _st1 = _st2 = 0;
    pending_tap = 0;
    tap_spoiled = true;
}
