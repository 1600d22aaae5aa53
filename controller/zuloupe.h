#pragma once

#include "controller/zuview.h"
#include "core/zucolor.h"
#include "core/zupair.h"

// The floating magnifier without its widget: a view of `_size` points drawn
// at `_scale` times that size, showing the screen around a point.
// The controller shows, places and colors it; the widget draws `sourceRect()`.
class ZuLoupe {
public:
    ZuPair _size{20, 20};
    ZuView* screen = nullptr;
    int _center_x = -1;
    int _center_y = -1;
    ZuColor bound_color{128, 128, 128};
    float bound_alpha = 0.0f;
    float _scale = 4.0f;
    float _alpha = 0.5f;
    bool follow_finger = false;

    // What the widget applies to itself.
    bool hidden = true;
    float view_alpha = 1.0f;
    float transform_scale = 1.0f;
    ZuPointF center;
    bool exclusive_touch = false;
    bool needs_display = false;

    ZuLoupe() = default;
    ZuLoupe(int width, int height) : _size(width, height) {}

    void setup(ZuView* view);
    void setScale(float s);
    void set_scale(float s) { _scale = s; }
    void set_alpha(float a) { _alpha = a; }
    void setFollow_finger(bool b) { follow_finger = b; }
    void setBufCenterX(int x, int y);
    void setPosCenterX(int x, int y);
    void set_bound_color(const ZuColor& c);
    void setHidden(bool h) { hidden = h; }
    void setAlpha(float a) { view_alpha = a; }
    void setNeedsDisplay() { needs_display = true; }

    // The screen rectangle shown inside the frame, moved inside the view
    // near its edges; empty while there is no screen to show.
    ZuRect sourceRect() const;
};
