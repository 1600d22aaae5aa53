#pragma once

#include <cstdint>

#include "platform/platformimage.h"

class ZuImageUtil {
public:
    // One of our pixel's five-bit channels (red at 11, green at 6, blue at
    // 1) as eight bits, the top bits repeated below, as the PNG export and
    // the screen widen them.
    static uint8_t channel8(uint16_t pixel, int shift)
    {
        const unsigned v = (pixel >> shift) & 31u;
        return uint8_t((v << 3) | (v >> 2));
    }
    // The pixel as R, G, B bytes at out.
    static void toRGB(uint16_t pixel, uint8_t* out)
    {
        out[0] = channel8(pixel, 11);
        out[1] = channel8(pixel, 6);
        out[2] = channel8(pixel, 1);
    }

    // An image of the w x h pixels starting at buf[x + y * stride]. The image
    // holds its own converted copy, so the raster may change afterwards. A null
    // buf or an empty size gives a null image.
    static PlatformImage uint16toUIImage(const uint16_t* buf, int stride, int x, int y, int w, int h);
};
