#pragma once

#include <cstdint>

#include "core/zucolor.h"

// Integer conversions between RGB and hue / chroma / luminance.
//   hue        0..1535, six sectors of 256: 256 red, 768 green, 1280 blue
//   chroma     val - val_min; setHCL takes 256 as fully saturated
//   luminance  (76 r + 150 g + 30 b) >> 8, the weights adding up to 256
class RGB_HSV {
public:
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t val = 0;
    uint32_t val_min = 0;

    void setRGB(uint32_t r, uint32_t g, uint32_t b);
    void setColor(const ZuColor& c) { setRGB(c.red, c.green, c.blue); }
    // Unlike unpack_color, the three low bits of each channel stay 0.
    void setPacked(uint16_t p);
    uint16_t packed() const;
    ZuColor getColor() const { return ZuColor(int(red), int(green), int(blue)); }

    uint32_t luminance() const { return luminance(red, green, blue); }
    static uint32_t luminance(uint32_t r, uint32_t g, uint32_t b) { return (76 * r + 150 * g + 30 * b) >> 8; }
    uint32_t chroma() const { return val - val_min; }
    uint32_t hue() const;

    // Leaves val and val_min alone: callers read the result through getColor or packed.
    void setHCL(uint32_t h, uint32_t c, uint32_t l);
};
