#include "platform/compress.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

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
    // The bound is as large as the input: left unfilled, only the pages the
    // packed bytes reach are ever touched, and they are copied out at the end.
    const size_t bound = ZSTD_compressBound(n);
    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[bound]);
    if (!frame)
        return {};
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    static const uint8_t nothing = 0;
    const size_t packed = ZSTD_compress2(cctx, frame.get(), bound, n ? data : &nothing, n);
    ZSTD_freeCCtx(cctx);
    // The bound always suffices; an error here is an allocation failure.
    if (ZSTD_isError(packed))
        return {};
    std::vector<uint8_t> out(kHeaderSize + packed);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    for (int i = 0; i < 8; ++i)
        out[sizeof(kMagic) + size_t(i)] = uint8_t(uint64_t(n) >> (8 * i));
    std::memcpy(out.data() + kHeaderSize, frame.get(), packed);
    return out;
}

BlockPacker::BlockPacker(size_t total) : cctx(ZSTD_createCCtx()), total(total)
{
    out.resize(kHeaderSize);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    for (int i = 0; i < 8; ++i)
        out[sizeof(kMagic) + size_t(i)] = uint8_t(uint64_t(total) >> (8 * i));
    ok = cctx && !ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kLevel)) &&
         !ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1)) &&
         !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(cctx, total));
}

BlockPacker::~BlockPacker()
{
    ZSTD_freeCCtx(cctx);
}

bool BlockPacker::pump(const void* data, size_t n, int mode)
{
    static const uint8_t nothing = 0;
    ZSTD_inBuffer in{n ? data : &nothing, n, 0};
    for (;;) {
        const size_t at = out.size();
        out.resize(at + ZSTD_CStreamOutSize());
        ZSTD_outBuffer o{out.data() + at, out.size() - at, 0};
        const size_t left = ZSTD_compressStream2(cctx, &o, &in, ZSTD_EndDirective(mode));
        out.resize(at + o.pos);
        if (ZSTD_isError(left))
            return false;
        // A piece is taken once all its input is in; the end once all is out.
        if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size)
            return true;
    }
}

bool BlockPacker::add(const void* data, size_t n)
{
    if (!ok || n > total - given)
        return ok = false;
    given += n;
    return ok = pump(data, n, ZSTD_e_continue);
}

std::vector<uint8_t> BlockPacker::finish()
{
    if (!ok || given != total || !pump(nullptr, 0, ZSTD_e_end))
        return {};
    out.shrink_to_fit();
    return std::move(out);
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
