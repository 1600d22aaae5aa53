#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platformimage.h"

namespace platform {

// A decoded picture as 8-bit red, green, blue, alpha (not premultiplied),
// rows of exactly 4 x width bytes, top row first.
struct RGBAImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// What reading an image gave, or why it gave nothing (in words for the user).
struct ImageReadResult {
    bool ok = false;
    RGBAImage image;
    std::string error;
};

// The limits a decoded image must keep: no side beyond maxSide and no more
// than maxPixels pixels. They are checked on the header, before any pixel is
// decoded, so a file claiming absurd dimensions costs no memory.
struct ImageLimits {
    int64_t maxSide = 0;
    uint64_t maxPixels = 0;
};

// A PNG, JPEG, WebP or TIFF file (whatever the image plugins read).
ImageReadResult readImageFile(const std::string& path, const ImageLimits& limits);
// The same from encoded bytes.
ImageReadResult readImageData(const std::vector<uint8_t>& bytes, const ImageLimits& limits);

// The desktop clipboard. Putting fails (false) where there is no desktop
// session; taking gives a reason when the clipboard holds no image.
bool putImageOnClipboard(const PlatformImage& image);
ImageReadResult imageFromClipboard(const ImageLimits& limits);

} // namespace platform
