/*
 * Reads a stored picture, alone or with its four pens, from an EntrySource into plain structs, and
 * puts 16-bit rasters into buffers of another size. Counts, sizes and the memory needed are
 * checked before the first raster is asked for, and results are built in a local value that is
 * moved to the caller at the very end, so a refusal leaves the caller's value as it was. With
 * ReadPixels::Later the raster blocks are just measured, and placeLayerPixels fetches them
 * afterwards, one layer at a time, from the same source.
 */
#include "controller/persist_state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "controller/persist_keys.h"
#include "controller/persist_penblock.h"

namespace persist {

namespace {

std::string number(int64_t v)
{
    return std::to_string(v);
}

ReadOutcome refused(const std::string& why)
{
    return ReadOutcome{false, why};
}

// Clamped while still 64 bits wide: a stored 300 becomes 255, where a plain cast would give 44.
uint8_t channel(int64_t v)
{
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// Keeps the top 5 bits of each channel: red in bits 11 to 15, green in 6 to 10, blue in 1 to 5,
// and bit 0 clear. White (255, 255, 255) gives 0xFFFE.
uint16_t packed(const ZuColor& c)
{
    return uint16_t((c.red >> 3) << 11 | (c.green >> 3) << 6 | (c.blue >> 3) << 1);
}

} // namespace

EntrySource::~EntrySource() = default;

// The fallback for sources that cannot measure a block without fetching it. A null pointer counts
// as no block here and in read.
bool EntrySource::length(const std::string& key, size_t* length)
{
    const uint8_t* data = nullptr;
    return bytes(key, &data, length) && data;
}

bool EntrySource::read(const std::string& key, uint8_t* dst, size_t n)
{
    const uint8_t* data = nullptr;
    size_t length = 0;
    // A longer block is accepted and its tail ignored; a shorter one fails before dst is written.
    if (!bytes(key, &data, &length) || !data || length < n)
        return false;
    if (n > 0)
        std::memcpy(dst, data, n);
    return true;
}

int64_t TableEntrySource::integer(const std::string& key)
{
    auto it = integers.find(key);
    return it == integers.end() ? 0 : it->second;
}

bool TableEntrySource::bytes(const std::string& key, const uint8_t** data, size_t* length)
{
    auto it = blocks.find(key);
    if (it == blocks.end())
        return false;
    // An empty vector may give a null data pointer, which callers take for a missing block.
    // Pointing at a static byte keeps "present but empty" apart from "absent".
    static const uint8_t empty = 0;
    *data = it->second.empty() ? &empty : it->second.data();
    *length = it->second.size();
    return true;
}

const uint8_t* rasterBytes(const uint16_t* pixels, size_t count, std::vector<uint8_t>* scratch)
{
    if constexpr (std::endian::native == std::endian::little) {
        // No copy is made here, so the result lives as long as pixels does, and scratch stays as
        // it was.
        return reinterpret_cast<const uint8_t*>(pixels);
    } else {
        scratch->resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            (*scratch)[2 * i] = uint8_t(pixels[i]);
            (*scratch)[2 * i + 1] = uint8_t(pixels[i] >> 8);
        }
        return scratch->data();
    }
}

void placeRaster(const uint8_t* bytes, int w, int h, uint16_t paper, uint16_t* dst, int cw, int ch)
{
    // A 3 x 2 raster placed in a 4 x 3 one gives cols 3 and rows 2: one paper pixel ends each of
    // the first two rows, and the third row is all paper.
    const int cols = std::clamp(std::min(w, cw), 0, cw);
    const int rows = std::clamp(std::min(h, ch), 0, ch);
    for (int y = 0; y < rows; ++y) {
        // Source rows are w pixels apart and destination rows cw, so each row needs its own offset
        // even when the copied part is narrower than both.
        const uint8_t* src = bytes + size_t(y) * size_t(w) * 2;
        uint16_t* row = dst + size_t(y) * size_t(cw);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(row, src, size_t(cols) * 2);
        } else {
            for (int x = 0; x < cols; ++x)
                row[x] = uint16_t(src[2 * x] | src[2 * x + 1] << 8);
        }
        std::fill(row + cols, row + cw, paper);
    }
    std::fill(dst + size_t(rows) * size_t(cw), dst + size_t(cw) * size_t(ch), paper);
}

ReadOutcome readPicture(EntrySource& source, int cw, int ch, StoredPicture* out, ReadSize size, ReadPixels pixels)
{
    if (cw <= 0 || ch <= 0)
        return refused("There is no canvas to load the picture into.");
    const int64_t n = source.integer(kNumOfLayersKey);
    const int64_t w = source.integer(kImageWidthKey);
    const int64_t h = source.integer(kImageHeightKey);
    if (n < 1)
        return refused("The picture has no layers.");
    if (n > kMaxLayers)
        return refused("The picture claims " + number(n) + " layers; at most " + number(kMaxLayers) +
                       " can be read.");
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return refused("The picture's size " + number(w) + " x " + number(h) + " is out of range (1 to " +
                       number(kMaxSide) + " pixels a side).");
    // Checked before any block is read: the budget holds the copy read here
    // and the stack's layers it is then copied into, and the stack's other
    // rasters when they change size too.
    const bool resized = size == ReadSize::Own && (w != cw || h != ch);
    // From here on cw and ch are the size read at. The comparison with the canvas above must come
    // before this, or resized would be false for each picture.
    if (size == ReadSize::Own) {
        cw = int(w);
        ch = int(h);
    }
    const uint64_t layerBytes = uint64_t(cw) * uint64_t(ch) * 2;
    // The subtraction wraps when the spare rasters alone exceed the limit; the next check returns
    // in that case, before budget is used.
    const uint64_t budget = kMaxPictureBytes - (resized ? kStackRasters * layerBytes : 0);
    if (resized && kStackRasters * layerBytes >= kMaxPictureBytes)
        return refused("The picture's size " + number(w) + " x " + number(h) + " does not fit in memory.");
    // At 1024 x 1024 a layer takes 2 MiB, or 4 MiB for both copies, so 256 layers fit in 1 GiB. If
    // the canvas changes size, 8 MiB go to the other rasters and 254 layers fit.
    if (uint64_t(n) > budget / (layerBytes * kCopiesWhileOpening))
        return refused("The picture's " + number(n) + " layers do not fit in memory.");

    // Measured from the stored size, not from cw and ch, since placeRaster steps through the block
    // in rows of w pixels.
    const uint64_t need = uint64_t(w) * uint64_t(h) * 2;
    StoredPicture picture;
    picture.width = int32_t(w);
    picture.height = int32_t(h);
    try {
        picture.layers.reserve(size_t(n));
        for (int i = 0; i < int(n); ++i) {
            StoredLayer layer;
            const int64_t method = source.integer(layerKey(kCompositionMethodKeyI, i));
            layer.composition_method = int32_t(std::clamp<int64_t>(method, INT32_MIN, INT32_MAX));
            layer.alpha = channel(source.integer(layerKey(kPaperAlphaKeyI, i)));
            layer.paper_color = ZuColor(channel(source.integer(layerKey(kPaperRedKeyI, i))),
                                        channel(source.integer(layerKey(kPaperGreenKeyI, i))),
                                        channel(source.integer(layerKey(kPaperBlueKeyI, i))));
            // Stays null with ReadPixels::Later, where the length is all that is asked for.
            const uint8_t* data = nullptr;
            size_t length = 0;
            const std::string key = layerKey(kPixelsKeyI, i);
            const bool found =
                pixels == ReadPixels::Later ? source.length(key, &length) : source.bytes(key, &data, &length) && data;
            if (!found)
                return refused("Layer " + number(i) + " of the picture has no pixels.");
            if (uint64_t(length) < need)
                return refused("Layer " + number(i) + " of the picture holds " + number(int64_t(length)) +
                               " bytes of pixels where " + number(int64_t(need)) + " are needed.");
            if (pixels == ReadPixels::Now) {
                // placeRaster fills the whole raster, copied part and paper, so nothing of the
                // resized vector's initial content remains.
                layer.pixels.resize(size_t(cw) * size_t(ch));
                placeRaster(data, int(w), int(h), packed(layer.paper_color), layer.pixels.data(), cw, ch);
            }
            picture.layers.push_back(std::move(layer));
        }
    } catch (const std::bad_alloc&) {
        return refused("There is not enough memory to open this picture.");
    }
    *out = std::move(picture);
    return ReadOutcome{true, {}};
}

ReadOutcome readWorkingState(EntrySource& source, int cw, int ch, StoredState* out, ReadSize size,
                             ReadPixels pixels)
{
    // The pens table points into this local state, so a pen that fails halfway through the list
    // leaves out untouched.
    StoredState state;
    struct {
        const char* key;
        const char* name;
        ZuPen* pen;
    } pens[] = {
        {kPencilKey, "pencil", &state.pencil_pen},
        {kBrushKey, "brush", &state.brush_pen},
        {kEraserKey, "eraser", &state.eraser_pen},
        {kCloudKey, "cloud", &state.cloud_pen},
    };
    // The small entries first, so that a damaged pen costs no raster reading.
    for (auto& p : pens) {
        const uint8_t* data = nullptr;
        size_t length = 0;
        if (!source.bytes(p.key, &data, &length))
            return refused(std::string("The saved ") + p.name + " is missing.");
        if (!decodePenBlock(data, length, p.pen))
            return refused(std::string("The saved ") + p.name + " holds " + number(int64_t(length)) +
                           " bytes where " + number(int64_t(kPenBlockSize)) + " are needed.");
        *p.pen = saneStoredPen(*p.pen);
    }
    // Passed on as stored, without comparing it with the number of layers.
    state.current_index = source.integer(kCurrentLayerIndexKey);
    ReadOutcome r = readPicture(source, cw, ch, &state.picture, size, pixels);
    if (!r.ok)
        return r;
    *out = std::move(state);
    return r;
}

bool placeLayerPixels(EntrySource& source, const StoredPicture& picture, int i, uint16_t* dst, int cw, int ch,
                      std::string* why)
{
    const StoredLayer& layer = picture.layers[size_t(i)];
    const std::string key = layerKey(kPixelsKeyI, i);
    const size_t need = size_t(picture.width) * size_t(picture.height) * 2;
    bool placed;
    // The bytes can go straight into dst when they already have the machine's order and the rows
    // have the same length; otherwise placeRaster has to convert or fit them.
    if (std::endian::native == std::endian::little && picture.width == cw && picture.height == ch) {
        placed = source.read(key, reinterpret_cast<uint8_t*>(dst), need);
    } else {
        const uint8_t* data = nullptr;
        size_t length = 0;
        // The length is checked again because the block is fetched anew, and placeRaster relies on
        // it holding the full stored size.
        placed = source.bytes(key, &data, &length) && data && length >= need;
        if (placed)
            placeRaster(data, picture.width, picture.height, packed(layer.paper_color), dst, cw, ch);
    }
    if (!placed)
        *why = "Layer " + number(i) + " of the picture could not be read again.";
    return placed;
}

} // namespace persist
