#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/zucolor.h"
#include "core/zupen.h"

// Reading a stored picture (a saved document or the working state) into plain
// values, checked whole before anything on screen is touched. Rasters come
// out at the picture's own size, or, when asked, at the canvas size: then a
// picture of another size keeps its top-left part and the rest of each layer
// is its paper color.
namespace persist {

// Sizes beyond these are taken for damage, not for a picture.
inline constexpr int64_t kMaxSide = 16384;
inline constexpr int64_t kMaxLayers = 16384;
// A picture being opened must fit in this many bytes: both the checked copy
// read here and the layers the stack then holds (with, at a size the canvas
// does not have yet, the stack's four other rasters).
inline constexpr uint64_t kMaxPictureBytes = uint64_t(1) << 30;
// Larger files are refused from their size alone, before anything is read.
// The largest picture accepted holds kMaxPictureBytes of rasters. A binary
// document stores them as they are; an XML one in base64 lines of 60
// characters for 45 bytes, each with its line break and indentation (two
// tabs in an archive), 1.4 times the raster. Half as much again covers that
// with room for deeper indentation, and the other entries of each layer
// (settings and keys, well under 1 KiB a layer) come on top.
inline constexpr uint64_t kMaxDocumentFileBytes = kMaxPictureBytes / 2 * 3 + uint64_t(kMaxLayers) * 1024;
static_assert(kMaxDocumentFileBytes < UINT32_MAX, "the archive reader takes 32-bit lengths");
// Copies of each layer a picture being opened needs at once (the checked
// copy, then the stack's own raster).
inline constexpr uint64_t kCopiesWhileOpening = 2;
// The rasters of a stack besides its layers: the composite and the two
// snapshots, and one to spare.
inline constexpr uint64_t kStackRasters = 4;

// The size the rasters are read at.
enum class ReadSize {
    Canvas,  // the canvas_width x canvas_height given
    Own,     // the picture's own; the canvas size only tells whether it differs
};

// Whether the rasters are read into the StoredPicture or left in the source
// for placeLayerPixels to put straight into the layers.
enum class ReadPixels {
    Now,
    Later,  // only each block's length is checked; StoredLayer::pixels stays empty
};

struct StoredLayer {
    int32_t composition_method = 0;
    uint32_t alpha = 0;
    ZuColor paper_color;
    std::vector<uint16_t> pixels;  // at the size read (see ReadSize)
    // Unset where the file keeps no visibility: a layer kept from before
    // keeps its own, a new one is visible.
    std::optional<bool> showing;
};

struct StoredPicture {
    int32_t width = 0;   // as stored
    int32_t height = 0;
    std::vector<StoredLayer> layers;
    // A saved picture's making, when it carries a whole one.
    std::shared_ptr<const std::vector<uint8_t>> making;
};

struct StoredState {
    StoredPicture picture;
    ZuPen pencil_pen;
    ZuPen brush_pen;
    ZuPen eraser_pen;
    ZuPen cloud_pen;
    int64_t current_index = 0;
};

// Where the entries come from: a document's archive, the preferences, or a
// table made by a test.
class EntrySource {
public:
    virtual ~EntrySource();
    // 0 when the key is absent, as the platform reads a missing integer.
    virtual int64_t integer(const std::string& key) = 0;
    // The bytes of a block, valid until the next call on this source; false
    // when the key is absent or holds no block.
    virtual bool bytes(const std::string& key, const uint8_t** data, size_t* length) = 0;
    // The length of a block; false when the key is absent or holds no block.
    // A source that can tell it without reading the block says so here.
    virtual bool length(const std::string& key, size_t* length);
    // Copies the first n bytes of a block to dst; false when the key holds no
    // block that long or it cannot be read. A source that can read straight
    // into dst spares the copy of the whole block bytes() hands out.
    virtual bool read(const std::string& key, uint8_t* dst, size_t n);
};

class TableEntrySource : public EntrySource {
public:
    std::map<std::string, int64_t> integers;
    std::map<std::string, std::vector<uint8_t>> blocks;

    int64_t integer(const std::string& key) override;
    bool bytes(const std::string& key, const uint8_t** data, size_t* length) override;
};

// error is a sentence meant for the user; empty when ok.
struct ReadOutcome {
    bool ok = false;
    std::string error;
};

// The entries every picture has: the layer count and size, and for each layer
// its method, opacity, paper color and pixels. Refuses (out untouched) a count
// or size outside 1..16384, a raster block shorter than the stored size, a
// canvas that is empty, and layers that would not fit in memory (twice over,
// see kMaxPictureBytes). Opacity and
// paper channels are clamped to 0..255; methods are kept as stored.
ReadOutcome readPicture(EntrySource& source, int canvas_width, int canvas_height, StoredPicture* out,
                        ReadSize size = ReadSize::Canvas, ReadPixels pixels = ReadPixels::Now);

// The picture plus the four pen blocks (each at least 28 bytes) and the
// current layer index.
ReadOutcome readWorkingState(EntrySource& source, int canvas_width, int canvas_height, StoredState* out,
                             ReadSize size = ReadSize::Canvas, ReadPixels pixels = ReadPixels::Now);

// The pixels of layer i of a picture read with ReadPixels::Later, from the
// same source, into dst, a raster of cw x ch (placed as placeRaster does).
// Only one block at a time is ever held, and none at all when the source
// reads straight into the raster. False, with *why set, when the block can
// no longer be read whole.
bool placeLayerPixels(EntrySource& source, const StoredPicture& picture, int i, uint16_t* dst, int cw, int ch,
                      std::string* why);

// Raster blocks hold 16-bit little-endian pixels, rows from the top.
// Returns the bytes of count pixels: the pixels themselves on a
// little-endian machine, else a converted copy kept in scratch.
const uint8_t* rasterBytes(const uint16_t* pixels, size_t count, std::vector<uint8_t>* scratch);

// Copies a stored w x h raster into a cw x ch one: the common top-left part
// is kept, everything else becomes paper. bytes must hold w x h pixels.
void placeRaster(const uint8_t* bytes, int w, int h, uint16_t paper, uint16_t* dst, int cw, int ch);

} // namespace persist
