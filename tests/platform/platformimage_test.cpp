/*
 * Checks that an image made from 16-bit pixels keeps its colors through PNG encoding, can be cut
 * from a larger buffer, and handles missing or empty input.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "platform/platformimage.h"

// The encoded PNG decodes back to the same colors the 16-bit pixels hold.
TEST(PlatformImage, PngRoundTripKeepsEveryPixel)
{
    const int w = 37, h = 11;
    std::vector<uint16_t> pixels(size_t(w * h));
    // The product outgrows 16 bits and wraps, which spreads the values: pixel 37 is 65762 - 65536
    // = 226.
    for (int i = 0; i < w * h; ++i)
        pixels[size_t(i)] = uint16_t(i * 1777u + 13u); // bit 0 varies too: it carries no color
    PlatformImage img = PlatformImage::fromPixels16(pixels.data(), w, 0, 0, w, h);
    ASSERT_EQ(img.width(), w);
    ASSERT_EQ(img.height(), h);

    std::vector<uint8_t> png = img.pngData();
    QImage decoded = QImage::fromData(png.data(), int(png.size()), "PNG");
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t p = pixels[size_t(x + y * w)];
            QRgb c = decoded.pixel(x, y);
            ZuColor direct = img.pixel(x, y);
            // Five bits per channel, as the pixel holds them.
            int r = (p >> 11) & 31, g = (p >> 6) & 31, b = (p >> 1) & 31;
            // The decoder returns eight bits per channel; dropping the low three leaves the five
            // that the source pixel holds.
            ASSERT_EQ(qRed(c) >> 3, r) << "pixel (" << x << ", " << y << ") of 0x" << std::hex << p;
            ASSERT_EQ(qGreen(c) >> 3, g) << "pixel (" << x << ", " << y << ") of 0x" << std::hex << p;
            ASSERT_EQ(qBlue(c) >> 3, b) << "pixel (" << x << ", " << y << ") of 0x" << std::hex << p;
            ASSERT_EQ(direct, ZuColor(qRed(c), qGreen(c), qBlue(c))) << "pixel (" << x << ", " << y << ")";
        }
}

TEST(PlatformImage, SubRectangleAndNullCases)
{
    std::vector<uint16_t> pixels(64, 0xFFFE);
    // Rows are 8 pixels wide, so (2, 3) is index 26. 0xF800 sets just the five red bits, while the
    // 0xFFFE around it sets every color bit.
    pixels[2 + 3 * 8] = 0xF800; // red at (2, 3)
    // The cut starts at (2, 3) and measures 4 by 2, so the red pixel becomes (0, 0) of the image.
    PlatformImage img = PlatformImage::fromPixels16(pixels.data(), 8, 2, 3, 4, 2);
    ASSERT_EQ(img.width(), 4);
    ASSERT_EQ(img.height(), 2);
    EXPECT_EQ(img.pixel(0, 0), ZuColor(255, 0, 0));
    EXPECT_EQ(img.pixel(1, 0), ZuColor(255, 255, 255));
    EXPECT_EQ(img.pixel(9, 9), ZuColor(255, 255, 255)); // outside reads white

    EXPECT_TRUE(PlatformImage::fromPixels16(nullptr, 8, 0, 0, 4, 4).isNull());
    EXPECT_TRUE(PlatformImage::fromPixels16(pixels.data(), 8, 0, 0, 0, 4).isNull());
    PlatformImage none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.width(), 0);
    EXPECT_TRUE(none.jpegData(0.9).empty());
}
