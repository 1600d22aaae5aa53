#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/zucolor.h"

// An image the platform can show and encode. The engine hands these out for
// rasters (getUIImage) and the panels get their resource pictures as them.
// Qt stays behind the pointer so that engine code never sees a Qt header.
class PlatformImage {
public:
    PlatformImage();
    ~PlatformImage();
    PlatformImage(const PlatformImage&);
    PlatformImage& operator=(const PlatformImage&);

    // Converts w x h pixels of the 16-bit pixel format, starting at buf[x + y * stride],
    // into a new image (the raster stays the source of truth; nothing is shared).
    // A null buf or an empty size gives a null image.
    static PlatformImage fromPixels16(const uint16_t* buf, int stride, int x, int y, int w, int h);
    // A w x h image whose 16-bit pixels `fill` writes straight into the image's
    // own memory (rows `stride` pixels apart), with no other copy of them.
    static PlatformImage fromPixels16(int w, int h, const std::function<void(uint16_t* out, size_t stride)>& fill);

    bool isNull() const;
    int width() const;
    int height() const;
    // The 8-bit color at (x, y); white outside the image.
    ZuColor pixel(int x, int y) const;

    // Encoded bytes; empty when the image is null or the encoder fails.
    std::vector<uint8_t> pngData() const;
    std::vector<uint8_t> jpegData(double quality) const;

    struct Impl;
    explicit PlatformImage(std::shared_ptr<Impl> impl);
    const std::shared_ptr<Impl>& impl() const { return d; }

private:
    std::shared_ptr<Impl> d;
};
