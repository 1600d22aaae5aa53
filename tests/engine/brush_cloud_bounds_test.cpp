/*
 * Runs the brush, cloud and clipboard drawing with extreme arguments and checks where it writes.
 * The main test draws into a raster embedded between guard areas: it takes a copy of the pixels,
 * makes one random call, then checks the guards and the position of each changed pixel. Clipboard,
 * mask and cloud grid are static members of SketchPainter, so what one call leaves in them is
 * there for the next, even on another raster. Two smaller tests cover direct calls on the cloud
 * grid and a raster without pixels.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/pixel.h"
#include "engine/sketchpainter.h"
#include "tests/engine/stroke_test_util.h"

namespace {

constexpr int kGuard = 64;
constexpr uint16_t kGuardValue = 0xA5A5;

// A raster whose pixels sit between two guard areas; any write outside the
// raster shows up there (and AddressSanitizer catches anything further).
struct GuardedRaster {
    // Declared first because own is initialized from sp.buf, and members are initialized in the
    // order of their declaration.
    SketchPainter sp;
    std::vector<uint16_t> memory;
    uint16_t* own;

    GuardedRaster(int w, int h) : sp(w, h, 0), memory(size_t(w) * size_t(h) + 2 * kGuard, kGuardValue), own(sp.buf)
    {
        // From here on the painter draws into the middle of memory. The vector must not be resized
        // while sp is in use, or buf would be left dangling.
        sp.buf = memory.data() + kGuard;
        std::fill(sp.buf, sp.buf + size_t(w) * size_t(h), uint16_t(0xFFFE));
    }
    // Gives the painter back the buffer it was built with before the members are destroyed, so sp
    // never ends its life holding a pointer into the vector.
    ~GuardedRaster() { sp.buf = own; }

    ::testing::AssertionResult GuardsIntact() const
    {
        const size_t n = size_t(sp.width) * size_t(sp.height);
        // Both guards are checked in one pass. The numbers in the messages count differently: 1 is
        // the pixel right before the raster, but 0 is the one right after it.
        for (size_t i = 0; i < size_t(kGuard); ++i) {
            if (memory[i] != kGuardValue)
                return ::testing::AssertionFailure() << "written " << (kGuard - i) << " pixels before the raster";
            if (memory[kGuard + n + i] != kGuardValue)
                return ::testing::AssertionFailure() << "written " << i << " pixels after the raster";
        }
        return ::testing::AssertionSuccess();
    }
};

// Projects the point onto the line and limits t to the segment. For (13, 4) and the segment (0,
// 0)-(10, 0), t is 1.3, cut to 1, which leaves the distance from (10, 0): 5. Equal endpoints would
// divide by zero, so t is 0 there and the result is the distance to that point.
double distance_to_segment(double px, double py, double ax, double ay, double bx, double by)
{
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// Six draws in ten fall in 0 to limit, where limit itself is already one past the last pixel. The
// others are split between the ends of the int32_t range, far misses up to 100000 and near misses
// within 60, where a wide pen still reaches the raster.
int32_t random_coordinate(std::mt19937& rng, int limit)
{
    switch (rng() % 10) {
    case 0: return INT32_MIN + int32_t(rng() % 8);
    case 1: return INT32_MAX - int32_t(rng() % 8);
    case 2: return -int32_t(rng() % 100000);
    case 3: return limit + int32_t(rng() % 100000);
    case 4: return -1 - int32_t(rng() % 60);
    case 5: return limit + int32_t(rng() % 60);
    default: return int32_t(rng() % uint32_t(limit + 1));
    }
}

} // namespace

// Thousands of brush, cloud and clipboard calls with endpoints anywhere and
// any width on small rasters: nothing is ever written outside the raster, and
// every pixel that changes lies near the (clamped) segment or inside the
// pasted block, which catches a write wrapping round to another row.
TEST(BrushCloudPasteBounds, RandomCallsNeverWriteOutsideTheRaster)
{
    // A fixed seed makes a run repeatable, so the call number in a failure message leads back to
    // the same arguments.
    std::mt19937 rng(424242);
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {17, 9}, {33, 64}, {64, 5}};
    for (auto [w, h] : sizes) {
        // One raster serves all 1000 calls of its size, so later calls draw over what earlier ones
        // left.
        GuardedRaster g(w, h);
        SketchPainter& sp = g.sp;
        for (int n = 0; n < 1000; ++n) {
            ZuPen p = sp.pen;
            static const int methods[] = {kBrushMethod, kCloudWeakMethod, kCloudMidMethod, kCloudWideMethod};
            p.brush_method = methods[rng() % 4];
            const uint32_t width_kind = rng() % 40;
            // One call in 40 gets width 0 and one gets 150 to 449; the rest stay within 1 to 50.
            p.setWidth(width_kind == 0 ? 0 : width_kind == 1 ? 150 + rng() % 300 : 1 + rng() % 50);
            // Up to 299, past the 256 and 255 at which the controller stops the two densities, so
            // the painter has to cope with such values by itself.
            p.density = rng() % 300;
            p.cloud_density = rng() % 300;
            p.antialias = rng() % 2;
            p.setColor(ZuColor(int(rng()), int(rng()), int(rng())));
            sp.setPen(p);

            const int32_t x0 = random_coordinate(rng, w), y0 = random_coordinate(rng, h);
            const int32_t x1 = random_coordinate(rng, w), y1 = random_coordinate(rng, h);
            const std::vector<uint16_t> before = pixels_of(sp);
            const int kind = int(rng() % 8);
            switch (kind) {
            case 0: sp.drawLine(x0, y0, x1, y1); break;
            case 1: sp.drawPoint(x0, y0); break;
            case 2: sp.draw_water_line(x0, y0, x1, y1, p.density); break;
            case 3: sp.draw_water_circle(x0, y0, p.density); break;
            case 4: sp.draw_cloud_line(x0, y0, x1, y1, p.antialias); break;
            case 5: sp.draw_cloud_short_line(x0, y0, x1, y1, p.antialias); break;
            case 6: {
                // Sides run from -5 to 74, so the block can be empty, negative or larger than the
                // raster.
                ZuRect r(x0, y0, int32_t(rng() % 80) - 5, int32_t(rng() % 80) - 5);
                sp.copyClipboard(r);
                break;
            }
            default: {
                ZuPair at(x0, y0);
                sp.pasteClipboard(at);
                break;
            }
            }
            // Clearing after only a quarter of the calls lets the others start with whatever mask
            // the earlier ones left.
            if (rng() % 4 == 0)
                SketchPainter::clearMask();
            const auto where = testing::Message() << "call " << n << " kind " << kind << " on " << w << "x" << h
                                                  << " method " << p.brush_method << " width " << p.width() << " ("
                                                  << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
            ASSERT_TRUE(g.GuardsIntact()) << where;
            if (kind == 6)
                continue; // copying changes no pixel
            const bool point = kind == 1 || kind == 3;
            // Far endpoints are measured from where clamping puts them: on a raster 17 wide, x =
            // 100000 counts as 16. A point call uses its first endpoint twice, which makes the
            // segment a single point.
            const double cx0 = std::clamp(x0, 0, w - 1), cy0 = std::clamp(y0, 0, h - 1);
            const double cx1 = point ? cx0 : std::clamp(x1, 0, w - 1), cy1 = point ? cy0 : std::clamp(y1, 0, h - 1);
            // The full width and not half of it, plus 3 pixels: a generous bound, meant to catch
            // pixels that land somewhere else entirely.
            const double reach = double(p.width()) + 3.0;
            const QoClipboard& cb = SketchPainter::clipboard;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (sp.buf[x + y * w] == before[size_t(x + y * w)])
                        continue;
                    // x0 can be close to INT32_MAX, so the block's far edge is computed in 64
                    // bits. With no clipboard buffer yet, no changed pixel counts as near, so a
                    // paste has to leave the raster as it was.
                    const bool near = kind == 7 ? cb.buf && x >= int64_t(x0) && x < int64_t(x0) + cb.width &&
                                                      y >= int64_t(y0) && y < int64_t(y0) + cb.height
                                                : distance_to_segment(x, y, cx0, cy0, cx1, cy1) <= reach;
                    ASSERT_TRUE(near) << "pixel (" << x << ", " << y << ") changed from "
                                      << hex16(before[size_t(x + y * w)]) << " to " << hex16(sp.buf[x + y * w]) << "; "
                                      << where;
                }
            }
        }
    }
}

// The cloud primitives called directly with arguments no stroke produces
// stay inside the grid.
TEST(BrushCloudPasteBounds, CloudGridArgumentsOutOfRange)
{
    SketchPainter sp(16, 16, 0);
    ZuPen p = sp.pen;
    p.brush_method = kCloudWideMethod;
    p.setWidth(1000);
    sp.setPen(p);
    // The grid has 200 cells a side, so these start before it, run past its end from 190, or have
    // a huge or negative extent. Only the first entry names its type; the others take it from
    // there.
    for (auto [ax, ay, dx, dy] : {std::array<int32_t, 4>{-500, -500, 10, 10}, {190, 190, 50, 50},
                                  {0, 0, INT32_MAX, 3}, {100, 100, -5, 300}}) {
        sp.set_cloud_flag(ax, ay, dx, dy, 1, -1);
        sp.set_cloud_flag(ax, ay, dx, dy, -1, 1);
    }
    // The block starts at -100, so grid cell (100, 100) holds raster pixel (0, 0), while cell 0
    // lies off the raster and gets the paper color.
    sp.disperse_rect(-100, -100, 500, 500);
    EXPECT_EQ(SketchPainter::cloud_work[0], color_to_spread(sp.pen.paperColor()));
    EXPECT_EQ(SketchPainter::cloud_work[100 + 100 * 200], pixel_to_spread(sp.buf[0]));
    // Adding 300 to this x would overflow int32_t. The block misses the raster completely, so even
    // the last cell holds paper, here in the four-bit spread form that disperse_h_rect uses.
    sp.disperse_h_rect(INT32_MAX - 3, INT32_MIN, 300, 300);
    EXPECT_EQ(SketchPainter::cloud_work[199 + 199 * 200], color_to_spread4(sp.pen.paperColor()));
    sp.disperse_rect(5, 5, -3, 400);
}

// Empty rasters take every call without touching memory.
TEST(BrushCloudPasteBounds, EmptyRaster)
{
    // With no pixels buf is null, and there is no range 0 to width - 1 into which an endpoint
    // could be clamped.
    SketchPainter sp(0, 0, 0);
    for (int method : {kBrushMethod, kCloudWeakMethod, kCloudMidMethod, kCloudWideMethod}) {
        sp.setPenMethod(method);
        sp.drawLine(0, 0, 5, 5);
        sp.drawPoint(0, 0);
        sp.draw_water_line(-1, -1, 3, 3, 256);
        sp.draw_water_circle(0, 0, 256);
        sp.draw_cloud_line(0, 0, 300, 300, true);
        sp.draw_cloud_short_line(0, 0, 0, 0, false);
    }
    ZuPair at(0, 0);
    // The clipboard is static and may still hold a block from an earlier test, so this can be a
    // real paste onto nothing.
    sp.pasteClipboard(at);
    EXPECT_EQ(sp.buf, nullptr);
}
