// Pen footprint and the hard strokes of pencil and eraser, and the stroke
// entry points that dispatch on the pen method.

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
inline bool claim(uint32_t index)
{
    ZuBitArray* m = SketchPainter::mask;
    if (index >= m->size)
        return true;
    if (m->get(index))
        return false;
    m->set(index, true);
    return true;
}

inline void mark(uint32_t index)
{
    ZuBitArray* m = SketchPainter::mask;
    if (index < m->size)
        m->set(index, true);
}

// Blends the pen color into one pixel that is known to lie in the raster.
inline void blend_pixel(uint16_t* p, const ZuPen& pen, uint32_t alpha)
{
    if (alpha == 0)
        return;
    if (alpha > 256)
        alpha = 256;
    ZuColor old = SketchPainter::unpack_color(*p);
    uint32_t keep = 256 - alpha;
    ZuColor c(int((keep * old.red + alpha * pen.red) >> 8), int((keep * old.green + alpha * pen.green) >> 8),
              int((keep * old.blue + alpha * pen.blue) >> 8));
    *p = SketchPainter::pack_color(c);
}

// One run of a line: the pixels of one column (x-major) or one row (y-major)
// that the stroke covers at one step, listed from the low end up.
class RunWriter {
public:
    RunWriter(SketchPainter& sp, bool x_major, bool mask_interior)
        : sp_(sp), x_major_(x_major), mask_interior_(mask_interior), color_(SketchPainter::pack_color(sp.pen.color())),
          major_limit_(x_major ? sp.width : sp.height), minor_limit_(x_major ? sp.height : sp.width),
          minor_step_(x_major ? sp.width : 1)
    {
    }

    // A run at `major`, from `low` along the minor axis, n pixels long. An end
    // that is antialiased blends once per stroke with its alpha.
    void draw(int64_t major, int64_t low, int64_t n, bool aa_low, uint32_t alpha_low, bool aa_high, uint32_t alpha_high)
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
        uint16_t* p = sp_.buf + index;
        for (int64_t i = 0; i < n; ++i, p += minor_step_, index += uint32_t(minor_step_)) {
            *p = color_;
            if (mask_interior_)
                mark(index);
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
        if (claim(index))
            blend_pixel(sp_.buf + index, sp_.pen, alpha);
    }

    SketchPainter& sp_;
    bool x_major_;
    bool mask_interior_;
    uint16_t color_;
    int64_t major_limit_;
    int64_t minor_limit_;
    int64_t minor_step_;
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
    switch (pen.brush_method) {
    case kPencilMethod:
    case kEraserMethod:
        // The hard primitives cope with any coordinates themselves.
        if (w > 6) {
            draw_line(x0, y0, x1, y1, aa);
            draw_circle(x0, y0, aa);
            draw_circle(x1, y1, aa);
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

void SketchPainter::drawPoint(int32_t x, int32_t y)
{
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
    if (!buf || x < 0 || y < 0 || x >= width || y >= height)
        return;
    blend_pixel(buf + get_index(x, y), pen, a);
}

void SketchPainter::draw_diamond_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
{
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
    if (!buf)
        return;
    const uint16_t color = pack_color(pen.color());
    const int64_t r = (int64_t(pen.width()) - 1) >> 1;
    const int64_t top = std::max<int64_t>(0, int64_t(cy) - r);
    const int64_t bottom = std::min<int64_t>(int64_t(cy) + r, height - 1);
    for (int64_t y = top; y <= bottom; ++y) {
        int64_t h = r - std::abs(y - cy);
        int32_t left, right;
        if (!clamp_row(*this, cx, h, left, right))
            continue;
        uint16_t* row = buf + size_t(y) * size_t(width);
        uint32_t base = uint32_t(y * width);
        if (aa) {
            if (claim(base + uint32_t(left)))
                blend_pixel(row + left, pen, 128);
            if (claim(base + uint32_t(right)))
                blend_pixel(row + right, pen, 128);
            ++left;
        }
        std::fill(row + left, row + std::max(left, right), color);
    }
}

void SketchPainter::draw_circle(int32_t cx, int32_t cy, bool aa)
{
    if (!buf)
        return;
    shape.setHalfWidth(pen.width() * 0.5 - 0.5);
    const double r = shape.half_width;
    const int64_t big_r = int64_t(r);
    const uint16_t color = pack_color(pen.color());
    const int64_t top = std::max<int64_t>(0, int64_t(cy) - big_r);
    const int64_t bottom = std::min<int64_t>(int64_t(cy) + big_r, height - 1);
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
            if (claim(base + uint32_t(left)))
                blend_pixel(row + left, pen, a);
            if (claim(base + uint32_t(right)))
                blend_pixel(row + right, pen, a);
            ++left;
        }
        for (int32_t x = left; x < right; ++x) {
            row[x] = color;
            mark(base + uint32_t(x));
        }
    }
}

void SketchPainter::draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
{
    if (!buf)
        return;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);
    const Band band(x0, y0, x1, y1, pen.width());
    if (band.empty())
        return;
    RunWriter run(*this, band.x_major, true);
    band.forEachRun([&](const Band::Run& r, int64_t e) {
        if (r.n <= 0)
            return;
        const int64_t c_low = band.smin < 0 ? band.dm2 + e : -e;
        const int64_t c_high = band.smin < 0 ? -e : band.dm2 + e;
        // While the error term settles after the back-up the quotient may be
        // negative; read as unsigned it is above 256 and blends fully.
        const uint32_t a_low = uint32_t(int32_t(c_low * 128 / band.d_major));
        const uint32_t a_high = uint32_t(int32_t(c_high * 128 / band.d_major));
        run.draw(r.major, r.low, r.n, aa && !r.cut_low, a_low, aa && !r.cut_high, a_high);
    });
}
