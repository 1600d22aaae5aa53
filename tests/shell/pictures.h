/*
 * Lets gtest checks compare two pictures by size, then by color value, whatever their storage
 * formats.
 */
#pragma once

#include <gtest/gtest.h>

#include <QImage>

// Names the first pixel that differs, and both values.
inline ::testing::AssertionResult samePixels(const QImage& got, const QImage& want)
{
    // The loops below index both pictures by want's bounds.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height() << ", expected "
                                             << want.width() << "x" << want.height();
    // Alpha counts too: an RGB32 pixel reads as 0xff alpha.
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << got.pixel(x, y) << ", expected " << want.pixel(x, y);
    // Two null images, both 0x0, also end here, so callers must rule out null themselves.
    return ::testing::AssertionSuccess();
}
