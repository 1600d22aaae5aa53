#include "shell/qt/zucanvaswidget.h"

#include <algorithm>

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "controller/zuview.h"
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

void ZuCanvasWidget::dropLaunchPixels()
{
    if (!launch_encoded.isEmpty())
        launch_image = QImage();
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
    if (!view || !view->hasScreen()) {
        // Blank until the controller is set up.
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
        paintPreview(p, e->rect());
        paintOverlays(p, nullptr);
        noteFirstFrame();
        return;
    }
    // Two fingers let go: the preview's pixels are not needed any more.
    std::vector<uint16_t>().swap(preview);
    for (const QRect& r : e->region())
        paintBuffer(p, r);
    paintOverlays(p, &e->region());
    noteFirstFrame();
}

void ZuCanvasWidget::paintPreview(QPainter& p, const QRect& area)
{
    // Only the part of the view the transform brings into the painted area,
    // with a margin for the sampling at its edges. Bands drawn under a
    // rotation would meet at seams sampled apart from one piece's: it is
    // composed in one piece, into memory reused from frame to frame.
    bool invertible = false;
    const QTransform back = p.transform().inverted(&invertible);
    if (!invertible)
        return;
    const QRect need =
        back.mapRect(QRectF(area)).toAlignedRect().adjusted(-2, -2, 2, 2) & QRect(0, 0, view->_size.x, view->_size.y);
    if (need.isEmpty())
        return;
    // Rows of whole 32-bit words, as QImage prefers.
    const int stride = (need.width() + 1) & ~1;
    const size_t n = size_t(stride) * size_t(need.height());
    if (preview.size() < n)
        preview.resize(n);
    const ZuRect r(need.x(), need.y(), need.width(), need.height());
    view->composeScreen(r, preview.data(), size_t(stride));
    for (int y = 0; y < need.height(); ++y) {
        uint16_t* row = preview.data() + size_t(y) * size_t(stride);
        platformPixels16ToRGB555(row, row, need.width());
    }
    const QImage img(reinterpret_cast<const uchar*>(preview.data()), need.width(), need.height(), stride * 2,
                     QImage::Format_RGB555);
    p.drawImage(need.topLeft(), img);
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
    const QImage& image = img.impl()->image;
    const QPointF to(at.x, at.y);
    const QRegion area =
        QRegion(QRectF(to, QSizeF(image.size())).toAlignedRect()) & QRect(0, 0, view->_size.x, view->_size.y);
    // A newer picture covers the older ones where it lies.
    forgetLayerPanel(area);
    if (!area.isEmpty())
        layer_panel.push_back(LayerPanelPiece{image, to, area});
}

void ZuCanvasWidget::forgetLayerPanel(const std::vector<ZuRectF>& rects, bool whole)
{
    if (whole) {
        layer_panel.clear();
        return;
    }
    QRegion wiped;
    for (const ZuRectF& r : rects)
        wiped += QRectF(r.x, r.y, r.w, r.h).toAlignedRect();
    forgetLayerPanel(wiped);
}

void ZuCanvasWidget::forgetLayerPanel(const QRegion& wiped)
{
    if (wiped.isEmpty())
        return;
    for (LayerPanelPiece& piece : layer_panel)
        piece.left -= wiped;
    std::erase_if(layer_panel, [](const LayerPanelPiece& piece) { return piece.left.isEmpty(); });
}

void ZuCanvasWidget::paintLaunchImage(QPainter& p)
{
    // Decoded once, at the first paint that needs it, and kept for the
    // paints until the picture shows.
    if (launch_image.isNull() && !launch_encoded.isEmpty())
        launch_image = QImage::fromData(launch_encoded).convertToFormat(QImage::Format_RGB555);
    if (!launch_image.isNull())
        p.drawImage(QPoint(0, 0), launch_image);
}

void ZuCanvasWidget::paintBuffer(QPainter& p, const QRect& r)
{
    const int W = view->_size.x, H = view->_size.y;
    if (W <= 0 || H <= 0)
        return;
    const QRect a = r & QRect(0, 0, W, H);
    if (a.isEmpty())
        return;
    // A band of rows a few hundred kilobytes long: small enough to stay in
    // the cache between its composition and its drawing.
    constexpr int kStripBytes = 256 * 1024;
    const int band = std::clamp(kStripBytes / (2 * W), 1, H);
    if (strip.width() != W || strip.height() != band) {
        strip = QImage(W, band, QImage::Format_RGB555);
        if (strip.isNull())
            return;
    }
    uint16_t* pixels = reinterpret_cast<uint16_t*>(strip.bits());
    const size_t stride = size_t(strip.bytesPerLine()) / sizeof(uint16_t);
    const int x0 = a.x(), w = a.width();
    for (int y = a.y(); y <= a.bottom(); y += band) {
        const int rows = std::min(band, a.bottom() + 1 - y);
        view->composeScreen(ZuRect(x0, y, w, rows), pixels, stride);
        // Converted where it was composed: one pass over the band.
        for (int i = 0; i < rows; ++i)
            platformPixels16ToRGB555(pixels + size_t(i) * stride, pixels + size_t(i) * stride, w);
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
    for (const LayerPanelPiece& piece : layer_panel) {
        p.save();
        p.setClipRegion(piece.left);
        p.drawImage(piece.at, piece.image);
        p.restore();
    }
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
