#include "platform/offscreenpicture.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>

#include "platform/platformimage_qt.h"

struct OffscreenPicture::Impl {
    QImage image;
    QTransform transform;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QColor fill = QColor(0, 0, 0);
};

namespace {

// 72 dots per inch make a point one pixel, as on the handheld the panels were
// laid out for: a 12-point string fits the 16-pixel rows of the layer panel.
constexpr int kDotsPerMeter = 2835;

bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QFont textFont(double point_size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    font.setPointSizeF(point_size);
    return font;
}

} // namespace

OffscreenPicture::OffscreenPicture(int width, int height) : d(std::make_unique<Impl>())
{
    if (width <= 0 || height <= 0)
        return;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    d->image = std::move(image);
}

OffscreenPicture::~OffscreenPicture() = default;

bool OffscreenPicture::isNull() const
{
    return d->image.isNull();
}

int OffscreenPicture::width() const
{
    return d->image.width();
}

int OffscreenPicture::height() const
{
    return d->image.height();
}

void OffscreenPicture::translate(double dx, double dy)
{
    d->transform.translate(dx, dy);
}

void OffscreenPicture::scale(double sx, double sy)
{
    d->transform.scale(sx, sy);
}

void OffscreenPicture::setBlendMode(BlendMode mode)
{
    d->mode = mode == kBlendXor ? QPainter::CompositionMode_Xor : QPainter::CompositionMode_SourceOver;
}

void OffscreenPicture::setFillColor(double red, double green, double blue, double alpha)
{
    auto unit = [](double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); };
    d->fill = QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), float(unit(alpha)));
}

void OffscreenPicture::fillRect(const ZuRect& r)
{
    if (isNull() || r.isEmpty())
        return;
    QPainter painter(&d->image);
    painter.setTransform(d->transform);
    painter.setCompositionMode(d->mode);
    painter.fillRect(QRectF(r.x, r.y, r.w, r.h), d->fill);
}

void OffscreenPicture::fillRoundedRect(const ZuRect& r, double radius)
{
    if (isNull() || r.isEmpty())
        return;
    QPainter painter(&d->image);
    painter.setTransform(d->transform);
    painter.setCompositionMode(d->mode);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(d->fill);
    painter.drawRoundedRect(QRectF(r.x, r.y, r.w, r.h), radius, radius);
}

double OffscreenPicture::stringWidth(const std::string& s, double point_size) const
{
    if (isNull() || s.empty() || point_size <= 0.0 || !haveGuiApplication())
        return 0.0;
    return QFontMetricsF(textFont(point_size), &d->image).horizontalAdvance(QString::fromStdString(s));
}

void OffscreenPicture::drawString(const std::string& s, double x, double y, double point_size, const ZuColor& color)
{
    if (isNull() || s.empty() || point_size <= 0.0 || !haveGuiApplication())
        return;
    const QFont font = textFont(point_size);

    QPainter painter(&d->image);
    painter.setTransform(d->transform);
    painter.setCompositionMode(d->mode);
    painter.setFont(font);
    painter.setPen(QColor(color.red, color.green, color.blue));
    // Qt places text by its baseline; the caller gives the top of the line.
    const QFontMetricsF metrics(font, &d->image);
    painter.drawText(QPointF(x, y + metrics.ascent()), QString::fromStdString(s));
}

uint32_t OffscreenPicture::pixel(int x, int y) const
{
    if (isNull() || !d->image.valid(x, y))
        return 0;
    // QImage hands out premultiplied values for a premultiplied format.
    return uint32_t(qUnpremultiply(d->image.pixel(x, y)));
}

PlatformImage OffscreenPicture::makeImage() const
{
    if (isNull())
        return PlatformImage();
    // Straight alpha, so that whoever reads the image's pixels gets plain colors.
    return platformImageFromQImage(d->image.convertToFormat(QImage::Format_ARGB32));
}

void OffscreenPicture::ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Qt keeps argc by reference for the application's lifetime.
    static int argc = 1;
    static char name[] = "quillmoss";
    static char* argv[] = {name, nullptr};
    // Kept for the rest of the process, like the shell's own application object.
    new QGuiApplication(argc, argv);
}
