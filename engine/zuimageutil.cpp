/*
 * Hands a rectangle of a 16-bit raster to PlatformImage for conversion.
 */
#include "engine/zuimageutil.h"

PlatformImage ZuImageUtil::uint16toUIImage(const uint16_t* buf, int stride, int x, int y, int w, int h)
{
    return PlatformImage::fromPixels16(buf, stride, x, y, w, h);
}
