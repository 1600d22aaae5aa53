/*
 * Keeps chosen tiles of a 16-bit raster and writes them back later. The factories walk the grid in
 * increasing index and record one entry per tile, plus its rows when it holds more than one value.
 * No entry says where its pixels start: readers find them by walking the entries in order, so
 * entries and pixels must stay in step. The pixels are either raw or packed, and pixel_count gives
 * their number in both states. encode() and decode() carry the same content as bytes.
 */
#include "engine/tilepatch.h"

#include <algorithm>
#include <cstring>

#include "platform/compress.h"

namespace {

// Format of encode(): magic, then little-endian fields.
constexpr uint32_t kMagic = 0x31505451;  // "QTP1"

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Cursor over the input of decode(); a failed read moves nothing and leaves v as it was.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool get32(uint32_t& v)
    {
        if (left < 4)
            return false;
        // Each byte is widened to unsigned first: 128 or more shifted by 24 would not fit a signed
        // int.
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
};

} // namespace

// Tiles are numbered row by row. A 100 x 70 raster has 2 columns, so index 3 starts at (64, 64)
// and is cut to 36 x 6. The width must be above zero, or the division is by zero.
ZuRect TilePatch::tileRect(uint32_t index) const
{
    const int cols = columns();
    const int x = int(index % uint32_t(cols)) * kTile;
    const int y = int(index / uint32_t(cols)) * kTile;
    return ZuRect(x, y, std::min(kTile, w - x), std::min(kTile, h - y));
}

bool TilePatch::addTile(const uint16_t* src, uint32_t index)
{
    const ZuRect r = tileRect(index);
    const uint16_t first = src[size_t(r.y) * size_t(w) + size_t(r.x)];
    bool flat = true;
    for (int y = r.y; y < r.y + r.h && flat; ++y) {
        const uint16_t* row = src + size_t(y) * size_t(w) + size_t(r.x);
        for (int x = 0; x < r.w; ++x)
            if (row[x] != first) {
                flat = false;
                break;
            }
    }
    // A tile that is not flat gets an entry too; its value is then just its first pixel, which
    // restore() ignores.
    tiles.push_back(Tile{index, first, flat});
    return flat;
}

void TilePatch::add(const uint16_t* src, uint32_t index)
{
    if (addTile(src, index))
        return;
    const ZuRect r = tileRect(index);
    // Rows are appended without gaps, so a tile cut to 36 x 6 adds 216 values, not 4096.
    for (int y = r.y; y < r.y + r.h; ++y) {
        const uint16_t* row = src + size_t(y) * size_t(w) + size_t(r.x);
        pixels.insert(pixels.end(), row, row + r.w);
    }
    pixel_count = pixels.size();
}

TilePatch TilePatch::diff(const uint16_t* before, const uint16_t* now, int width, int height)
{
    TilePatch p;
    p.w = std::max(width, 0);
    p.h = std::max(height, 0);
    // The empty patch returned here still carries its size, so restore() accepts a raster of that
    // size and changes nothing.
    if (!before || !now || p.w == 0 || p.h == 0)
        return p;
    const int cols = p.columns(), rows = (p.h + kTile - 1) / kTile;
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < cols; ++tx) {
            const uint32_t index = uint32_t(ty * cols + tx);
            const ZuRect r = p.tileRect(index);
            bool same = true;
            for (int y = r.y; y < r.y + r.h && same; ++y) {
                const size_t at = size_t(y) * size_t(p.w) + size_t(r.x);
                same = std::memcmp(before + at, now + at, size_t(r.w) * sizeof(uint16_t)) == 0;
            }
            // One differing pixel keeps the whole tile, as it was before the change.
            if (!same)
                p.add(before, index);
        }
    return p;
}

TilePatch TilePatch::of(const uint16_t* src, int width, int height, const ZuRect& r)
{
    TilePatch p;
    p.w = std::max(width, 0);
    p.h = std::max(height, 0);
    const ZuRect c = r & ZuRect(0, 0, p.w, p.h);
    if (!src || c.isEmpty())
        return p;
    const int cols = p.columns();
    // The last row inside is c.y + c.h - 1, so from y 0 a height of 64 takes tile row 0 only, and
    // 65 takes rows 0 and 1.
    for (int ty = c.y / kTile; ty <= (c.y + c.h - 1) / kTile; ++ty)
        for (int tx = c.x / kTile; tx <= (c.x + c.w - 1) / kTile; ++tx)
            p.add(src, uint32_t(ty * cols + tx));
    return p;
}

TilePatch TilePatch::whole(const uint16_t* src, int width, int height)
{
    return of(src, width, height, ZuRect(0, 0, width, height));
}

TilePatch TilePatch::sealedWhole(const uint16_t* src, int width, int height)
{
    TilePatch p;
    p.w = std::max(width, 0);
    p.h = std::max(height, 0);
    if (!src || p.w == 0 || p.h == 0)
        return p;
    const uint32_t count = uint32_t(p.columns()) * uint32_t((p.h + kTile - 1) / kTile);
    p.tiles.reserve(count);
    // The packer is given the total size up front, so a first pass records the entries and counts
    // the pixels, and a second feeds them in.
    size_t raw = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!p.addTile(src, i)) {
            const ZuRect r = p.tileRect(i);
            raw += size_t(r.w) * size_t(r.h);
        }
    if (raw == 0)
        return p;
    // The tiles that are not flat, in order, as add() would have gathered them.
    BlockPacker packer(raw * sizeof(uint16_t));
    for (const Tile& t : p.tiles) {
        if (t.flat)
            continue;
        const ZuRect r = p.tileRect(t.index);
        for (int y = r.y; y < r.y + r.h; ++y)
            packer.add(src + size_t(y) * size_t(p.w) + size_t(r.x), size_t(r.w) * sizeof(uint16_t));
    }
    std::vector<uint8_t> packed = packer.finish();
    // Noise that does not pack (or a packer that failed) is kept as it is.
    if (packed.empty() || packed.size() >= raw * sizeof(uint16_t))
        return whole(src, width, height);
    p.packed = std::move(packed);
    p.pixel_count = raw;
    return p;
}

bool TilePatch::unpackedPixels(std::vector<uint16_t>& out) const
{
    if (packed.empty()) {
        out = pixels;
        return out.size() == pixel_count;
    }
    out.resize(pixel_count);
    return unpackBytes(packed.data(), packed.size(), out.data(), pixel_count * sizeof(uint16_t));
}

bool TilePatch::restore(uint16_t* dst, int width, int height) const
{
    if (!dst || width != w || height != h)
        return false;
    std::vector<uint16_t> scratch;
    const std::vector<uint16_t>* src = &pixels;
    // Unpacking comes before the first write to dst, so that a failure cannot leave it half
    // restored. Raw pixels are read in place without a copy.
    if (!packed.empty()) {
        if (!unpackedPixels(scratch))
            return false;
        src = &scratch;
    }
    size_t at = 0;
    for (const Tile& t : tiles) {
        const ZuRect r = tileRect(t.index);
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint16_t* row = dst + size_t(y) * size_t(w) + size_t(r.x);
            if (t.flat) {
                std::fill(row, row + r.w, t.value);
            } else {
                std::memcpy(row, src->data() + at, size_t(r.w) * sizeof(uint16_t));
                // Only tiles that are not flat move the offset, as flat ones have nothing in the
                // pixel data.
                at += size_t(r.w);
            }
        }
    }
    return true;
}

// Uses the patch only as a list of places; the pixels it holds are not read. No sizes are passed,
// so the caller must make sure both rasters match, and they must not overlap.
void TilePatch::copyTiles(const uint16_t* src, uint16_t* dst) const
{
    if (!src || !dst)
        return;
    for (const Tile& t : tiles) {
        const ZuRect r = tileRect(t.index);
        for (int y = r.y; y < r.y + r.h; ++y) {
            const size_t at = size_t(y) * size_t(w) + size_t(r.x);
            std::memcpy(dst + at, src + at, size_t(r.w) * sizeof(uint16_t));
        }
    }
}

// Covers whole tiles: a single change at (70, 10) in a large raster gives 64 x 64 from (64, 0).
ZuRect TilePatch::bounds() const
{
    ZuRect b;
    for (const Tile& t : tiles)
        b = b | tileRect(t.index);
    return b;
}

size_t TilePatch::bytes() const
{
    // Capacity rather than size, since that is what the vectors have allocated.
    return sizeof(*this) + tiles.capacity() * sizeof(Tile) + pixels.capacity() * sizeof(uint16_t) +
           packed.capacity();
}

void TilePatch::seal()
{
    if (pixels.empty() || !packed.empty())
        return;
    std::vector<uint8_t> p = packBytes(pixels.data(), pixels.size() * sizeof(uint16_t));
    // Noise that does not pack stays as it is.
    if (p.empty() || p.size() >= pixels.size() * sizeof(uint16_t))
        return;
    packed = std::move(p);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity, and
    // bytes() would still count it.
    std::vector<uint16_t>().swap(pixels);
}

std::vector<uint8_t> TilePatch::encode() const
{
    std::vector<uint8_t> out;
    // The byte form has only a packed block, so raw pixels are packed here even when that saves
    // nothing. The patch itself stays unsealed.
    std::vector<uint8_t> block = packed;
    if (block.empty() && !pixels.empty())
        block = packBytes(pixels.data(), pixels.size() * sizeof(uint16_t));
    // Six fields of 4 bytes surround the entries, and each entry takes two more.
    out.reserve(24 + tiles.size() * 8 + block.size());
    put32(out, kMagic);
    put32(out, uint32_t(w));
    put32(out, uint32_t(h));
    put32(out, uint32_t(tiles.size()));
    put32(out, uint32_t(pixel_count));
    for (const Tile& t : tiles) {
        put32(out, t.index);
        // Bit 16, just above the value, marks a flat tile: flat 0x1234 is written as 0x11234.
        put32(out, uint32_t(t.value) | (t.flat ? 0x10000u : 0u));
    }
    put32(out, uint32_t(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::optional<TilePatch> TilePatch::decode(const uint8_t* data, size_t n)
{
    // Null data counts as zero bytes, so the first read fails.
    Reader r{data, data ? n : 0};
    uint32_t magic, w, h, count, pixel_count;
    if (!r.get32(magic) || magic != kMagic || !r.get32(w) || !r.get32(h) || !r.get32(count) ||
        !r.get32(pixel_count))
        return std::nullopt;
    // Rasters are at most a few thousand pixels a side.
    if (w > 65536 || h > 65536 || uint64_t(w) * h > (uint64_t(1) << 28))
        return std::nullopt;
    TilePatch p;
    p.w = int(w);
    p.h = int(h);
    const uint64_t all_tiles = uint64_t(p.columns()) * uint64_t((p.h + kTile - 1) / kTile);
    // Checked before reserve(), so a damaged count cannot ask for more entries than the input
    // holds. A raster without area has no tiles, so its count must be 0 and tileRect() is never
    // reached with zero columns.
    if (count > all_tiles || uint64_t(count) * 8 > r.left)
        return std::nullopt;
    uint64_t expected = 0;
    p.tiles.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index, v;
        if (!r.get32(index) || !r.get32(v) || index >= all_tiles || (v >> 17) != 0)
            return std::nullopt;
        // Strictly increasing indices rule out duplicates and keep the order the pixel data relies
        // on.
        if (!p.tiles.empty() && index <= p.tiles.back().index)
            return std::nullopt;
        Tile t{index, uint16_t(v & 0xFFFF), (v & 0x10000u) != 0};
        if (!t.flat) {
            const ZuRect tr = p.tileRect(index);
            expected += uint64_t(tr.w) * uint64_t(tr.h);
        }
        p.tiles.push_back(t);
    }
    uint32_t block;
    // The pixel total must match what the entries call for, or restore() would read past the end.
    // The block must fill the rest of the input exactly, so both cut and trailing bytes are
    // refused.
    if (expected != pixel_count || !r.get32(block) || block != r.left)
        return std::nullopt;
    p.pixel_count = pixel_count;
    if (pixel_count > 0) {
        p.pixels.resize(pixel_count);
        if (!unpackBytes(r.p, block, p.pixels.data(), size_t(pixel_count) * sizeof(uint16_t)))
            return std::nullopt;
    } else if (block != 0) {
        return std::nullopt;
    }
    return p;
}
