/*
 * Mirrors a ZuLoupe that it does not own: sync() carries the loupe's state over to the widget, and
 * paintEvent() draws the frame and then the enlarged canvas pixels. Until attach() supplies a
 * loupe, both do nothing.
 */
#include "shell/qt/zuloupewidget.h"

#include <QPainter>

#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "platform/platformimage_qt.h"

ZuLoupeWidget::ZuLoupeWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void ZuLoupeWidget::attach(ZuLoupe* l)
{
    loupe = l;
    sync();
}

void ZuLoupeWidget::sync()
{
    if (!loupe)
        return;
    // The loupe scales about its centre, so its screen square is centred on
    // the loupe's centre point.
    const double s = loupe->transform_scale;
    const int w = static_cast<int>(loupe->_size.x * s), h = static_cast<int>(loupe->_size.y * s);
    // With a size of 20, a scale of 4 and the centre at (100, 60), the square is 80 wide and
    // starts at (60, 20).
    const QRect g(static_cast<int>(loupe->center.x - w / 2.0), static_cast<int>(loupe->center.y - h / 2.0), w, h);
    if (g != geometry())
        setGeometry(g);
    setVisible(!loupe->hidden);
    if (loupe->needs_display) {
        // Cleared as it is taken, so one request leads to one update().
        loupe->needs_display = false;
        update();
    }
}

void ZuLoupeWidget::paintEvent(QPaintEvent*)
{
    if (!loupe || !loupe->screen || !loupe->screen->hasScreen())
        return;
    QPainter p(this);
    // Magnified pixels stay square, also on a screen with several device
    // pixels to one.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setOpacity(loupe->view_alpha);
    p.scale(loupe->transform_scale, loupe->transform_scale);
    const int w = loupe->_size.x, h = loupe->_size.y;
    const ZuColor& c = loupe->bound_color;
    const QColor frame(c.red, c.green, c.blue, static_cast<int>(loupe->bound_alpha * 255.0f + 0.5f));
    p.fillRect(QRect(0, 0, w, 1), frame);
    p.fillRect(QRect(0, h - 1, w, 1), frame);
    // The sides leave out the corners the top and bottom rows have painted; a translucent frame
    // would come out denser where it was painted twice.
    p.fillRect(QRect(0, 1, 1, h - 2), frame);
    p.fillRect(QRect(w - 1, 1, 1, h - 2), frame);
    const ZuRect r = loupe->sourceRect();
    // With nothing to magnify, the frame alone remains.
    if (r.isEmpty())
        return;
    const ZuView* v = loupe->screen;
    const PlatformImage img = PlatformImage::fromPixels16(
        r.w, r.h, [v, &r](uint16_t* out, size_t stride) { v->composeScreen(r, out, stride); });
    // One loupe unit in from the corner, just inside the frame; the painter's scale enlarges
    // offset and pixels alike.
    if (!img.isNull())
        p.drawImage(QPoint(1, 1), img.impl()->image);
}
