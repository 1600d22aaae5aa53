/*
 * Draws a strip of color slots into a pixel buffer, with a palette image as background and the
 * user's own colors painted over it. The colors, their changed flags and the image are static, so
 * every palette object shares them and only the size is its own. A slot shows its stored color
 * only while its flag is set.
 */
#include "panels/colorpalette.h"

#include <cmath>

#include "engine/sketchpainter.h"
#include "panels/settings.h"
#include "platform/platformlog.h"

std::vector<uint16_t> ColorPalette::colors(ColorPalette::kSlots, 0);
std::vector<bool> ColorPalette::changeds;
std::optional<ResourceImage> ColorPalette::img;
const char* const ColorPalette::Filename = "brindlefen_colorpallete.tiff";
const uint16_t ColorPalette::init_colors[ColorPalette::kSlots] = {
    0x0000, 0x1000, 0x0100, 0x0010, 0x0001, 0x8000, 0x0800, 0x0080, 0x0008, 0xFFFF,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};

ColorPalette::ColorPalette(uint32_t w, uint32_t h) : width(w), height(h)
{
    // Only the first palette sets up the flags; later ones must leave the slots the user has
    // already set.
    if (changeds.empty()) {
        changeds.assign(kSlots, false);
        if (colors.size() < kSlots)
            colors.resize(kSlots, 0);
    }
}

void ColorPalette::setImage(const std::string& name)
{
    const std::string used = name.empty() ? Settings::getPaletteFileName() : name;
    std::optional<ResourceImage> loaded = loadResourceImage(used);
    platform::nslogf("ColorPalette::setImage: %s\n", used.c_str());
    if (!loaded) {
        loaded = loadResourceImage(Filename);
        if (!loaded)
            platform::nslogf("palette image %s does not exist\n", used.c_str());
    }
    // Stored even when both loads failed: an empty img is what sends infoImage() to the built-in
    // colors.
    img = std::move(loaded);
}

unsigned ColorPalette::getIndex(unsigned x, unsigned) const
{
    if (width == 0)
        return 0;
    // Multiplying first keeps the fraction: with 20 slots and width 200, x 199 gives slot 19. An x
    // equal to width gives 20, which the setters ignore.
    return (x * kSlots) / width;
}

void ColorPalette::setColor(unsigned index, uint16_t pixel)
{
    if (index >= kSlots)
        return;
    colors[index] = pixel;
    changeds[index] = true;
}

void ColorPalette::setColor(unsigned x, unsigned y, uint16_t pixel)
{
    setColor(getIndex(x, y), pixel);
}

void ColorPalette::setChanged(unsigned index, bool changed)
{
    if (index >= kSlots)
        return;
    // Clearing the flag leaves the color stored, so setting it again brings that color back,
    // unless infoImage() ran without an image in between and replaced it.
    changeds[index] = changed;
}

void ColorPalette::infoImage(uint16_t* buf) const
{
    const int iw = img ? img->width : 0;
    const int ih = img ? img->height : 0;
    const bool usable = iw > 0 && ih > 0 && img->rgb.size() >= size_t(iw) * size_t(ih) * 3;

    if (usable) {
        // Nearest neighbour over the whole image.
        const uint8_t* src = img->rgb.data();
        for (uint32_t j = 0; j < height; ++j) {
            // As j stays below height, the row stays below ih: 50 image rows on a height of 20 put
            // j 19 at row 47.
            const size_t sr = size_t(std::floor(double(ih) * j / height));
            for (uint32_t i = 0; i < width; ++i) {
                const size_t sc = size_t(std::floor(double(iw) * i / width));
                const uint8_t* p = src + (sr * size_t(iw) + sc) * 3;
                buf[i + size_t(j) * width] = SketchPainter::pack_color(ZuColor(p[0], p[1], p[2]));
            }
        }
    } else {
        // Without an image the built-in colors become the user's for good.
        for (unsigned s = 0; s < kSlots; ++s) {
            if (!changeds[s]) {
                colors[s] = init_colors[s];
                changeds[s] = true;
            }
        }
    }

    for (uint32_t i = 0; i < width; ++i) {
        // The same mapping as getIndex(), so a click lands on the slot drawn there. Slots may
        // differ by a column: at width 50 with 20 slots, slot 0 takes columns 0 to 2 and slot 1
        // takes 3 and 4.
        const unsigned s = (i * kSlots) / width;
        if (!changeds[s])
            continue;
        for (uint32_t j = 0; j < height; ++j)
            buf[i + size_t(j) * width] = colors[s];
    }
}
