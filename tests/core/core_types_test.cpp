/*
 * Pins down the value types that the drawing code builds on: rectangle containment and
 * intersection, how colors and pens store what they are given, and the spread form of pixels. The
 * spread form puts the three channels of a pixel into separate fields of one 32-bit word, so that
 * many pixels can be added at once and averaged afterwards. The tests are independent of each
 * other.
 */
#include <gtest/gtest.h>

#include "core/pixel.h"
#include "core/zucolor.h"
#include "core/zupair.h"
#include "core/zupen.h"

// The right and bottom edges are outside, so a width of 10 covers 0 to 9. A rectangle with a zero
// or negative side contains nothing, not even its own corner.
TEST(ZuRect, ContainsIsHalfOpen)
{
    struct Case {
        ZuRect r;
        int px, py;
        bool inside;
    } cases[] = {
        {{0, 0, 10, 10}, 0, 0, true},   {{0, 0, 10, 10}, 9, 9, true},   {{0, 0, 10, 10}, 10, 0, false},
        {{0, 0, 10, 10}, 0, 10, false}, {{0, 0, 10, 10}, -1, 5, false}, {{-5, -5, 1, 1}, -5, -5, true},
        {{3, 4, 0, 5}, 3, 4, false},    {{3, 4, 5, -1}, 3, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.r.contains(c.px, c.py), c.inside)
            << "(" << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h << ") at " << c.px << "," << c.py;
}

// Disjoint rectangles give negative sizes: the left edge is max(0, 20) = 20 and the right edge
// min(10, 25) = 10, so the width is -10. Whoever uses the result has to test both sides for being
// positive; the touching pair has width 0 but still height 5.
TEST(ZuRect, IntersectionIsNotClamped)
{
    struct Case {
        ZuRect a, b, want;
    } cases[] = {
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, -10, -10}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
        {{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        ZuRect got = c.a & c.b;
        EXPECT_EQ(got, c.want) << got.x << "," << got.y << "," << got.w << "," << got.h;
        EXPECT_EQ(c.b & c.a, c.want);
    }
    ZuRect r(1, 2, 3, 4);
    r.moveBy(-3, 5);
    EXPECT_EQ(r, ZuRect(-2, 7, 3, 4));
    r.setRect(9, 8, 7, 6);
    EXPECT_EQ(r, ZuRect(9, 8, 7, 6));
    EXPECT_EQ(ZuPair(1, -2) + ZuPair(10, 20), ZuPair(11, 18));
}

TEST(ZuColorAndPen, DefaultsAndStoringRules)
{
    EXPECT_EQ(ZuColor(), ZuColor(255, 255, 255));
    EXPECT_EQ(ZuColor(256, -1, 511), ZuColor(0, 255, 255)); // low 8 bits of each int
    ZuColor c;
    // 300 is stored as 300 - 256 = 44; it wraps and is not clamped to 255.
    c.setRgb(300, 2, 3);
    EXPECT_EQ(c, ZuColor(44, 2, 3));

    ZuPen pen;
    EXPECT_EQ(pen.width(), 3u);
    // dwidth is the width in 256ths of a pixel: 3 * 256 = 768, and 50 * 256 = 12800 below.
    EXPECT_EQ(pen.dwidth(), 768u);
    EXPECT_EQ(pen.color(), ZuColor(0, 0, 0));
    EXPECT_EQ(pen.paperColor(), ZuColor(255, 255, 255));
    pen.setWidth(50);
    EXPECT_EQ(pen.dwidth(), 12800u);

    ZuPen red(ZuColor(200, 10, 20), 7);
    EXPECT_EQ(red.color(), ZuColor(200, 10, 20));
    EXPECT_EQ(red.dwidth(), 7u * 256u);
    EXPECT_EQ(red.paperColor(), ZuColor(255, 255, 255));
    red.setPaperColor(ZuColor(1, 2, 3));
    EXPECT_EQ(red.paperColor(), ZuColor(1, 2, 3));
}

// Each channel's five bits sit at the bottom of a ten-bit step, which holds up to 1023. Thirty-two
// full channels add up to 32 * 31 = 992 and fit; a thirty-fourth would carry into the next
// channel.
TEST(SpreadForm, FieldsSumWithoutCarrying)
{
    EXPECT_EQ(pixel_to_spread(0xFFFE), 0x1F07C1Fu);
    EXPECT_EQ(pixel_to_spread(0xFFFF), 0x1F07C1Fu); // bit 0 carries no color
    uint32_t sum = 0;
    for (int i = 0; i < 32; ++i)
        sum += pixel_to_spread(0xFFFE);
    EXPECT_EQ(sum, 0x3E0F83E0u);
    EXPECT_EQ(spread_to_pixel32(sum), 0xFFFE);

    // Thirty-two copies of any pixel average back to that pixel without bit 0,
    // and the color's spread form agrees with the packed pixel's.
    for (uint32_t p = 0; p < 0x10000; p += 7) {
        // Multiplying by 32 stands for adding 32 copies, which the loop above has done in single
        // steps.
        uint32_t s = pixel_to_spread(uint16_t(p));
        ASSERT_EQ(spread_to_pixel32(s * 32), p & 0xFFFE) << std::hex << p;
        // Red lies in bits 11 to 15, green in 6 to 10 and blue in 1 to 5; the shifts bring each to
        // the top of a byte.
        ZuColor c(int((p >> 8) & 0xF8), int((p >> 3) & 0xF8), int((p << 2) & 0xF8));
        ASSERT_EQ(color_to_spread(c), s) << std::hex << p;
        ASSERT_EQ(color_to_spread4(c), pixel_to_spread4(uint16_t(p))) << std::hex << p;
    }
    // The four-bit form keeps each channel's top four bits in the same fields.
    EXPECT_EQ(pixel_to_spread4(0xFFFE), 0x00F03C0Fu);
    EXPECT_EQ(pixel_to_spread4(0x8420), 8u << 20 | 8u << 10 | 8u); // 5-bit 16 keeps its top four bits: 8
    // Dropping one bit per channel makes room for 64 pixels, where five-bit channels would reach
    // 64 * 31 = 1984 and carry.
    uint32_t sum4 = 0;
    for (int i = 0; i < 64; ++i)
        sum4 += pixel_to_spread4(0xFFFE);
    EXPECT_EQ(sum4, 64u * 15u << 20 | 64u * 15u << 10 | 64u * 15u); // 960 per field, no carry
}
