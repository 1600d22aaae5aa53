#include "platform/imageservices.h"

#include <algorithm>
#include <array>
#include <vector>

#include <zlib.h>

#include "platform/filewrite.h"
#include "platform/platformtime.h"

namespace platform {

namespace {

FileResult writeEncoded(const PlatformImage& image, const std::vector<uint8_t>& bytes, const std::string& path,
                        const char* format)
{
    if (image.isNull())
        return {false, "There is no picture to save as " + lastPathComponent(path) + ".", "there is no picture"};
    if (bytes.empty())
        return {false, std::string("The picture could not be turned into a ") + format + " file.",
                std::string("the picture could not be turned into a ") + format + " file"};
    return writeFileAtomically(path, bytes);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n)
{
    put32(out, uint32_t(n));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(n + 4))));
}

// Feeds n bytes to the compressor (all of them, or with Z_FINISH to the end of
// the stream), adding what comes out to out; false when zlib fails.
bool deflateInto(z_stream& z, const uint8_t* data, size_t n, int flush, std::vector<uint8_t>& out)
{
    std::array<uint8_t, 64 * 1024> chunk;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(n);
    for (;;) {
        z.next_out = chunk.data();
        z.avail_out = uInt(chunk.size());
        const int r = deflate(&z, flush);
        if (r == Z_STREAM_ERROR)
            return false;
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        if (flush == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0))
            return true;
        if (r != Z_OK && r != Z_BUF_ERROR)
            return false;
    }
}

// Our pixel's five-bit channel widened to eight bits, the top bits repeated
// below, as the screen shows it.
uint8_t widen(uint16_t pixel, int shift)
{
    const unsigned v = (pixel >> shift) & 31u;
    return uint8_t((v << 3) | (v >> 2));
}

// The PNG bytes of the picture `fill` gives, or none when zlib fails.
std::vector<uint8_t> encodePNG16(int w, int h, const PixelRows16& fill)
{
    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::array<uint8_t, 13> header{};
    for (int i = 0; i < 4; ++i) {
        header[size_t(i)] = uint8_t(uint32_t(w) >> (24 - 8 * i));
        header[size_t(4 + i)] = uint8_t(uint32_t(h) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits a channel
    header[9] = 2;  // RGB
    putChunk(png, "IHDR", header.data(), header.size());

    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    std::vector<uint8_t> data;
    const size_t W = size_t(w);
    // A band of a few hundred kilobytes, and one encoded row with its filter
    // byte. Each row is stored as its difference from the row above (filter
    // "up"), which packs a picture's flat areas and long strokes well.
    const int band = std::clamp(int(128 * 1024 / W), 1, h);
    std::vector<uint16_t> pixels(W * size_t(band));
    std::vector<uint8_t> row(1 + 3 * W), above(3 * W, 0), now(3 * W);
    row[0] = 2;
    bool ok = true;
    for (int y = 0; y < h && ok; y += band) {
        const int rows = std::min(band, h - y);
        fill(y, rows, pixels.data(), W);
        for (int r = 0; r < rows && ok; ++r) {
            const uint16_t* p = pixels.data() + size_t(r) * W;
            for (size_t x = 0; x < W; ++x) {
                now[3 * x] = widen(p[x], 11);
                now[3 * x + 1] = widen(p[x], 6);
                now[3 * x + 2] = widen(p[x], 1);
            }
            for (size_t i = 0; i < 3 * W; ++i)
                row[1 + i] = uint8_t(now[i] - above[i]);
            above.swap(now);
            ok = deflateInto(z, row.data(), row.size(), Z_NO_FLUSH, data);
        }
    }
    ok = ok && deflateInto(z, nullptr, 0, Z_FINISH, data);
    deflateEnd(&z);
    if (!ok)
        return {};
    putChunk(png, "IDAT", data.data(), data.size());
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace

FileResult writePNGFile16(int w, int h, const PixelRows16& fill, const std::string& path)
{
    if (w <= 0 || h <= 0 || !fill)
        return {false, "There is no picture to save as " + lastPathComponent(path) + ".", "there is no picture"};
    const std::vector<uint8_t> bytes = encodePNG16(w, h, fill);
    if (bytes.empty())
        return {false, "The picture could not be turned into a PNG file.",
                "the picture could not be turned into a PNG file"};
    return writeFileAtomically(path, bytes);
}

FileResult writePNGFile(const PlatformImage& image, const std::string& path)
{
    return writeEncoded(image, image.pngData(), path, "PNG");
}

FileResult writeJPEGFile(const PlatformImage& image, const std::string& path, double quality)
{
    return writeEncoded(image, image.jpegData(quality), path, "JPEG");
}

ExportResult exportToPhotosAlbum(const PlatformImage& image)
{
    return exportToPhotosAlbum(image, picturesFolder());
}

ExportResult exportToPhotosAlbum(const PlatformImage& image, const std::string& folder)
{
    ExportResult result;
    if (image.isNull()) {
        result.error = "There is no picture to export.";
        result.reason = "there is no picture";
        return result;
    }
    const std::vector<uint8_t> png = image.pngData();
    if (png.empty()) {
        result.error = "The picture could not be turned into a PNG file.";
        result.reason = "the picture could not be turned into a PNG file";
        return result;
    }
    return exportFileToFolder(png, folder, "png");
}

ExportResult exportFileToFolder(const std::vector<uint8_t>& data, const std::string& folder,
                                const std::string& extension)
{
    ExportResult result;
    FileResult made = makeFolder(folder);
    if (!made.ok) {
        result.error = "The picture could not be exported. " + made.error;
        result.reason = made.reason.empty() ? made.error : made.reason;
        return result;
    }
    const std::string base = appendingPathComponent(folder, documentBaseName(dateText()));
    // A new file under a name nobody uses: never over an earlier export, nor
    // through a link that happens to carry the name.
    NewFileResult written = writeNewFile(appendingPathExtension(base, extension), data);
    if (!written.ok) {
        result.error = "The picture could not be exported. " + written.error;
        result.reason = written.reason.empty() ? written.error : written.reason;
        return result;
    }
    result.ok = true;
    result.path = written.path;
    return result;
}

} // namespace platform
