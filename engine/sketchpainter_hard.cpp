// Pen footprint and the hard strokes of pencil and eraser, and the stroke
// entry points that dispatch on the pen method.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/band.h"
#include "engine/hardpixels.h"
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

using namespace hard_pixels;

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
    *p = blended(*p, ink_lanes(pen), alpha);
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
    BandShades shades(band);
    band.forEachRun([&](const Band::Run& r, int64_t e) {
        if (!aa) {
            if (r.n > 0)
                run.draw(r.major, r.low, r.n, false, 0, false, 0);
            return;
        }
        int64_t q_low, q_high;
        shades.next(e, q_low, q_high);
        if (r.n <= 0)
            return;
        // While the error term settles after the back-up a quotient may be
        // negative; read as unsigned it is above 256 and blends fully.
        run.draw(r.major, r.low, r.n, !r.cut_low, uint32_t(int32_t(q_low)), !r.cut_high, uint32_t(int32_t(q_high)));
    });
    if (columns.count != 0)
        paint_columns(*this, columns);
}
