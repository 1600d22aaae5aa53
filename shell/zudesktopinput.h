#pragma once

#include "core/zupair.h"

class CanvasInput;

// The desktop's pointing devices on the canvas: the wheel pans the view,
// Ctrl+wheel and a touchpad pinch zoom around the pointer through the zoom
// steps of the two-finger gesture. Partial notches and pinches add up, so a
// slow touchpad moves as far as a wheel and one notch is one step.
class ZuDesktopInput {
public:
    // Angle units of one wheel notch, and the screen pixels a notch pans.
    static constexpr int kNotch = 120;
    static constexpr int kPixelsPerNotch = 60;

    struct Wheel {
        // Qt's angle delta (kNotch a notch; positive: away from the user or
        // to the left) and, from a touchpad, the pixels to scroll (zero when
        // the device gives none).
        ZuPair angle;
        ZuPair pixels;
        bool ctrl = false;
        bool shift = false;
        // The pointer, in screen pixels.
        ZuPair at;
    };

    explicit ZuDesktopInput(CanvasInput* controller);

    void wheel(const Wheel& w);
    // A pinch: begun, grown by `factor` (1.1: a tenth larger), ended.
    void pinchBegan();
    void pinchChanged(double factor, ZuPair at);
    void pinchEnded();
    // Drops whatever was adding up (a finger landed meanwhile).
    void reset();

private:
    void zoom(int steps, ZuPair at);

    CanvasInput* controller;
    int zoom_angle = 0;
    // Screen pixels not yet turned into whole canvas pixels of shift.
    double pan_x = 0.0, pan_y = 0.0;
    // The pinch so far as powers of two, and the steps it has made.
    double pinch_log2 = 0.0;
    int pinch_steps = 0;
};
