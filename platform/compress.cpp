#include "platform/compress.h"

#include <cstdint>
#include <cstring>

#include <zstd.h>

namespace {

// "qmz", a format byte, then the raw size as 8 little-endian bytes.
constexpr uint8_t kMagic[4] = {'q', 'm', 'z', 1};
constexpr size_t kHeaderSize = sizeof(kMagic) + 8;

// The fastest level: blocks are packed on the way to disk while painting.
constexpr int kLevel = 1;

} // namespace

std::vector<uint8_t> packBytes(const void* data, size_t n)
{
    std::vector<uint8_t> out(kHeaderSize + ZSTD_compressBound(n));
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    for (int i = 0; i < 8; ++i)
        out[sizeof(kMagic) + size_t(i)] = uint8_t(uint64_t(n) >> (8 * i));

    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    static const uint8_t nothing = 0;
    const size_t packed =
        ZSTD_compress2(cctx, out.data() + kHeaderSize, out.size() - kHeaderSize, n ? data : &nothing, n);
    ZSTD_freeCCtx(cctx);
    // The bound always suffices; an error here is an allocation failure.
    if (ZSTD_isError(packed))
        return {};
    out.resize(kHeaderSize + packed);
    out.shrink_to_fit();
    return out;
}

std::optional<size_t> packedRawSize(const uint8_t* packed, size_t n)
{
    if (!packed || n < kHeaderSize || std::memcmp(packed, kMagic, sizeof(kMagic)) != 0)
        return std::nullopt;
    uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size |= uint64_t(packed[sizeof(kMagic) + size_t(i)]) << (8 * i);
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (size > uint64_t(SIZE_MAX))
            return std::nullopt;
    }
    return size_t(size);
}

bool unpackBytes(const uint8_t* packed, size_t n, void* out, size_t expected)
{
    const std::optional<size_t> raw = packedRawSize(packed, n);
    if (!raw || *raw != expected || (!out && expected > 0))
        return false;
    const uint8_t* frame = packed + kHeaderSize;
    const size_t frameSize = n - kHeaderSize;
    // Exactly one whole frame that names the same size: a cut or padded
    // block is refused before any byte is unpacked.
    if (ZSTD_findFrameCompressedSize(frame, frameSize) != frameSize)
        return false;
    if (ZSTD_getFrameContentSize(frame, frameSize) != uint64_t(expected))
        return false;
    uint8_t spare = 0;
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    const size_t got = ZSTD_decompressDCtx(dctx, expected ? out : &spare, expected, frame, frameSize);
    ZSTD_freeDCtx(dctx);
    return !ZSTD_isError(got) && got == expected;
}
