/*
 * Paints the icon from back to front into a square image of the requested size, each shape lying
 * over those drawn before it.
 */
#include "shell/qt/zuicon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QImage quillmossIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing them also leaves the area around the rounded
    // tile see-through.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 64 the factor is 0.25, so the tile's edges at 16 and 240 land on 4 and 60.
    p.scale(size / 256.0, size / 256.0); // drawn on a 256 grid

    QLinearGradient tile(0, 16, 0, 240);
    tile.setColorAt(0, QColor(0x7f, 0xb0, 0x69));
    tile.setColorAt(1, QColor(0x3e, 0x6b, 0x35));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);

    // Moss tufts along the bottom edge, kept inside the tile.
    QPainterPath tileShape;
    tileShape.addRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    p.save();
    p.setClipPath(tileShape);
    p.setBrush(QColor(0x2f, 0x52, 0x28));
    p.drawEllipse(QPointF(58, 206), 22, 22);
    p.drawEllipse(QPointF(92, 214), 18, 18);
    p.drawEllipse(QPointF(196, 208), 20, 20);
    p.restore();

    // The stroke the quill just painted.
    QPainterPath stroke(QPointF(52, 176));
    stroke.cubicTo(96, 150, 128, 196, 170, 168);
    // Without this the open curve would be filled too, as if its ends were joined.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stroke);

    // The quill: vane, shaft and nib.
    QPainterPath vane(QPointF(206, 42));
    vane.cubicTo(150, 58, 104, 104, 86, 158);
    vane.cubicTo(120, 146, 176, 112, 206, 42);
    QLinearGradient cream(86, 42, 206, 158);
    cream.setColorAt(0, QColor(0xff, 0xfd, 0xf5));
    cream.setColorAt(1, QColor(0xe4, 0xdc, 0xc4));
    const QColor ink(0x5b, 0x4a, 0x2f);
    p.setBrush(cream);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(vane);
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    // The shaft runs past the vane's tip to (82, 168), a point inside the nib drawn next, so no
    // gap shows between them.
    p.drawLine(QPointF(204, 46), QPointF(82, 168));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.drawPolygon(QPolygonF({QPointF(86, 162), QPointF(70, 182), QPointF(90, 170)}));
    // Ended here so that no painter is still active on the image when it is returned.
    p.end();
    return img;
}
