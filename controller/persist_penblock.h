#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/zupen.h"

// The stored form of a pen: 28 bytes every reader takes, multi-byte fields
// little-endian, then 4 bytes of later settings.
//   0  4  d_width (width x 256)    12 4  brush_method (signed)
//   4  3  red, green, blue         16 4  density
//   7  3  p_red, p_green, p_blue   20 4  cloud_density
//   10 2  filler                   24 1  antialias (0 or 1)
//                                  25 3  filler
//   28 1  flags: bit 0 pressure    29 3  filler
// Fillers are written as zeros and never read: blocks written by others may
// hold anything there. Readers that know only the first 28 bytes read the
// longer block as before; a 28-byte block has every later setting off.
namespace persist {

// What a block must hold to be read.
inline constexpr size_t kPenBlockSize = 28;
// What is written.
inline constexpr size_t kPenBlockWrittenSize = 32;

std::array<uint8_t, kPenBlockWrittenSize> encodePenBlock(const ZuPen& pen);

// Reads a block into pen: the first 28 bytes, and the flags when the block
// holds them (off otherwise). A block shorter than 28 bytes leaves pen as it
// was and gives false. Values come back exactly as stored; saneStoredPen
// brings them into the ranges the drawing code is built for.
bool decodePenBlock(const uint8_t* bytes, size_t length, ZuPen* pen);

// A pen read from storage may hold anything. Widths outside 1..50 pixels
// would overrun the pen footprint table, so they are clamped like densities
// (0..256) and cloud densities (0..255); the method is kept as stored, since
// unknown methods draw nothing.
ZuPen saneStoredPen(const ZuPen& pen);

} // namespace persist
