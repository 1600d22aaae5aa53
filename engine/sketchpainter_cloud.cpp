// The cloud: blurs what lies under the stroke. Each segment snapshots the area
// around it into the shared 200 x 200 grid, marks the footprint, and replaces
// every footprint pixel by a biased mean of its neighbours in the snapshot.

#include <algorithm>
#include <cstdlib>

#include "core/constants.h"
#include "core/pixel.h"
#include "engine/sketchpainter.h"

namespace {

constexpr int32_t kGrid = SketchPainter::kCloudGrid;

// Widest pen whose segments still fit the grid once split down to one pixel
// of length (length + width + 6 < 200); wider pens blur as wide as this.
constexpr int64_t kMaxCloudWidth = kGrid - 8;

int64_t cloud_width(const ZuPen& pen)
{
    return std::min<int64_t>(pen.width(), kMaxCloudWidth);
}

// The samples of a method as boxes around the pixel: box A of (2 radius + 1)
// rows by (2 ca + 1) columns, box B of rows -1..1 by (2 cb + 1) columns
// (none when cb < 0), and the pixel itself `self` more times (negative: left
// out). Weak: 3 x 3 without the pixel, 8 samples. Mid: 5 x 5 without the
// pixel plus the 8 neighbours once more, 32. Wide: 7 x 7 plus rows -1..1 by
// columns -2..2 once more, 64 four-bit samples.
struct CloudMethod {
    int32_t radius;
    int32_t ca, cb;
    int32_t self;
    uint32_t samples;
    int to_pixel_shift; // 12 for 8 samples, 14 for 32 (or 64 four-bit ones)
    uint32_t bias;
};

// The bias rounds the mean up by cd/32 of a step (cd from the cloud density),
// so dense clouds drift lighter and sparse ones darker.
bool cloud_method(const ZuPen& pen, CloudMethod& m)
{
    const uint32_t cd = std::min<uint32_t>(pen.cloud_density >> 3, 31);
    const uint32_t rep = cd * 0x100401u;
    switch (pen.brush_method) {
    case kCloudWeakMethod:
        m = {1, 1, -1, -1, 8, 12, (rep >> 2) & 0x1F07C3Eu};
        return true;
    case kCloudMidMethod:
        m = {2, 2, 1, -2, 32, 14, rep & 0x1F07C3Eu};
        return true;
    case kCloudWideMethod:
        m = {3, 3, 2, 0, 64, 14, (rep & 0x1F07C1Fu) << 1};
        return true;
    default:
        return false;
    }
}

inline uint16_t cloud_to_pixel(uint32_t sum, int shift)
{
    return uint16_t(((sum >> shift) & 0xF800) | ((sum >> (shift - 5)) & 0x07C0) | ((sum >> (shift - 10)) & 0x003E));
}

inline void flag(int64_t c, int64_t r)
{
    if (c >= 0 && c < kGrid && r >= 0 && r < kGrid)
        SketchPainter::cloud_on->set(uint32_t(c + r * kGrid), true);
}

// Copies a w x h raster area into the grid; cells off the raster get paper.
template <uint32_t (*FromPixel)(uint16_t)>
void disperse(const SketchPainter& sp, uint32_t paper, int32_t x, int32_t y, int32_t w, int32_t h)
{
    w = std::min(w, kGrid);
    h = std::min(h, kGrid);
    if (w <= 0 || h <= 0)
        return;
    // Columns of the area that fall on the raster: [c0, c1).
    const int64_t c0 = std::clamp<int64_t>(-int64_t(x), 0, w);
    const int64_t c1 = std::clamp<int64_t>(int64_t(sp.width) - x, c0, w);
    for (int32_t r = 0; r < h; ++r) {
        uint32_t* cell = SketchPainter::cloud_work + r * kGrid;
        const int64_t ry = int64_t(y) + r;
        if (!sp.buf || ry < 0 || ry >= sp.height || c0 == c1) {
            std::fill(cell, cell + w, paper);
            continue;
        }
        std::fill(cell, cell + c0, paper);
        const uint16_t* src = sp.buf + ry * sp.width;
        for (int64_t c = c0; c < c1; ++c)
            cell[c] = FromPixel(src[x + c]);
        std::fill(cell + c1, cell + w, paper);
    }
}

// Sums over boxes of grid cells, one grid row at a time: per column the sum
// down the box's rows, then running sums along the row, so a box costs two
// look-ups whatever its size. Spread-form sums may carry between fields in the
// running sums, but every box sum is a difference of two of them and 32-bit
// arithmetic is exact modulo 2^32, so the result has no stray carries.
class BoxRows {
public:
    // Columns [c0, c1) of grid row r, rows r - half .. r + half. Called for
    // consecutive rows over the same columns, the column sums slide down.
    template <typename Cell>
    void load(int32_t r, int32_t half, int32_t c0, int32_t c1, Cell cell)
    {
        const bool slide = r == row_ + 1 && c0 == c0_ && c1 == c1_;
        c0_ = c0;
        c1_ = c1;
        row_ = r;
        run_[0] = 0;
        for (int32_t c = c0; c < c1; ++c) {
            uint32_t& v = column_[c - c0];
            if (slide) {
                v += cell(c, r + half) - cell(c, r - half - 1);
            } else {
                v = 0;
                for (int32_t k = -half; k <= half; ++k)
                    v += cell(c, r + k);
            }
            run_[c - c0 + 1] = run_[c - c0] + v;
        }
    }
    // Columns c - half .. c + half.
    uint32_t box(int32_t c, int32_t half) const { return run_[c - c0_ + half + 1] - run_[c - c0_ - half]; }

private:
    int32_t c0_ = 0, c1_ = 0, row_ = -2;
    uint32_t column_[kGrid];
    uint32_t run_[kGrid + 1];
};

// Blurs the footprint pixels of grid rows [r0, r1) and columns [c0, c1),
// writing row r0's first pixel at out (row stride `stride`).
void blur_rows(const CloudMethod& m, bool antialias, int32_t c0, int32_t c1, int32_t r0, int32_t r1, uint16_t* out,
               int32_t stride)
{
    const uint32_t* work = SketchPainter::cloud_work;
    const ZuBitArray& on = *SketchPainter::cloud_on;
    auto value = [&](int32_t c, int32_t r) { return work[c + r * kGrid]; };
    auto on_value = [&](int32_t c, int32_t r) {
        const uint32_t p = uint32_t(c + r * kGrid);
        return on.get(p) ? work[p] : 0u;
    };
    auto on_count = [&](int32_t c, int32_t r) { return uint32_t(on.get(uint32_t(c + r * kGrid))); };

    // Sums of the samples (antialias) or of the samples on the footprint, and
    // how many of them are on it (hard edge: the others count as the pixel).
    BoxRows sum_a, sum_b, count_a, count_b;
    const int32_t lo = c0 - m.radius, hi = c1 + m.radius;
    for (int32_t r = r0; r < r1; ++r, out += stride) {
        if (antialias) {
            sum_a.load(r, m.radius, lo, hi, value);
            if (m.cb >= 0)
                sum_b.load(r, 1, lo, hi, value);
        } else {
            sum_a.load(r, m.radius, lo, hi, on_value);
            count_a.load(r, m.radius, lo, hi, on_count);
            if (m.cb >= 0) {
                sum_b.load(r, 1, lo, hi, on_value);
                count_b.load(r, 1, lo, hi, on_count);
            }
        }
        for (int32_t c = c0; c < c1; ++c) {
            const uint32_t p = uint32_t(c + r * kGrid);
            if (!on.get(p))
                continue;
            const uint32_t center = work[p];
            uint32_t sum = sum_a.box(c, m.ca) + uint32_t(m.self) * center;
            uint32_t count = 0;
            if (m.cb >= 0)
                sum += sum_b.box(c, m.cb);
            if (!antialias) {
                count = count_a.box(c, m.ca) + uint32_t(m.self);
                if (m.cb >= 0)
                    count += count_b.box(c, m.cb);
                sum += (m.samples - count) * center;
            }
            out[c - c0] = cloud_to_pixel(sum + m.bias, m.to_pixel_shift);
        }
    }
}

} // namespace

void SketchPainter::draw_cloud_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias)
{
    ++pixel_writes;
    if (!buf || width <= 0 || height <= 0)
        return;
    // Clamping first keeps the split finite whatever the endpoints; it changes
    // nothing for endpoints on the raster.
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);
    const int64_t w = cloud_width(pen);
    if (std::abs(int64_t(x1) - x0) + w + 6 < kGrid && std::abs(int64_t(y1) - y0) + w + 6 < kGrid) {
        draw_cloud_short_line(x0, y0, x1, y1, antialias);
        return;
    }
    const int32_t mx = (x0 + x1) >> 1, my = (y0 + y1) >> 1;
    draw_cloud_line(x0, y0, mx, my, antialias);
    draw_cloud_line(mx, my, x1, y1, antialias);
}

void SketchPainter::draw_cloud_short_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias)
{
    ++pixel_writes;
    CloudMethod m;
    if (!cloud_method(pen, m) || !buf || width <= 0 || height <= 0)
        return;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);

    const int32_t w = int32_t(cloud_width(pen));
    const int32_t xl = std::min(x0, x1), dx = std::abs(x1 - x0), sx = x1 > x0 ? 1 : -1;
    const int32_t yt = std::min(y0, y1), dy = std::abs(y1 - y0), sy = y1 > y0 ? 1 : -1;
    // A segment too long for the grid goes through the splitting entry point.
    if (dx + w + 2 * m.radius > kGrid || dy + w + 2 * m.radius > kGrid) {
        draw_cloud_line(x0, y0, x1, y1, antialias);
        return;
    }
    const int32_t h = w / 2;
    const int32_t ox = xl - m.radius - h, oy = yt - m.radius - h;

    set_cloud_flag(x0 - ox, y0 - oy, dx, dy, sx, sy);
    if (pen.brush_method == kCloudWideMethod)
        disperse_h_rect(ox, oy, dx + w + 2 * m.radius, dy + w + 2 * m.radius);
    else
        disperse_rect(ox, oy, dx + w + 2 * m.radius, dy + w + 2 * m.radius);

    const int32_t left = std::max(xl - h, 0), right = std::min(xl - h + dx + w, width);
    const int32_t top = std::max(yt - h, 0), bottom = std::min(yt - h + dy + w, height);
    if (left >= right || top >= bottom)
        return;
    blur_rows(m, antialias, left - ox, right - ox, top - oy, bottom - oy, buf + int64_t(top) * width + left, width);
}

void SketchPainter::set_cloud_flag(int32_t ax, int32_t ay, int32_t dx, int32_t dy, int32_t sx, int32_t sy)
{
    useThreadScratch();
    cloud_on->fill(false);
    const int64_t w = cloud_width(pen);
    const int64_t h = w / 2;
    // Every cell is checked against the grid, so odd arguments mark less
    // rather than outside it; nothing larger than the grid is walked.
    dx = std::clamp(dx, 0, kGrid);
    dy = std::clamp(dy, 0, kGrid);

    const bool x_major = dx >= dy;
    const int64_t d_major = std::max(dx, dy), d_minor = std::min(dx, dy);
    int64_t x = ax, y = ay, e = -d_major;
    for (int64_t i = 0; i <= d_major; ++i) {
        for (int64_t k = 0; k < w; ++k) {
            if (x_major)
                flag(x, y - h + k);
            else
                flag(x - h + k, y);
        }
        if (x_major)
            x += sx;
        else
            y += sy;
        e += 2 * d_minor;
        if (e >= 0) {
            if (x_major)
                y += sy;
            else
                x += sx;
            e -= 2 * d_major;
        }
    }

    // Diamond ends; row i covers cx - m .. cx + m - 1.
    const int64_t ends[2][2] = {{ax, ay}, {int64_t(ax) + int64_t(dx) * sx, int64_t(ay) + int64_t(dy) * sy}};
    for (const auto& end : ends) {
        for (int64_t i = -h; i <= h; ++i) {
            const int64_t m = h - std::abs(i);
            for (int64_t k = 0; k < 2 * m; ++k)
                flag(end[0] - m + k, end[1] + i);
        }
    }
}

void SketchPainter::disperse_rect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    ++pixel_writes;
    useThreadScratch();
    disperse<pixel_to_spread>(*this, color_to_spread(pen.paperColor()), x, y, w, h);
}

void SketchPainter::disperse_h_rect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    ++pixel_writes;
    useThreadScratch();
    disperse<pixel_to_spread4>(*this, color_to_spread4(pen.paperColor()), x, y, w, h);
}
