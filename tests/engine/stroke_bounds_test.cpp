// Strokes at any coordinates stay inside the raster.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "tests/engine/raster_test_util.h"

namespace {

constexpr int kW = 96;
constexpr int kH = 64;
constexpr int kGuard = 4096;
constexpr uint16_t kSentinel = 0x5A5B;

// A raster whose pixels sit in the middle of a bigger block, so that a write
// before the first or after the last pixel lands on a guard and shows.
class GuardedRaster {
public:
    GuardedRaster() : sp(kW, kH, 0), block(size_t(kW * kH + 2 * kGuard), kSentinel)
    {
        own = sp.buf;
        sp.buf = block.data() + kGuard;
        std::fill(sp.buf, sp.buf + kW * kH, uint16_t(0xFFFE));
    }
    ~GuardedRaster() { sp.buf = own; }

    ::testing::AssertionResult guards_intact() const
    {
        for (int i = 0; i < kGuard; ++i) {
            if (block[i] != kSentinel)
                return ::testing::AssertionFailure() << "guard " << (i - kGuard) << " before the raster is " << hex16(block[i]);
            size_t j = size_t(kGuard + kW * kH + i);
            if (block[j] != kSentinel)
                return ::testing::AssertionFailure() << "guard " << i << " after the raster is " << hex16(block[j]);
        }
        return ::testing::AssertionSuccess();
    }

    SketchPainter sp;

private:
    uint16_t* own;
    std::vector<uint16_t> block;
};

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by)
{
    double vx = bx - ax, vy = by - ay;
    double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0.0;
    double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

int32_t clampi(int64_t v, int32_t hi)
{
    return int32_t(std::clamp<int64_t>(v, 0, hi));
}

} // namespace

// Thousands of segments and points of every width, both edge settings, with
// endpoints inside, on the edges and far outside. Rows are stored without
// gaps, so a write past the right edge would land on the next row's left end;
// the guards catch writes beyond the buffer, and the check that every changed
// pixel lies near the (clamped) segment or an endpoint catches the wrap.
TEST(StrokeBounds, RandomStrokesNeverWriteOutsideTheRaster)
{
    std::mt19937 rng(20261215);
    auto coord = [&](int limit) -> int32_t {
        switch (rng() % 8) {
        case 0:
            return 0;
        case 1:
            return limit - 1;
        case 2:
            return int32_t(rng() % 2 ? -1 - int(rng() % 3) : limit + int(rng() % 3));
        case 3:
            return int32_t(rng() % 2 ? -100000 - int(rng() % 1000) : 100000 + int(rng() % 1000));
        case 4:
            return rng() % 2 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        default:
            return int32_t(rng() % uint32_t(limit));
        }
    };

    GuardedRaster g;
    SketchPainter& sp = g.sp;
    std::vector<uint16_t> before(size_t(kW * kH));
    int checked = 0;
    for (unsigned width = 1; width <= 50; ++width) {
        for (int aa = 0; aa < 2; ++aa) {
            ZuPen pen = sp.pen;
            pen.setWidth(width);
            pen.antialias = aa != 0;
            pen.brush_method = rng() % 2 ? kPencilMethod : kEraserMethod;
            sp.setPen(pen);
            for (int n = 0; n < 40; ++n) {
                if (rng() % 4 == 0)
                    SketchPainter::clearMask();
                sp.setPenColor(ZuColor(int(rng() & 0xFF), int(rng() & 0xFF), int(rng() & 0xFF)));
                int32_t x0 = coord(kW), y0 = coord(kH), x1 = coord(kW), y1 = coord(kH);
                if (rng() % 3 == 0) { // short segments as a finger makes them
                    x1 = int32_t(std::clamp<int64_t>(int64_t(x0) + int(rng() % 9) - 4, INT32_MIN, INT32_MAX));
                    y1 = int32_t(std::clamp<int64_t>(int64_t(y0) + int(rng() % 9) - 4, INT32_MIN, INT32_MAX));
                }
                std::copy(sp.buf, sp.buf + kW * kH, before.begin());
                int kind = int(rng() % 8);
                switch (kind) {
                case 0:
                    sp.drawPoint(x0, y0);
                    break;
                case 1:
                    sp.draw_point(x0, y0, rng() % 300);
                    break;
                case 2:
                    sp.draw_line(x0, y0, x1, y1, aa != 0);
                    break;
                case 3:
                    sp.draw_diamond_line(x0, y0, x1, y1, aa != 0);
                    break;
                case 4:
                    sp.draw_diamond(x0, y0, aa != 0);
                    break;
                case 5:
                    sp.draw_circle(x0, y0, aa != 0);
                    break;
                default:
                    sp.drawLine(x0, y0, x1, y1);
                    break;
                }
                ASSERT_TRUE(g.guards_intact()) << "width " << width << " aa " << aa << " kind " << kind << " (" << x0
                                               << ", " << y0 << ") - (" << x1 << ", " << y1 << ")";

                // Lines run between the clamped endpoints; the endpoint shapes
                // sit at the endpoints as given.
                const double reach = width + 3.0;
                const double cx0 = clampi(x0, kW - 1), cy0 = clampi(y0, kH - 1);
                const double cx1 = clampi(x1, kW - 1), cy1 = clampi(y1, kH - 1);
                for (int y = 0; y < kH; ++y) {
                    for (int x = 0; x < kW; ++x) {
                        if (sp.buf[x + y * kW] == before[size_t(x + y * kW)])
                            continue;
                        bool near = std::hypot(x - double(x0), y - double(y0)) <= reach ||
                                    (kind >= 2 && std::hypot(x - double(x1), y - double(y1)) <= reach) ||
                                    (kind != 0 && kind != 1 && kind != 4 && kind != 5 &&
                                     distance_to_segment(x, y, cx0, cy0, cx1, cy1) <= reach);
                        ASSERT_TRUE(near) << "pixel (" << x << ", " << y << ") changed from "
                                          << hex16(before[size_t(x + y * kW)]) << " to " << hex16(sp.buf[x + y * kW])
                                          << ", far from width " << width << " kind " << kind << " (" << x0 << ", "
                                          << y0 << ") - (" << x1 << ", " << y1 << ")";
                    }
                }
                ++checked;
            }
        }
    }
    // Pens outside the usual range must not reach past the footprint table either.
    for (unsigned width : {0u, 51u, 64u, 255u}) {
        ZuPen pen = sp.pen;
        pen.setWidth(width);
        pen.antialias = true;
        sp.setPen(pen);
        sp.drawLine(-5, 10, kW + 5, 40);
        sp.drawPoint(kW / 2, kH / 2);
        sp.draw_circle(kW - 1, kH - 1, false);
        ASSERT_TRUE(g.guards_intact()) << "width " << width;
    }
    EXPECT_EQ(checked, 50 * 2 * 40);
}
