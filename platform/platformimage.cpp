/*
 * Wraps a QImage behind a shared pointer, builds it from 16-bit pixels and encodes it as PNG or
 * JPEG. Both fromPixels16 forms convert row by row to RGB555 and finish in
 * platformImageFromQImage, which turns a null QImage into an image without an Impl. The readers
 * test isNull() first, so a null image gives zero sizes, white pixels and empty data.
 */
#include "platform/platformimage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include "platform/platformimage_qt.h"

PlatformImage::PlatformImage() = default;
PlatformImage::~PlatformImage() = default;
// Copies share one Impl, so a change made to its QImage through one copy would show in the others.
PlatformImage::PlatformImage(const PlatformImage&) = default;
PlatformImage& PlatformImage::operator=(const PlatformImage&) = default;
PlatformImage::PlatformImage(std::shared_ptr<Impl> impl) : d(std::move(impl)) {}

PlatformImage platformImageFromQImage(const QImage& image)
{
    if (image.isNull())
        return PlatformImage();
    auto impl = std::make_shared<PlatformImage::Impl>();
    impl->image = image;
    return PlatformImage(std::move(impl));
}

void platformPixels16ToRGB555(const uint16_t* src, uint16_t* dst, int n)
{
    // Our pixel shifted right by one is Qt's RGB555: red 14..10, green 9..5, blue 4..0,
    // and the colorless bit 0 falls off.
    for (int i = 0; i < n; ++i)
        dst[i] = uint16_t(src[i] >> 1);
}

PlatformImage PlatformImage::fromPixels16(const uint16_t* buf, int stride, int x, int y, int w, int h)
{
    if (!buf || w <= 0 || h <= 0)
        return PlatformImage();
    QImage image(w, h, QImage::Format_RGB555);
    if (image.isNull())
        return PlatformImage();
    // Goes through scanLine() because QImage pads its rows to 4 bytes. y is widened before the
    // multiplication, so that the offset into a large raster does not overflow int.
    for (int row = 0; row < h; ++row)
        platformPixels16ToRGB555(buf + (ptrdiff_t(y) + row) * stride + x,
                                 reinterpret_cast<uint16_t*>(image.scanLine(row)), w);
    return platformImageFromQImage(image);
}

PlatformImage PlatformImage::fromPixels16(int w, int h, const std::function<void(uint16_t* out, size_t stride)>& fill)
{
    if (w <= 0 || h <= 0 || !fill)
        return PlatformImage();
    QImage image(w, h, QImage::Format_RGB555);
    if (image.isNull())
        return PlatformImage();
    uint16_t* pixels = reinterpret_cast<uint16_t*>(image.bits());
    // Can be larger than w: a row 3 pixels wide takes 6 bytes, is padded to 8 and gives a stride
    // of 4.
    const size_t stride = size_t(image.bytesPerLine()) / sizeof(uint16_t);
    // A new QImage starts with undefined contents, so fill has to write all w pixels of each row.
    fill(pixels, stride);
    // Both formats are 16 bits a pixel: each row is converted where it lies.
    for (int row = 0; row < h; ++row)
        platformPixels16ToRGB555(pixels + size_t(row) * stride, pixels + size_t(row) * stride, w);
    return platformImageFromQImage(image);
}

bool PlatformImage::isNull() const
{
    return !d || d->image.isNull();
}

int PlatformImage::width() const
{
    return isNull() ? 0 : d->image.width();
}

int PlatformImage::height() const
{
    return isNull() ? 0 : d->image.height();
}

ZuColor PlatformImage::pixel(int x, int y) const
{
    if (isNull() || !d->image.valid(x, y))
        return ZuColor(255, 255, 255);
    QRgb c = d->image.pixel(x, y);
    return ZuColor(qRed(c), qGreen(c), qBlue(c));
}

namespace {

std::vector<uint8_t> encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, format);
    // A negative quality keeps the writer's default, which is what pngData() asks for.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

std::vector<uint8_t> PlatformImage::pngData() const
{
    if (isNull())
        return {};
    return encode(d->image, "png", -1);
}

// Values outside the range are clamped and the result is rounded: 0.75 becomes 75, and 1.5 becomes
// 100.
std::vector<uint8_t> PlatformImage::jpegData(double quality) const
{
    if (isNull())
        return {};
    // The caller speaks of quality as 0.0 .. 1.0, Qt's writer as 0 .. 100.
    double q = quality < 0.0 ? 0.0 : (quality > 1.0 ? 1.0 : quality);
    // JPEG has no 16-bit form; hand the writer 8-bit RGB.
    return encode(d->image.convertToFormat(QImage::Format_RGB888), "jpeg", int(q * 100.0 + 0.5));
}
