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
    copy_paste_rect.w = 0.0f;
}

void ZuView::setBufferSize(unsigned n)
{
    buf.assign(n, 0);
}

ZuColor ZuView::getColorAtX(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _size.x || y >= _size.y)
        return ZuColor(255, 255, 255);
    size_t i = size_t(y) * size_t(_size.x) + size_t(x);
    if (i >= buf.size())
        return ZuColor(255, 255, 255);
    return SketchPainter::unpack_color(buf[i]);
}

void ZuView::setNeedsDisplay()
{
    needs_display = true;
}

void ZuView::setNeedsDisplayInRect(float x, float y, float w, float h)
{
    // A selection dragged up or left arrives with a negative extent.
    if (w < 0.0f) {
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
    out.swap(dirty_rects);
    return out;
}
