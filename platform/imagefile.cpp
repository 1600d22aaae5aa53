/*
 * Turns image files, encoded bytes in memory and the clipboard's picture into tightly packed RGBA
 * pixels, and puts a picture on the clipboard. Files and byte blocks share one path: the size in
 * the header is checked, the image is decoded under a temporary allocation cap, then its actual
 * size is checked and its pixels are converted. A clipboard picture comes as a QImage and joins at
 * that last stage. Failures come back as a sentence in the result's error.
 */
#include "platform/imagefile.h"

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include "platform/platformimage_qt.h"

namespace platform {

namespace {

// The reader's own allocation cap, in MiB: the largest image the limits
// allow at eight bytes a pixel (16-bit channels decode to that), and a
// margin for the decoder's rows.
int allocation_limit_mb(const ImageLimits& limits)
{
    // For 100,000,000 pixels: 800,000,000 bytes shift down to 762 MiB, and the margin makes 778.
    // The margin also keeps the result above 0, which Qt takes as no limit; the upper bound keeps
    // the cast to int in range.
    const uint64_t mb = (limits.maxPixels * 8 >> 20) + 16;
    return int(std::min<uint64_t>(mb, 1u << 20));
}

// The cap is one setting for the whole process: set for one read, and the
// one before put back after it.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(int mb) : before_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(mb);
    }
    // Runs on every way out of the read, so an early return on a damaged file restores the old cap
    // too.
    ~ScopedAllocationLimit() { QImageReader::setAllocationLimit(before_); }
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    int before_;
};

// Dimensions that fit the limits, or the reason they do not.
std::string size_problem(int w, int h, const ImageLimits& limits)
{
    if (w <= 0 || h <= 0)
        return "the image has no pixels.";
    // The product is taken in 64 bits: 65536 x 65536 would overflow an int before the comparison.
    if (w > limits.maxSide || h > limits.maxSide || uint64_t(w) * uint64_t(h) > limits.maxPixels)
        return "the image is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
               std::to_string(limits.maxSide) + " on a side).";
    return {};
}

// The last stage for every source. It checks the size again because a header may not have told it,
// and clipboard pictures have had no check yet.
ImageReadResult from_qimage(QImage image, const ImageLimits& limits)
{
    ImageReadResult r;
    const std::string problem = size_problem(image.width(), image.height(), limits);
    if (!problem.empty()) {
        r.error = problem;
        return r;
    }
    // Four bytes a pixel in the order R, G, B, A on any machine; a null result means the
    // conversion failed.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) {
        r.error = "there is not enough memory to convert the image.";
        return r;
    }
    r.image.width = image.width();
    r.image.height = image.height();
    const size_t row = size_t(image.width()) * 4;
    r.image.rgba.resize(row * size_t(image.height()));
    // QImage pads its rows; callers expect them packed.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(r.image.rgba.data() + row * size_t(y), image.constScanLine(y), row);
    // Set only once all rows are copied; the returns above leave ok at its default.
    r.ok = true;
    return r;
}

ImageReadResult read_from(QImageReader& reader, const ImageLimits& limits)
{
    ImageReadResult r;
    const ScopedAllocationLimit cap(allocation_limit_mb(limits));
    // The header alone: a file that claims absurd dimensions is refused
    // before anything is decoded.
    if (!reader.canRead()) {
        r.error = "the file is not an image this program reads (PNG, JPEG, WebP or TIFF).";
        return r;
    }
    const QSize size = reader.size();
    // Some formats cannot tell their size before decoding; those go on, held by the allocation cap
    // and the check in from_qimage.
    if (size.isValid()) {
        const std::string problem = size_problem(size.width(), size.height(), limits);
        if (!problem.empty()) {
            r.error = problem;
            return r;
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        r.error = "the image is damaged or incomplete (" + reader.errorString().toStdString() + ").";
        return r;
    }
    return from_qimage(std::move(image), limits);
}

} // namespace

ImageReadResult readImageFile(const std::string& path, const ImageLimits& limits)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ImageReadResult r;
        r.error = "the file cannot be opened (" + file.errorString().toStdString() + ").";
        return r;
    }
    QImageReader reader(&file);
    return read_from(reader, limits);
}

ImageReadResult readImageData(const std::vector<uint8_t>& bytes, const ImageLimits& limits)
{
    // Wraps the caller's bytes without copying them, so they must stay unchanged until read_from
    // returns.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read_from(reader, limits);
}

namespace {

QClipboard* desktop_clipboard()
{
    // The clipboard needs a GUI application; the cast also gives null when no application object
    // exists.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

bool putImageOnClipboard(const PlatformImage& image)
{
    QClipboard* clipboard = desktop_clipboard();
    if (!clipboard || image.isNull() || !image.impl())
        return false;
    clipboard->setImage(image.impl()->image);
    return true;
}

ImageReadResult imageFromClipboard(const ImageLimits& limits)
{
    ImageReadResult r;
    QClipboard* clipboard = desktop_clipboard();
    if (!clipboard) {
        r.error = "there is no desktop clipboard.";
        return r;
    }
    const QMimeData* mime = clipboard->mimeData();
    if (!mime || !mime->hasImage()) {
        r.error = "the clipboard holds no image.";
        return r;
    }
    // A variant that cannot be converted to a QImage gives a null image, caught below.
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) {
        r.error = "the image on the clipboard cannot be read.";
        return r;
    }
    return from_qimage(image, limits);
}

} // namespace platform
