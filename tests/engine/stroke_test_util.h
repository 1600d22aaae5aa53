#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "tests/engine/raster_test_util.h"

inline std::vector<uint16_t> pixels_of(const SketchPainter& sp)
{
    return std::vector<uint16_t>(sp.buf, sp.buf + size_t(sp.width) * size_t(sp.height));
}

// Equal pictures, or the first pixel that differs with both values.
inline ::testing::AssertionResult SamePixels(const uint16_t* got, const std::vector<uint16_t>& want, int width)
{
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "pixel (" << int(i) % width << ", " << int(i) / width << ") is "
                                                 << hex16(got[i]) << ", expected " << hex16(want[i]);
    }
    return ::testing::AssertionSuccess();
}

// Random pixels with bit 0 clear, as every writer leaves them.
inline void fill_noise(SketchPainter& sp, std::mt19937& rng)
{
    for (int i = 0; i < sp.width * sp.height; ++i)
        sp.buf[i] = uint16_t(rng() & 0xFFFE);
}

inline uint16_t grey(int v5)
{
    return uint16_t(v5 << 11 | v5 << 6 | v5 << 1);
}
