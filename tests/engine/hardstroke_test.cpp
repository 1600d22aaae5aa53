#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "tests/engine/raster_test_util.h"

namespace {

constexpr uint16_t kWhite = 0xFFFE;
constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kHalf = 0x7BDE; // black at alpha 128 over white: (128 * 255) >> 8 = 127 per channel

using Picture = std::map<std::pair<int, int>, uint16_t>;

// Every pixel listed has its value, every other one is still white.
void expect_picture(const SketchPainter& sp, const Picture& want)
{
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x) {
            auto it = want.find({x, y});
            ASSERT_TRUE(PixelIs(sp, x, y, it == want.end() ? kWhite : it->second));
        }
}

void set_pencil(SketchPainter& sp, unsigned width, bool antialias)
{
    ZuPen pen = sp.pen;
    pen.setColor(ZuColor(0, 0, 0));
    pen.setWidth(width);
    pen.antialias = antialias;
    pen.brush_method = kPencilMethod;
    sp.setPen(pen);
}

// Black blended over white at `alpha`, as draw_point computes it.
uint16_t grey(uint32_t alpha)
{
    uint32_t c = ((256 - alpha) * 255) >> 8;
    return SketchPainter::pack_color(ZuColor(int(c), int(c), int(c)));
}

} // namespace

TEST(PenShape, TableHoldsHalfExtentsAndEdgeCoverage)
{
    struct Case {
        double r;
        std::vector<int> table, alphas;
    } cases[] = {
        {3.0, {3, 3, 3}, {256, 212, 60}},
        {4.5, {5, 5, 5, 4, 3}, {128, 99, 7, 90, 15}},
        {0.5, {1}, {128}},
    };
    PenShape shape;
    for (const Case& c : cases) {
        shape.setHalfWidth(c.r);
        EXPECT_EQ(shape.half_width, c.r);
        for (size_t k = 0; k < c.table.size(); ++k) {
            EXPECT_EQ(shape.table[k], c.table[k]) << "r " << c.r << " k " << k;
            EXPECT_EQ(shape.alphas[k], c.alphas[k]) << "r " << c.r << " k " << k;
        }
    }
    // Beyond width 50 the table has no more rows: the widest disc is used.
    shape.setHalfWidth(40.0);
    EXPECT_EQ(shape.half_width, 24.5);
    EXPECT_EQ(shape.table[24], 5); // ceil(sqrt(24.5^2 - 24^2))
}

TEST(HardStroke, HorizontalWidth3Segment)
{
    struct Case {
        bool antialias;
        Picture extra;
        uint16_t edge_rows;
    } cases[] = {
        {true, {{{9, 10}, kHalf}, {{21, 10}, kHalf}}, kHalf},
        {false, {{{9, 10}, kBlack}}, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.antialias ? "antialias" : "hard");
        SketchPainter sp(32, 20, 0);
        set_pencil(sp, 3, c.antialias);
        sp.drawLine(10, 10, 20, 10);
        Picture want = c.extra;
        for (int x = 10; x <= 20; ++x) {
            want[{x, 9}] = c.edge_rows;
            want[{x, 10}] = kBlack;
            want[{x, 11}] = c.edge_rows;
        }
        expect_picture(sp, want);
    }
}

TEST(HardStroke, ThinAntialiasedLinesBlendByTheErrorTerm)
{
    struct Case {
        int x0, y0, x1, y1;
        Picture want;
    } cases[] = {
        // Horizontal: half strength along the line, full at the two ends.
        {2, 5, 12, 5, [] {
             Picture p{{{2, 5}, kBlack}, {{12, 5}, kBlack}};
             for (int x = 3; x <= 11; ++x)
                 p[{x, 5}] = kHalf;
             return p;
         }()},
        // A shallow slope: alphas 64, 256, 192 between the ends.
        {0, 0, 4, 1, {{{0, 0}, kBlack}, {{1, 0}, grey(64)}, {{2, 1}, kBlack}, {{3, 1}, grey(192)}, {{4, 1}, kBlack}}},
        // The same slope along y: rows take the part of columns.
        {1, 0, 2, 4, {{{1, 0}, kBlack}, {{1, 1}, grey(64)}, {{2, 2}, kBlack}, {{2, 3}, grey(192)}, {{2, 4}, kBlack}}},
        // Leftwards the minor sign flips the error term's reading: 192, 0, 64.
        {4, 1, 0, 0, {{{4, 1}, kBlack}, {{3, 1}, grey(192)}, {{1, 0}, grey(64)}, {{0, 0}, kBlack}}},
        // Diagonal: 128 on every inner pixel.
        {6, 1, 3, 4, {{{6, 1}, kBlack}, {{5, 2}, kHalf}, {{4, 3}, kHalf}, {{3, 4}, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        SketchPainter sp(16, 8, 0);
        set_pencil(sp, 1, true);
        sp.drawLine(c.x0, c.y0, c.x1, c.y1);
        expect_picture(sp, c.want);
    }
    EXPECT_EQ(grey(128), kHalf);
}

TEST(HardStroke, RunsCutAtTheHighEdgeNeverReachTheLastRow)
{
    SketchPainter sp(16, 8, 0);
    set_pencil(sp, 1, false);
    sp.drawLine(2, 7, 12, 7);
    expect_picture(sp, {{{2, 7}, kBlack}, {{12, 7}, kBlack}});

    // The low edge loses only what lies before 0: a width-5 line along row 0
    // keeps rows 0..2, the first one hard because its soft edge was cut off.
    SketchPainter top(16, 8, 0);
    set_pencil(top, 5, true);
    top.draw_diamond_line(2, 0, 12, 0, true);
    for (int x = 2; x <= 12; ++x) {
        EXPECT_TRUE(PixelIs(top, x, 0, kBlack));
        EXPECT_TRUE(PixelIs(top, x, 1, kBlack));
        EXPECT_TRUE(PixelIs(top, x, 2, kHalf));
        EXPECT_TRUE(PixelIs(top, x, 3, kWhite));
    }
}

TEST(HardStroke, PointFootprints)
{
    struct Case {
        unsigned width;
        bool antialias;
        Picture want;
    } cases[] = {
        {1, true, {}},
        {1, false, {}},
        {2, false, {{{4, 5}, kBlack}, {{5, 5}, kBlack}}},
        {2, true, {{{4, 5}, kHalf}, {{5, 5}, kBlack}, {{6, 5}, kHalf}}},
        // Radius 1: only the centre row is wider than nothing.
        {3, false, {{{4, 5}, kBlack}, {{5, 5}, kBlack}}},
        {3, true, {{{4, 5}, kBlack}, {{5, 5}, kBlack}, {{6, 5}, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << (c.antialias ? " antialias" : " hard"));
        SketchPainter sp(12, 10, 0);
        set_pencil(sp, c.width, c.antialias);
        sp.drawPoint(5, 5);
        expect_picture(sp, c.want);
    }
}

TEST(HardStroke, Width10BandWithRoundEnds)
{
    SketchPainter sp(200, 100, 0);
    set_pencil(sp, 10, true);
    sp.drawLine(50, 50, 150, 50);
    // Away from the discs: soft rows 45 and 54, solid rows between.
    for (int x = 56; x <= 144; ++x) {
        ASSERT_TRUE(PixelIs(sp, x, 44, kWhite));
        ASSERT_TRUE(PixelIs(sp, x, 45, kHalf));
        for (int y = 46; y <= 53; ++y)
            ASSERT_TRUE(PixelIs(sp, x, y, kBlack));
        ASSERT_TRUE(PixelIs(sp, x, 54, kHalf));
        ASSERT_TRUE(PixelIs(sp, x, 55, kWhite));
    }
    // Disc of radius 4.5 at each end: half extents 5, 5, 5, 4, 3 with
    // coverage 128, 99, 7, 90, 15 on the outermost pixel.
    struct Probe {
        int x, y;
        uint16_t want;
    } probes[] = {
        {44, 50, kWhite},     {45, 50, kHalf},     {46, 50, kBlack},     {45, 49, grey(99)},  {45, 51, grey(99)},
        {45, 48, grey(7)},    {46, 47, grey(90)},  {47, 46, grey(15)},   {47, 45, kWhite},    {48, 46, kBlack},
        {155, 50, kHalf},     {156, 50, kWhite},   {155, 49, grey(99)},  {153, 46, grey(15)}, {152, 46, kBlack},
        // Row 45 lies outside the discs' rows 46..54, whose solid middles cover the band's soft edge.
        {50, 45, kHalf},      {150, 45, kHalf},    {150, 54, kBlack},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(PixelIs(sp, p.x, p.y, p.want));
}

// A width-8 band over 7 x 3 steps, worked out by hand: runs of 9 pixels
// across, each end cut over 4 steps, the walk starting 2 steps before the start
// point. '#' is the pen color, a hex digit an edge pixel showing the error term
// c at its step (alpha c * 128 / 7, so f = 15 blends fully), '.' untouched.
// Reversing the segment or swapping the axes moves the cuts and the soft edges.
TEST(HardStroke, SlantedThickBandCapsAndEdgeCoverage)
{
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> picture;
    } cases[] = {
        {4, 6, 11, 9,
         {"................", "................", "................", "......93........", ".....###b5......",
          ".....#####d71...", "....#########...", "...##########...", "...#########....", "...f########....",
          "....7d#####.....", "......5b###.....", "........39......", "................"}},
        {11, 9, 4, 6,
         {"................", "................", "................", "......93........", ".....###b5......",
          ".....#####d7....", "....########f...", "....#########...", "...##########...", "...#########....",
          "...17d#####.....", "......5b###.....", "........39......", "................"}},
        {10, 3, 7, 10,
         {"................", "................", ".......f##......", "......7####.....", "......d######...",
          ".....5#######9..", ".....b#######3..", "....3#######b...", "....9#######5...", ".....######d....",
          ".......####7....", ".........##1....", "................", "................"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        SketchPainter sp(16, 14, 0);
        set_pencil(sp, 8, true);
        sp.draw_line(c.x0, c.y0, c.x1, c.y1, true);
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 16; ++x) {
                const char ch = c.picture[size_t(y)][size_t(x)];
                uint16_t want = kWhite;
                if (ch == '#')
                    want = kBlack;
                else if (ch != '.')
                    want = grey(std::min(uint32_t(std::stoi(std::string(1, ch), nullptr, 16)) * 128 / 7, 256u));
                ASSERT_TRUE(PixelIs(sp, x, y, want));
                // Edge and interior pixels alike are marked for the rest of the stroke.
                ASSERT_EQ(SketchPainter::mask->get(uint32_t(x + y * 16)), ch != '.') << "mask at " << x << "," << y;
            }
        }
        SketchPainter::clearMask();
    }
}

TEST(HardStroke, MaskKeepsSoftEdgesFromDarkeningTwiceInOneStroke)
{
    struct Case {
        unsigned width;
        int x0, y0, x1, y1;
    } cases[] = {{1, 3, 3, 40, 20}, {3, 5, 10, 30, 10}, {5, 8, 30, 35, 4}, {10, 10, 10, 40, 35}, {25, 20, 20, 30, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        SketchPainter sp(48, 48, 0);
        set_pencil(sp, c.width, true);
        sp.drawLine(c.x0, c.y0, c.x1, c.y1);
        std::vector<uint16_t> once(sp.buf, sp.buf + 48 * 48);
        sp.drawLine(c.x0, c.y0, c.x1, c.y1);
        sp.drawLine(c.x1, c.y1, c.x0, c.y0);
        for (int i = 0; i < 48 * 48; ++i)
            ASSERT_TRUE(PixelIs(sp, i % 48, i / 48, once[i]));

        // A new stroke blends the soft edges again.
        SketchPainter::clearMask();
        sp.drawLine(c.x0, c.y0, c.x1, c.y1);
        int darker = 0;
        for (int i = 0; i < 48 * 48; ++i)
            darker += sp.buf[i] != once[i];
        EXPECT_GT(darker, 0);
    }
}

TEST(HardStroke, EraserDrawsLikeThePencilOtherMethodsDrawNothingHere)
{
    SketchPainter pencil(40, 40, 0);
    set_pencil(pencil, 7, true);
    pencil.drawLine(5, 6, 30, 22);
    pencil.drawPoint(33, 8);

    SketchPainter eraser(40, 40, 0);
    set_pencil(eraser, 7, true);
    eraser.setPenMethod(kEraserMethod);
    eraser.drawLine(5, 6, 30, 22);
    eraser.drawPoint(33, 8);
    for (int i = 0; i < 40 * 40; ++i)
        ASSERT_TRUE(PixelIs(eraser, i % 40, i / 40, pencil.buf[i]));

    for (int method : {-1, 6, 100}) {
        SketchPainter other(40, 40, 0);
        set_pencil(other, 7, true);
        other.setPenMethod(method);
        other.drawLine(5, 6, 30, 22);
        other.drawPoint(33, 8);
        expect_picture(other, {});
    }
}

TEST(HardStroke, DrawPointBlendsOnePixelWithClampedAlpha)
{
    struct Case {
        uint32_t alpha;
        uint16_t want;
    } cases[] = {{0, kWhite}, {128, kHalf}, {256, kBlack}, {300, kBlack}, {0xFFFFFFF0u, kBlack}, {64, grey(64)}};
    for (const Case& c : cases) {
        SketchPainter sp(4, 4, 0);
        set_pencil(sp, 3, true);
        SketchPainter::mask->set(5, true); // the mask is neither read nor written
        sp.draw_point(1, 1, c.alpha);
        EXPECT_TRUE(PixelIs(sp, 1, 1, c.want)) << "alpha " << c.alpha;
        EXPECT_TRUE(SketchPainter::mask->get(5));
        EXPECT_FALSE(SketchPainter::mask->get(0));
    }
    // The blend reads the old pixel with 111 in each channel's low bits.
    SketchPainter sp(4, 4, 0);
    sp.buf[0] = 0x0000;
    set_pencil(sp, 1, true);
    sp.setPenColor(ZuColor(255, 255, 255));
    sp.draw_point(0, 0, 128);
    EXPECT_TRUE(PixelIs(sp, 0, 0, SketchPainter::pack_color(ZuColor(131, 131, 131))));
}

// In every direction the thick band keeps its width across the segment: the
// runs lie along the right axis, are as long as the slope needs and centred.
TEST(HardStroke, ThickBandHasConstantWidthInEveryDirection)
{
    const int size = 120, c = 60;
    for (unsigned width : {7u, 10u, 25u}) {
        for (int dir = 0; dir < 16; ++dir) {
            double angle = dir * 3.14159265358979 / 8 + 0.1;
            int x1 = c + int(std::lround(40 * std::cos(angle)));
            int y1 = c + int(std::lround(40 * std::sin(angle)));
            SCOPED_TRACE(testing::Message() << "width " << width << " to (" << x1 << ", " << y1 << ")");
            SketchPainter sp(size, size, 0);
            set_pencil(sp, width, false);
            sp.draw_line(c, c, x1, y1, false);
            double vx = x1 - c, vy = y1 - c, len = std::hypot(vx, vy);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    double t = ((x - c) * vx + (y - c) * vy) / (len * len);
                    if (t < 0.25 || t > 0.75)
                        continue; // the caps are cut by steps; judge the middle
                    double d = std::fabs((x - c) * vy - (y - c) * vx) / len;
                    bool painted = sp.buf[x + y * size] != kWhite;
                    if (d <= width / 2.0 - 1.0) {
                        ASSERT_TRUE(painted) << "pixel (" << x << ", " << y << ") at distance " << d << " is white";
                    }
                    if (d >= width / 2.0 + 1.0) {
                        ASSERT_FALSE(painted) << "pixel (" << x << ", " << y << ") at distance " << d << " is painted";
                    }
                }
            }
        }
    }
}
