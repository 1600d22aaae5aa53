#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "tests/engine/stroke_test_util.h"

namespace {

void set_cloud(SketchPainter& sp, int method, unsigned width, unsigned cloud_density, bool antialias)
{
    ZuPen p = sp.pen;
    p.brush_method = method;
    p.setWidth(width);
    p.cloud_density = cloud_density;
    p.antialias = antialias;
    sp.setPen(p);
}

const int kMethods[] = {kCloudWeakMethod, kCloudMidMethod, kCloudWideMethod};

// The blurred value of one pixel worked out channel by channel from the
// pixels sample(dx, dy) around it: the weighted samples, the bias, the division.
template <typename Sample>
uint16_t blurred(Sample sample, int method, unsigned density)
{
    const int cd = int(std::min(density >> 3, 31u));
    int sum[3] = {0, 0, 0};
    auto add = [&](int dx, int dy, int weight) {
        const uint16_t p = sample(dx, dy);
        const int ch[3] = {p >> 11, (p >> 6) & 31, (p >> 1) & 31};
        for (int k = 0; k < 3; ++k)
            sum[k] += weight * (method == kCloudWideMethod ? ch[k] >> 1 : ch[k]);
    };
    int out[3];
    if (method == kCloudWeakMethod) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    add(dx, dy, 1);
        // The bias keeps cd / 4 in 8ths of a step; blue loses its lowest bit.
        const int bias[3] = {cd >> 2, cd >> 2, (cd >> 2) & 6};
        for (int k = 0; k < 3; ++k)
            out[k] = (sum[k] + bias[k]) / 8;
    } else if (method == kCloudMidMethod) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx || dy)
                    add(dx, dy, (std::abs(dx) <= 1 && std::abs(dy) <= 1) ? 2 : 1);
        const int bias[3] = {cd, cd, cd & 30};
        for (int k = 0; k < 3; ++k)
            out[k] = (sum[k] + bias[k]) / 32;
    } else {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                add(dx, dy, (std::abs(dx) <= 2 && std::abs(dy) <= 1) ? 2 : 1);
        for (int k = 0; k < 3; ++k)
            out[k] = (sum[k] + 2 * cd) / 32;
    }
    return uint16_t(out[0] << 11 | out[1] << 6 | out[2] << 1);
}

uint16_t blurred_pixel(const std::vector<uint16_t>& before, int stride, int x, int y, int method, unsigned density)
{
    return blurred([&](int dx, int dy) { return before[size_t((x + dx) + (y + dy) * stride)]; }, method, density);
}

} // namespace

// A one-pixel cloud point over noise gives the weighted, biased mean of its
// neighbourhood, and touches nothing else.
TEST(Cloud, PointIsTheBiasedMeanOfItsSamples)
{
    std::mt19937 rng(3);
    for (int method : kMethods) {
        for (unsigned density : {0u, 64u, 127u, 128u, 200u, 255u}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " density " << density);
            SketchPainter sp(16, 16, 0);
            for (int n = 0; n < 20; ++n) {
                fill_noise(sp, rng);
                set_cloud(sp, method, 1, density, true);
                std::vector<uint16_t> want = pixels_of(sp);
                const int x = 3 + int(rng() % 10), y = 3 + int(rng() % 10);
                want[size_t(x + y * 16)] = blurred_pixel(want, 16, x, y, method, density);
                sp.drawPoint(x, y);
                ASSERT_TRUE(SamePixels(sp.buf, want, 16));
            }
        }
    }
}

// Whole segments, sample by sample against the per-channel mean: off the
// raster the samples are paper, and with a hard edge samples off the footprint
// (the flags the segment leaves in the grid) count as the pixel itself.
TEST(Cloud, SegmentsMatchThePerChannelMean)
{
    std::mt19937 rng(17);
    const int W = 40, H = 30;
    for (int n = 0; n < 300; ++n) {
        SketchPainter sp(W, H, 0);
        fill_noise(sp, rng);
        const int method = kMethods[rng() % 3];
        const unsigned width = 1 + rng() % 50, density = rng() % 256;
        const bool aa = rng() % 2;
        set_cloud(sp, method, width, density, aa);
        sp.pen.setPaperColor(ZuColor(int(rng() & 255), int(rng() & 255), int(rng() & 255)));
        const int x0 = int(rng() % W), y0 = int(rng() % H);
        const int x1 = n % 5 == 0 ? x0 : int(rng() % W), y1 = n % 5 == 0 ? y0 : int(rng() % H);
        SCOPED_TRACE(testing::Message() << "method " << method << " width " << width << " density " << density
                                        << " antialias " << aa << " (" << x0 << "," << y0 << ")-(" << x1 << "," << y1
                                        << ")");
        const std::vector<uint16_t> before = pixels_of(sp);
        sp.draw_cloud_short_line(x0, y0, x1, y1, aa);

        const int radius = method - 1, h = int(width) / 2;
        const int ox = std::min(x0, x1) - radius - h, oy = std::min(y0, y1) - radius - h;
        auto on = [&](int x, int y) {
            const int c = x - ox, r = y - oy;
            return c >= 0 && c < 200 && r >= 0 && r < 200 && SketchPainter::cloud_on->get(uint32_t(c + r * 200));
        };
        const uint16_t paper = SketchPainter::pack_color(sp.pen.paperColor());
        int blurred_count = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                uint16_t want = before[size_t(x + y * W)];
                if (on(x, y)) {
                    ++blurred_count;
                    want = blurred(
                        [&](int dx, int dy) {
                            const int sx = x + dx, sy = y + dy;
                            if (!aa && !on(sx, sy))
                                return before[size_t(x + y * W)];
                            if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                                return paper;
                            return before[size_t(sx + sy * W)];
                        },
                        method, density);
                }
                ASSERT_TRUE(PixelIs(sp, x, y, want));
            }
        }
        ASSERT_GT(blurred_count, 0);
    }
}

// Weak and mid leave a uniform area alone at every density; wide, working on
// four bits, rounds each channel to the even or odd side by the density.
TEST(Cloud, UniformAreas)
{
    struct Case {
        int method;
        unsigned density;
        uint16_t ground;
        uint16_t want;
    };
    std::vector<Case> cases;
    for (int method : {kCloudWeakMethod, kCloudMidMethod})
        for (unsigned density : {0u, 100u, 128u, 255u})
            for (uint16_t ground : {uint16_t(0x0000), uint16_t(0xFFFE), uint16_t(0x5A5A & 0xFFFE), grey(17)})
                cases.push_back({method, density, ground, ground});
    cases.push_back({kCloudWideMethod, 128, 0x0000, 0x0842});
    cases.push_back({kCloudWideMethod, 255, 0x0000, 0x0842});
    cases.push_back({kCloudWideMethod, 128, 0xFFFE, 0xFFFE});
    cases.push_back({kCloudWideMethod, 128, grey(17), grey(17)});
    cases.push_back({kCloudWideMethod, 0, 0xFFFE, grey(30)});
    cases.push_back({kCloudWideMethod, 127, grey(17), grey(16)});
    cases.push_back({kCloudWideMethod, 127, 0x0000, 0x0000});
    cases.push_back({kCloudWideMethod, 127, grey(16), grey(16)});

    for (const Case& c : cases) {
        for (bool aa : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << c.method << " density " << c.density << " ground "
                                            << hex16(c.ground) << " antialias " << aa);
            SketchPainter sp(64, 64, 0);
            for (int i = 0; i < 64 * 64; ++i)
                sp.buf[i] = c.ground;
            set_cloud(sp, c.method, 12, c.density, aa);
            sp.drawLine(20, 30, 44, 34);
            EXPECT_TRUE(PixelIs(sp, 32, 32, c.want));
            EXPECT_TRUE(PixelIs(sp, 20, 30, c.want));
            EXPECT_TRUE(PixelIs(sp, 32, 20, c.ground)); // off the footprint
        }
    }
}

// Without antialias the footprint averages only itself, so a stroke running
// beside a black area stays white; with antialias it pulls the black in.
TEST(Cloud, AntialiasDecidesWhetherOutsideColorsComeIn)
{
    for (int method : kMethods) {
        for (bool aa : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " antialias " << aa);
            SketchPainter sp(48, 48, 0);
            sp.fillRect16(ZuRect(0, 0, 48, 20), 0x0000); // black above row 20
            set_cloud(sp, method, 5, 128, aa);
            sp.drawLine(8, 22, 40, 22); // rows 20..24: the top row borders black
            const bool darkened = sp.buf[24 + 20 * 48] != 0xFFFE && sp.buf[24 + 20 * 48] != 0xFFFF;
            EXPECT_EQ(darkened, aa) << hex16(sp.buf[24 + 20 * 48]);
            // And the black side is never touched: it is off the footprint.
            EXPECT_TRUE(PixelIs(sp, 24, 19, 0x0000));
        }
    }
}

// Along the canvas edge the grid holds the paper color beyond the raster, so
// an antialiased cloud blurs the edge rows towards the paper; a hard-edged one
// only when its footprint itself reaches past the edge.
TEST(Cloud, EdgeBlursTowardsThePaper)
{
    for (int method : kMethods) {
        for (unsigned width : {1u, 6u}) {
            for (bool aa : {false, true}) {
                SCOPED_TRACE(testing::Message() << "method " << method << " width " << width << " antialias " << aa);
                SketchPainter sp(40, 40, 0);
                set_cloud(sp, method, width, 128, aa);
                sp.pen.setPaperColor(ZuColor(0, 0, 0)); // the raster is white, its paper black
                sp.drawLine(5, 0, 34, 0);
                sp.drawLine(39, 5, 39, 34);
                for (auto [x, y] : {std::pair{20, 0}, std::pair{39, 20}}) {
                    const uint16_t got = sp.buf[x + y * 40];
                    if (aa || width > 1)
                        EXPECT_LT(got >> 11, 31) << "(" << x << "," << y << ") " << hex16(got);
                    else
                        EXPECT_TRUE(PixelIs(sp, x, y, 0xFFFE));
                }
                EXPECT_TRUE(PixelIs(sp, 20, 20, 0xFFFE));
            }
        }
    }
}

// A segment whose length + width + 6 reaches 200 is drawn as two halves
// split at the midpoint; 199 is one piece.
TEST(Cloud, LongSegmentsSplitAtTheMidpoint)
{
    std::mt19937 rng(5);
    SketchPainter sp(256, 24, 0);
    fill_noise(sp, rng);
    const std::vector<uint16_t> noise = pixels_of(sp);
    set_cloud(sp, kCloudMidMethod, 1, 128, true);

    auto draw = [&](auto&& fn) {
        std::copy(noise.begin(), noise.end(), sp.buf);
        fn();
        return pixels_of(sp);
    };
    // 192 + 1 + 6 = 199: one piece.
    EXPECT_EQ(draw([&] { sp.drawLine(10, 12, 202, 12); }), draw([&] { sp.draw_cloud_short_line(10, 12, 202, 12, true); }));
    // 193 + 1 + 6 = 200: halves at 106, each snapshotting the raster anew.
    const auto split = draw([&] { sp.drawLine(10, 12, 203, 12); });
    EXPECT_EQ(split, draw([&] {
                  sp.draw_cloud_short_line(10, 12, 106, 12, true);
                  sp.draw_cloud_short_line(106, 12, 203, 12, true);
              }));
    EXPECT_NE(split, draw([&] { sp.draw_cloud_short_line(10, 12, 203, 12, true); }));

    // The same along y, and a very long diagonal, which splits more than once.
    SketchPainter tall(24, 600, 0);
    fill_noise(tall, rng);
    set_cloud(tall, kCloudWeakMethod, 4, 128, true);
    const std::vector<uint16_t> before = pixels_of(tall);
    tall.drawLine(2, 5, 20, 590);
    std::vector<uint16_t> pieces = pixels_of(tall);
    std::copy(before.begin(), before.end(), tall.buf);
    for (int k = 0; k < 4; ++k) {
        // 585 rows: split into 4 pieces at 297, then 151 and 443.
        static const int ys[5][2] = {{2, 5}, {6, 151}, {11, 297}, {15, 443}, {20, 590}};
        tall.draw_cloud_short_line(ys[k][0], ys[k][1], ys[k + 1][0], ys[k + 1][1], true);
    }
    EXPECT_EQ(pieces, pixels_of(tall));
}

TEST(Cloud, FootprintAndMethods)
{
    // Another pen method draws nothing through the cloud entry points.
    SketchPainter sp(32, 32, 0);
    std::mt19937 rng(9);
    fill_noise(sp, rng);
    const std::vector<uint16_t> noise = pixels_of(sp);
    for (int method : {int(kPencilMethod), int(kBrushMethod), int(kEraserMethod), 6, -1}) {
        set_cloud(sp, method, 5, 128, true);
        sp.draw_cloud_short_line(4, 4, 20, 20, true);
        sp.draw_cloud_line(4, 4, 20, 20, false);
        EXPECT_TRUE(SamePixels(sp.buf, noise, 32)) << "method " << method;
    }

    // The footprint of a width-5 horizontal segment: rows y-2..y+2 over its
    // length, and a diamond of half-width 2 at each end.
    set_cloud(sp, kCloudWeakMethod, 5, 128, true);
    sp.set_cloud_flag(10, 10, 6, 0, 1, 1);
    std::vector<std::string> got;
    for (int r = 6; r <= 14; ++r) {
        std::string row;
        for (int c = 6; c <= 19; ++c)
            row += SketchPainter::cloud_on->get(uint32_t(c + r * 200)) ? '#' : '.';
        got.push_back(row);
    }
    const std::vector<std::string> want = {
        "..............",
        "..............",
        "....#######...",
        "...########...",
        "..##########..",
        "...########...",
        "....#######...",
        "..............",
        "..............",
    };
    EXPECT_EQ(got, want);
}
