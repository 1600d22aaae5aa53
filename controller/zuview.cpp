/*
 * Hands out screen pixels on request and collects redraw requests until they are drained. Every
 * pixel read, from one color to the full screen, goes through composeScreen, which clips before
 * calling the source. Redraw requests gather separately as a whole-view flag and a list of
 * rectangles.
 */
#include "controller/zuview.h"

#include "engine/sketchpainter.h"
#include "platform/platformimage.h"

ZuView::ZuView(int width, int height) : _size(width & ~1, height)
{
    if (_size.x < 0)
        _size.x = 0;
    if (_size.y < 0)
        _size.y = 0;
}

ZuView::~ZuView() = default;

void ZuView::resetOverlays()
{
    layers_img.reset();
    info_string.reset();
    btn_info_string.reset();
    notice_string.reset();
    // Zero width alone makes the rectangle empty, so its other fields may keep old values.
    copy_paste_rect.w = 0.0f;
}

ZuRect ZuView::composeScreen(const ZuRect& r0, uint16_t* out, size_t stride) const
{
    const ZuRect r = r0 & ZuRect(0, 0, _size.x, _size.y);
    // A stride below the clipped width would make rows overlap in out.
    if (r.isEmpty() || !out || !hasScreen() || stride < size_t(r.w))
        return ZuRect();
    screen_source(r, out, stride);
    return r;
}

std::vector<uint16_t> ZuView::screenPixels() const
{
    if (!hasScreen())
        return {};
    std::vector<uint16_t> out(size_t(_size.x) * size_t(_size.y));
    composeScreen(ZuRect(0, 0, _size.x, _size.y), out.data(), size_t(_size.x));
    return out;
}

ZuColor ZuView::getColorAtX(int x, int y) const
{
    uint16_t p = 0;
    if (composeScreen(ZuRect(x, y, 1, 1), &p, 1).isEmpty())
        return ZuColor(255, 255, 255);
    return SketchPainter::unpack_color(p);
}

void ZuView::setNeedsDisplay()
{
    needs_display = true;
}

void ZuView::setNeedsDisplayInRect(float x, float y, float w, float h)
{
    // A selection dragged up or left arrives with a negative extent.
    if (w < 0.0f) {
        // For example, x 50 with w -20 becomes x 30 with w 20.
        x += w;
        w = -w;
    }
    if (h < 0.0f) {
        y += h;
        h = -h;
    }
    if (w <= 0.0f || h <= 0.0f)
        return;
    dirty_rects.push_back(ZuRectF{x, y, w, h});
}

std::vector<ZuRectF> ZuView::takeDirtyRects(bool* whole)
{
    if (whole)
        *whole = needs_display;
    needs_display = false;
    std::vector<ZuRectF> out;
    // The swap hands over the list and leaves the member empty, so no request is returned twice.
    out.swap(dirty_rects);
    return out;
}
