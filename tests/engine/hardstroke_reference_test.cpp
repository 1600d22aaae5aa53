// The hard strokes (pencil and eraser) against a plain reference: every run
// and every disc row drawn pixel by pixel, each pixel marked on its own. The
// engine's own drawing may write rows at once, mark whole words of the mask
// and skip work it can prove changes nothing; the picture and the mask after
// every call must still be these, bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/band.h"
#include "engine/sketchpainter.h"
#include "tests/engine/raster_test_util.h"

namespace {

// A raster and its stroke mask, painted the straightforward way. The mask
// may hold fewer bits than the raster has pixels: past its end a pixel
// blends every time and nothing is marked.
struct Reference {
    int32_t width, height;
    std::vector<uint16_t> px;
    std::vector<uint8_t> mask;
    ZuPen pen;
    PenShape shape;

    Reference(const SketchPainter& sp, uint32_t mask_bits)
        : width(sp.width), height(sp.height), px(sp.buf, sp.buf + size_t(sp.width) * size_t(sp.height)),
          mask(mask_bits, 0)
    {
    }

    bool claim(uint32_t i)
    {
        if (i >= mask.size())
            return true;
        if (mask[i])
            return false;
        mask[i] = 1;
        return true;
    }
    void mark(uint32_t i)
    {
        if (i < mask.size())
            mask[i] = 1;
    }
    void blend(uint32_t i, uint32_t alpha)
    {
        if (alpha == 0)
            return;
        alpha = std::min(alpha, 256u);
        const ZuColor old = SketchPainter::unpack_color(px[i]);
        const uint32_t keep = 256 - alpha;
        px[i] = SketchPainter::pack_color(ZuColor(int((keep * old.red + alpha * pen.red) >> 8),
                                                  int((keep * old.green + alpha * pen.green) >> 8),
                                                  int((keep * old.blue + alpha * pen.blue) >> 8)));
    }
    void clip(int32_t& x, int32_t& y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
    }
    uint32_t index(bool x_major, int64_t major, int64_t minor) const
    {
        return uint32_t(x_major ? major + minor * width : minor + major * width);
    }

    // One run across the minor axis: soft ends claimed and blended, the
    // rest set to the pen color one pixel at a time.
    void run(bool x_major, bool mark_interior, int64_t major, int64_t low, int64_t n, bool aa_low, uint32_t a_low,
             bool aa_high, uint32_t a_high)
    {
        const int64_t major_limit = x_major ? width : height, minor_limit = x_major ? height : width;
        if (major < 0 || major >= major_limit || n <= 0)
            return;
        if (low < 0) {
            n += low;
            low = 0;
            aa_low = false;
            if (n <= 0)
                return;
        }
        if (low >= minor_limit)
            return;
        if (aa_low) {
            if (claim(index(x_major, major, low)))
                blend(index(x_major, major, low), a_low);
            ++low;
            --n;
        }
        if (n > 0 && low + n >= minor_limit) {
            n = minor_limit - low - 1;
            aa_high = false;
        }
        if (n > 0 && aa_high) {
            if (claim(index(x_major, major, low + n - 1)))
                blend(index(x_major, major, low + n - 1), a_high);
            --n;
        }
        for (int64_t k = 0; k < n; ++k) {
            px[index(x_major, major, low + k)] = SketchPainter::pack_color(pen.color());
            if (mark_interior)
                mark(index(x_major, major, low + k));
        }
    }

    // A row of an endpoint shape from cx - h to cx + h: soft ends, then the
    // middle, marked or not.
    void shape_row(int64_t y, int64_t cx, int64_t h, bool aa, uint32_t a, bool mark_middle)
    {
        int64_t l = cx - h, r = cx + h;
        if (r < 0 || l > width - 1)
            return;
        int32_t left = int32_t(std::max<int64_t>(l, 0)), right = int32_t(std::min<int64_t>(r, width - 1));
        const uint32_t base = uint32_t(y * width);
        if (aa) {
            if (claim(base + uint32_t(left)))
                blend(base + uint32_t(left), a);
            if (claim(base + uint32_t(right)))
                blend(base + uint32_t(right), a);
            ++left;
        }
        for (int32_t x = left; x < right; ++x) {
            px[base + uint32_t(x)] = SketchPainter::pack_color(pen.color());
            if (mark_middle)
                mark(base + uint32_t(x));
        }
    }

    void circle(int32_t cx, int32_t cy, bool aa)
    {
        shape.setHalfWidth(pen.width() * 0.5 - 0.5);
        const double r = shape.half_width;
        const int64_t big_r = int64_t(r);
        for (int64_t y = std::max<int64_t>(0, cy - big_r); y <= std::min<int64_t>(cy + big_r, height - 1); ++y) {
            const int64_t k = std::abs(y - cy);
            const bool inside = k < r;
            shape_row(y, cx, inside ? shape.table[k] : 0, aa, inside ? shape.alphas[k] : 0, true);
        }
    }

    void diamond(int32_t cx, int32_t cy, bool aa)
    {
        const int64_t r = (int64_t(pen.width()) - 1) >> 1;
        for (int64_t y = std::max<int64_t>(0, cy - r); y <= std::min<int64_t>(cy + r, height - 1); ++y)
            shape_row(y, cx, r - std::abs(y - cy), aa, 128, false);
    }

    void band(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
    {
        clip(x0, y0);
        clip(x1, y1);
        const Band b(x0, y0, x1, y1, pen.width());
        if (b.empty())
            return;
        b.forEachRun([&](const Band::Run& r, int64_t e) {
            if (r.n <= 0)
                return;
            const int64_t c_low = b.smin < 0 ? b.dm2 + e : -e;
            const int64_t c_high = b.smin < 0 ? -e : b.dm2 + e;
            run(b.x_major, true, r.major, r.low, r.n, aa && !r.cut_low, uint32_t(int32_t(c_low * 128 / b.d_major)),
                aa && !r.cut_high, uint32_t(int32_t(c_high * 128 / b.d_major)));
        });
    }

    void diamond_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool aa)
    {
        clip(x0, y0);
        clip(x1, y1);
        const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        const int32_t sx = x1 - x0 > 0 ? 1 : -1, sy = y1 - y0 > 0 ? 1 : -1;
        const bool x_major = dx >= dy;
        const int32_t d_major = std::max(dx, dy), d_minor = std::min(dx, dy);
        const int32_t minor_sign = x_major ? sy : sx;
        if (d_major == 0)
            return;
        const int64_t w = pen.width(), dm2 = 2 * int64_t(d_major);
        int32_t x = x0, y = y0;
        int64_t e = -d_major;
        for (int32_t step = 0; step <= d_major; ++step) {
            const int64_t c_low = minor_sign < 0 ? dm2 + e : -e;
            const int64_t c_high = minor_sign < 0 ? -e : dm2 + e;
            const uint32_t a_low = uint32_t(c_low * 128 / d_major), a_high = uint32_t(c_high * 128 / d_major);
            if (x_major)
                run(true, false, x, y - w / 2, w, aa, a_low, aa, a_high);
            else
                run(false, false, y, x - w / 2, w, aa, a_low, aa, a_high);
            (x_major ? x : y) += x_major ? sx : sy;
            e += 2 * int64_t(d_minor);
            if (e >= 0) {
                (x_major ? y : x) += x_major ? sy : sx;
                e -= dm2;
            }
        }
    }

    void point(int32_t x, int32_t y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            blend(uint32_t(x + y * width), 256);
    }

    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        const bool aa = pen.antialias;
        if (pen.width() > 6) {
            band(x0, y0, x1, y1, aa);
            circle(x0, y0, aa);
            circle(x1, y1, aa);
        } else if (pen.width() >= 3) {
            diamond_line(x0, y0, x1, y1, aa);
            diamond(x0, y0, aa);
            diamond(x1, y1, aa);
        } else {
            diamond_line(x0, y0, x1, y1, aa);
            point(x0, y0);
            point(x1, y1);
        }
    }

    void clearMask() { std::fill(mask.begin(), mask.end(), 0); }
};

// The first pixel or mask bit where the engine and the reference differ.
::testing::AssertionResult SameAsReference(const SketchPainter& sp, const Reference& ref)
{
    for (size_t i = 0; i < ref.px.size(); ++i)
        if (sp.buf[i] != ref.px[i])
            return ::testing::AssertionFailure() << "pixel (" << i % size_t(sp.width) << ", " << i / size_t(sp.width)
                                                 << ") is " << hex16(sp.buf[i]) << ", expected " << hex16(ref.px[i]);
    const ZuBitArray& m = *SketchPainter::mask;
    if (m.size != ref.mask.size())
        return ::testing::AssertionFailure() << "mask has " << m.size << " bits, expected " << ref.mask.size();
    for (uint32_t i = 0; i < m.size; ++i)
        if (m.get(i) != bool(ref.mask[i]))
            return ::testing::AssertionFailure() << "mask bit (" << i % uint32_t(sp.width) << ", "
                                                 << i / uint32_t(sp.width) << ") is " << m.get(i) << ", expected "
                                                 << int(ref.mask[i]);
    return ::testing::AssertionSuccess();
}

struct Config {
    const char* name;
    int min_width, max_width;
    int mask_shortfall_rows; // the mask covers this many rows fewer than the raster
};

void PrintTo(const Config& c, std::ostream* os)
{
    *os << c.name;
}

class HardStrokeMatchesReference : public testing::TestWithParam<Config> {};

// Random finger strokes: segments that wander in and out of the raster past
// every edge, the pen's color and width changing between segments, the
// antialias and the method changing between strokes, single points, and the
// mask cleared between most strokes but not all.
TEST_P(HardStrokeMatchesReference, RandomStrokes)
{
    const Config& c = GetParam();
    std::mt19937 rng(20261215u + unsigned(c.min_width) * 131u + unsigned(c.mask_shortfall_rows));
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const int sizes[][2] = {{61, 47}, {17, 93}, {128, 33}, {33, 31}, {300, 19}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(testing::Message() << "raster " << w << " x " << h);
        SketchPainter sp(w, h, 0);
        for (int i = 0; i < w * h; ++i)
            sp.buf[i] = uint16_t(rng() & 0xFFFE);
        const uint32_t mask_bits = uint32_t(w * std::max(0, h - c.mask_shortfall_rows));
        SketchPainter::mask->fill(false, mask_bits);
        Reference ref(sp, mask_bits);

        ZuPen pen = sp.pen;
        int x = pick(0, w - 1), y = pick(0, h - 1);
        for (int stroke = 0; stroke < 12; ++stroke) {
            pen.antialias = rng() % 2 == 0;
            pen.brush_method = rng() % 4 == 0 ? kEraserMethod : kPencilMethod;
            pen.setWidth(unsigned(pick(c.min_width, c.max_width)));
            pen.setColor(ZuColor(pick(0, 255), pick(0, 255), pick(0, 255)));
            sp.setPen(pen);
            ref.pen = pen;
            // Now and then a long stroke of short steps, as a slow finger
            // gives: each segment's discs then cover most of its band.
            const bool slow = pick(0, 3) == 0;
            const int segments = slow ? pick(15, 40) : pick(1, 14);
            for (int s = 0; s < segments; ++s) {
                SCOPED_TRACE(testing::Message() << "stroke " << stroke << " segment " << s << " width "
                                                << pen.width() << (pen.antialias ? " aa" : " hard"));
                // Mostly finger-sized steps, now and then one across the
                // raster; a slow stroke moves a pixel or two, or not at all.
                const int kind = pick(0, 7);
                const int reach = slow ? pick(0, 2) : kind == 0 ? w + h : kind < 3 ? 60 : 16;
                const int nx = x + pick(-reach, reach), ny = y + pick(-reach, reach);
                const int change = pick(0, 9);
                if (change == 0) {
                    pen.setColor(ZuColor(pick(0, 255), pick(0, 255), pick(0, 255)));
                    sp.setPenColor(pen.color());
                    ref.pen = pen;
                } else if (change == 1) {
                    pen.setWidth(unsigned(pick(c.min_width, c.max_width)));
                    sp.setPen(pen);
                    ref.pen = pen;
                }
                if (pick(0, 15) == 0) {
                    sp.drawPoint(nx, ny);
                    ref.circle(nx, ny, pen.antialias);
                } else {
                    sp.drawLine(x, y, nx, ny);
                    ref.drawLine(x, y, nx, ny);
                }
                ASSERT_TRUE(SameAsReference(sp, ref));
                // Far outside, the next segment starts back inside.
                x = nx < -20 || nx > w + 20 ? pick(0, w - 1) : nx;
                y = ny < -20 || ny > h + 20 ? pick(0, h - 1) : ny;
            }
            if (pick(0, 4) != 0) {
                SketchPainter::clearMask();
                ref.clearMask();
                ASSERT_TRUE(SameAsReference(sp, ref));
            }
        }
    }
    SketchPainter::clearMask();
}

// A segment ends at the point the next one starts from; in between,
// something else writes the raster or the mask. The next segment's start
// disc must be drawn again exactly as it always was.
TEST(HardStrokeMatchesReference, StartDiscAfterOtherWritesInBetween)
{
    // For writes the reference does not model: it takes over the pixels and
    // the mask as the write left them.
    auto take_over = [](const SketchPainter& sp, Reference& ref) {
        ref.px.assign(sp.buf, sp.buf + size_t(sp.width) * size_t(sp.height));
        for (uint32_t i = 0; i < SketchPainter::mask->size && i < ref.mask.size(); ++i)
            ref.mask[i] = SketchPainter::mask->get(i);
    };
    // Runs `draw` with another pen on the same raster and mask.
    auto with_pen = [](SketchPainter& sp, int method, unsigned width, ZuColor color,
                       const std::function<void(SketchPainter&)>& draw) {
        const ZuPen kept = sp.pen;
        ZuPen other = kept;
        other.brush_method = method;
        other.setWidth(width);
        other.setColor(color);
        other.density = 200;
        sp.setPen(other);
        draw(sp);
        sp.setPen(kept);
    };
    struct Case {
        const char* name;
        std::function<void(SketchPainter&, Reference&)> between;
        // Whether the write changes pixels of the start disc that the next
        // band does not cover, so that skipping the disc would show. The
        // brush mixes only pixels the stroke has not marked, none of them.
        bool shows = true;
    } cases[] = {
        {"nothing", [](SketchPainter&, Reference&) {}, false},
        {"rectangle filled over the disc",
         [](SketchPainter& sp, Reference& ref) {
             sp.fillRect16(ZuRect(20, 14, 9, 7), 0x1234 & 0xFFFE);
             for (int y = 14; y < 21; ++y)
                 for (int x = 20; x < 29; ++x)
                     ref.px[size_t(x + y * sp.width)] = 0x1234 & 0xFFFE;
         }},
        {"mask bits cleared under the disc",
         [](SketchPainter& sp, Reference& ref) {
             for (int y = 12; y < 22; ++y)
                 for (int x = 18; x < 30; ++x) {
                     SketchPainter::mask->set(uint32_t(x + y * sp.width), false);
                     ref.mask[size_t(x + y * sp.width)] = 0;
                 }
         },
         false},
        {"point in another color",
         [](SketchPainter& sp, Reference& ref) {
             const ZuColor old = sp.pen.color();
             sp.setPenColor(ZuColor(250, 10, 10));
             ref.pen.setColor(ZuColor(250, 10, 10));
             sp.drawPoint(27, 19);
             ref.circle(27, 19, ref.pen.antialias);
             sp.setPenColor(old);
             ref.pen.setColor(old);
         }},
        {"another raster painted with its own mask",
         [](SketchPainter& sp, Reference&) {
             ZuBitArray own(uint32_t(sp.width * sp.height));
             ZuBitArray* kept = SketchPainter::mask;
             SketchPainter::mask = &own;
             SketchPainter other(sp.width, sp.height, 0);
             SketchPainter::mask = &own;
             other.setPen(sp.pen);
             other.drawLine(5, 5, 25, 17);
             SketchPainter::mask = kept;
         },
         false},
        {"pen-up",
         [](SketchPainter&, Reference& ref) {
             SketchPainter::clearMask();
             ref.clearMask();
         },
         false},
        {"rectangle inverted over the disc",
         [](SketchPainter& sp, Reference& ref) {
             sp.invertRect(16, 10, 10, 8);
             for (int y = 10; y < 18; ++y)
                 for (int x = 16; x < 26; ++x)
                     ref.px[size_t(x + y * sp.width)] = uint16_t(~ref.px[size_t(x + y * sp.width)]);
         }},
        {"picture shifted",
         [&](SketchPainter& sp, Reference& ref) {
             ZuPair by(5, 3);
             sp.copyWithShift(sp.buf, by);
             take_over(sp, ref);
         }},
        {"clipboard pasted over the disc",
         [&](SketchPainter& sp, Reference& ref) {
             uint16_t* block = SketchPainter::clipboard.resize(8, 6);
             std::fill(block, block + 48, uint16_t(0x7BDE));
             ZuPair at(16, 11);
             sp.pasteClipboard(at);
             SketchPainter::clipboard.resize(0, 0);
             take_over(sp, ref);
         }},
        {"brush stroke across the disc",
         [&](SketchPainter& sp, Reference& ref) {
             with_pen(sp, kBrushMethod, 9, ZuColor(240, 200, 0),
                      [](SketchPainter& p) { p.drawLine(14, 20, 26, 10); });
             take_over(sp, ref);
         },
         false},
        {"cloud stroke across the disc",
         [&](SketchPainter& sp, Reference& ref) {
             with_pen(sp, kCloudMidMethod, 9, ZuColor(0, 220, 60),
                      [](SketchPainter& p) { p.drawLine(14, 20, 26, 10); });
             take_over(sp, ref);
         }},
        {"water line and circle drawn directly",
         [&](SketchPainter& sp, Reference& ref) {
             with_pen(sp, kBrushMethod, 9, ZuColor(240, 200, 0), [](SketchPainter& p) {
                 p.draw_water_line(14, 20, 26, 10, 200);
                 p.draw_water_circle(20, 14, 200);
             });
             take_over(sp, ref);
         },
         false},
        {"thin pencil segment in another color",
         [&](SketchPainter& sp, Reference& ref) {
             with_pen(sp, kPencilMethod, 4, ZuColor(250, 10, 10),
                      [](SketchPainter& p) { p.drawLine(14, 20, 26, 10); });
             take_over(sp, ref);
         }},
        {"diamonds and a point drawn directly",
         [&](SketchPainter& sp, Reference& ref) {
             with_pen(sp, kPencilMethod, 5, ZuColor(250, 10, 10), [](SketchPainter& p) {
                 p.draw_diamond_line(14, 20, 26, 10, false);
                 p.draw_diamond(18, 12, false);
                 p.draw_point(20, 14, 256);
             });
             take_over(sp, ref);
         }},
        {"band and disc drawn directly in another color",
         [&](SketchPainter& sp, Reference& ref) {
             with_pen(sp, kPencilMethod, 9, ZuColor(250, 10, 10), [](SketchPainter& p) {
                 p.draw_line(14, 20, 26, 10, false);
                 p.draw_circle(19, 13, false);
             });
             take_over(sp, ref);
         }},
        {"paper fill",
         [&](SketchPainter& sp, Reference& ref) {
             sp.fill(ZuColor(255, 255, 255));
             take_over(sp, ref);
         }},
        {"resized to the same size",
         [&](SketchPainter& sp, Reference& ref) {
             sp.buf[size_t(20 + 14 * sp.width)] = 0x0842;
             sp.setSize(sp.width, sp.height, 0);
             take_over(sp, ref);
         }},
    };
    for (const Case& c : cases) {
        for (bool aa : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (aa ? ", aa" : ", hard"));
            SketchPainter sp(48, 36, 0);
            ZuPen pen = sp.pen;
            pen.setWidth(15);
            pen.antialias = aa;
            pen.brush_method = kPencilMethod;
            pen.setColor(ZuColor(20, 40, 200));
            sp.setPen(pen);
            Reference ref(sp, uint32_t(48 * 36));
            ref.pen = pen;
            sp.drawLine(6, 8, 24, 17);
            ref.drawLine(6, 8, 24, 17);
            const std::vector<uint16_t> before(sp.buf, sp.buf + size_t(48 * 36));
            c.between(sp, ref);
            if (c.shows) {
                // The start disc's back half, which the next band misses.
                bool changed = false;
                for (int y = 10; y <= 24; ++y)
                    for (int x = 17; x <= 24; ++x)
                        changed |= sp.buf[size_t(x + y * 48)] != before[size_t(x + y * 48)];
                EXPECT_TRUE(changed) << "the write leaves the start disc as it was";
            }
            sp.drawLine(24, 17, 40, 30);
            ref.drawLine(24, 17, 40, 30);
            EXPECT_TRUE(SameAsReference(sp, ref));
            SketchPainter::clearMask();
        }
    }
}

// Bands and discs on a raster large enough for the widest pen to lie wholly
// inside it: segments in every octant and along the lines between them,
// from a pixel long to most of the raster, placed in the
// middle and at every distance from an edge up to past the pen's width,
// so that shapes lie well inside, just inside, touch and cross it; half of
// them turn into a second segment from the same end; each is drawn first
// as a bare band, whose caps no disc hides. The mask starts each segment
// afresh with scattered bits set, so that soft ends find pixels claimed and
// not wherever earlier segments lay.
TEST(HardStrokeMatchesReference, ShapesInsideAndAgainstTheEdges)
{
    constexpr int w = 170, h = 150;
    std::mt19937 rng(20261218u);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    SketchPainter sp(w, h, 0);
    for (int i = 0; i < w * h; ++i)
        sp.buf[i] = uint16_t(rng() & 0xFFFE);
    SketchPainter::mask->fill(false, uint32_t(w * h));
    Reference ref(sp, uint32_t(w * h));
    auto scatter_mask = [&] {
        for (int k = 0; k < w * h / 7; ++k) {
            const uint32_t i = uint32_t(pick(0, w * h - 1));
            SketchPainter::mask->set(i, true);
            ref.mask[i] = 1;
        }
    };
    // Near the diagonal, a wide pen's runs are longer than 64 pixels.
    const int directions[][2] = {{1, 0},  {3, 1},   {1, 1},   {1, 3},   {0, 1},  {-1, 3}, {-1, 1}, {-3, 1},
                                 {-1, 0}, {-3, -1}, {-1, -1}, {-1, -3}, {0, -1}, {1, -3}, {1, -1}, {3, -1},
                                 {4, 5},  {-4, -5}, {5, -4}};
    const int lengths[] = {1, 2, 3, 9, 40, 110};
    for (const int width : {7, 8, 10, 11, 25, 47, 50, 64}) {
        for (const bool aa : {false, true}) {
            ZuPen pen = sp.pen;
            pen.setWidth(unsigned(width));
            pen.antialias = aa;
            pen.brush_method = kPencilMethod;
            pen.setColor(ZuColor(pick(0, 255), pick(0, 255), pick(0, 255)));
            sp.setPen(pen);
            ref.pen = pen;
            for (const auto& d : directions) {
                for (const int length : lengths) {
                    const int scale = std::max(std::abs(d[0]), std::abs(d[1]));
                    const int dx = d[0] * length / scale, dy = d[1] * length / scale;
                    for (const bool at_edge : {false, true}) {
                        SketchPainter::clearMask();
                        ref.clearMask();
                        scatter_mask();
                        // The start, and the end dx, dy further on, with
                        // the pen's half width plus `gap` to spare at one edge.
                        const int gap = pick(-3, width + 3), half = width / 2;
                        int x0 = pick(0, w - 1), y0 = pick(0, h - 1);
                        if (!at_edge) {
                            x0 = w / 2 - dx / 2;
                            y0 = h / 2 - dy / 2;
                        } else {
                            switch (pick(0, 3)) {
                            case 0: x0 = half + gap - std::min(0, dx); break;
                            case 1: x0 = w - 1 - half - gap - std::max(0, dx); break;
                            case 2: y0 = half + gap - std::min(0, dy); break;
                            default: y0 = h - 1 - half - gap - std::max(0, dy); break;
                            }
                        }
                        const int x1 = x0 + dx, y1 = y0 + dy;
                        SCOPED_TRACE(testing::Message() << "width " << width << (aa ? " aa" : " hard") << ", ("
                                                        << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")");
                        {
                            // The band alone, in a color of its own, with no
                            // disc over its caps.
                            SCOPED_TRACE("band alone");
                            ZuPen bare = pen;
                            bare.setColor(ZuColor(pick(0, 255), pick(0, 255), pick(0, 255)));
                            sp.setPen(bare);
                            ref.pen = bare;
                            sp.draw_line(x0, y0, x1, y1, aa);
                            ref.band(x0, y0, x1, y1, aa);
                            ASSERT_TRUE(SameAsReference(sp, ref));
                            sp.setPen(pen);
                            ref.pen = pen;
                        }
                        sp.drawLine(x0, y0, x1, y1);
                        ref.drawLine(x0, y0, x1, y1);
                        ASSERT_TRUE(SameAsReference(sp, ref));
                        if (pick(0, 1) == 0) {
                            SCOPED_TRACE("turning from its end");
                            sp.drawLine(x1, y1, x1 + dy / 2, y1 - dx / 2);
                            ref.drawLine(x1, y1, x1 + dy / 2, y1 - dx / 2);
                            ASSERT_TRUE(SameAsReference(sp, ref));
                        }
                    }
                }
            }
        }
    }
    SketchPainter::clearMask();
}

INSTANTIATE_TEST_SUITE_P(Widths, HardStrokeMatchesReference,
                         testing::Values(Config{"Thin", 1, 6, 0}, Config{"Wide", 7, 50, 0},
                                         Config{"AllWidths", 1, 50, 0}, Config{"PastTheTable", 45, 64, 0},
                                         Config{"MaskShorterThanRaster", 1, 50, 9},
                                         Config{"NoMask", 7, 50, 1000}),
                         [](const testing::TestParamInfo<Config>& info) { return info.param.name; });

} // namespace
