// Copying a block of the raster into the shared clipboard and placing it back.

#include <algorithm>
#include <cstring>

#include "engine/sketchpainter.h"

void SketchPainter::copyClipboard(ZuRect& r)
{
    uint16_t* dst = clipboard.resize(r.w, r.h);
    clipboard.floating = false;
    clipboard.x = r.x;
    clipboard.y = r.y;
    clipboard.source = this;
    if (!dst)
        return;
    // The block keeps the size the user dragged; whatever of it lies off the
    // raster is paper.
    const uint16_t paper = pack_color(pen.paperColor());
    std::fill(dst, dst + size_t(r.w) * size_t(r.h), paper);
    if (!buf)
        return;
    const int64_t c0 = std::clamp<int64_t>(-int64_t(r.x), 0, r.w);
    const int64_t c1 = std::clamp<int64_t>(int64_t(width) - r.x, c0, r.w);
    const int64_t j0 = std::clamp<int64_t>(-int64_t(r.y), 0, r.h);
    const int64_t j1 = std::clamp<int64_t>(int64_t(height) - r.y, j0, r.h);
    for (int64_t j = j0; j < j1; ++j)
        std::memcpy(dst + j * r.w + c0, buf + (r.y + j) * width + (r.x + c0), size_t(c1 - c0) * sizeof(uint16_t));
}

void SketchPainter::pasteClipboard(ZuPair& p)
{
    ++pixel_writes;
    if (!clipboard.buf)
        return;
    clipboard.floating = false;
    if (!buf)
        return;
    const int64_t bw = clipboard.width, bh = clipboard.height;
    // A block reaching the right or bottom edge also leaves the last column or
    // row of the raster alone, as stroke runs do.
    const int64_t cw = int64_t(p.x) + bw < width ? bw : int64_t(width) - p.x - 1;
    const int64_t ch = int64_t(p.y) + bh < height ? bh : int64_t(height) - p.y - 1;
    const int64_t i0 = std::max<int64_t>(0, -int64_t(p.x));
    const int64_t j0 = std::max<int64_t>(0, -int64_t(p.y));
    if (i0 >= cw)
        return;
    for (int64_t j = j0; j < ch; ++j)
        std::memcpy(buf + (p.y + j) * width + (p.x + i0), clipboard.buf + j * bw + i0, size_t(cw - i0) * sizeof(uint16_t));
}
