// Draws the artwork of the two panel images:
//   brindlefen_toolpanel.tiff      480 x 48, the tool buttons on their design grid
//   brindlefen_colorpallete.tiff   20 palette colors in equal slots
// Usage: draw_panels [OUTPUT_FOLDER]   (default: the current folder)
//
// The tool panel is scaled down by dropping columns on narrow screens, so
// every line that must survive is at least two pixels wide. Faces are light
// with dark ink: a lit (inverted) face becomes dark with light ink and reads
// just as well.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "panels/toolpanel.h"

namespace {

const QColor kBackground(84, 96, 110);
const QColor kFace(238, 232, 216);
const QColor kFaceEdge(40, 46, 58);
const QColor kInk(34, 38, 48);
const QColor kAccent(200, 96, 40);
const QColor kFrame(226, 222, 206);

// Faces on the design grid, in image rows (the panel adds 12 rows on top).
constexpr int kFaceTop = 32 - ToolPanel::kImageTop;
constexpr int kFaceW = 44;
constexpr int kFaceH = 24;

int face_x(int i)
{
    return 1 + 48 * (i - 1);
}

QPen ink_pen(double w = 1.6)
{
    QPen pen(kInk, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Each icon draws in a 20 x 11 box whose top-left corner is the origin.
void icon_undo(QPainter& p)
{
    p.setPen(ink_pen(2.0));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(5, 3);
    path.lineTo(13, 3);
    path.cubicTo(19, 3, 19, 10, 13, 10);
    path.lineTo(8, 10);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(6.5, -0.5), QPointF(6.5, 6.5)}));
}

void icon_panel(QPainter& p)
{
    // A small color panel: a hue bar over a light square.
    p.setPen(ink_pen(1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 0.5, 15, 10));
    static const QColor hues[] = {QColor(220, 40, 40), QColor(240, 200, 30), QColor(40, 170, 70),
                                  QColor(40, 90, 220), QColor(170, 60, 190)};
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 5; ++k) {
        p.setBrush(hues[k]);
        p.drawRect(QRectF(4 + 2.4 * k, 2, 2.4, 3));
    }
    p.setBrush(kInk);
    p.drawRect(QRectF(4, 6.5, 12, 2.5));
}

void icon_select(QPainter& p)
{
    QPen pen(kInk, 1.6);
    pen.setDashPattern({2.0, 1.6});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 1, 15, 9));
}

void icon_move(QPainter& p)
{
    p.setPen(ink_pen(1.8));
    p.drawLine(QPointF(10, 0.5), QPointF(10, 10.5));
    p.drawLine(QPointF(3, 5.5), QPointF(17, 5.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(10, -1), QPointF(7, 2.5), QPointF(13, 2.5)}));
    p.drawPolygon(QPolygonF({QPointF(10, 12), QPointF(7, 8.5), QPointF(13, 8.5)}));
    p.drawPolygon(QPolygonF({QPointF(1, 5.5), QPointF(4.5, 2.5), QPointF(4.5, 8.5)}));
    p.drawPolygon(QPolygonF({QPointF(19, 5.5), QPointF(15.5, 2.5), QPointF(15.5, 8.5)}));
}

void icon_zoom(QPainter& p)
{
    p.setPen(ink_pen(2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8.5, 4.5), 4.0, 4.0);
    p.setPen(ink_pen(2.6));
    p.drawLine(QPointF(11.5, 7.5), QPointF(15.5, 10.5));
}

void icon_cloud(QPainter& p)
{
    QPainterPath path;
    path.addEllipse(QPointF(7, 6.5), 3.6, 3.4);
    path.addEllipse(QPointF(11, 4.5), 4.2, 4.0);
    path.addEllipse(QPointF(14.5, 7), 3.2, 3.0);
    path.addRect(QRectF(7, 6.5, 7.5, 3.5));
    path.setFillRule(Qt::WindingFill);
    p.setPen(ink_pen(1.6));
    p.setBrush(QColor(214, 226, 242));
    p.drawPath(path.simplified());
}

void icon_eraser(QPainter& p)
{
    p.save();
    p.translate(10, 5.5);
    p.rotate(-30);
    p.setPen(ink_pen(1.5));
    p.setBrush(QColor(236, 150, 160));
    p.drawRect(QRectF(-8, -3, 7, 6));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(-1, -3, 9, 6));
    p.restore();
}

void icon_brush(QPainter& p)
{
    p.save();
    p.translate(10, 5.5);
    p.rotate(-35);
    p.setPen(ink_pen(1.4));
    p.setBrush(QColor(150, 100, 60));
    p.drawRect(QRectF(0, -1.5, 10, 3));
    p.setBrush(QColor(190, 190, 200));
    p.drawRect(QRectF(-3, -2, 3, 4));
    QPainterPath tip;
    tip.moveTo(-3, -2.5);
    tip.cubicTo(-7, -2.5, -9, 0, -10, 0.5);
    tip.cubicTo(-8, 2, -6, 2.5, -3, 2.5);
    tip.closeSubpath();
    p.setBrush(kAccent);
    p.drawPath(tip);
    p.restore();
}

void icon_pencil(QPainter& p)
{
    p.save();
    p.translate(10, 5.5);
    p.rotate(-30);
    p.setPen(ink_pen(1.4));
    p.setBrush(QColor(244, 196, 48));
    p.drawRect(QRectF(-4, -2.5, 12, 5));
    p.setBrush(QColor(230, 200, 160));
    p.drawPolygon(QPolygonF({QPointF(-4, -2.5), QPointF(-9.5, 0), QPointF(-4, 2.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(-7.6, -0.9), QPointF(-9.8, 0), QPointF(-7.6, 0.9)}));
    p.restore();
}

constexpr int kLabelTop = 13;
constexpr int kLabelH = 10;

QImage render_label(const char* text, const QFont& font, double dx)
{
    QImage strip(kFaceW, kLabelH, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(dx, 0, kFaceW, kLabelH), Qt::AlignHCenter | Qt::AlignVCenter, text);
    p.end();
    return strip;
}

// Ink that a 320-pixel panel loses: at that width every image column 3k + 2
// is dropped, and what such a column holds beyond its neighbours is gone.
int dropped_ink(const QImage& strip, int x0)
{
    auto ink = [&](int x, int y) { return x < 0 || x >= strip.width() ? 0 : qAlpha(strip.pixel(x, y)); };
    int lost = 0;
    for (int x = 0; x < strip.width(); ++x) {
        if ((x0 + x) % 3 != 2)
            continue;
        for (int y = 0; y < strip.height(); ++y)
            lost += std::max(0, ink(x, y) - std::max(ink(x - 1, y), ink(x + 1, y)));
    }
    return lost;
}

// The label is centred on its face; a shift of up to a pixel and a little
// more or less letter spacing, invisible at full width, move its thin strokes
// off the columns a narrow panel drops.
QImage fitted_label(const char* text, QFont font, int x0)
{
    QImage best;
    int best_loss = 0;
    for (double spacing : {0.4, 0.2, 0.6}) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        if (QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(text)) > kFaceW - 5)
            continue; // keep clear of the face's border
        for (double dx : {0.0, -0.5, 0.5, -1.0, 1.0}) {
            QImage strip = render_label(text, font, dx);
            const int loss = dropped_ink(strip, x0);
            if (best.isNull() || loss < best_loss) {
                best = strip;
                best_loss = loss;
            }
        }
    }
    return best;
}

struct Button {
    const char* label;
    void (*icon)(QPainter&);
};

void draw_face(QPainter& p, int index, const Button& b, const QFont& font)
{
    const QRectF face(face_x(index), kFaceTop, kFaceW, kFaceH);
    p.setPen(QPen(kFaceEdge, 2.0));
    p.setBrush(kFace);
    p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 4, 4);

    p.save();
    p.translate(face.x() + 12, face.y() + 2.5);
    b.icon(p);
    p.restore();

    p.drawImage(int(face.x()), int(face.y()) + kLabelTop, fitted_label(b.label, font, int(face.x())));
}

QImage tool_panel()
{
    QImage image(ToolPanel::kDesignWidth, ToolPanel::kDesignHeight, QImage::Format_RGB888);
    image.fill(kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(8);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    font.setHintingPreference(QFont::PreferFullHinting);

    static const Button buttons[] = {
        {"UNDO", icon_undo},   {"PANEL", icon_panel},   {"SELECT", icon_select},
        {"MOVE", icon_move},   {"ZOOM", icon_zoom},     {"CLOUD", icon_cloud},
        {"ERASER", icon_eraser}, {"BRUSH", icon_brush}, {"PENCIL", icon_pencil},
    };
    for (int i = 0; i < 9; ++i)
        draw_face(p, i + 1, buttons[i], font);

    // The pen preview (panel 432, 30, 29 x 29) gets a frame just outside it;
    // the layer column (from 461) is set off by a line on its left.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kFrame);
    const int top = 30 - ToolPanel::kImageTop;
    p.drawRect(429, top - 2, 2, 31 + 2);   // left
    p.drawRect(429, top - 2, 31, 2);       // top
    p.drawRect(429, top + 29, 31, 1);      // bottom (the image ends here)
    p.drawRect(459, 0, 2, ToolPanel::kDesignHeight);
    p.end();
    return image;
}

QImage palette()
{
    static const QColor colors[20] = {
        QColor(0, 0, 0),       QColor(72, 72, 72),    QColor(136, 136, 136), QColor(200, 200, 200),
        QColor(255, 255, 255), QColor(216, 32, 40),   QColor(240, 136, 24),  QColor(248, 216, 32),
        QColor(48, 160, 64),   QColor(32, 176, 200),  QColor(32, 72, 200),   QColor(136, 56, 168),
        QColor(224, 64, 152),  QColor(248, 216, 184), QColor(216, 160, 112), QColor(136, 88, 56),
        QColor(248, 192, 208), QColor(248, 240, 176), QColor(192, 232, 192), QColor(184, 208, 248),
    };
    constexpr int kSlotW = 10;
    constexpr int kH = 10;
    QImage image(20 * kSlotW, kH, QImage::Format_RGB888);
    QPainter p(&image);
    for (int s = 0; s < 20; ++s)
        p.fillRect(s * kSlotW, 0, kSlotW, kH, colors[s]);
    p.end();
    return image;
}

bool write_tiff(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "tiff");
    writer.setCompression(1); // LZW
    if (!writer.write(image)) {
        std::fprintf(stderr, "draw_panels: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    std::printf("wrote %s (%d x %d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    const bool ok = write_tiff(tool_panel(), out.filePath(QStringLiteral("brindlefen_toolpanel.tiff")))
                    && write_tiff(palette(), out.filePath(QStringLiteral("brindlefen_colorpallete.tiff")));
    return ok ? 0 : 1;
}
