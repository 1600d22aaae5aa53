#include <gtest/gtest.h>

#include "core/rgb_hsv.h"

TEST(RGB_HSV, HueChromaLuminanceOfRgb)
{
    struct Case {
        uint32_t r, g, b, hue, chroma, lum;
    } cases[] = {
        {255, 0, 0, 256, 255, 75},   {0, 255, 0, 768, 255, 149},   {0, 0, 255, 1280, 255, 29},
        {255, 255, 0, 512, 255, 225}, {255, 0, 255, 0, 255, 105},  {0, 255, 255, 1024, 255, 179},
        {90, 90, 90, 0, 0, 90},      {255, 255, 255, 0, 0, 255},  {0, 0, 0, 0, 0, 0},
        {200, 100, 50, 256 + (50 * 256) / 150, 150, 123},
        {50, 100, 200, 1280 + (-50 * 256) / 150, 150, 96}, // truncates towards zero
    };
    for (const Case& c : cases) {
        RGB_HSV hsv;
        hsv.setRGB(c.r, c.g, c.b);
        EXPECT_EQ(hsv.hue(), c.hue) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsv.chroma(), c.chroma) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(hsv.luminance(), c.lum) << c.r << "," << c.g << "," << c.b;
    }
    EXPECT_EQ(RGB_HSV::luminance(255, 0, 0), 75u);
}

TEST(RGB_HSV, PackedKeepsTopFiveBits)
{
    RGB_HSV hsv;
    hsv.setPacked(0xFFFE);
    EXPECT_EQ(hsv.getColor(), ZuColor(248, 248, 248));
    EXPECT_EQ(hsv.val, 248u);
    hsv.setRGB(255, 128, 7);
    EXPECT_EQ(hsv.packed(), 0xFC00);
    hsv.setColor(ZuColor(8, 16, 24));
    EXPECT_EQ(hsv.packed(), (1 << 11) | (2 << 6) | (3 << 1));
}

TEST(RGB_HSV, SetHclReachesTheLuminanceAndClampsChroma)
{
    struct Case {
        uint32_t h, c, l;
        ZuColor want;
    } cases[] = {
        {256, 256, 76, {255, 0, 0}},     // the scaled red is 256: step down with m = 256
        {768, 0, 100, {100, 100, 100}},  // no chroma: grey
        {256, 256, 200, {255, 177, 177}}, // m = 79
        // m = 262 exceeds 256: the smallest channel would go negative and,
        // wrapping, turn a saturated orange nearly white. It stops at 0.
        {505, 256, 221, {255, 248, 0}},
        {1280, 256, 29, {0, 0, 247}},   // blue alone cannot pass luminance 30
        {0, 256, 0, {0, 0, 0}},
        {768, 256, 255, {254, 255, 254}}, // as bright as can be: almost white
    };
    for (const Case& c : cases) {
        RGB_HSV hsv;
        hsv.setHCL(c.h, c.c, c.l);
        EXPECT_EQ(hsv.getColor(), c.want) << "hcl " << c.h << "," << c.c << "," << c.l << " gave " << hsv.red << ","
                                          << hsv.green << "," << hsv.blue;
    }
}

// Over the whole input range the result is a valid color whose luminance is
// the one asked for, up to rounding and to what the largest channel at 255
// can reach.
TEST(RGB_HSV, SetHclStaysInRangeEverywhere)
{
    for (uint32_t h = 0; h < 1536; h += 7) {
        for (uint32_t c = 0; c <= 256; c += 8) {
            for (uint32_t l = 0; l <= 255; l += 3) {
                RGB_HSV hsv;
                hsv.setHCL(h, c, l);
                ASSERT_LE(hsv.red, 255u);
                ASSERT_LE(hsv.green, 255u);
                ASSERT_LE(hsv.blue, 255u);
                int got = int(RGB_HSV::luminance(hsv.red, hsv.green, hsv.blue));
                ASSERT_NEAR(got, int(l), 6) << "hcl " << h << "," << c << "," << l << " gave " << hsv.red << ","
                                            << hsv.green << "," << hsv.blue;
            }
        }
    }
}
