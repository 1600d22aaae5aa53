/*
 * Turns a pen into a fixed 32-byte block for storage and back. Integers are taken apart and put
 * together byte by byte, so the stored form depends neither on the machine's byte order nor on the
 * layout of ZuPen. Decoding hands out raw values, so saneStoredPen has to run on them before the
 * pen is used for drawing.
 */
#include "controller/persist_penblock.h"

#include <algorithm>

namespace persist {

namespace {

void put32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

constexpr size_t kFlagsAt = 28;
constexpr uint8_t kPressureFlag = 1;

} // namespace

std::array<uint8_t, kPenBlockWrittenSize> encodePenBlock(const ZuPen& pen)
{
    // Zero-filled first, so the filler bytes no line below sets go out as zeros.
    std::array<uint8_t, kPenBlockWrittenSize> b{};
    // A width of 3 pixels is d_width 768, stored as 0, 3, 0, 0.
    put32(&b[0], pen.d_width);
    b[4] = pen.red;
    b[5] = pen.green;
    b[6] = pen.blue;
    b[7] = pen.p_red;
    b[8] = pen.p_green;
    b[9] = pen.p_blue;
    put32(&b[12], uint32_t(pen.brush_method));
    put32(&b[16], pen.density);
    put32(&b[20], pen.cloud_density);
    b[24] = pen.antialias ? 1 : 0;
    b[kFlagsAt] = pen.pressure ? kPressureFlag : 0;
    return b;
}

bool decodePenBlock(const uint8_t* bytes, size_t length, ZuPen* pen)
{
    if (!bytes || length < kPenBlockSize || !pen)
        return false;
    pen->d_width = get32(bytes);
    pen->red = bytes[4];
    pen->green = bytes[5];
    pen->blue = bytes[6];
    pen->p_red = bytes[7];
    pen->p_green = bytes[8];
    pen->p_blue = bytes[9];
    pen->brush_method = int32_t(get32(bytes + 12));
    pen->density = get32(bytes + 16);
    pen->cloud_density = get32(bytes + 20);
    pen->antialias = bytes[24] != 0;
    // The length is tested first: a 28-byte block ends just before the flags, and pressure is then
    // off.
    pen->pressure = length > kFlagsAt && (bytes[kFlagsAt] & kPressureFlag) != 0;
    return true;
}

ZuPen saneStoredPen(const ZuPen& stored)
{
    ZuPen pen = stored;
    const unsigned w = pen.width();
    if (w < 1 || w > 50)
        pen.setWidth(std::clamp(w, 1u, 50u));
    pen.density = std::min<uint32_t>(pen.density, 256);
    pen.cloud_density = std::min<uint32_t>(pen.cloud_density, 255);
    return pen;
}

} // namespace persist
