#include "shell/qt/zucanvaswidget.h"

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

// Text with its top-left corner at p, as the overlays are placed.
void drawTextAt(QPainter& p, QPointF at, const QString& text, const QColor& color)
{
    p.setPen(color);
    p.drawText(QRectF(at, QSizeF(4096, 4096)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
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

void ZuCanvasWidget::setLaunchImage(const QImage& image)
{
    launch_image = image;
    update();
}

void ZuCanvasWidget::attach(ZuView* v)
{
    view = v;
    launch_image = QImage();
    update();
}

void ZuCanvasWidget::sync()
{
    if (!view)
        return;
    bool whole = false;
    const std::vector<ZuRectF> rects = view->takeDirtyRects(&whole);
    forgetLayerPanel(rects, whole);
    if (whole || !shown.isIdentity()) {
        update();
        return;
    }
    for (const ZuRectF& r : rects)
        update(QRectF(r.x, r.y, r.w, r.h).toAlignedRect());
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

void ZuCanvasWidget::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (!view || view->buf.empty()) {
        // Blank until the controller has sized the buffer.
        p.fillRect(e->rect(), Qt::black);
        if (!launch_image.isNull())
            p.drawImage(QPoint(0, 0), launch_image);
        return;
    }
    if (!shown.isIdentity()) {
        p.fillRect(rect(), Qt::black);
        const QPointF c(view->_size.x / 2, view->_size.y / 2);
        p.translate(c);
        p.setTransform(QTransform(shown.a, shown.b, shown.c, shown.d, shown.tx, shown.ty), true);
        p.translate(-c);
        paintBuffer(p, QRect(0, 0, view->_size.x, view->_size.y));
        paintOverlays(p);
        return;
    }
    for (const QRect& r : e->region())
        paintBuffer(p, r);
    paintOverlays(p);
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

void ZuCanvasWidget::paintBuffer(QPainter& p, const QRect& r)
{
    const int W = view->_size.x, H = view->_size.y;
    if (W <= 0 || H <= 0)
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
    const PlatformImage img = ZuImageUtil::uint16toUIImage(view->buffer(), W, x0, y0, w, h);
    if (!img.isNull())
        p.drawImage(QPoint(x0, y0), img.impl()->image);
}

void ZuCanvasWidget::paintOverlays(QPainter& p)
{
    if (view->info_string) {
        p.setFont(boldFont(12));
        const QString s = QString::fromStdString(*view->info_string);
        const QPointF at(view->info_string_pt.x, view->info_string_pt.y);
        drawTextAt(p, at, s, Qt::white);
        drawTextAt(p, at + QPointF(1, 1), s, Qt::black);
    }
    if (view->btn_info_string) {
        p.setFont(boldFont(30));
        const QString s = QString::fromStdString(*view->btn_info_string);
        const QPointF at(view->_size.x / 2 - 50, view->_size.y / 2 - 20);
        drawTextAt(p, at, s, Qt::white);
        drawTextAt(p, at + QPointF(3, 3), s, Qt::black);
    }
    if (view->layers_img) {
        keepLayerPanel(*view->layers_img, view->layers_pt);
        view->layers_img.reset();
    }
    if (!layer_panel.isNull())
        p.drawImage(QPoint(0, 0), layer_panel);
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
