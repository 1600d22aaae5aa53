/*
 * Paints the square for one hue and maps a touch back to chroma and luminance, sent with that hue.
 */
#include "panels/satlum.h"

#include <cstddef>

#include "core/rgb_hsv.h"
#include "core/signalpool.h"

SatLum::SatLum() : buf(new uint16_t[size_t(kSide) * size_t(kSide)]()), hue(0) {}

SatLum::~SatLum()
{
    delete[] buf;
}

void SatLum::setColor(unsigned h)
{
    hue = h;
    RGB_HSV color;
    for (int32_t r = 0; r < kSide; ++r) {
        for (int32_t i = 0; i < kSide; ++i) {
            // Steps of 1.5 so that 170 reaches 255.
            color.setHCL(hue, uint32_t((3 * r) >> 1), uint32_t((3 * i) >> 1));
            buf[r * kSide + i] = color.packed();
        }
    }
}

void SatLum::clicked(int x, int y)
{
    // The row gives chroma, the column luminance; the far edge, 170, becomes 43520 / 171 = 254.
    const int s = (y * 256) / kSide;
    const int l = (x * 256) / kSide;
    SignalPool::satlum_selected(int(hue), s, l);
}
