#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

// Small images made in the test, and files that only look like images.
namespace imagefixtures {

// w x h pixels, each its own color from its position, with a fully
// transparent pixel at (1, 0) and a half transparent one at (2, 0).
inline QImage patterned(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / w, y * 255 / h, (x * 37 + y * 91) % 256, 255));
    if (w > 2) {
        image.setPixelColor(1, 0, QColor(200, 10, 10, 0));
        image.setPixelColor(2, 0, QColor(0, 0, 0, 100));
    }
    return image;
}

inline std::vector<uint8_t> encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline uint32_t crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header (with correct checksums) claims w x h pixels, then a
// few bytes of pixel data and its end: only a reader that trusts the header
// would try to allocate the picture.
inline std::vector<uint8_t> pngClaiming(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto be32 = [&out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(uint32_t(data.size()));
        const size_t start = out.size();
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(type[i]));
        out.insert(out.end(), data.begin(), data.end());
        be32(crc32(out.data() + start, out.size() - start));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(uint8_t(v >> s));
    for (uint8_t b : {8, 6, 0, 0, 0}) // 8-bit RGBA, no interlace
        ihdr.push_back(b);
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

} // namespace imagefixtures
