#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/zupair.h"

// Pixels of some 64 x 64 tiles of one raster, put back with restore(): what
// an undo needs of a change, in proportion to the area it touched. Tiles at
// the right and bottom edges are cut at the raster's edge. A tile of one
// value is kept as that value; seal() packs the others into one block.
class TilePatch {
public:
    static constexpr int kTile = 64;

    TilePatch() = default;
    // The tiles where now differs from before, holding before's pixels.
    static TilePatch diff(const uint16_t* before, const uint16_t* now, int width, int height);
    // The tiles of src that meet r (clipped to the raster).
    static TilePatch of(const uint16_t* src, int width, int height, const ZuRect& r);
    static TilePatch whole(const uint16_t* src, int width, int height);
    // whole() sealed, packed while it is read: the layer's pixels are never
    // gathered into a copy of their own first.
    static TilePatch sealedWhole(const uint16_t* src, int width, int height);

    // Writes the held tiles into dst, a raster of the patch's size; false
    // (dst untouched) for a raster of another size or a block that will not
    // unpack.
    bool restore(uint16_t* dst, int width, int height) const;
    // Copies the held tiles from src to dst, both of the patch's size.
    void copyTiles(const uint16_t* src, uint16_t* dst) const;

    bool empty() const { return tiles.empty(); }
    int width() const { return w; }
    int height() const { return h; }
    size_t tileCount() const { return tiles.size(); }
    ZuRect bounds() const;
    // Memory held, for the history's budget.
    size_t bytes() const;
    void seal();

    // A self-contained byte form; decode refuses anything damaged or cut.
    std::vector<uint8_t> encode() const;
    static std::optional<TilePatch> decode(const uint8_t* data, size_t n);

    bool operator==(const TilePatch&) const = default;

private:
    struct Tile {
        uint32_t index = 0;
        uint16_t value = 0;
        bool flat = false;
        bool operator==(const Tile&) const = default;
    };
    int w = 0, h = 0;
    std::vector<Tile> tiles;       // increasing index
    std::vector<uint16_t> pixels;  // the tiles that are not flat, in order, while not sealed
    std::vector<uint8_t> packed;   // the same pixels packed, once sealed
    size_t pixel_count = 0;        // of pixels, sealed or not

    int columns() const { return (w + kTile - 1) / kTile; }
    ZuRect tileRect(uint32_t index) const;
    void add(const uint16_t* src, uint32_t index);
    // Adds the tile's entry; true when it is flat.
    bool addTile(const uint16_t* src, uint32_t index);
    bool unpackedPixels(std::vector<uint16_t>& out) const;
};
