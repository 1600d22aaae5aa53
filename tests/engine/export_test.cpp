/*
 * Checks what a SketchPainter raster exports: images cut out by rectangle, and their PNG and JPEG
 * bytes. Each image pixel is packed back to 16 bits and compared with the raster pixel it came
 * from. The encoded data is judged only by its size and leading bytes, not decoded.
 */
#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "engine/zuimageutil.h"
#include "tests/engine/raster_test_util.h"

namespace {

void paint_pattern(SketchPainter& sp)
{
    // Every channel value at least once, and bit 0 set on some pixels: the
    // image must ignore it.
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x)
            sp.buf[x + y * sp.width] = uint16_t((x * 2654435761u + y * 40503u) >> 7);
}

::testing::AssertionResult image_matches(const PlatformImage& img, const SketchPainter& sp, int ox, int oy)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Bit 0 carries no color, so it is masked off; the other 15 bits must survive the
            // round trip.
            uint16_t want = sp.buf[(ox + x) + (oy + y) * sp.width] & 0xFFFE;
            uint16_t got = SketchPainter::pack_color(img.pixel(x, y));
            if (got != want)
                return ::testing::AssertionFailure() << "image pixel (" << x << ", " << y << ") packs to " << hex16(got)
                                                     << ", raster has " << hex16(want);
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RasterExport, ImagePixelsMatchTheRaster)
{
    SketchPainter sp(48, 20, 0);
    paint_pattern(sp);
    // An overhanging rectangle keeps its overlap: from x 40, width 20 stops at 48 and leaves 8
    // columns; from -4, width 8 leaves columns 0 to 3.
    struct Case {
        ZuRect r;
        int x, y, w, h; // what the image shows
    } cases[] = {
        {{0, 0, 0, 0}, 0, 0, 48, 20},    // w x h of 0 stands for the whole raster
        {{5, 7, 0, 3}, 0, 0, 48, 20},
        {{3, 2, 10, 5}, 3, 2, 10, 5},
        {{40, 15, 20, 20}, 40, 15, 8, 5}, // cut at the raster's edge
        {{-4, -4, 8, 8}, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.r.x << "," << c.r.y << " " << c.r.w << "x" << c.r.h);
        PlatformImage img = sp.getUIImage(c.r);
        ASSERT_FALSE(img.isNull());
        // The size needs its own check, since image_matches walks only the pixels the image has.
        EXPECT_EQ(img.width(), c.w);
        EXPECT_EQ(img.height(), c.h);
        EXPECT_TRUE(image_matches(img, sp, c.x, c.y));
    }
    // Column 60 lies past the 48-pixel width, so nothing overlaps.
    EXPECT_TRUE(sp.getUIImage(ZuRect(60, 0, 5, 5)).isNull());
    EXPECT_TRUE(sp.getUIImage(ZuRect(0, 0, -3, 5)).isNull());
    EXPECT_TRUE(ZuImageUtil::uint16toUIImage(nullptr, 4, 0, 0, 4, 4).isNull());
}

TEST(RasterExport, PngOfAStrokeIsNotEmpty)
{
    SketchPainter sp(32, 32, 0);
    sp.drawLine(4, 4, 28, 20);
    PlatformImage img = sp.getUIImage(ZuRect());
    std::vector<uint8_t> png = img.pngData();
    // Stops the test before the signature bytes are indexed.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');
    std::vector<uint8_t> jpeg = img.jpegData(0.9);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_TRUE(PlatformImage().pngData().empty());
}
