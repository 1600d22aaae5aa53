#pragma once

#include <cstdint>

#include "platform/platformimage.h"

class ZuImageUtil {
public:
    // An image of the w x h pixels starting at buf[x + y * stride]. The image
    // holds its own converted copy, so the raster may change afterwards. A null
    // buf or an empty size gives a null image.
    static PlatformImage uint16toUIImage(const uint16_t* buf, int stride, int x, int y, int w, int h);
};
