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

    // Blends every pixel kept. The pixels are written out of line, so that
    // a painter's own SoftEdges never has its address taken and its count
    // stays in a register across the painter's stores.
    [[gnu::always_inline]] void blend(uint16_t* buf, const ZuPen& pen) const
    {
        blend_all(buf, pen, index_, alpha_, count_);
    }

private:
    // blend_pixel on every pixel kept, eight at a time where SSE2 is there:
    // each channel's keep old + alpha pen is below 2^16, so 16-bit lanes hold it.
    [[gnu::noinline]] static void blend_all(uint16_t* buf, const ZuPen& pen, const uint32_t* index,
                                            const uint16_t* alpha, size_t count)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i f8 = _mm_set1_epi16(0xF8), seven = _mm_set1_epi16(7), full = _mm_set1_epi16(256);
        const __m128i ink_r = _mm_set1_epi16(int16_t(pen.red)), ink_g = _mm_set1_epi16(int16_t(pen.green)),
                      ink_b = _mm_set1_epi16(int16_t(pen.blue));
        for (; i + 8 <= count; i += 8) {
            const uint32_t* at = index + i;
            __m128i v = _mm_cvtsi32_si128(buf[at[0]]);
            v = _mm_insert_epi16(v, buf[at[1]], 1);
            v = _mm_insert_epi16(v, buf[at[2]], 2);
            v = _mm_insert_epi16(v, buf[at[3]], 3);
            v = _mm_insert_epi16(v, buf[at[4]], 4);
            v = _mm_insert_epi16(v, buf[at[5]], 5);
            v = _mm_insert_epi16(v, buf[at[6]], 6);
            v = _mm_insert_epi16(v, buf[at[7]], 7);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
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
        for (; i < count; ++i)
            buf[index[i]] = blended(buf[index[i]], ink, alpha[i]);
    }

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

// For one row of an x-major band (in the rows of paint_x_major_rows): the
// last start-cap column whose cut edge lies on it, and the same for the end
// cap.
struct CapReach {
    int32_t a, d;
};
struct InsideScratch {
    std::vector<int32_t> steps, below;
    std::vector<uint16_t> low_alpha, high_alpha;
    std::vector<CapReach> rows;
};
thread_local InsideScratch inside_scratch;

// Paints an x-major band row by row, each row's ends found from the band's
// four edges rather than from its columns; with antialiasing, each row's
// soft ends are claimed together with its solid middle.
//
// Rows are counted along the minor axis in the direction the band steps
// (mirrored when it steps toward lower rows), so that column i's base b_i
// never falls and steps by at most one. There column i covers
// [b_i + L_i, b_i + span - 1 - H_i], L_i and H_i the start and end caps'
// cuts (each at least 1 where it cuts, since span >= cap), and its solid
// part drops the soft end at b_i where the start cap does not cut and the
// one at b_i + span - 1 where the end cap does not (s = 1 with
// antialiasing, 0 without). Row y thus holds column i when
//   b_i + s <= y               : i up to the last column with b_i <= y - s,
//   b_i + span - 1 - s >= y    : i from the first with b_i >= y - span + 1 + s,
//   b_i + L_i <= y (i < cap)   : b_i + L_i falls along the cap, so i from the
//                                first cap column where it is at most y,
//   b_i + span - 1 - H_i >= y  : likewise up to the last end-cap column.
// The first two come from where the base steps, the last two from the caps'
// few columns scattered over the rows and swept down them as the rows are
// painted, last to first: the start cap's first column at most y is one past
// its last above y. The caps' conditions do not depend on s, so a row's
// columns with s = 0 are those with s = 1 and, on either side, the columns
// whose soft end lies on the row. A band's pixels are all distinct, so
// claiming its soft ends row by row finds the same of them fresh as
// claiming them column by column would.
template <bool kAA>
[[gnu::always_inline]] inline void paint_x_major_rows(SketchPainter& sp, const Band& band, uint16_t color,
                                                      SoftEdges& soft)
{
    int64_t major, minor, e;
    band.firstStep(major, minor, e);
    const int32_t cols = int32_t(band.d_major + band.cap + 1), cap = int32_t(band.cap);
    const int32_t d_major = int32_t(band.d_major), span = int32_t(band.span);
    const bool mirrored = band.smin < 0;

    // The base steps at most once a column, so there are at most cols + span
    // + 1 rows (see below); `below` has room for them and its padding.
    const int32_t pad = span + 2;
    InsideScratch& room = inside_scratch;
    if (room.steps.size() < size_t(cols)) {
        room.steps.resize(size_t(cols));
        room.low_alpha.resize(size_t(cols));
        room.high_alpha.resize(size_t(cols));
    }
    if (room.below.size() < size_t(cols + span + 1 + pad))
        room.below.resize(size_t(cols + span + 1 + pad));
    // below[v]: the last column whose base is at most b_0 + v, for every v
    // the rows ask about (-1 before the first, the last column past the last
    // base), so that a row's ends take a load each and no branch; steps[i]:
    // b_i - b_0; low_alpha[i] and high_alpha[i]: the alphas of column i's
    // soft ends at b_i and b_i + span - 1 (the runs' high and low ends where
    // mirrored).
    int32_t* const below = room.below.data() + pad;
    int32_t* const steps = room.steps.data();
    uint16_t* const low_alpha = room.low_alpha.data();
    uint16_t* const high_alpha = room.high_alpha.data();
    BandShades shades(band);
    int32_t k = 0;
    for (int32_t i = 0; i < cols; ++i) {
        below[k] = i;
        steps[i] = k;
        if (kAA) {
            int64_t q_low, q_high;
            shades.next(e, q_low, q_high);
            const uint32_t a_low = edge_alpha(q_low), a_high = edge_alpha(q_high);
            low_alpha[i] = uint16_t(mirrored ? a_high : a_low);
            high_alpha[i] = uint16_t(mirrored ? a_low : a_high);
        }
        e += band.dn2;
        const bool up = e >= 0;
        k += up;
        e -= up ? band.dm2 : 0;
    }
    const int32_t k_last = steps[cols - 1];

    // Rows t = y - b_0 + 1: the caps' edges reach one row below b_0 (a
    // column the end cap cuts whole) and to b_0 + span (one the start cap
    // does).
    const int32_t rows = k_last + span + 2;
    if (room.rows.size() < size_t(rows))
        room.rows.resize(size_t(rows));
    CapReach* const r = room.rows.data();
    for (int32_t t = 0; t < rows; ++t)
        r[t] = {-1, d_major};
    {
        // The start cap cuts floor((cap - i) span / cap) at column i.
        const int32_t step_q = cap != 0 ? span / cap : 0, step_r = cap != 0 ? span % cap : 0;
        int32_t q = span, rem = 0;
        for (int32_t i = 0; i < cap; ++i) {
            r[steps[i] + q + 1].a = i;
            q -= step_q;
            rem -= step_r;
            const bool borrow = rem < 0;
            rem += borrow ? cap : 0;
            q -= borrow;
        }
        // The end cap cuts floor((i - d_major) span / cap) at column i.
        q = 0;
        rem = 0;
        for (int32_t i = d_major + 1; i < cols; ++i) {
            q += step_q;
            rem += step_r;
            const bool carry = rem >= cap;
            rem -= carry ? cap : 0;
            q += carry;
            r[steps[i] + span - 1 - q + 1].d = i;
        }
    }

    for (int32_t v = -pad; v < 0; ++v)
        below[v] = -1;
    for (int32_t v = k_last + 1; v < rows; ++v)
        below[v] = cols - 1;
    constexpr int32_t s = kAA ? 1 : 0;

    ZuBitArray* m = SketchPainter::mask;
    const int64_t width = sp.width;
    // Row t's raster row: b_0 is the first run's low row, or the negated
    // high row where mirrored.
    const int64_t low0 = minor - band.span / 2;
    const int64_t row0 = mirrored ? low0 + band.span - 1 + 1 : low0 - 1;
    const int64_t row_step = mirrored ? -width : width;
    const int64_t smaj = band.smaj;
    int64_t row_base = (row0 + (mirrored ? 1 - rows : rows - 1)) * width;
    for (int32_t t = rows - 1, run_a = -1, run_d = d_major; t >= 0; --t, row_base -= row_step) {
        run_d = std::max(run_d, r[t].d);
        // Columns from the first with b_i >= y - span + 1 + s to the last
        // with b_i <= y - s.
        const int32_t first = std::max(below[t - span - 1 + s] + 1, run_a + 1);
        const int32_t last = std::min(below[t - 1 - s], run_d);
        if (!kAA) {
            run_a = std::max(run_a, r[t].a);
            if (first > last)
                continue;
            const int64_t xa = major + int64_t(first) * smaj, xb = major + int64_t(last) * smaj;
            const uint32_t index = uint32_t(row_base + std::min(xa, xb));
            const int64_t n = last - first + 1;
            fill_span(sp.buf + index, n, color);
            m->setRangeCovered(index, uint32_t(n));
            continue;
        }
        const int32_t all_first = std::max(below[t - span - 1] + 1, run_a + 1);
        const int32_t all_last = std::min(below[t - 1], run_d);
        run_a = std::max(run_a, r[t].a);
        if (all_first > all_last)
            continue;
        const int64_t xa = major + int64_t(all_first) * smaj, xb = major + int64_t(all_last) * smaj;
        const uint32_t row_first = uint32_t(row_base + std::min(xa, xb));
        const uint32_t n = uint32_t(all_last - all_first + 1);
        // Column i's pixel is row_first + offset(i).
        const int32_t origin = smaj > 0 ? all_first : all_last;
        const auto offset = [&](int32_t i) { return uint32_t(smaj > 0 ? i - origin : origin - i); };
        // The row's soft ends: where it has a solid part, the columns before
        // it end there (at b_i + span - 1) and those after it start there
        // (at b_i); where it has none, every column of the row, either way.
        // A row of up to 64 pixels is marked first and its soft ends read
        // from what its bits were; a longer one lies along a nearly level
        // band, and its soft ends are claimed one by one before it is marked.
        const bool solid = first <= last;
        const bool short_row = n <= 64;
        const uint64_t was = short_row ? m->setRangeCoveredOld(row_first, n) : 0;
        const auto keep = [&](int32_t i, uint32_t alpha) {
            const uint32_t at = offset(i);
            const bool fresh = short_row ? !((was >> at) & 1) : !m->testAndSetCovered(row_first + at, true);
            soft.keep(row_first + at, alpha, fresh);
        };
        if (solid) {
            for (int32_t i = all_first; i < first; ++i)
                keep(i, high_alpha[i]);
            for (int32_t i = last + 1; i <= all_last; ++i)
                keep(i, low_alpha[i]);
            const int64_t sa = major + int64_t(first) * smaj, sb = major + int64_t(last) * smaj;
            fill_span(sp.buf + row_base + std::min(sa, sb), last - first + 1, color);
        } else {
            for (int32_t i = all_first; i <= all_last; ++i)
                keep(i, steps[i] == t - 1 ? low_alpha[i] : high_alpha[i]);
        }
        if (!short_row)
            m->setRangeCovered(row_first, n);
    }
}

// A band that lies wholly inside the raster: an x-major one row by row
// across its columns, a y-major one run by run, each run a row. The soft
// ends (with kAA) are claimed as the rows are and blended once the band is
// done. Each of the four kinds is a function of its own, so that inlining
// one into the others' caller leaves its run loop no call per run; each
// works on a copy of the band, which no store through the raster or the
// mask can change, so that its fields stay in registers.
template <bool kAA>
[[gnu::noinline]] void x_major_band_inside(SketchPainter& sp, const Band& shared, uint16_t color)
{
    const Band band = shared;
    SoftEdges soft(kAA ? size_t(2 * (band.d_major + band.cap + 1)) : 0);
    paint_x_major_rows<kAA>(sp, band, color, soft);
    if (kAA)
        soft.blend(sp.buf, sp.pen);
}

template <bool kAA>
[[gnu::noinline]] void y_major_band_inside(SketchPainter& sp, const Band& shared, uint16_t color)
{
    const Band band = shared;
    SoftEdges soft(kAA ? size_t(2 * (band.d_major + band.cap + 1)) : 0);
    ZuBitArray* m = SketchPainter::mask;
    uint16_t* const px = sp.buf;
    const int64_t width = sp.width;

    BandShades shades(band);
    band.forEachRun([&](const Band::Run& r, int64_t e) {
        uint32_t a_low = 0, a_high = 0;
        if (kAA) {
            int64_t q_low, q_high;
            shades.next(e, q_low, q_high);
            a_low = edge_alpha(q_low);
            a_high = edge_alpha(q_high);
        }
        int64_t lo = r.low, n = r.n;
        if (kAA && n > 0 && n <= 64) {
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
            const uint32_t base = uint32_t(r.major * width + lo);
            const bool soft_low = !r.cut_low;
            soft.claim(m, base, a_low, soft_low);
            lo += soft_low;
            n -= soft_low;
            const bool soft_high = !r.cut_high && n > 0;
            soft.claim(m, base + uint32_t(r.n - 1), a_high, soft_high);
            n -= soft_high;
        }
        if (n > 0) {
            const uint32_t index = uint32_t(r.major * width + lo);
            fill_span(px + index, n, color);
            m->setRangeCovered(index, uint32_t(n));
        }
    });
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
        xm ? x_major_band_inside<true>(*this, band, color) : y_major_band_inside<true>(*this, band, color);
    else
        xm ? x_major_band_inside<false>(*this, band, color) : y_major_band_inside<false>(*this, band, color);
    return true;
}
