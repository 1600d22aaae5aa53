/*
 * Holds the magnifier's look and placement as plain fields and works out which screen pixels it
 * shows. The buffer point selects those pixels and the position point places the frame, so each is
 * set separately.
 */
#include "controller/zuloupe.h"

void ZuLoupe::setup(ZuView* view)
{
    screen = view;
    exclusive_touch = true;
    bound_color = ZuColor(128, 128, 128);
    bound_alpha = 0.5f;
    // Values given earlier through set_scale and set_alpha reach the widget's fields here;
    // setScale writes both at once.
    transform_scale = _scale;
    view_alpha = _alpha;
    hidden = true;
}

void ZuLoupe::setScale(float s)
{
    _scale = s;
    transform_scale = s;
}

void ZuLoupe::setBufCenterX(int x, int y)
{
    _center_x = x;
    _center_y = y;
}

void ZuLoupe::setPosCenterX(int x, int y)
{
    // One loupe height above the finger, or below it when there is no room.
    float v = float(_size.y) * _scale;
    // With height 20 and scale 4, v is 80: a finger at y 60 centers the loupe at 140, one at 200
    // at 120.
    if (v > float(y))
        center = ZuPointF{float(x), float(y) + v};
    else
        center = ZuPointF{float(x), float(y) - v};
}

void ZuLoupe::set_bound_color(const ZuColor& c)
{
    bound_color = c;
    bound_alpha = 1.0f;
}

ZuRect ZuLoupe::sourceRect() const
{
    if (!screen || !screen->hasScreen())
        return ZuRect();
    int bw = screen->_size.x;
    int bh = screen->_size.y;
    int w = _size.x - 2;
    int h = _size.y - 2;
    if (w <= 0 || h <= 0)
        return ZuRect();
    int x = _center_x - w / 2;
    int y = _center_y - h / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + w > bw)
        x = bw - w - 1;
    if (y + h > bh)
        y = bh - h - 1;
    // A buffer hardly larger than the loupe: keep the area inside it.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (w > bw)
        w = bw;
    if (h > bh)
        h = bh;
    return ZuRect(x, y, w, h);
}
