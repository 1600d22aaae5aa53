#pragma once

// The 16-bit pixel
// ----------------
// Every raster, the screen buffer and every panel picture hold unsigned 16-bit
// pixels, native (little-endian) order, rows from the top without padding:
//
//     bit 15..11  red   (top 5 bits of the 8-bit channel)
//     bit 10..6   green
//     bit  5..1   blue
//     bit  0      no color: writers leave it 0, readers ignore it
//
// The spread form
// ---------------
// For blending and averaging a pixel is spread into 32 bits with each channel
// at the bottom of its own 10-bit field: red 20..29, green 10..19, blue 0..9.
// A field holds the sum of up to 32 five-bit values (31 * 32 = 992) without
// carrying into its neighbour, so one integer add sums three channels. Where up
// to 64 values are summed (the wide cloud) the four-bit variant keeps only the
// top 4 bits of each channel in the same field positions.
//
// A weighted sum whose weights add up to 32 goes back to a pixel by dividing
// each field by 32 (truncating) and moving it into place: spread_to_pixel32.

#include <cstdint>

#include "core/zucolor.h"

inline uint32_t pixel_to_spread(uint16_t p)
{
    return (uint32_t(p) & 0xF800) << 9 | (uint32_t(p) & 0x07C0) << 4 | ((uint32_t(p) >> 1) & 0x1F);
}

inline uint32_t color_to_spread(const ZuColor& c)
{
    return uint32_t(c.red >> 3) << 20 | uint32_t(c.green >> 3) << 10 | uint32_t(c.blue >> 3);
}

// Fields holding 32 x a five-bit channel back to a pixel, bit 0 clear.
inline uint16_t spread_to_pixel32(uint32_t v)
{
    return uint16_t((v & 0x3E000000) >> 14 | (v & 0x000F8000) >> 9 | (v & 0x000003E0) >> 4);
}

inline uint32_t pixel_to_spread4(uint16_t p)
{
    return ((uint32_t(p) >> 12) << 20) | ((uint32_t(p) & 0x0780) << 3) | ((uint32_t(p) & 0x003C) >> 2);
}

inline uint32_t color_to_spread4(const ZuColor& c)
{
    return uint32_t(c.red >> 4) << 20 | uint32_t(c.green >> 4) << 10 | uint32_t(c.blue >> 4);
}
