#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platformimage.h"

namespace platform {

// Quality of thumbnails and other JPEG files, on the 0 .. 1 scale.
constexpr double kJPEGQuality = 0.9;

// Encode an image and write it atomically to path, replacing what is there
// (see writeFileAtomically).
FileResult writePNGFile(const PlatformImage& image, const std::string& path);
FileResult writeJPEGFile(const PlatformImage& image, const std::string& path, double quality = kJPEGQuality);
// A w x h picture of our 16-bit pixels as a PNG of eight bits a channel,
// written the same way; `fill` gives it a band of rows at a time (rows from
// y, written from out[0] on, `stride` pixels apart), so no picture-sized
// copy is made.
using PixelRows16 = std::function<void(int y, int rows, uint16_t* out, size_t stride)>;
FileResult writePNGFile16(int w, int h, const PixelRows16& fill, const std::string& path);

// Where an export went, or why it did not happen (in words for the user).
struct ExportResult {
    bool ok = false;
    std::string path;
    std::string error;
    std::string reason; // the cause alone, for a short notice
};

// The photo album: a PNG file in picturesFolder() (made when missing), named
// after the date and time, "2026-12-15_014913_+0000.png"; a second export in
// the same second gets "2026-12-15_014913_+0000-2.png", and so on. An
// existing entry of that name (a file, a folder, a link) is never replaced
// nor written through; the file is on disk when this reports success.
ExportResult exportToPhotosAlbum(const PlatformImage& image);
ExportResult exportToPhotosAlbum(const PlatformImage& image, const std::string& folder);
// Writes the bytes of an export as a new file in folder, named by the date and time.
ExportResult exportFileToFolder(const std::vector<uint8_t>& data, const std::string& folder,
                                const std::string& extension);

} // namespace platform
