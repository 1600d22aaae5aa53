/*
 * Computes one packed color per column and repeats it down the rows.
 */
#include "panels/hueline.h"

#include <algorithm>
#include <cstddef>

#include "core/rgb_hsv.h"

HueLine::HueLine(int width_, int height_)
    : width(std::max(width_, 0)), height(std::max(height_, 0)), buf(new uint16_t[size_t(width) * size_t(height)])
{
    RGB_HSV color;
    for (int32_t i = 0; i < width; ++i) {
        // The 64-bit product cannot overflow; at width 240 the last column gets 1536 * 239 / 240 =
        // 1529.
        color.setHCL(uint32_t((1536 * int64_t(i)) / width), 256, 128);
        const uint16_t p = color.packed();
        for (int32_t j = 0; j < height; ++j)
            buf[j * width + i] = p;
    }
}

HueLine::~HueLine()
{
    delete[] buf;
}
