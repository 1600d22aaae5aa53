#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Byte blocks packed for keeping (history pixels, journal rows): a fast
// general-purpose compressor behind a small header that names the raw size,
// with a checksum over the content so damage is found, never handed on.

// Packs n bytes (n may be 0; data may then be null).
std::vector<uint8_t> packBytes(const void* data, size_t n);

struct ZSTD_CCtx_s;

// Packs a block handed over in pieces into the form packBytes gives, for a
// block whose whole size is known before its first piece: nothing holds the
// whole raw block at once.
class BlockPacker {
public:
    explicit BlockPacker(size_t total);
    ~BlockPacker();
    BlockPacker(const BlockPacker&) = delete;
    BlockPacker& operator=(const BlockPacker&) = delete;

    // False once anything failed (or more than the total was given).
    bool add(const void* data, size_t n);
    // The packed block; empty when packing failed or the pieces fell short.
    std::vector<uint8_t> finish();

private:
    bool pump(const void* data, size_t n, int mode);
    ZSTD_CCtx_s* cctx;
    std::vector<uint8_t> out;
    size_t total, given = 0;
    bool ok = true;
};

// Unpacks a block made by packBytes into out, which holds expected bytes.
// False, with out left in an unspecified state, when the block is damaged,
// cut short, carries trailing bytes or unpacks to another size.
bool unpackBytes(const uint8_t* packed, size_t n, void* out, size_t expected);

// The raw size a packed block names, without unpacking it; nothing when the
// header is not one of ours. The size is only a claim: check it against a
// limit before making room for it.
std::optional<size_t> packedRawSize(const uint8_t* packed, size_t n);
