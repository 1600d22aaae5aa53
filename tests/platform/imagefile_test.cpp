/*
 * Checks that pictures read from files, from bytes in memory and from the clipboard arrive as RGBA
 * rows within given limits, or are refused with a reason. Fixtures paint a picture in memory and
 * encode it, the reader under test decodes it, and two helpers turn a pixel of each side into the
 * same text for comparison. Two things here are shared by the whole process, the decoder's
 * allocation cap and the clipboard, so the order of steps around them matters.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImageReader>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <fstream>

#include "platform/imagefile.h"
#include "platform/openraster.h"
#include "platform/platformimage_qt.h"
#include "tests/platform/imagefixtures.h"

namespace {

// Longest side, then pixel budget. A square at the side limit has 2^28 pixels, half the budget, so
// under these limits the side is what refuses; the budget gets its own smaller limits below.
const platform::ImageLimits kLimits{16384, uint64_t(1) << 29};

// Finds the pixel by assuming rows without padding: at width 7, pixel (2, 1) starts at byte (7 +
// 2) * 4 = 36. The text form makes a failed comparison print all four channels.
std::string rgbaAt(const platform::RGBAImage& image, int x, int y)
{
    const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

// Gives the same "r,g,b,a" text as rgbaAt, so the two can be compared directly. pixelColor hands
// back color that is not premultiplied, whatever the image's format.
std::string rgbaOf(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + "," +
           std::to_string(c.alpha());
}

// Lossless formats come back pixel for pixel, alpha included, in packed rows
// whatever the decoder's row padding (an odd width shows it).
TEST(ImageFile, LosslessFormatsDecodeExactlyIntoPackedRows)
{
    const QImage want = imagefixtures::patterned(7, 5);
    for (const char* format : {"PNG", "TIFF"}) {
        const platform::ImageReadResult r = platform::readImageData(imagefixtures::encoded(want, format), kLimits);
        ASSERT_TRUE(r.ok) << format << ": " << r.error;
        ASSERT_EQ(r.image.width, 7) << format;
        ASSERT_EQ(r.image.height, 5) << format;
        // Exactly 140 bytes leaves no room for padding, which rgbaAt relies on.
        ASSERT_EQ(r.image.rgba.size(), size_t(7 * 5 * 4)) << format;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                if (x == 1 && y == 0)
                    continue; // fully transparent: only its alpha matters
                EXPECT_EQ(rgbaAt(r.image, x, y), rgbaOf(want, x, y)) << format << " at " << x << "," << y;
            }
        // The text from the last comma on is the alpha alone; the comma keeps ",100" from passing
        // as ",0".
        EXPECT_EQ(rgbaAt(r.image, 1, 0).substr(rgbaAt(r.image, 1, 0).rfind(',')), ",0") << format;
    }
    // A JPEG is near its colors and opaque.
    const QImage flat(8, 8, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, so fill must set them before
    // encoding.
    QImage gray = flat;
    gray.fill(QColor(120, 60, 200));
    const platform::ImageReadResult j = platform::readImageData(imagefixtures::encoded(gray, "JPEG", 95), kLimits);
    ASSERT_TRUE(j.ok) << j.error;
    // Pixel 9 of rows 8 wide is (1, 1).
    const uint8_t* p = j.image.rgba.data() + 4 * 9;
    EXPECT_NEAR(p[0], 120, 6);
    EXPECT_NEAR(p[1], 60, 6);
    EXPECT_NEAR(p[2], 200, 6);
    EXPECT_EQ(p[3], 255);
}

// Damaged and hostile files are refused with a reason, and a header that
// claims an absurd size is refused from the header alone.
TEST(ImageFile, BadFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    std::vector<uint8_t> png = imagefixtures::encoded(imagefixtures::patterned(64, 64), "PNG");
    // Half the file keeps the header but loses the end, so the size check passes and the decoding
    // has to fail.
    png.resize(png.size() / 2);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Text the error must contain. An empty string is found in any error, so that case checks
        // only the refusal.
        const char* says;
    } cases[] = {
        {"truncated PNG", png, "damaged"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not an image"},
        {"empty", {}, "not an image"},
        {"PNG claiming 100000 x 100000", imagefixtures::pngClaiming(100000, 100000), "too large"},
        {"PNG claiming 16385 x 1", imagefixtures::pngClaiming(16385, 1), "too large"},
        {"PNG claiming 0 x 5", imagefixtures::pngClaiming(0, 5), ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.filePath(QString::fromUtf8(c.name)).toStdString();
        // The stream is a temporary, closed and flushed at the end of this statement, before the
        // file is read.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        // Both entry points must refuse the same bytes with the same kind of reason, and hand back
        // no pixels.
        for (const platform::ImageReadResult& r :
             {platform::readImageFile(path, kLimits), platform::readImageData(c.bytes, kLimits)}) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_TRUE(r.image.rgba.empty()) << c.name;
            EXPECT_NE(r.error.find(c.says), std::string::npos) << c.name << ": " << r.error;
        }
    }
    const platform::ImageReadResult missing = platform::readImageFile(dir.filePath("none.png").toStdString(), kLimits);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos) << missing.error;
    // The pixel budget holds as well as the side.
    const platform::ImageReadResult many =
        platform::readImageData(imagefixtures::encoded(imagefixtures::patterned(40, 30), "PNG"), {100, 1000});
    // 40 x 30 is 1200 pixels, over the budget of 1000, though both sides are well below 100.
    EXPECT_FALSE(many.ok);
    EXPECT_NE(many.error.find("too large"), std::string::npos) << many.error;
}

// The decoder's allocation cap is one setting for the whole process: each
// read sets its own for the time it decodes and leaves the caller's as it
// was, an image file and the layers of an OpenRaster file alike.
TEST(ImageFile, ReadingLeavesTheDecoderAllocationCapAsItWas)
{
    QTemporaryDir dir;
    const std::vector<uint8_t> png = imagefixtures::encoded(imagefixtures::patterned(64, 48), "PNG");
    const std::string path = dir.filePath("p.png").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    platform::OraPicture ora;
    ora.width = 64;
    ora.height = 48;
    platform::OraLayer layer;
    layer.width = 64;
    layer.height = 48;
    layer.rgba.assign(64 * 48 * 4, 200);
    ora.layers = {layer, layer};
    std::vector<uint8_t> file;
    std::string why;
    const std::vector<uint16_t> merged(64 * 48, 0xFFFE);
    ASSERT_TRUE(platform::encodeOpenRaster(ora, PlatformImage::fromPixels16(merged.data(), 64, 0, 0, 64, 48), &file, &why))
        << why;

    // Kept so that the last line can put back the cap for tests that run later in this process.
    const int before = QImageReader::allocationLimit();
    // Three different values, so a reader that put back a fixed number would fail for at least
    // two. Qt counts the cap in megabytes, and 0 means no limit.
    for (const int cap : {1, 0, 4096}) {
        SCOPED_TRACE("cap " + std::to_string(cap));
        QImageReader::setAllocationLimit(cap);
        EXPECT_TRUE(platform::readImageFile(path, kLimits).ok);
        EXPECT_EQ(QImageReader::allocationLimit(), cap) << "file";
        EXPECT_TRUE(platform::readImageData(png, kLimits).ok);
        EXPECT_EQ(QImageReader::allocationLimit(), cap) << "bytes";
        platform::OraPicture read;
        const platform::OraReadResult r = platform::readOpenRasterBytes(file.data(), file.size(), {}, &read);
        EXPECT_TRUE(r.ok) << r.error;
        // Stops here on a wrong count, since the next line indexes the second layer.
        ASSERT_EQ(read.layers.size(), 2u);
        EXPECT_EQ(read.layers[1].rgba, layer.rgba);
        EXPECT_EQ(QImageReader::allocationLimit(), cap) << "OpenRaster";
    }
    QImageReader::setAllocationLimit(before);
}

// The desktop clipboard both ways on the offscreen platform.
TEST(ImageFile, ClipboardTakesAndGivesImages)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // QImage's comparison also needs equal formats, so both sides are converted to ARGB32.
    const QImage want = imagefixtures::patterned(9, 4).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(platform::putImageOnClipboard(platformImageFromQImage(want)));
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_ARGB32), want);

    // Set through Qt directly, so reading is tested apart from putImageOnClipboard.
    clipboard->setImage(want);
    platform::ImageReadResult r = platform::imageFromClipboard(kLimits);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.image.width, 9);
    // Pixel (4, 3) of the 9 x 4 pattern is "113,191,165,255": 4 * 255 / 9, 3 * 255 / 4, and (148 +
    // 273) % 256.
    EXPECT_EQ(rgbaAt(r.image, 4, 3), rgbaOf(want, 4, 3));
    // The same picture is still there: 36 pixels fit the budget, but 9 columns exceed a side of 8.
    EXPECT_FALSE(platform::imageFromClipboard({8, 1000}).ok) << "wider than the limit";

    // Text replaces the image, and also serves as the content that the refused null image below
    // must leave in place.
    clipboard->setText(QStringLiteral("words"));
    r = platform::imageFromClipboard(kLimits);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the clipboard holds no image.");
    EXPECT_FALSE(platform::putImageOnClipboard(PlatformImage())) << "a null image is not put";
    EXPECT_EQ(clipboard->text(), QStringLiteral("words"));
}

} // namespace
