/*
 * Loads two bundled TIFFs by name and checks the size and packing of the decoded RGB bytes, reads
 * two palette colours back by offset, and expects an empty optional for names that match no image.
 */
#include <gtest/gtest.h>

#include "platform/resourceimage.h"

namespace {

TEST(ResourceImage, ShippedPanelImagesDecodeToPackedRgbRows)
{
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"brindlefen_toolpanel.tiff", 480, 48},
        {"brindlefen_colorpallete.tiff", 200, 10},
    };
    for (const Case& c : cases) {
        const auto image = loadResourceImage(c.name);
        ASSERT_TRUE(image.has_value()) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->height, c.height) << c.name;
        // Three bytes a pixel and nothing between rows, whatever the decoder pads.
        EXPECT_EQ(image->rgb.size(), size_t(c.width) * size_t(c.height) * 3) << c.name;
    }
}

TEST(ResourceImage, PaletteSlotsReadBackAtTheirPackedOffsets)
{
    const auto image = loadResourceImage("brindlefen_colorpallete.tiff");
    ASSERT_TRUE(image.has_value());
    // Slot 0 is black and slot 4 white, on every row; slots are 10 pixels wide.
    for (int row : {0, image->height - 1}) {
        // Pixel 5 lies in the middle of slot 0 (pixels 0 to 9) and pixel 45 in the middle of slot
        // 4 (40 to 49). At a width of 200, row 1 starts at pixel 200, which is byte 600.
        const uint8_t* black = image->rgb.data() + (size_t(row) * image->width + 5) * 3;
        const uint8_t* white = image->rgb.data() + (size_t(row) * image->width + 45) * 3;
        EXPECT_EQ(black[0] + black[1] + black[2], 0) << "row " << row;
        // The AND is 255 only if all three channels are 255.
        EXPECT_EQ(white[0] & white[1] & white[2], 255) << "row " << row;
    }
}

TEST(ResourceImage, MissingNamesGiveNothing)
{
    for (const char* name : {"", "hoge", "no_such_image.tiff", "../CMakeLists.txt", "/etc/hostname"})
        EXPECT_FALSE(loadResourceImage(name).has_value()) << name;
}

} // namespace
