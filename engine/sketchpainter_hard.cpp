// Pen footprint and the hard strokes of pencil and eraser, and the stroke
// entry points that dispatch on the pen method.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/band.h"
#include "engine/sketchpainter.h"

void PenShape::setHalfWidth(double r)
{
    // The table has room for widths up to 50; a wider pen gets the widest disc
    // rather than rows past the end of the table.
    r = std::min(r, kEntries - 0.5);
    if (r == half_width)
        return;
    half_width = r;
    for (int k = 0; k < kEntries && k < r; ++k) {
        double s = std::sqrt(r * r - double(k) * double(k));
        double c = std::ceil(s);
        table[k] = uint8_t(c);
        alphas[k] = uint16_t(std::floor((s - c + 1.0) * 256.0));
    }
}

namespace {

// Marks a pixel as painted in this stroke; true when it was not painted yet.
// A raster larger than the mask (not expected) simply blends without memory.
inline bool claim(ZuBitArray* m, uint32_t index)
{
    if (index >= m->size)
        return true;
    return !m->testAndSet(index);
}

inline void mark(ZuBitArray* m, uint32_t index)
{
    if (index < m->size)
        m->set(index, true);
}

// n > 0 pixels of one color. Rows here are short (a pen's width), so each
// is covered by two blocks of a power-of-two size that overlap in its
// middle, with one branch on the size class; the rows of one shape mostly
// stay in one class, where a loop's count and a tail would change from row
// to row.
inline void fill_span(uint16_t* p, int64_t n, uint16_t color)
{
    const uint64_t four = uint64_t(color) * 0x0001000100010001ull;
    const uint64_t sixteen[4] = {four, four, four, four};
    if (n >= 16) {
        if (n > 32) {
            int64_t i = 0;
            for (; i + 32 < n; i += 16)
                std::memcpy(p + i, sixteen, sizeof sixteen);
            std::memcpy(p + n - 32, sixteen, sizeof sixteen);
            std::memcpy(p + n - 16, sixteen, sizeof sixteen);
            return;
        }
        std::memcpy(p, sixteen, sizeof sixteen);
        std::memcpy(p + n - 16, sixteen, sizeof sixteen);
    } else if (n >= 8) {
        std::memcpy(p, sixteen, 16);
        std::memcpy(p + n - 8, sixteen, 16);
    } else if (n >= 4) {
        std::memcpy(p, &four, sizeof four);
        std::memcpy(p + n - 4, &four, sizeof four);
    } else {
        p[0] = color;
        p[n - 1] = color;
        p[n / 2] = color;
    }
}

// Paints n > 0 pixels of one row from `index` and marks them, a word of the mask at a time.
inline void paint_row(uint16_t* buf, ZuBitArray* m, uint32_t index, int64_t n, uint16_t color)
{
    fill_span(buf + index, n, color);
    m->setRange(index, uint32_t(n));
}

// The solid middles of an x-major band's columns, kept until the band is
// done so that they can be painted row by row: a column on a wide raster
// touches a cache line per pixel.
struct Column {
    int32_t x, low, n;
};
// The columns of one band as they are listed, with the rows they reach and
// their pixel count kept along the way.
struct ColumnList {
    Column* items = nullptr;
    size_t count = 0;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    int64_t pixels = 0;

    void add(int32_t x, int32_t low, int32_t n)
    {
        items[count++] = {x, low, n};
        top = std::min(top, low);
        bottom = std::max(bottom, low + n);
        pixels += n;
    }
};
struct BandScratch {
    std::vector<Column> columns;
    std::vector<int32_t> first, last;
};
thread_local BandScratch band_scratch;

// Blends the pen color into one pixel that is known to lie in the raster.
inline void blend_pixel(uint16_t* p, const ZuPen& pen, uint32_t alpha)
{
    if (alpha == 0)
        return;
    if (alpha > 256)
        alpha = 256;
    // The three channels, widened to 8 bits as unpack_color does, side by
    // side in 21-bit lanes: a weighted sum of two of them stays below 2^16,
    // so one multiplication mixes all three. Each result is the channel's
    // (keep old + alpha pen) >> 8, of which the pixel keeps the top 5 bits.
    const uint64_t v = *p;
    const uint64_t old = (((v >> 8) & 0xF8) | 7) | ((((v >> 3) & 0xF8) | 7) << 21) | ((((v << 2) & 0xF8) | 7) << 42);
    const uint64_t ink = uint64_t(pen.red) | uint64_t(pen.green) << 21 | uint64_t(pen.blue) << 42;
    const uint64_t mix = old * (256 - alpha) + ink * alpha;
    *p = uint16_t(((mix >> 11) & 0x1F) << 11 | ((mix >> 32) & 0x1F) << 6 | ((mix >> 53) & 0x1F) << 1);
}

// The pen color in blend_pixel's lanes.
inline uint64_t ink_lanes(const ZuPen& pen)
{
    return uint64_t(pen.red) | uint64_t(pen.green) << 21 | uint64_t(pen.blue) << 42;
}

// blend_pixel's result for alpha 1..256, as a value.
inline uint16_t blended(uint16_t v, uint64_t ink, uint32_t alpha)
{
    const uint64_t w = v;
    const uint64_t old = (((w >> 8) & 0xF8) | 7) | ((((w >> 3) & 0xF8) | 7) << 21) | ((((w << 2) & 0xF8) | 7) << 42);
    const uint64_t mix = old * (256 - alpha) + ink * alpha;
    return uint16_t(((mix >> 11) & 0x1F) << 11 | ((mix >> 32) & 0x1F) << 6 | ((mix >> 53) & 0x1F) << 1);
}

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

// One run of a line: the pixels of one column (x-major) or one row (y-major)
// that the stroke covers at one step, listed from the low end up.
class RunWriter {
public:
    // With `columns`, the solid part of an x-major run is listed there for
    // the caller to paint; the soft ends are blended at once either way.
    RunWriter(SketchPainter& sp, bool x_major, bool mask_interior, ColumnList* columns = nullptr)
        : sp_(sp), mask_(SketchPainter::mask), x_major_(x_major), mask_interior_(mask_interior), columns_(columns),
          color_(SketchPainter::pack_color(sp.pen.color())),
          major_limit_(x_major ? sp.width : sp.height), minor_limit_(x_major ? sp.height : sp.width),
          minor_step_(x_major ? sp.width : 1)
    {
    }

    // A run at `major`, from `low` along the minor axis, n pixels long. An end
    // that is antialiased blends once per stroke with its alpha.
    [[gnu::always_inline]] void draw(int64_t major, int64_t low, int64_t n, bool aa_low, uint32_t alpha_low,
                                     bool aa_high, uint32_t alpha_high)
    {
        if (major < 0 || major >= major_limit_ || n <= 0)
            return;
        // A run poking out at the low end loses those pixels and its soft edge.
        if (low < 0) {
            n += low;
            low = 0;
            aa_low = false;
            if (n <= 0)
                return;
        }
        if (low >= minor_limit_)
            return;
        if (aa_low) {
            edge(major, low, alpha_low);
            ++low;
            --n;
        }
        // One reaching the high edge ends on the second-to-last row (column), hard.
        if (n > 0 && low + n >= minor_limit_) {
            n = minor_limit_ - low - 1;
            aa_high = false;
        }
        if (n > 0 && aa_high) {
            edge(major, low + n - 1, alpha_high);
            --n;
        }
        if (n <= 0)
            return;
        uint32_t index = uint32_t(at(major, low));
        if (!x_major_ && mask_interior_) {
            paint_row(sp_.buf, mask_, index, n, color_);
            return;
        }
        if (columns_) {
            columns_->add(int32_t(major), int32_t(low), int32_t(n));
            return;
        }
        uint16_t* p = sp_.buf + index;
        for (int64_t i = 0; i < n; ++i, p += minor_step_, index += uint32_t(minor_step_)) {
            *p = color_;
            if (mask_interior_)
                mark(mask_, index);
        }
    }

private:
    int64_t at(int64_t major, int64_t minor) const
    {
        return x_major_ ? major + minor * sp_.width : minor + major * sp_.width;
    }

    void edge(int64_t major, int64_t minor, uint32_t alpha)
    {
        uint32_t index = uint32_t(at(major, minor));
        if (claim(mask_, index))
            blend_pixel(sp_.buf + index, sp_.pen, alpha);
    }

    SketchPainter& sp_;
    ZuBitArray* mask_;
    bool x_major_;
    bool mask_interior_;
    ColumnList* columns_;
    uint16_t color_;
    int64_t major_limit_;
    int64_t minor_limit_;
    int64_t minor_step_;
};

// The rows [top, bottom) of the columns from `from` to `to` (either way),
// each row holding the major coordinate of the first column to reach it.
// False when some column neither overlaps nor touches the rows reached
// before it.
bool first_reach(const Column* from, const Column* to, int32_t top, int32_t* reach)
{
    const ptrdiff_t step = from <= to ? 1 : -1;
    int32_t* row = reach - top;
    int32_t lo = from->low, hi = from->low + from->n; // rows reached so far
    for (int32_t y = lo; y < hi; ++y)
        row[y] = from->x;
    for (const Column* c = from + step; c != to + step; c += step) {
        const int32_t c_lo = c->low, c_hi = c->low + c->n;
        if (c_hi < lo || c_lo > hi)
            return false;
        for (; lo > c_lo; --lo)
            row[lo - 1] = c->x;
        for (; hi < c_hi; ++hi)
            row[hi] = c->x;
    }
    return true;
}

// Each column holds distinct pixels and all of them take the pen color, so
// the order is free: row by row when every row of the band is one unbroken
// span of columns, else column by column. The columns run along x in one
// direction, so the first and the last column to reach a row are its two
// ends; the rows' spans then hold exactly the columns' pixels when their
// lengths add up to the same count.
void paint_columns(SketchPainter& sp, const ColumnList& columns)
{
    const int32_t top = columns.top, bottom = columns.bottom;
    const int64_t pixels = columns.pixels;
    const size_t rows = size_t(bottom - top);
    std::vector<int32_t>& first = band_scratch.first;
    std::vector<int32_t>& last = band_scratch.last;
    first.resize(rows);
    last.resize(rows);
    const uint16_t color = SketchPainter::pack_color(sp.pen.color());
    ZuBitArray* m = SketchPainter::mask;
    const Column* head = columns.items;
    const Column* tail = head + columns.count - 1;
    if (first_reach(head, tail, top, first.data()) && first_reach(tail, head, top, last.data())) {
        int64_t spans = 0;
        for (size_t y = 0; y < rows; ++y)
            spans += std::abs(int64_t(last[y]) - first[y]) + 1;
        if (spans == pixels) {
            for (size_t y = 0; y < rows; ++y) {
                const int32_t left = std::min(first[y], last[y]), right = std::max(first[y], last[y]);
                paint_row(sp.buf, m, uint32_t(left + (top + int64_t(y)) * sp.width), right - left + 1, color);
            }
            return;
        }
    }
    for (const Column* c = head; c <= tail; ++c) {
        uint32_t index = uint32_t(c->x + int64_t(c->low) * sp.width);
        for (int32_t k = 0; k < c->n; ++k, index += uint32_t(sp.width)) {
            sp.buf[index] = color;
            mark(m, index);
        }
    }
}

// The soft-edge quotients of a band, n / d and (256 d - n) / d rounded
// toward zero as the integer division gives them, for a fixed d > 0. The band's numerators change from one run to the next by one
// of two fixed steps (the error term moves by 2 d_minor, less 2 d_major on a
// minor step), so the floor of n / d and its remainder are carried along
// and each run adds the step's own floor and remainder: no division per run,
// and no branch the error term's pattern could mispredict.
class EdgeQuotients {
public:
    // `step` and `minor_step`: the two changes of n from one run to the next.
    EdgeQuotients(int64_t d, int64_t step, int64_t minor_step) : d_(d)
    {
        floor_divide(step, step_q_, step_r_);
        floor_divide(minor_step, minor_q_, minor_r_);
    }

    void start(int64_t n) { floor_divide(n, q_, r_); }
    void step(bool minor)
    {
        q_ += minor ? minor_q_ : step_q_;
        r_ += minor ? minor_r_ : step_r_;
        const int64_t carry = r_ >= d_ ? 1 : 0;
        q_ += carry;
        r_ -= carry * d_;
    }

    void get(int64_t& low, int64_t& high) const
    {
        low = q_ + (q_ < 0 && r_ != 0 ? 1 : 0);
        const int64_t h = r_ == 0 ? 256 - q_ : 255 - q_;
        high = h + (h < 0 && r_ != 0 ? 1 : 0);
    }

private:
    // q and r with n = q d + r, 0 <= r < d.
    void floor_divide(int64_t n, int64_t& q, int64_t& r) const
    {
        q = n / d_;
        r = n % d_;
        if (r < 0) {
            --q;
            r += d_;
        }
    }

    int64_t d_;
    int64_t q_ = 0, r_ = 0;
    int64_t step_q_, step_r_, minor_q_, minor_r_;
};

// Bresenham set-up shared by the line primitives (after clamping).
struct Segment {
    int32_t dx, dy, sx, sy;
    bool x_major;
    int32_t d_major, d_minor;

    Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
        : dx(std::abs(x1 - x0)), dy(std::abs(y1 - y0)), sx(x1 - x0 > 0 ? 1 : -1), sy(y1 - y0 > 0 ? 1 : -1),
          x_major(dx >= dy), d_major(std::max(dx, dy)), d_minor(std::min(dx, dy))
    {
    }
    int32_t major_sign() const { return x_major ? sx : sy; }
    int32_t minor_sign() const { return x_major ? sy : sx; }
};

// One endpoint-shape row from cx - h to cx + h, clamped to the raster. Rows
// that miss the raster entirely draw nothing.
inline bool clamp_row(const SketchPainter& sp, int64_t cx, int64_t h, int32_t& left, int32_t& right)
{
    int64_t l = cx - h, r = cx + h;
    if (r < 0 || l > sp.width - 1)
        return false;
    left = int32_t(std::max<int64_t>(l, 0));
    right = int32_t(std::min<int64_t>(r, sp.width - 1));
    return true;
}

} // namespace

void SketchPainter::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!showing || !buf)
        return;
    const unsigned w = pen.width();
    const bool aa = pen.antialias;
    const bool wide = (pen.brush_method == kPencilMethod || pen.brush_method == kEraserMethod) && w > 6;
    // Read before this segment counts as a write.
    const bool starts_at_end_disc = wide && end_disc.repeatedAt(*this, x0, y0);
    ++pixel_writes;
    switch (pen.brush_method) {
    case kPencilMethod:
    case kEraserMethod:
        // The hard primitives cope with any coordinates themselves.
        if (wide) {
            draw_line(x0, y0, x1, y1, aa);
            // The disc at the start is the last segment's end disc. All its
            // pixels are marked, so none of its soft edges blends again and
            // the band blended none of them; its solid pixels already hold
            // this color, which the band can only have written again.
            if (!starts_at_end_disc)
                draw_circle(x0, y0, aa);
            draw_circle(x1, y1, aa);
            end_disc = end_disc_at(x1, y1);
        } else if (w >= 3) {
            draw_diamond_line(x0, y0, x1, y1, aa);
            draw_diamond(x0, y0, aa);
            draw_diamond(x1, y1, aa);
        } else {
            draw_diamond_line(x0, y0, x1, y1, aa);
            draw_point(x0, y0, 256);
            draw_point(x1, y1, 256);
        }
        break;
    case kBrushMethod:
        // Brush and cloud expect endpoints inside the raster.
        clip_to_this(&x0, &y0, 0);
        clip_to_this(&x1, &y1, 0);
        draw_water_line(x0, y0, x1, y1, pen.density);
        if (w > 2) {
            draw_water_circle(x0, y0, pen.density);
            draw_water_circle(x1, y1, pen.density);
        }
        break;
    case kCloudWeakMethod:
    case kCloudMidMethod:
    case kCloudWideMethod:
        clip_to_this(&x0, &y0, 0);
        clip_to_this(&x1, &y1, 0);
        draw_cloud_line(x0, y0, x1, y1, aa);
        break;
    default:
        break;
    }
}

SketchPainter::EndDisc SketchPainter::end_disc_at(int32_t x, int32_t y) const
{
    EndDisc d;
    d.mask = mask;
    d.generation = mask->generation();
    d.buf = buf;
    d.writes = pixel_writes;
    d.x = x;
    d.y = y;
    d.pen_width = pen.width();
    d.color = pack_color(pen.color());
    d.antialias = pen.antialias;
    // A pixel past the mask's end blends every time, so a disc reaching
    // there would not be a repeat.
    d.valid = uint64_t(mask->size) >= uint64_t(width) * uint64_t(height);
    return d;
}

bool SketchPainter::EndDisc::repeatedAt(const SketchPainter& sp, int32_t at_x, int32_t at_y) const
{
    return valid && x == at_x && y == at_y && writes == sp.pixel_writes && buf == sp.buf && mask == SketchPainter::mask &&
           generation == mask->generation() && pen_width == sp.pen.width() && color == pack_color(sp.pen.color()) &&
           antialias == sp.pen.antialias;
}

void SketchPainter::drawPoint(int32_t x, int32_t y)
{
    ++pixel_writes;
    if (!showing || !buf)
        return;
    switch (pen.brush_method) {
    case kPencilMethod:
    case kEraserMethod:
        draw_circle(x, y, pen.antialias);
        break;
    case kBrushMethod:
        clip_to_this(&x, &y, 0);
        draw_water_circle(x, y, pen.density);
        break;
    case kCloudWeakMethod:
    case kCloudMidMethod:
    case kCloudWideMethod:
        clip_to_this(&x, &y, 0);
        draw_cloud_short_line(x, y, x, y, pen.antialias);
        break;
    default:
        break;
    }
}

void SketchPainter::draw_point(int32_t x, int32_t y, uint32_t a)
{
    ++pixel_writes;
    if (!buf || x < 0 || y < 0 || x >= width || y >= height)
        return;
    blend_pixel(buf + get_index(x, y), pen, a);
}

void SketchPainter::draw_diamond_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
{
    ++pixel_writes;
    if (!buf)
        return;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);
    const Segment s(x0, y0, x1, y1);
    if (s.d_major == 0)
        return;
    const int64_t w = pen.width();
    const int64_t dm2 = 2 * int64_t(s.d_major);
    RunWriter run(*this, s.x_major, false);
    int32_t x = x0, y = y0;
    int64_t e = -s.d_major;
    for (int32_t step = 0; step <= s.d_major; ++step) {
        int64_t c_low = s.minor_sign() < 0 ? dm2 + e : -e;
        int64_t c_high = s.minor_sign() < 0 ? -e : dm2 + e;
        uint32_t a_low = uint32_t(c_low * 128 / s.d_major);
        uint32_t a_high = uint32_t(c_high * 128 / s.d_major);
        if (s.x_major)
            run.draw(x, y - w / 2, w, aa, a_low, aa, a_high);
        else
            run.draw(y, x - w / 2, w, aa, a_low, aa, a_high);

        if (s.x_major)
            x += s.sx;
        else
            y += s.sy;
        e += 2 * int64_t(s.d_minor);
        if (e >= 0) {
            if (s.x_major)
                y += s.sy;
            else
                x += s.sx;
            e -= dm2;
        }
    }
}

void SketchPainter::draw_diamond(int32_t cx, int32_t cy, bool aa)
{
    ++pixel_writes;
    if (!buf)
        return;
    const uint16_t color = pack_color(pen.color());
    const int64_t r = (int64_t(pen.width()) - 1) >> 1;
    const int64_t top = std::max<int64_t>(0, int64_t(cy) - r);
    const int64_t bottom = std::min<int64_t>(int64_t(cy) + r, height - 1);
    ZuBitArray* m = mask;
    for (int64_t y = top; y <= bottom; ++y) {
        int64_t h = r - std::abs(y - cy);
        int32_t left, right;
        if (!clamp_row(*this, cx, h, left, right))
            continue;
        uint16_t* row = buf + size_t(y) * size_t(width);
        uint32_t base = uint32_t(y * width);
        if (aa) {
            if (claim(m, base + uint32_t(left)))
                blend_pixel(row + left, pen, 128);
            if (claim(m, base + uint32_t(right)))
                blend_pixel(row + right, pen, 128);
            ++left;
        }
        std::fill(row + left, row + std::max(left, right), color);
    }
}

void SketchPainter::draw_circle(int32_t cx, int32_t cy, bool aa)
{
    ++pixel_writes;
    if (!buf)
        return;
    shape.setHalfWidth(pen.width() * 0.5 - 0.5);
    if (draw_circle_inside(cx, cy, aa))
        return;
    const double r = shape.half_width;
    const int64_t big_r = int64_t(r);
    const uint16_t color = pack_color(pen.color());
    const int64_t top = std::max<int64_t>(0, int64_t(cy) - big_r);
    const int64_t bottom = std::min<int64_t>(int64_t(cy) + big_r, height - 1);
    ZuBitArray* m = mask;
    for (int64_t y = top; y <= bottom; ++y) {
        int64_t k = std::abs(y - cy);
        int64_t h = 0;
        uint32_t a = 0;
        if (k < r) {
            h = shape.table[k];
            a = shape.alphas[k];
        }
        int32_t left, right;
        if (!clamp_row(*this, cx, h, left, right))
            continue;
        uint16_t* row = buf + size_t(y) * size_t(width);
        uint32_t base = uint32_t(y * width);
        if (aa) {
            if (claim(m, base + uint32_t(left)))
                blend_pixel(row + left, pen, a);
            if (claim(m, base + uint32_t(right)))
                blend_pixel(row + right, pen, a);
            ++left;
        }
        if (left < right)
            paint_row(buf, m, base + uint32_t(left), right - left, color);
    }
}

void SketchPainter::draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
{
    ++pixel_writes;
    if (!buf)
        return;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);
    const Band band(x0, y0, x1, y1, pen.width());
    if (band.empty())
        return;
    if (draw_band_inside(band, x0, y0, x1, y1, aa))
        return;
    // An x-major band lists at most one column per run.
    ColumnList columns;
    if (band.x_major) {
        std::vector<Column>& room = band_scratch.columns;
        if (room.size() < size_t(band.d_major + band.cap + 1))
            room.resize(size_t(band.d_major + band.cap + 1));
        columns.items = room.data();
    }
    RunWriter run(*this, band.x_major, true, band.x_major ? &columns : nullptr);
    // The low end's coverage is -e, or dm2 + e where the band steps down
    // the minor axis, in 128ths of d_major; the two ends' coverage adds up
    // to 2 d_major.
    const int64_t sign = band.smin < 0 ? 128 : -128;
    EdgeQuotients shade(band.d_major, sign * band.dn2, sign * (band.dn2 - band.dm2));
    bool first = true;
    int64_t last_e = 0;
    band.forEachRun([&](const Band::Run& r, int64_t e) {
        if (!aa) {
            if (r.n > 0)
                run.draw(r.major, r.low, r.n, false, 0, false, 0);
            return;
        }
        if (first)
            shade.start((band.smin < 0 ? band.dm2 + e : -e) * 128);
        else
            shade.step(e - last_e != band.dn2);
        first = false;
        last_e = e;
        if (r.n <= 0)
            return;
        int64_t q_low, q_high;
        shade.get(q_low, q_high);
        // While the error term settles after the back-up a quotient may be
        // negative; read as unsigned it is above 256 and blends fully.
        run.draw(r.major, r.low, r.n, !r.cut_low, uint32_t(int32_t(q_low)), !r.cut_high, uint32_t(int32_t(q_high)));
    });
    if (columns.count != 0)
        paint_columns(*this, columns);
}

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
