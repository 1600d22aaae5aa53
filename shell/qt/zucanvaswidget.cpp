#include "shell/qt/zucanvaswidget.h"

#include <algorithm>

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "controller/zuview.h"
#include "engine/zuimageutil.h"
#include "platform/platformimage_qt.h"

namespace {

QFont boldFont(int pixels)
{
    QFont f;
    f.setBold(true);
    f.setPixelSize(pixels);
    return f;
}

// The overlays' words sit on a dark, mostly opaque rounded plate in light
// type, so they read on any picture and over the palette.
constexpr int kInfoPixels = 14;
constexpr int kLabelPixels = 30;
constexpr int kPadX = 5, kPadY = 2;
constexpr qreal kPlateRadius = 5.0;
const QColor kPlateColor(24, 24, 24, 220);
const QColor kPlateText(250, 250, 250);
// Room kept between a notice and the bottom of the view (or the tool panel).
constexpr int kNoticeMargin = 12;
// The stats plate's distance from the corner it stands in.
constexpr int kStatsMargin = 8;

// The plate for text with its top-left corner at `at`, moved back inside
// `room` where it would run off (left before up: the words stay whole).
QRect plateRect(const QString& text, const QFont& font, QPointF at, const QRect& room)
{
    const QFontMetrics m(font);
    QRect r(at.toPoint(), QSize(m.horizontalAdvance(text) + 2 * kPadX, m.height() + 2 * kPadY));
    if (r.right() > room.right())
        r.moveRight(room.right());
    if (r.bottom() > room.bottom())
        r.moveBottom(room.bottom());
    if (r.left() < room.left())
        r.moveLeft(room.left());
    if (r.top() < room.top())
        r.moveTop(room.top());
    return r;
}

void drawPlate(QPainter& p, const QRect& plate, const QString& text, const QFont& font)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kPlateColor);
    p.drawRoundedRect(QRectF(plate), kPlateRadius, kPlateRadius);
    p.setFont(font);
    p.setPen(kPlateText);
    p.drawText(plate.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
               text);
    p.restore();
}

ZuAffine mix(const ZuAffine& a, const ZuAffine& b, double t)
{
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return {m(a.a, b.a), m(a.b, b.b), m(a.c, b.c), m(a.d, b.d), m(a.tx, b.tx), m(a.ty, b.ty)};
}

} // namespace

ZuCanvasWidget::ZuCanvasWidget(QWidget* parent) : QWidget(parent), animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown = mix(from, to, v.toDouble());
        update();
    });
}

ZuCanvasWidget::~ZuCanvasWidget() = default;

void ZuCanvasWidget::setLaunchImage(const QByteArray& encoded)
{
    launch_encoded.clear();
    launch_image = QImage();
    QBuffer bytes;
    bytes.setData(encoded);
    const QSize size = QImageReader(&bytes).size();
    // Our launch images are 16-bit pixels widened to eight bits a channel,
    // so RGB555 holds them exactly at half the size of the decoded image.
    if (size.isValid() && encoded.size() > qint64(size.width()) * size.height() * 2)
        launch_image = QImage::fromData(encoded).convertToFormat(QImage::Format_RGB555);
    else
        launch_encoded = encoded;
    update();
}

void ZuCanvasWidget::attach(ZuView* v)
{
    view = v;
    launch_image = QImage();
    launch_encoded.clear();
    update();
}

bool ZuCanvasWidget::sync()
{
    if (!view)
        return false;
    bool whole = false;
    const std::vector<ZuRectF> rects = view->takeDirtyRects(&whole);
    forgetLayerPanel(rects, whole);
    const bool plates = updatePlates();
    if (whole || !shown.isIdentity()) {
        update();
        return true;
    }
    for (const ZuRectF& r : rects)
        update(QRectF(r.x, r.y, r.w, r.h).toAlignedRect());
    return plates || !rects.empty();
}

void ZuCanvasWidget::setCanvasTransform(const ZuAffine& t, double duration)
{
    animation->stop();
    if (duration <= 0.0) {
        shown = t;
        update();
        return;
    }
    // Each step starts from what is shown now, so a fast gesture never jumps.
    from = shown;
    to = t;
    animation->setDuration(static_cast<int>(duration * 1000.0 + 0.5));
    animation->start();
}

void ZuCanvasWidget::setStatsText(const QString& text, bool atTop)
{
    QRect plate;
    if (!text.isEmpty()) {
        const QFont font = boldFont(kInfoPixels);
        const QFontMetrics m(font);
        const QSize size(m.horizontalAdvance(text) + 2 * kPadX, m.height() + 2 * kPadY);
        const int y = atTop ? kStatsMargin : height() - kStatsMargin - size.height();
        plate = QRect(QPoint(kStatsMargin, y), size);
    }
    if (text == stats_text && plate == stats_plate)
        return;
    update(stats_plate);
    update(plate);
    stats_area = plate.isNull() ? stats_plate : stats_plate.isNull() ? plate : plate.united(stats_plate);
    stats_text = text;
    stats_plate = plate;
}

void ZuCanvasWidget::setPainted(std::function<void(bool)> p)
{
    painted = std::move(p);
}

void ZuCanvasWidget::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        paintCanvas(p, e);
        if (!stats_plate.isNull() && e->region().intersects(stats_plate.adjusted(-1, -1, 1, 1))) {
            // Upright and unscaled while two fingers move the picture.
            p.resetTransform();
            drawPlate(p, stats_plate, stats_text, boldFont(kInfoPixels));
        }
    }
    if (painted)
        painted(!stats_area.isNull() && e->region().subtracted(stats_area).isEmpty());
}

void ZuCanvasWidget::paintCanvas(QPainter& p, QPaintEvent* e)
{
    // On a screen with a device pixel ratio above 1 (a whole one: the
    // application rounds it) each canvas pixel becomes a block of device
    // pixels, never a blend; the overlays' text is drawn at full resolution.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!view || view->buf.empty()) {
        // Blank until the controller has sized the buffer.
        p.fillRect(e->rect(), Qt::black);
        paintLaunchImage(p);
        return;
    }
    if (!shown.isIdentity()) {
        p.fillRect(rect(), Qt::black);
        const QPointF c(view->_size.x / 2, view->_size.y / 2);
        p.translate(c);
        p.setTransform(QTransform(shown.a, shown.b, shown.c, shown.d, shown.tx, shown.ty), true);
        p.translate(-c);
        // Bands drawn under a rotation would meet at seams sampled apart
        // from the whole picture's: the preview converts it in one piece.
        const PlatformImage img =
            ZuImageUtil::uint16toUIImage(view->buffer(), view->_size.x, 0, 0, view->_size.x, view->_size.y);
        if (!img.isNull())
            p.drawImage(QPoint(0, 0), img.impl()->image);
        paintOverlays(p, nullptr);
        noteFirstFrame();
        return;
    }
    for (const QRect& r : e->region())
        paintBuffer(p, r);
    paintOverlays(p, &e->region());
    noteFirstFrame();
}

void ZuCanvasWidget::noteFirstFrame()
{
    if (first_frame_shown)
        return;
    first_frame_shown = true;
    // Queued, so that the window system has the painted pixels when it runs.
    if (onFirstFrame)
        QMetaObject::invokeMethod(this, [this] { onFirstFrame(); }, Qt::QueuedConnection);
}

void ZuCanvasWidget::keepLayerPanel(const PlatformImage& img, ZuPointF at)
{
    if (img.isNull())
        return;
    if (layer_panel.size() != QSize(view->_size.x, view->_size.y)) {
        layer_panel = QImage(view->_size.x, view->_size.y, QImage::Format_ARGB32_Premultiplied);
        layer_panel.fill(Qt::transparent);
    }
    QPainter lp(&layer_panel);
    lp.setCompositionMode(QPainter::CompositionMode_Source);
    lp.drawImage(QPointF(at.x, at.y), img.impl()->image);
}

void ZuCanvasWidget::forgetLayerPanel(const std::vector<ZuRectF>& rects, bool whole)
{
    if (layer_panel.isNull())
        return;
    if (whole) {
        layer_panel = QImage();
        return;
    }
    QPainter lp(&layer_panel);
    lp.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const ZuRectF& r : rects)
        lp.fillRect(QRectF(r.x, r.y, r.w, r.h).toAlignedRect(), Qt::transparent);
}

void ZuCanvasWidget::paintLaunchImage(QPainter& p)
{
    if (!launch_image.isNull()) {
        p.drawImage(QPoint(0, 0), launch_image);
        return;
    }
    if (launch_encoded.isEmpty())
        return;
    const QImage decoded = QImage::fromData(launch_encoded);
    if (!decoded.isNull())
        p.drawImage(QPoint(0, 0), decoded);
}

void ZuCanvasWidget::paintBuffer(QPainter& p, const QRect& r)
{
    const int W = view->_size.x, H = view->_size.y;
    const uint16_t* buf = view->buffer();
    if (W <= 0 || H <= 0 || !buf)
        return;
    int x0 = std::max(r.x(), 0), y0 = std::max(r.y(), 0);
    if (x0 >= W)
        x0 = W - 1;
    if (y0 >= H)
        y0 = H - 1;
    // Only what lies inside the buffer is read.
    const int w = std::min(r.width(), W - x0), h = std::min(r.height(), H - y0);
    if (w <= 0 || h <= 0)
        return;
    // A band of rows a few hundred kilobytes long: small enough to stay in
    // the cache between its conversion and its drawing.
    constexpr int kStripBytes = 256 * 1024;
    const int band = std::clamp(kStripBytes / (2 * W), 1, H);
    if (strip.width() != W || strip.height() != band) {
        strip = QImage(W, band, QImage::Format_RGB555);
        if (strip.isNull())
            return;
    }
    for (int y = y0; y < y0 + h; y += band) {
        const int rows = std::min(band, y0 + h - y);
        for (int i = 0; i < rows; ++i)
            platformPixels16ToRGB555(buf + size_t(y + i) * size_t(W) + size_t(x0),
                                     reinterpret_cast<uint16_t*>(strip.scanLine(i)), w);
        p.drawImage(QPoint(x0, y), strip, QRect(0, 0, w, rows));
    }
}

const ZuCanvasWidget::Plates& ZuCanvasWidget::plates()
{
    if (!view) {
        measured = Plates();
        return measured;
    }
    PlateSource source{view->info_string, view->btn_info_string, view->notice_string,
                       view->info_string_pt.x, view->info_string_pt.y, view->notice_bottom,
                       view->_size.x, view->_size.y};
    if (measured_from == source)
        return measured;
    measured_from = std::move(source);
    Plates& out = measured;
    out = Plates();
    const QRect room(0, 0, view->_size.x, view->_size.y);
    if (view->info_string) {
        out.info_text = QString::fromStdString(*view->info_string);
        out.info = plateRect(out.info_text, boldFont(kInfoPixels),
                             QPointF(view->info_string_pt.x, view->info_string_pt.y), room);
    }
    if (view->btn_info_string) {
        out.label_text = QString::fromStdString(*view->btn_info_string);
        out.label = plateRect(out.label_text, boldFont(kLabelPixels),
                              QPointF(view->_size.x / 2 - 50, view->_size.y / 2 - 20), room);
    }
    if (view->notice_string) {
        const QFont font = boldFont(kInfoPixels);
        const QFontMetrics m(font);
        // A long notice (a path) loses its middle rather than its ends.
        out.notice_text = m.elidedText(QString::fromStdString(*view->notice_string), Qt::ElideMiddle,
                                       std::max(room.width() - 2 * kNoticeMargin - 2 * kPadX, 0));
        const QSize size(m.horizontalAdvance(out.notice_text) + 2 * kPadX, m.height() + 2 * kPadY);
        const int line = view->notice_bottom > 0.0f ? int(view->notice_bottom) : room.height();
        const int bottom = std::min(line, room.height()) - kNoticeMargin;
        out.notice = plateRect(out.notice_text, font, QPointF((room.width() - size.width()) / 2, bottom - size.height()),
                               room);
    }
    return out;
}

bool ZuCanvasWidget::updatePlates()
{
    // Words that changed or moved leave their old place to the picture.
    const Plates& now = plates();
    bool asked = false;
    if (now.info != shown_plates.info || now.info_text != shown_plates.info_text) {
        update(shown_plates.info);
        update(now.info);
        asked = true;
    }
    if (now.label != shown_plates.label || now.label_text != shown_plates.label_text) {
        update(shown_plates.label);
        update(now.label);
        asked = true;
    }
    if (now.notice != shown_plates.notice || now.notice_text != shown_plates.notice_text) {
        update(shown_plates.notice);
        update(now.notice);
        asked = true;
    }
    return asked;
}

void ZuCanvasWidget::paintOverlays(QPainter& p, const QRegion* clip)
{
    shown_plates = plates();
    // A plate the paint does not reach is not drawn: laying out its words
    // would cost more than the stroke's own pixels. A pixel of room for
    // the glyphs' edges.
    auto reached = [clip](const QRect& r) { return !clip || clip->intersects(r.adjusted(-1, -1, 1, 1)); };
    if (!shown_plates.info.isNull() && reached(shown_plates.info))
        drawPlate(p, shown_plates.info, shown_plates.info_text, boldFont(kInfoPixels));
    if (!shown_plates.label.isNull() && reached(shown_plates.label))
        drawPlate(p, shown_plates.label, shown_plates.label_text, boldFont(kLabelPixels));
    if (view->layers_img) {
        keepLayerPanel(*view->layers_img, view->layers_pt);
        view->layers_img.reset();
    }
    if (!layer_panel.isNull())
        p.drawImage(QPoint(0, 0), layer_panel);
    if (!shown_plates.notice.isNull() && reached(shown_plates.notice))
        drawPlate(p, shown_plates.notice, shown_plates.notice_text, boldFont(kInfoPixels));
    const ZuRectF& c = view->copy_paste_rect;
    if (!c.isEmpty()) {
        // One pixel just inside the rectangle.
        const QRectF r = QRectF(c.x, c.y, c.w, c.h).normalized();
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), Qt::black);
        p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), Qt::black);
        p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), Qt::black);
        p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), Qt::black);
    }
}
