#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/imageservices.h"
#include "platform/platformimage.h"

// The layered exchange file (.ora): a zip holding a stored "mimetype",
// stack.xml, one PNG per layer, a thumbnail and the merged picture. This side
// knows the container and the PNGs; what a layer means to the painter is the
// controller's business.
namespace platform {

// Attributes of our own on a layer element, in this namespace; other readers
// skip them.
inline constexpr const char* kOraOwnNamespace = "urn:x-quillmoss:layer";

struct OraLayer {
    std::string name;
    bool visible = true;
    double opacity = 1.0;
    std::string composite_op = "svg:src-over";
    int x = 0; // where the layer's top-left pixel sits on the picture
    int y = 0;
    // Our own attributes (local name -> value), see kOraOwnNamespace.
    std::map<std::string, std::string> own;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // 8-bit RGBA, not premultiplied, rows from the top
};

struct OraPicture {
    int width = 0;
    int height = 0;
    std::vector<OraLayer> layers; // bottom first (stack.xml lists them top first)
};

// The whole file's bytes; false with the reason (a sentence) in *why.
// merged is the composite the reader of the file shows without compositing.
bool encodeOpenRaster(const OraPicture& picture, const PlatformImage& merged, std::vector<uint8_t>* out,
                      std::string* why);

// What the reader accepts: anything larger is refused before it is inflated
// or decoded.
struct OraLimits {
    int max_side = 16384;
    int64_t max_layers = 16384;
    // Layers at 8-bit RGBA together may take this many bytes.
    uint64_t max_raster_bytes = uint64_t(1) << 31;
    // Asked once stack.xml is read, before any layer is inflated: the
    // picture's size and its layers (without pixels yet). A reason to refuse
    // the file, or empty.
    std::function<std::string(const OraPicture&)> accept_stack;
};

// error is a sentence meant for the user; empty when ok.
struct OraReadResult {
    bool ok = false;
    std::string error;
};

// Reads the file at path or the bytes given. Refuses a damaged zip, a
// mimetype that is missing, not first, compressed, repeated or wrong,
// entries named with ".." or from the root, a stack.xml that is not
// well-formed or names entries that are not there, entries that inflate
// beyond what the limits allow (checked while inflating), and PNGs whose
// header states a size beyond them. out is only filled when all is well.
OraReadResult readOpenRaster(const std::string& path, const OraLimits& limits, OraPicture* out);
OraReadResult readOpenRasterBytes(const uint8_t* data, size_t length, const OraLimits& limits, OraPicture* out);

// A new .ora file in the pictures folder, named like the PNG exports.
ExportResult exportOpenRasterToPicturesFolder(const std::vector<uint8_t>& data, const std::string& folder);

} // namespace platform
