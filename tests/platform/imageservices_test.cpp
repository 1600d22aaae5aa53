/*
 * Checks that 16-bit pictures written as PNG or JPEG, whole or in bands of rows, read back with
 * the right colors, and that exports to the album get dated names and clear errors. Pictures go
 * out through the platform writers and come back through QImage, then are compared with the source
 * pixels. Each test makes its ScratchFolder first, because the files it writes, the default
 * album's included, are expected under it.
 */
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/imageservices.h"
#include "platform/platformimage_qt.h"
#include "platform/platformtime.h"
#include "tests/platform/scratchfolder.h"

using namespace platform;

namespace {

// A 16 x 16 picture with a different color in every pixel.
std::vector<uint16_t> testPixels()
{
    // Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5, and bit 0 stays clear. Pixel
    // (3, 5) has levels 6, 10 and 8, giving 0x3290. Red alone fixes x and green alone fixes y, so
    // no two pixels match and a swapped or shifted pixel shows.
    std::vector<uint16_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[size_t(x + y * 16)] = uint16_t(((x * 2) << 11) | ((y * 2) << 6) | (((x + y) & 31) << 1));
    return pixels;
}

// The pattern is the same on every call, so tests can call testPixels again for the expected
// values.
PlatformImage testImage()
{
    const std::vector<uint16_t> pixels = testPixels();
    return PlatformImage::fromPixels16(pixels.data(), 16, 0, 0, 16, 16);
}

// An unreadable file gives a null QImage, so callers assert the size before looking at pixels.
QImage decode(const std::string& path)
{
    return QImage(QString::fromStdString(path));
}

// Largest difference of any channel between the file and the 16-bit pixels.
int worstChannelError(const QImage& decoded, const std::vector<uint16_t>& pixels)
{
    // The loops assume 16 x 16; a caller must have checked the decoded size.
    int worst = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint16_t p = pixels[size_t(x + y * 16)];
            const QRgb c = decoded.pixel(x, y);
            // Both sides are reduced to the top five bits of a byte. Level 31 becomes 248 here,
            // and a decoded 248 or 255 also becomes 248, so the way a writer widens five bits to
            // eight does not count as an error. Differences are multiples of 8.
            const int want[3] = {((p >> 11) & 31) << 3, ((p >> 6) & 31) << 3, ((p >> 1) & 31) << 3};
            const int got[3] = {qRed(c) & ~7, qGreen(c) & ~7, qBlue(c) & ~7};
            for (int i = 0; i < 3; ++i)
                worst = std::max(worst, std::abs(want[i] - got[i]));
        }
    return worst;
}

} // namespace

// PNG must keep every 5-bit level, while JPEG may be off by at most 40, which is five levels.
TEST(ImageFiles, PngIsExactAndJpegIsClose)
{
    ScratchFolder scratch;
    const PlatformImage image = testImage();
    ASSERT_TRUE(writePNGFile(image, scratch.path("Default.png")).ok);
    ASSERT_TRUE(writeJPEGFile(image, scratch.path("thumb.jpg")).ok);

    QImage png = decode(scratch.path("Default.png"));
    ASSERT_EQ(png.size(), QSize(16, 16));
    EXPECT_EQ(worstChannelError(png, testPixels()), 0);

    QImage jpeg = decode(scratch.path("thumb.jpg"));
    ASSERT_EQ(jpeg.size(), QSize(16, 16));
    // Lossy, but at quality 0.9 each channel stays near its value.
    EXPECT_LE(worstChannelError(jpeg, testPixels()), 40);
}

// A null image must give a reason and leave no file behind; the album export refuses it too.
TEST(ImageFiles, NothingToEncodeIsRefused)
{
    ScratchFolder scratch;
    FileResult r = writePNGFile(PlatformImage(), scratch.path("x.png"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(fileExists(scratch.path("x.png")));
    EXPECT_FALSE(exportToPhotosAlbum(PlatformImage()).ok);
}

// A picture written a band of rows at a time reads back as the same pixels
// the screen shows for it, whatever its size against the band (one pixel,
// narrower than a band, several bands with a short last one).
TEST(ImageFiles, PngFromBandsHoldsTheScreensPixels)
{
    ScratchFolder scratch;
    // A fixed seed makes a failure repeat with the same pixels.
    std::mt19937 rng(5);
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(16, 16), QSize(2050, 70)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const int w = size.width(), h = size.height();
        std::vector<uint16_t> pixels(size_t(w) * size_t(h));
        // Bit 0 is random as well, so the writer must treat it as fromPixels16 does.
        for (uint16_t& p : pixels)
            p = uint16_t(rng() & 0xFFFF);
        // The first row not yet asked for; it ties each band to the one before.
        int next_row = 0;
        const PixelRows16 fill = [&](int y, int rows, uint16_t* out, size_t stride) {
            EXPECT_EQ(y, next_row) << "bands in order, none skipped";
            // A failed ASSERT leaves only this callback, not the test; next_row then stays behind
            // and the check after writing fails too.
            ASSERT_LE(y + rows, h);
            ASSERT_GE(stride, size_t(w));
            // Source rows are w apart but output rows are stride apart, and stride may be larger,
            // so rows are copied one by one.
            for (int r = 0; r < rows; ++r)
                std::copy_n(pixels.begin() + std::ptrdiff_t(size_t(y + r) * size_t(w)), w, out + size_t(r) * stride);
            next_row = y + rows;
        };
        // Every size writes to the same path, so each write must replace the picture before it.
        const std::string path = scratch.path("bands.png");
        ASSERT_TRUE(writePNGFile16(w, h, fill, path).ok);
        EXPECT_EQ(next_row, h);
        // Both sides become RGB32, so only color is compared, not alpha or storage format.
        const QImage got = decode(path).convertToFormat(QImage::Format_RGB32);
        const QImage want = PlatformImage::fromPixels16(pixels.data(), w, 0, 0, w, h)
                                .impl()
                                ->image.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), want.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << "pixel (" << x << ", " << y << ") of 16-bit "
                                                             << pixels[size_t(y) * size_t(w) + size_t(x)];
    }
    // Neither a missing row source nor a zero width can make a picture.
    const PixelRows16 none;
    EXPECT_FALSE(writePNGFile16(4, 4, none, scratch.path("none.png")).ok);
    EXPECT_FALSE(writePNGFile16(0, 4, [](int, int, uint16_t*, size_t) {}, scratch.path("empty.png")).ok);
    EXPECT_FALSE(fileExists(scratch.path("none.png")));
    // A folder that cannot be: a file of that name is in the way.
    std::ofstream(scratch.path("blocker")) << "x";
    // A plain file as a parent folder stops even root, unlike permission bits.
    const FileResult r =
        writePNGFile16(4, 4, [](int, int rows, uint16_t* out, size_t stride) { std::fill_n(out, size_t(rows) * stride, 0); },
                       scratch.path("blocker/x.png"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

// With the clock held still both exports want the same name, so the second has to take the suffix
// "-2".
TEST(PhotosAlbum, ExportsAreNamedByDateAndNeverReplaceEachOther)
{
    ScratchFolder scratch;
    // This many seconds after the epoch is 2026-12-15 01:49:13 UTC, the time in the expected
    // names.
    setWallTimeSourceForTesting([] { return WallTime{1797299353, 0}; });
    ExportResult first = exportToPhotosAlbum(testImage());
    ExportResult second = exportToPhotosAlbum(testImage());
    // Dropped before the first ASSERT, which would leave the test on failure with the clock still
    // pinned.
    setWallTimeSourceForTesting({});

    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(first.path, scratch.path("pictures/2026-12-15_014913_+0000.png"));
    EXPECT_EQ(second.path, scratch.path("pictures/2026-12-15_014913_+0000-2.png"));
    for (const std::string& path : {first.path, second.path}) {
        QImage decoded = decode(path);
        ASSERT_EQ(decoded.size(), QSize(16, 16)) << path;
        EXPECT_EQ(worstChannelError(decoded, testPixels()), 0) << path;
    }
}

// Tries two obstacles: a file where a parent folder should be, and a folder without write
// permission.
TEST(PhotosAlbum, UnwritableAlbumReportsWhy)
{
    ScratchFolder scratch;
    std::ofstream(scratch.path("file")) << "x";
    ExportResult blocked = exportToPhotosAlbum(testImage(), scratch.path("file/album"));
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.path.empty());
    EXPECT_NE(blocked.error.find("could not be exported"), std::string::npos) << blocked.error;

    if (geteuid() != 0) { // permission bits do not stop root
        ASSERT_TRUE(makeFolder(scratch.path("readonly")).ok);
        chmod(scratch.path("readonly").c_str(), 0555);
        ExportResult refused = exportToPhotosAlbum(testImage(), scratch.path("readonly"));
        // Write permission returns before the checks, so no result of theirs leaves the folder
        // locked.
        chmod(scratch.path("readonly").c_str(), 0755);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.error.find("no permission to write in " + scratch.path("readonly")), std::string::npos) << refused.error;
        // The error only has to contain this text, while the reason is exactly this text.
        EXPECT_EQ(refused.reason, "no permission to write in " + scratch.path("readonly"));
        // A refused export must not leave a partial file.
        EXPECT_TRUE(folderEntries(scratch.path("readonly")).empty());
    }
}
