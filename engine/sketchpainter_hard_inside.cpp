// The hard strokes' band and disc for shapes that lie wholly inside the
// raster with a mask bit for every pixel: no clipping, soft ends claimed
// without branches and blended together, an x-major band's columns painted
// as rows.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/band.h"
#include "engine/hardpixels.h"
#include "engine/sketchpainter.h"

using namespace hard_pixels;

namespace {

// The soft ends of a shape inside the raster, claimed in order as it lists
// them and blended once the shape is drawn. A pixel's first claim blends it;
// the shape's solid pixels take the pen color whether they are painted
// before or after a blend there (the pen color blended into itself stays
// the same), so the blends can wait and then run with no claim between them.
class SoftEdges {
public:
    explicit SoftEdges(size_t most)
    {
        if (indices_.size() < most) {
            indices_.resize(most);
            alphas_.resize(most + 8);
        }
        index_ = indices_.data();
        alpha_ = alphas_.data();
    }

    // Claims `index` (in the mask's covered span) when `on`, and keeps it
    // for blending with alpha (0..256) when it was not claimed yet. Off, the
    // mask word is written back unchanged, so that the ends of runs cost the
    // same whether or not they are soft, and nothing is kept.
    [[gnu::always_inline]] void claim(ZuBitArray* m, uint32_t index, uint32_t alpha, bool on)
    {
        const bool was = m->testAndSetCovered(index, on);
        index_[count_] = index;
        alpha_[count_] = uint16_t(alpha);
        count_ += size_t(on & !was & (alpha != 0));
    }

    // Keeps `index` for blending with alpha (0..256) when `fresh`: the
    // caller has claimed it and found it not claimed before.
    [[gnu::always_inline]] void keep(uint32_t index, uint32_t alpha, bool fresh)
    {
        index_[count_] = index;
        alpha_[count_] = uint16_t(alpha);
        count_ += size_t(fresh & (alpha != 0));
    }

    // blend_pixel on every pixel kept, eight at a time where SSE2 is there:
    // each channel's keep old + alpha pen is below 2^16, so 16-bit lanes hold it.
    void blend(uint16_t* buf, const ZuPen& pen) const
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i f8 = _mm_set1_epi16(0xF8), seven = _mm_set1_epi16(7), full = _mm_set1_epi16(256);
        const __m128i ink_r = _mm_set1_epi16(int16_t(pen.red)), ink_g = _mm_set1_epi16(int16_t(pen.green)),
                      ink_b = _mm_set1_epi16(int16_t(pen.blue));
        for (; i + 8 <= count_; i += 8) {
            const uint32_t* at = index_ + i;
            __m128i v = _mm_cvtsi32_si128(buf[at[0]]);
            v = _mm_insert_epi16(v, buf[at[1]], 1);
            v = _mm_insert_epi16(v, buf[at[2]], 2);
            v = _mm_insert_epi16(v, buf[at[3]], 3);
            v = _mm_insert_epi16(v, buf[at[4]], 4);
            v = _mm_insert_epi16(v, buf[at[5]], 5);
            v = _mm_insert_epi16(v, buf[at[6]], 6);
            v = _mm_insert_epi16(v, buf[at[7]], 7);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha_ + i));
            const __m128i keep = _mm_sub_epi16(full, a);
            const __m128i r = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 8), f8), seven);
            const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 3), f8), seven);
            const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 2), f8), seven);
            const __m128i mr = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r, keep), _mm_mullo_epi16(ink_r, a)), 11);
            const __m128i mg = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, keep), _mm_mullo_epi16(ink_g, a)), 11);
            const __m128i mb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, keep), _mm_mullo_epi16(ink_b, a)), 11);
            const __m128i out =
                _mm_or_si128(_mm_or_si128(_mm_slli_epi16(mr, 11), _mm_slli_epi16(mg, 6)), _mm_slli_epi16(mb, 1));
            buf[at[0]] = uint16_t(_mm_extract_epi16(out, 0));
            buf[at[1]] = uint16_t(_mm_extract_epi16(out, 1));
            buf[at[2]] = uint16_t(_mm_extract_epi16(out, 2));
            buf[at[3]] = uint16_t(_mm_extract_epi16(out, 3));
            buf[at[4]] = uint16_t(_mm_extract_epi16(out, 4));
            buf[at[5]] = uint16_t(_mm_extract_epi16(out, 5));
            buf[at[6]] = uint16_t(_mm_extract_epi16(out, 6));
            buf[at[7]] = uint16_t(_mm_extract_epi16(out, 7));
        }
#endif
        const uint64_t ink = ink_lanes(pen);
        for (; i < count_; ++i)
            buf[index_[i]] = blended(buf[index_[i]], ink, alpha_[i]);
    }

private:
    static thread_local std::vector<uint32_t> indices_;
    static thread_local std::vector<uint16_t> alphas_;
    uint32_t* index_;
    uint16_t* alpha_;
    size_t count_ = 0;
};
thread_local std::vector<uint32_t> SoftEdges::indices_;
thread_local std::vector<uint16_t> SoftEdges::alphas_;

// A soft-edge quotient as blend_pixel takes it: a negative one (while the
// error term settles) blends fully.
inline uint32_t edge_alpha(int64_t q)
{
    return q < 0 || q > 256 ? 256u : uint32_t(q);
}

} // namespace

// The disc of draw_circle when it lies wholly inside the raster and the mask
// holds a bit for every pixel: the same rows with no clamping, the touched
// span of the mask widened once.
bool SketchPainter::draw_circle_inside(int32_t cx, int32_t cy, bool aa)
{
    const double r = shape.half_width;
    const int64_t big_r = int64_t(r);
    const int64_t widest = r > 0 ? shape.table[0] : 0;
    ZuBitArray* m = mask;
    if (int64_t(cy) - big_r < 0 || int64_t(cy) + big_r >= height || int64_t(cx) - widest < 0 ||
        int64_t(cx) + widest >= width || uint64_t(m->size) < uint64_t(width) * uint64_t(height))
        return false;
    const uint16_t color = pack_color(pen.color());
    const int64_t top = cy - big_r, bottom = cy + big_r;
    m->cover(uint32_t(cx - widest + top * width), uint32_t(cx + widest + bottom * width));
    // Offsets k < r have a table entry; the others are single points.
    const int64_t in = int64_t(std::ceil(r));
    SoftEdges soft(size_t(2 * (bottom - top + 1)));
    uint32_t base = uint32_t(top * width);
    for (int64_t y = top; y <= bottom; ++y, base += uint32_t(width)) {
        const int64_t k = std::abs(y - cy);
        const int64_t h = k < in ? shape.table[k] : 0;
        const uint32_t a = k < in ? shape.alphas[k] : 0;
        uint32_t left = uint32_t(cx - h), right = uint32_t(cx + h);
        if (aa) {
            // Both ends are claimed and the middle marked at once.
            const uint32_t was = m->setRangeCoveredEnds(base + left, right - left + 1);
            soft.keep(base + left, a, !(was & 1));
            soft.keep(base + right, a, !(was & 2) && right != left);
            if (left + 1 < right)
                fill_span(buf + base + left + 1, right - left - 1, color);
            continue;
        }
        if (left < right) {
            fill_span(buf + base + left, right - left, color);
            m->setRangeCovered(base + left, right - left);
        }
    }
    soft.blend(buf, pen);
    return true;
}

namespace {

// The solid part of one column of an x-major band, rows lo .. hi (none when
// lo > hi).
struct ColumnSpan {
    int32_t lo, hi;
};
// For one row of an x-major band: the first column at which the running
// lowest (a) and highest (c) row reached it, and the same from the last
// column back (b, d).
struct RowReach {
    int32_t a, c, b, d;
};
struct InsideScratch {
    std::vector<ColumnSpan> columns;
    std::vector<RowReach> rows;
};
thread_local InsideScratch inside_scratch;

constexpr int32_t kNoRow = INT32_MAX / 2;

// Paints the solid parts of an x-major band's columns, listed in order along
// x from x_first by x_step, row by row. Row y's ends are the first and the
// last column that covers it; while the rows the columns cover so far form
// one unbroken range [LO, HI], the first column to cover y is the first at
// which LO <= y and the first at which HI >= y, and these come from where
// the running LO and HI move, scattered and then swept across the rows. The
// last column comes the same way from the other end. When the rows' spans
// then add up to the columns' pixels, they are exactly those pixels;
// otherwise the columns are painted one by one.
void paint_column_spans(SketchPainter& sp, const ColumnSpan* col, int32_t count, int64_t x_first, int32_t x_step,
                        int32_t top, int32_t bottom, int64_t pixels, uint16_t color)
{
    ZuBitArray* m = SketchPainter::mask;
    const int32_t rows = bottom - top + 1;
    std::vector<RowReach>& room = inside_scratch.rows;
    if (room.size() < size_t(rows) + 2)
        room.resize(size_t(rows) + 2);
    // Rows top - 1 and bottom + 1 take the writes of steps that move nothing.
    RowReach* r = room.data() - top + 1;
    for (int32_t y = top - 1; y <= bottom + 1; ++y)
        r[y] = {count, count, -1, -1};
    {
        int32_t lo = kNoRow, hi = -kNoRow, back_lo = kNoRow, back_hi = -kNoRow;
        for (int32_t i = 0, j = count - 1; i < count; ++i, --j) {
            const int32_t nlo = std::min(lo, col[i].lo), nhi = std::max(hi, col[i].hi);
            r[nlo < lo ? nlo : top - 1].a = i;
            r[nhi > hi ? nhi : bottom + 1].c = i;
            lo = nlo;
            hi = nhi;
            const int32_t blo = std::min(back_lo, col[j].lo), bhi = std::max(back_hi, col[j].hi);
            r[blo < back_lo ? blo : top - 1].b = j;
            r[bhi > back_hi ? bhi : bottom + 1].d = j;
            back_lo = blo;
            back_hi = bhi;
        }
    }
    // Sweep up: a and b become the first / last column whose LO is at or
    // below the row; sweep down: c and d the same for HI at or above it.
    int32_t run_a = count, run_b = -1;
    for (int32_t y = top; y <= bottom; ++y) {
        run_a = std::min(run_a, r[y].a);
        run_b = std::max(run_b, r[y].b);
        r[y].a = run_a;
        r[y].b = run_b;
    }
    int32_t run_c = count, run_d = -1;
    int64_t spans = 0;
    bool broken = false;
    for (int32_t y = bottom; y >= top; --y) {
        run_c = std::min(run_c, r[y].c);
        run_d = std::max(run_d, r[y].d);
        const int32_t first = std::max(r[y].a, run_c), last = std::min(r[y].b, run_d);
        r[y].a = first;
        r[y].b = last;
        broken |= last < first;
        spans += last - first + 1;
    }
    const uint32_t width = uint32_t(sp.width);
    if (!broken && spans == pixels) {
        for (int32_t y = top; y <= bottom; ++y) {
            const int64_t xa = x_first + int64_t(r[y].a) * x_step, xb = x_first + int64_t(r[y].b) * x_step;
            const uint32_t index = uint32_t(std::min(xa, xb)) + uint32_t(y) * width;
            const int64_t n = std::abs(xb - xa) + 1;
            fill_span(sp.buf + index, n, color);
            m->setRangeCovered(index, uint32_t(n));
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t index = uint32_t(x_first + int64_t(i) * x_step) + uint32_t(col[i].lo) * width;
        for (int32_t y = col[i].lo; y <= col[i].hi; ++y, index += width) {
            sp.buf[index] = color;
            m->setRangeCovered(index, 1);
        }
    }
}


// The runs of a band that lies wholly inside the raster, with their soft
// ends (when kAA) claimed and blended at once; a y-major band's solid parts
// are painted at once too, an x-major one's are listed for
// paint_column_spans.
template <bool kAA, bool kXMajor>
void band_inside(SketchPainter& sp, const Band& shared, uint16_t color)
{
    // A copy of its own, which no store through the raster or the mask can
    // change, so that its fields stay in registers.
    const Band band = shared;
    ZuBitArray* m = SketchPainter::mask;
    uint16_t* const px = sp.buf;
    const int64_t width = sp.width;
    constexpr int64_t major_step_x = 1;
    const int64_t major_step = kXMajor ? major_step_x : width, minor_step = kXMajor ? width : 1;

    std::vector<ColumnSpan>& columns = inside_scratch.columns;
    if (kXMajor && columns.size() < size_t(band.d_major + band.cap + 1))
        columns.resize(size_t(band.d_major + band.cap + 1));
    ColumnSpan* col = columns.data();
    int32_t count = 0, top = kNoRow, bottom = -kNoRow;
    int64_t pixels = 0, x_first = 0;

    const int64_t sign = band.smin < 0 ? 128 : -128;
    EdgeQuotients shade(band.d_major, sign * band.dn2, sign * (band.dn2 - band.dm2));
    SoftEdges soft(kAA ? size_t(2 * (band.d_major + band.cap + 1)) : 0);
    bool first = true;
    int64_t last_e = 0;
    band.forEachRun([&](const Band::Run& r, int64_t e) {
        uint32_t a_low = 0, a_high = 0;
        if (kAA) {
            if (first)
                shade.start((band.smin < 0 ? band.dm2 + e : -e) * 128);
            else
                shade.step(e - last_e != band.dn2);
            last_e = e;
            int64_t q_low, q_high;
            shade.get(q_low, q_high);
            a_low = edge_alpha(q_low);
            a_high = edge_alpha(q_high);
        }
        if (kXMajor && first)
            x_first = r.major;
        first = false;
        int64_t lo = r.low, n = r.n;
        if (kAA && !kXMajor && n > 0 && n <= 64) {
            // A row's soft ends are claimed and its middle marked at once.
            const uint32_t index = uint32_t(r.major * width + lo);
            const bool soft_low = !r.cut_low, soft_high = !r.cut_high && n > int64_t(soft_low);
            const uint32_t was = m->setRangeCoveredEnds(index, uint32_t(n));
            soft.keep(index, a_low, soft_low && !(was & 1));
            soft.keep(index + uint32_t(n - 1), a_high, soft_high && !(was & 2));
            n -= int64_t(soft_low) + int64_t(soft_high);
            if (n > 0)
                fill_span(px + index + soft_low, n, color);
            return;
        }
        if (kAA && n > 0) {
            const uint32_t base = uint32_t(r.major * major_step + lo * minor_step);
            const bool soft_low = !r.cut_low;
            soft.claim(m, base, a_low, soft_low);
            lo += soft_low;
            n -= soft_low;
            const bool soft_high = !r.cut_high && n > 0;
            soft.claim(m, base + uint32_t((r.n - 1) * minor_step), a_high, soft_high);
            n -= soft_high;
        }
        if (kXMajor) {
            // An empty column keeps lo above hi, which no running bound takes.
            const bool some = n > 0;
            col[count++] = {some ? int32_t(lo) : kNoRow, some ? int32_t(lo + n - 1) : -kNoRow};
            top = some ? std::min(top, int32_t(lo)) : top;
            bottom = some ? std::max(bottom, int32_t(lo + n - 1)) : bottom;
            pixels += some ? n : 0;
        } else if (n > 0) {
            const uint32_t index = uint32_t(r.major * width + lo);
            fill_span(px + index, n, color);
            m->setRangeCovered(index, uint32_t(n));
        }
    });
    if (kXMajor && pixels > 0)
        paint_column_spans(sp, col, count, x_first, band.smaj, top, bottom, pixels, color);
    if (kAA)
        soft.blend(px, sp.pen);
}

} // namespace

// The band of draw_line when all of it lies inside the raster, away from its
// last row and column (where runs lose their soft end), and the mask holds a
// bit for every pixel: no run is clipped, so the runs' ends are chosen
// without branches and the mask's touched span is widened once.
bool SketchPainter::draw_band_inside(const Band& band, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
{
    const bool xm = band.x_major;
    const int64_t major_limit = xm ? width : height, minor_limit = xm ? height : width;
    const int64_t m0 = xm ? x0 : y0, m1 = xm ? x1 : y1, n0 = xm ? y0 : x0, n1 = xm ? y1 : x1;
    // The runs start half a cap before the start and end half a cap past
    // the end, a step apart along the major axis and at most a step along
    // the minor one, keeping within a pixel of the line (one more spared
    // here); each reaches span / 2 below its minor coordinate and the rest
    // of span above it.
    const int64_t reach = band.cap - band.cap / 2 + 2;
    const int64_t major_lo = std::min(m0, m1) - reach, major_hi = std::max(m0, m1) + reach;
    const int64_t minor_lo = std::min(n0, n1) - reach - band.span / 2;
    const int64_t minor_hi = std::max(n0, n1) + reach + (band.span - band.span / 2 - 1);
    ZuBitArray* m = mask;
    if (major_lo < 0 || major_hi >= major_limit || minor_lo < 0 || minor_hi >= minor_limit - 1 ||
        uint64_t(m->size) < uint64_t(width) * uint64_t(height))
        return false;
    const int64_t major_step = xm ? 1 : width, minor_step = xm ? width : 1;
    m->cover(uint32_t(major_lo * major_step + minor_lo * minor_step),
             uint32_t(major_hi * major_step + minor_hi * minor_step));
    const uint16_t color = pack_color(pen.color());
    if (aa)
        xm ? band_inside<true, true>(*this, band, color) : band_inside<true, false>(*this, band, color);
    else
        xm ? band_inside<false, true>(*this, band, color) : band_inside<false, false>(*this, band, color);
    return true;
}
