/*
 * Checks what drawing into an offscreen picture leaves in its pixels: fills, blend modes,
 * transforms, text and the images made from it. Each test draws into a small picture and reads
 * single pixels back as 32-bit ARGB values, which the helpers split into channels. Transforms,
 * fill color and blend mode are state of the picture and affect the drawing that follows, so the
 * order of calls matters throughout.
 */
#include "platform/offscreenpicture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Alpha is the top byte, then red, green and blue: 0xFF0000FF is opaque blue.
uint32_t alphaOf(uint32_t argb) { return argb >> 24; }
uint32_t redOf(uint32_t argb) { return (argb >> 16) & 0xFF; }
uint32_t greenOf(uint32_t argb) { return (argb >> 8) & 0xFF; }
uint32_t blueOf(uint32_t argb) { return argb & 0xFF; }

class OffscreenPictureTest : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so ensureApplication() has to bear repeated calls
    // within one process.
    void SetUp() override { OffscreenPicture::ensureApplication(); }
};

TEST_F(OffscreenPictureTest, StartsTransparentAndAnImpossibleSizeGivesANullPicture)
{
    OffscreenPicture picture(8, 4);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 8);
    EXPECT_EQ(picture.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(picture.pixel(x, y), 0u) << "at " << x << "," << y;

    // A zero width, a zero height and a negative width; the constructor reports all of them
    // through isNull().
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
        OffscreenPicture null_picture(w, h);
        EXPECT_TRUE(null_picture.isNull()) << w << " x " << h;
        // Everything is harmless on a null picture.
        null_picture.setFillColor(1, 0, 0, 1);
        null_picture.fillRect(ZuRect(0, 0, 2, 2));
        null_picture.drawString("S", 0, 0, 12, ZuColor(0, 0, 0));
        EXPECT_EQ(null_picture.pixel(0, 0), 0u);
        EXPECT_TRUE(null_picture.makeImage().isNull());
    }
}

TEST_F(OffscreenPictureTest, FillCoversExactlyTheRectangle)
{
    OffscreenPicture picture(10, 10);
    picture.setFillColor(0, 0, 1, 1);
    picture.fillRect(ZuRect(2, 3, 4, 5));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The far edges are exclusive: x 2 with width 4 covers columns 2 to 5, and y 3 with
            // height 5 covers rows 3 to 7.
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            ASSERT_EQ(picture.pixel(x, y), inside ? 0xFF0000FFu : 0u) << "at " << x << "," << y;
        }
    }
}

// Fill of opaque red over a given backdrop, in each blend mode.
struct BlendCase {
    const char* name;
    OffscreenPicture::BlendMode mode;
    double backdrop_alpha; // white backdrop, 0 for none
    uint32_t alpha;        // expected coverage of the result, 0..255
    bool red;              // the result is pure red (when not fully transparent)
};

class OffscreenPictureBlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(OffscreenPictureBlendTest, RedOverWhite)
{
    const BlendCase& c = GetParam();
    OffscreenPicture picture(4, 4);
    // With no backdrop the picture stays fully transparent.
    if (c.backdrop_alpha > 0) {
        picture.setFillColor(1, 1, 1, c.backdrop_alpha);
        picture.fillRect(ZuRect(0, 0, 4, 4));
    }
    // Set only after the backdrop is painted, so that the mode applies to the red fill alone.
    picture.setBlendMode(c.mode);
    picture.setFillColor(1, 0, 0, 1);
    picture.fillRect(ZuRect(0, 0, 4, 4));

    const uint32_t p = picture.pixel(1, 1);
    // One step of tolerance for rounding: 30 % of 255 is 76.5, which may be stored as 76 or 77.
    EXPECT_NEAR(double(alphaOf(p)), double(c.alpha), 1.0) << std::hex << p;
    if (c.red && c.alpha > 0) {
        EXPECT_EQ(redOf(p), 255u) << std::hex << p;
        EXPECT_EQ(greenOf(p), 0u) << std::hex << p;
        EXPECT_EQ(blueOf(p), 0u) << std::hex << p;
    }
}

// XOR keeps each side only where the other is absent. With an opaque source the coverage is 1 -
// backdrop: 0.3 over 70 % white, 1 over nothing, 0 over opaque white. None of the white remains,
// hence pure red.
INSTANTIATE_TEST_SUITE_P(
    Modes, OffscreenPictureBlendTest,
    ::testing::Values(
        // What the layer panel relies on: XOR over 70 % white leaves red at 30 %.
        BlendCase{"XorOverSeventyPercentWhite", OffscreenPicture::kBlendXor, 0.7, 77, true},
        BlendCase{"XorOverNothing", OffscreenPicture::kBlendXor, 0.0, 255, true},
        BlendCase{"XorOverOpaqueClears", OffscreenPicture::kBlendXor, 1.0, 0, false},
        BlendCase{"NormalCoversAnything", OffscreenPicture::kBlendNormal, 0.7, 255, true}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST_F(OffscreenPictureTest, TranslateAndScaleMoveLaterDrawing)
{
    // Flipping the y axis, as a bottom-up context would: row 0 of the flipped
    // system is the picture's last row.
    OffscreenPicture picture(6, 6);
    // The scale applies inside the translated system, so y maps to 6 - y. The rectangle from y 0
    // to 1 lands between 5 and 6, which is row 5; the opposite order of calls would move it out of
    // the picture.
    picture.translate(0, 6);
    picture.scale(1, -1);
    picture.setFillColor(0, 1, 0, 1);
    picture.fillRect(ZuRect(1, 0, 2, 1));
    EXPECT_EQ(picture.pixel(1, 5), 0xFF00FF00u);
    EXPECT_EQ(picture.pixel(2, 5), 0xFF00FF00u);
    EXPECT_EQ(picture.pixel(1, 0), 0u);

    OffscreenPicture scaled(8, 8);
    scaled.scale(2, 2);
    scaled.setFillColor(0, 1, 0, 1);
    // Doubling turns the unit square at (1, 1) into pixels 2 and 3 on both axes, so 1 and 4 lie
    // just outside.
    scaled.fillRect(ZuRect(1, 1, 1, 1));
    EXPECT_EQ(scaled.pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(scaled.pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(scaled.pixel(1, 1), 0u);
    EXPECT_EQ(scaled.pixel(4, 4), 0u);
}

TEST_F(OffscreenPictureTest, StringsStayBelowAndRightOfTheirPointWithinOneLine)
{
    for (const ZuColor& color : {ZuColor(0, 0, 0), ZuColor(255, 255, 255)}) {
        OffscreenPicture picture(60, 40);
        picture.drawString("S@9", 10, 8, 12, color);
        int inked = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                const uint32_t p = picture.pixel(x, y);
                if (alphaOf(p) == 0)
                    continue;
                // The point is (10, 8). Ink may begin one column early, at 9, and has 16 rows, 8
                // to 23.
                ++inked;
                // A 12-point line is 12 pixels here, with a little room for the descent.
                EXPECT_GE(x, 9) << "ink left of the point at " << x << "," << y;
                EXPECT_GE(y, 8) << "ink above the point at " << x << "," << y;
                EXPECT_LT(y, 8 + 16) << "ink below one line at " << x << "," << y;
                // Colors are compared only where the ink is opaque; partly covered edge pixels may
                // hold rounded channels.
                if (alphaOf(p) == 255) {
                    EXPECT_EQ(redOf(p), uint32_t(color.red)) << x << "," << y;
                    EXPECT_EQ(blueOf(p), uint32_t(color.blue)) << x << "," << y;
                }
            }
        }
        // Transparent pixels are skipped above, so a blank picture would pass without this count.
        EXPECT_GT(inked, 20) << "the string left almost no ink";
    }
}

TEST_F(OffscreenPictureTest, ImageIsACopyOfThePictureAsItStands)
{
    OffscreenPicture picture(5, 3);
    picture.setFillColor(0, 0, 1, 1);
    picture.fillRect(ZuRect(0, 0, 5, 3));
    PlatformImage image = picture.makeImage();
    // Later drawing does not reach an image already made.
    picture.setFillColor(1, 0, 0, 1);
    // Repaints the whole area, so an image sharing the picture's pixels would turn red.
    picture.fillRect(ZuRect(0, 0, 5, 3));

    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.height(), 3);
    EXPECT_EQ(image.pixel(4, 2), ZuColor(0, 0, 255));
}

} // namespace
