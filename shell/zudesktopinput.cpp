#include "shell/zudesktopinput.h"

#include <cmath>

#include "controller/canvasinput.h"

ZuDesktopInput::ZuDesktopInput(CanvasInput* c) : controller(c) {}

void ZuDesktopInput::reset()
{
    zoom_angle = 0;
    pan_x = pan_y = 0.0;
    pinch_log2 = 0.0;
    pinch_steps = 0;
}

void ZuDesktopInput::zoom(int steps, ZuPair at)
{
    controller->zoomAround(steps, at.x, at.y);
}

void ZuDesktopInput::wheel(const Wheel& w)
{
    if (!controller)
        return;
    if (w.ctrl) {
        // Touchpads send a notch in many small parts; a turn back the other
        // way starts afresh.
        const int d = w.angle.y != 0 ? w.angle.y : w.angle.x;
        if (d == 0)
            return;
        if ((d > 0) != (zoom_angle > 0))
            zoom_angle = 0;
        zoom_angle += d;
        const int steps = zoom_angle / kNotch;
        if (steps != 0) {
            zoom_angle -= steps * kNotch;
            zoom(steps, w.at);
        }
        return;
    }
    // Scrolling moves the picture with the content, as a two-finger drag
    // does: the origin moves against it.
    double dx, dy;
    if (w.pixels.x != 0 || w.pixels.y != 0) {
        dx = w.pixels.x;
        dy = w.pixels.y;
    } else {
        dx = double(w.angle.x) * kPixelsPerNotch / kNotch;
        dy = double(w.angle.y) * kPixelsPerNotch / kNotch;
    }
    if (w.shift && dx == 0.0) {
        dx = dy;
        dy = 0.0;
    }
    const int level = controller->zoomLevel();
    if (level < 1) {
        // The whole picture is on screen: there is nowhere to pan.
        pan_x = pan_y = 0.0;
        return;
    }
    const double f = std::exp2(level);
    pan_x -= dx;
    pan_y -= dy;
    const int cx = static_cast<int>(std::trunc(pan_x / f)), cy = static_cast<int>(std::trunc(pan_y / f));
    pan_x -= cx * f;
    pan_y -= cy * f;
    if (cx != 0 || cy != 0)
        controller->panBy(cx, cy);
}

void ZuDesktopInput::pinchBegan()
{
    pinch_log2 = 0.0;
    pinch_steps = 0;
}

void ZuDesktopInput::pinchChanged(double factor, ZuPair at)
{
    if (!controller || !(factor > 0.0) || !std::isfinite(factor))
        return;
    // A step where the two-finger gesture rounds to one: at half a power of
    // two past the last, so the same spread zooms the same either way.
    pinch_log2 += std::log2(factor);
    const int want = static_cast<int>(std::lround(pinch_log2));
    if (want == pinch_steps)
        return;
    const int before = controller->zoomLevel();
    zoom(want - pinch_steps, at);
    const int made = controller->zoomLevel() - before;
    // Steps past the deepest or widest zoom are not counted: turning back
    // zooms again without first winding them off.
    pinch_log2 -= (want - pinch_steps) - made;
    pinch_steps += made;
}

void ZuDesktopInput::pinchEnded()
{
    pinchBegan();
}
