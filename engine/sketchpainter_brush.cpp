// The water brush: mixes the pen color into the paint already on the layer,
// each pixel at most once per stroke.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/pixel.h"
#include "engine/band.h"
#include "engine/sketchpainter.h"

namespace {

// What one brush call needs once: the weight in 32nds, the pen's spread form
// times that weight, and the pen's 5-bit channels in pixel position.
struct WaterMix {
    unsigned d;
    uint32_t add;
    uint16_t rT, gT, bT;

    WaterMix(const ZuPen& pen, unsigned density)
        : d(std::min(density, 256u) >> 3), add(color_to_spread(pen.color()) * d),
          rT(uint16_t((pen.red & 0xF8) << 8)), gT(uint16_t((pen.green & 0xF8) << 3)),
          bT(uint16_t((pen.blue & 0xF8) >> 2))
    {
    }

    // Mixes one pixel unless this stroke has already mixed it.
    void apply(uint16_t* p, uint32_t index) const
    {
        ZuBitArray* m = SketchPainter::mask;
        if (index < m->size) {
            if (m->get(index))
                return;
            m->set(index, true);
        }
        uint32_t old = *p, result = 0;
        *p = SketchPainter::blend(old, result, add, d, rT, gT, bT);
    }
};

} // namespace

uint16_t SketchPainter::blend(const uint32_t& old, uint32_t& result, const uint32_t& add, const unsigned& d,
                              uint16_t rT, uint16_t gT, uint16_t bT)
{
    uint32_t v = pixel_to_spread(uint16_t(old)) * (32 - d) + add;
    uint32_t mixed = spread_to_pixel32(v);
    if (mixed != old) {
        result = mixed;
        return uint16_t(mixed);
    }
    // The weighted mean rounded back to the old pixel: step each channel once
    // towards the pen, or repeated strokes would never reach its color.
    if ((mixed & 0xF800) < rT)
        mixed += 0x0800;
    else if ((mixed & 0xF800) > rT)
        mixed -= 0x0800;
    if ((old & 0x07C0) < gT)
        mixed += 0x0040;
    else if ((old & 0x07C0) > gT)
        mixed -= 0x0040;
    if ((old & 0x003E) < bT)
        mixed += 0x0002;
    else if ((old & 0x003E) > bT)
        mixed -= 0x0002;
    result = mixed;
    return uint16_t(mixed);
}

void SketchPainter::draw_water_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, unsigned density)
{
    ++pixel_writes;
    const WaterMix mix(pen, density);
    if (mix.d == 0 || !buf || width <= 0 || height <= 0)
        return;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);

    const Band band(x0, y0, x1, y1, pen.width());
    if (band.empty())
        return;
    const int64_t major_limit = band.x_major ? width : height;
    const int64_t minor_limit = band.x_major ? height : width;
    const int64_t minor_step = band.x_major ? width : 1;
    band.forEachRun([&](const Band::Run& r, int64_t) {
        int64_t low = r.low, n = r.n;
        if (n <= 0 || r.major < 0 || r.major >= major_limit)
            return;
        if (low < 0) {
            n += low;
            low = 0;
        }
        // A run reaching the far edge stops one short of it, like the pencil's.
        if (low + n >= minor_limit)
            n = minor_limit - low - 1;
        if (n > 0) {
            int64_t index = band.x_major ? r.major + low * width : low + r.major * width;
            for (int64_t k = 0; k < n; ++k, index += minor_step)
                mix.apply(buf + index, uint32_t(index));
        }
    });
}

void SketchPainter::draw_water_circle(int32_t cx, int32_t cy, unsigned density)
{
    ++pixel_writes;
    const WaterMix mix(pen, density);
    if (mix.d == 0 || !buf || width <= 0 || height <= 0)
        return;
    clip_to_this(&cx, &cy, 0);

    shape.setHalfWidth(pen.width() * 0.5 - 0.5);
    const double r = shape.half_width;
    const int32_t big_r = int32_t(r);
    const int32_t top = std::max(0, cy - big_r);
    const int32_t bottom = std::min(cy + big_r, height - 1);
    for (int32_t y = top; y <= bottom; ++y) {
        const int32_t k = std::abs(cy - y);
        const int32_t h = k < r ? shape.table[k] : 0;
        const int32_t left = std::max(0, cx - h);
        const int32_t right = std::min(cx + h, width - 1);
        const int64_t row = int64_t(y) * width;
        for (int32_t x = left; x < right; ++x)
            mix.apply(buf + row + x, uint32_t(row + x));
    }
}
