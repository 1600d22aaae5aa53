/*
 * Checks the 20 color slots that palettes share through static members, and the strip that
 * infoImage draws from them. A slot shows its user color when its flag in changeds is set, and
 * otherwise the palette image scaled to the strip. The fixture swaps the shared state out around
 * each test, draw renders a strip into a fresh buffer, and slot_pixel gives the value expected
 * from slot_image.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "panels/colorpalette.h"

namespace {

// The palette's slots and image are class-level: each test starts from a
// fresh palette state and puts the previous one back afterwards.
class ColorPaletteTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_colors = ColorPalette::colors;
        saved_changeds = ColorPalette::changeds;
        saved_img = ColorPalette::img;
        ColorPalette::colors.assign(ColorPalette::kSlots, 0);
        // Left empty rather than filled with false, so the first palette built in a test has to
        // create the flags.
        ColorPalette::changeds.clear();
        ColorPalette::img.reset();
    }
    void TearDown() override
    {
        ColorPalette::colors = saved_colors;
        ColorPalette::changeds = saved_changeds;
        ColorPalette::img = saved_img;
    }

    // A 20 x 1 image whose pixel s packs to a color unique to s.
    static ResourceImage slot_image()
    {
        ResourceImage image;
        image.width = 20;
        image.height = 1;
        for (int s = 0; s < 20; ++s) {
            // Red and green move by 8 per slot, red from 0 to 152 and green from 255 to 103. That
            // is one step of a five-bit channel, so neighbouring slots stay distinct after
            // packing.
            image.rgb.push_back(uint8_t(s * 8));
            image.rgb.push_back(uint8_t(255 - s * 8));
            image.rgb.push_back(uint8_t(128));
        }
        return image;
    }
    // Repeats the color formula of slot_image, so the two must change together.
    static uint16_t slot_pixel(int s)
    {
        return SketchPainter::pack_color(ZuColor(s * 8, 255 - s * 8, 128));
    }

    static std::vector<uint16_t> draw(const ColorPalette& p)
    {
        // The filler makes a pixel that infoImage skips show up as 0x5555, where a zero could pass
        // for black.
        std::vector<uint16_t> buf(size_t(p.width) * p.height, 0x5555);
        p.infoImage(buf.data());
        return buf;
    }

    std::vector<uint16_t> saved_colors;
    std::vector<bool> saved_changeds;
    std::optional<ResourceImage> saved_img;
};

TEST_F(ColorPaletteTest, FirstPaletteCreatesTwentyUnsetSlots)
{
    ColorPalette first(300, 30);
    EXPECT_EQ(ColorPalette::changeds, std::vector<bool>(20, false));
    EXPECT_EQ(ColorPalette::colors.size(), 20u);

    // A later palette of another size shares them and resets nothing.
    first.setColor(5u, uint16_t(0x1234));
    ColorPalette second(460, 29);
    EXPECT_TRUE(ColorPalette::changeds[5]);
    EXPECT_EQ(ColorPalette::colors[5], 0x1234);
}

TEST_F(ColorPaletteTest, IndexComesFromTheColumnOnly)
{
    ColorPalette p(300, 30);
    // A slot is 300 / 20 = 15 columns wide, so the cases sit on both sides of slot edges: 14 * 20
    // / 300 gives 0, 15 gives 1, 149 gives 9 and 150 gives 10.
    const struct {
        unsigned x, y, slot;
    } cases[] = {{0, 0, 0}, {14, 29, 0}, {15, 0, 1}, {149, 7, 9}, {150, 7, 10}, {299, 0, 19}};
    for (const auto& c : cases)
        EXPECT_EQ(p.getIndex(c.x, c.y), c.slot) << "x " << c.x;
}

TEST_F(ColorPaletteTest, ImageIsScaledToTheStripByNearestNeighbour)
{
    // Set before drawing, because a strip drawn without an image ends up with user colors in all
    // its slots.
    ColorPalette::img = slot_image();
    ColorPalette p(300, 30);
    const auto buf = draw(p);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(buf[size_t(y) * 300 + x], slot_pixel(x / 15)) << "at (" << x << ", " << y << ")";
}

TEST_F(ColorPaletteTest, TallImageRowsAreSampledDownTheStrip)
{
    // Two rows: the top half of the strip shows row 0, the bottom half row 1.
    ResourceImage image;
    image.width = 1;
    image.height = 2;
    // Three bytes per pixel, row after row: red, which packs to 0xF800, then blue, which packs to
    // 0x003E.
    image.rgb = {255, 0, 0, 0, 0, 255};
    ColorPalette::img = image;
    ColorPalette p(4, 6);
    const auto buf = draw(p);
    // Row y samples image row y * 2 / 6, so y = 2 still gives 0 and y = 3 gives 1.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(buf[size_t(y) * 4 + 2], y < 3 ? 0xF800 : 0x003E) << "row " << y;
}

TEST_F(ColorPaletteTest, UserSlotIsSharedByStripsOfDifferentSizes)
{
    ColorPalette::img = slot_image();
    ColorPalette panel_strip(300, 30);
    ColorPalette tool_strip(460, 29);
    const auto tool_before = draw(tool_strip);

    panel_strip.setColor(3u, uint16_t(0xF800));
    for (const ColorPalette* p : {&panel_strip, &tool_strip}) {
        const auto buf = draw(*p);
        for (uint32_t x = 0; x < p->width; ++x) {
            // Slot 3 covers columns 45 to 59 of the 300 wide strip and 69 to 91 of the 460 wide
            // one.
            const bool in_slot = (x * 20) / p->width == 3;
            for (uint32_t y = 0; y < p->height; ++y)
                ASSERT_EQ(buf[y * p->width + x], in_slot ? 0xF800 : slot_pixel(int(x * 20 / p->width)))
                    << "strip " << p->width << " at (" << x << ", " << y << ")";
        }
    }

    // Clearing the flag brings the image back.
    tool_strip.setChanged(3, false);
    // The color was set through the other strip, so this also shows that the flags are shared.
    EXPECT_EQ(draw(tool_strip), tool_before);
}

TEST_F(ColorPaletteTest, SetColorByPositionPicksTheSlotUnderIt)
{
    ColorPalette::img = slot_image();
    ColorPalette p(300, 30);
    // The three-argument form takes a position, the two-argument form a slot number. Column 299
    // gives 299 * 20 / 300 = 19, the last slot.
    p.setColor(299u, 12u, uint16_t(0x07C0));
    EXPECT_TRUE(ColorPalette::changeds[19]);
    EXPECT_EQ(ColorPalette::colors[19], 0x07C0);

    // Past the strip or the slots: nothing changes (and nothing is written
    // beyond the 20 slots).
    p.setColor(300u, 0u, uint16_t(0xFFFF));
    // Column 300 above works out to this same index 20, the first one past the end.
    p.setColor(20u, uint16_t(0xFFFF));
    p.setChanged(25, true);
    EXPECT_EQ(ColorPalette::colors.size(), 20u);
    EXPECT_EQ(ColorPalette::changeds.size(), 20u);
    EXPECT_EQ(ColorPalette::colors[19], 0x07C0);
    // An index wrapped round instead of rejected would show here, since 20 would land on slot 0
    // and 25 on slot 5.
    for (int s = 0; s < 19; ++s)
        EXPECT_FALSE(ColorPalette::changeds[s]) << "slot " << s;
}

TEST_F(ColorPaletteTest, WithoutImageTheInitialColorsBecomeUserColors)
{
    ColorPalette p(300, 30);
    p.setColor(2u, uint16_t(0x1234)); // set by the user before: kept
    const auto buf = draw(p);

    for (unsigned s = 0; s < 20; ++s) {
        EXPECT_TRUE(ColorPalette::changeds[s]) << "slot " << s;
        const uint16_t want = s == 2 ? 0x1234 : ColorPalette::init_colors[s];
        EXPECT_EQ(ColorPalette::colors[s], want) << "slot " << s;
        // The first pixel of the slot's cell, and below it the last one, in row 29 and column s *
        // 15 + 14.
        EXPECT_EQ(buf[s * 15], want) << "slot " << s;
        EXPECT_EQ(buf[29 * 300 + s * 15 + 14], want) << "slot " << s;
    }
    // White here is 0xFFFF, while packed white is 0xFFFE: slot values reach the strip without
    // being packed again.
    EXPECT_EQ(ColorPalette::colors[9], 0xFFFF);
    EXPECT_EQ(ColorPalette::colors[10], 0x0000);
    // Zero is a valid user color, so the flag and not the value tells whether a slot is set.
    EXPECT_EQ(ColorPalette::colors[19], 0x0000);

    // They stay user colors once an image turns up.
    ColorPalette::img = slot_image();
    EXPECT_EQ(draw(p)[9 * 15], 0xFFFF);
}

TEST_F(ColorPaletteTest, EmptyNameTriesTheSettingsNameThenTheBuiltInImage)
{
    // At 20 x 1 each slot is exactly one pixel, so the strip can be compared color by color.
    ColorPalette p(20, 1);
    testing::internal::CaptureStderr();
    p.setImage("");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ColorPalette::setImage: hoge"), std::string::npos) << log;

    // The built-in palette: twenty different colors, black and white among them.
    ASSERT_TRUE(ColorPalette::img.has_value());
    const auto strip = draw(p);
    std::vector<uint16_t> seen;
    for (uint16_t px : strip) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), px), 0) << std::hex << px << " twice";
        seen.push_back(px);
    }
    EXPECT_NE(std::count(strip.begin(), strip.end(), 0x0000), 0);
    // Image colors are packed, which leaves the lowest bit clear, so white is 0xFFFE here and not
    // 0xFFFF.
    EXPECT_NE(std::count(strip.begin(), strip.end(), 0xFFFE), 0);
}

} // namespace
