#pragma once

#include <cstdint>

// An 8-bit RGB color without alpha. Ints are stored as their low 8 bits.
struct ZuColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;

    ZuColor() : red(255), green(255), blue(255) {}
    ZuColor(int r, int g, int b)
        : red(static_cast<uint8_t>(r)), green(static_cast<uint8_t>(g)), blue(static_cast<uint8_t>(b))
    {
    }

    void setRgb(int r, int g, int b)
    {
        red = static_cast<uint8_t>(r);
        green = static_cast<uint8_t>(g);
        blue = static_cast<uint8_t>(b);
    }
    bool operator==(const ZuColor& o) const { return red == o.red && green == o.green && blue == o.blue; }
    bool operator!=(const ZuColor& o) const { return !(*this == o); }
};
