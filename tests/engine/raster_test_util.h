/*
 * Lets tests compare raw 16-bit pixels and report a mismatch with its position and hex values.
 */
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"

inline std::string hex16(uint16_t v)
{
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", unsigned(v));
    return s;
}

// Compares one pixel and says where it differs and how.
inline ::testing::AssertionResult PixelIs(const SketchPainter& sp, int x, int y, uint16_t want)
{
    // The index is taken as given, so x and y must lie inside a raster that has a buffer.
    uint16_t got = sp.buf[x + y * sp.width];
    if (got == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex16(got) << ", expected "
                                         << hex16(want);
}
