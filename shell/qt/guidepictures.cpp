/*
 * Draws the pictures of the gesture guide from a small set of shapes: a screen with its tool
 * panel, fingertips, tap rings, arrows and dialog cards. paintGuidePicture() clips to the box and
 * maps a 100 x 100 grid onto it, then paint() composes the chosen picture in grid units. What is
 * drawn later covers what came before, so the screen comes first and the fingertips come near the
 * end. The helpers that change the painter's pen or brush restore them, except drawHead(), which
 * draws with those its caller has set.
 */
#include "shell/qt/guidepictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using gestureguide::Picture;

// Everything is drawn on a 100 x 100 grid scaled to the box.
const QColor kScreenLine(0x48, 0x48, 0x4a);
const QColor kButton(0xe5, 0xe5, 0xea);
const QColor kButtonLine(0x8e, 0x8e, 0x93);
// Fills the button that drawScreen() is told to show as held.
const QColor kLit(0xff, 0xd6, 0x0a);
// Used for the fingertips and tap rings, and for the thin trails a finger leaves, which sets them
// apart from paint strokes.
const QColor kFinger(0x0a, 0x60, 0xd0);
const QColor kMotion(0xff, 0x6b, 0x00);
// The strokes and the dot on the picker button share this color, so a stroke looks as if the pen
// shown there had made it.
const QColor kPaint(0xd0, 0x34, 0x2c);
const QColor kCard(0xf7, 0xf7, 0xf8);

// A phone-shaped screen, whole or (closeUp) its top part with a larger tool
// panel, for the gestures that happen on the panel.
struct Screen {
    QRectF outline;
    QRectF palette;   // the palette strip
    QRectF buttons;   // the row of buttons under it
    QRectF layers;    // the layer column at the right end
    int button_count; // the last button is the picker
};

Screen wholeScreen()
{
    // The palette and the buttons are both 47 wide and stacked from y 6 to 18; the layer column
    // beside them, from x 71, has the same height.
    return {QRectF(22, 4, 56, 92), QRectF(24, 6, 47, 5), QRectF(24, 11, 47, 7), QRectF(71, 6, 5, 12), 5};
}

Screen closeUp()
{
    // The outline reaches down to y 128, beyond the grid, so the clip in paintGuidePicture() cuts
    // the lower edge off and the screen seems to go on.
    return {QRectF(4, 8, 92, 120), QRectF(7, 11, 76, 11), QRectF(7, 22, 76, 15), QRectF(83, 11, 10, 26), 5};
}

QRectF buttonRect(const Screen& s, int i)
{
    // Equal shares of the strip, each shrunk by 0.6 on all sides to leave gaps. In the close-up a
    // share is 76 / 5 = 15.2, so button 1 spans x 22.8 to 36.8.
    const qreal w = s.buttons.width() / s.button_count;
    return QRectF(s.buttons.left() + i * w, s.buttons.top(), w, s.buttons.height()).adjusted(0.6, 0.6, -0.6, -0.6);
}

// The screen with its tool panel; lit: the button drawn as held, or -1.
void drawScreen(QPainter& p, const Screen& s, int lit = -1)
{
    p.save();
    p.setPen(QPen(kScreenLine, 2.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(s.outline, 6, 6);
    // The palette: a strip of colors.
    static const QColor hues[] = {Qt::black, QColor(0xe5, 0x22, 0x2a), QColor(0xff, 0x8c, 0x00),
                                  QColor(0xff, 0xd6, 0x0a), QColor(0x2e, 0xa0, 0x43), QColor(0x1e, 0x90, 0xd0),
                                  QColor(0x5a, 0x3c, 0xc8), QColor(0xe8, 0x4c, 0x9c)};
    const int n = int(sizeof hues / sizeof hues[0]);
    const qreal w = s.palette.width() / n;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        p.setBrush(hues[i]);
        // Each color is 0.2 wider than its share, so the next one overlaps it and no antialiased
        // seam shows between them.
        p.drawRect(QRectF(s.palette.left() + i * w, s.palette.top(), w + 0.2, s.palette.height()));
    }
    p.setPen(QPen(kButtonLine, 0.8));
    for (int i = 0; i < s.button_count; ++i) {
        p.setBrush(i == lit ? kLit : kButton);
        p.drawRoundedRect(buttonRect(s, i), 1.2, 1.2);
    }
    // The picker shows the pen's color.
    const QRectF picker = buttonRect(s, s.button_count - 1);
    p.setBrush(kPaint);
    p.setPen(Qt::NoPen);
    p.drawEllipse(picker.center(), picker.height() * 0.22, picker.height() * 0.22);
    // The layer column: one bar a layer.
    p.setPen(QPen(kButtonLine, 0.8));
    p.setBrush(kButton);
    p.drawRect(s.layers);
    p.setBrush(kButtonLine);
    // Three thin bars at the quarter heights: in the whole screen the column is 12 high, the step
    // is 3 and the bars are centred on y 9, 12 and 15.
    const qreal step = s.layers.height() / 4;
    for (int i = 1; i < 4; ++i)
        p.drawRect(QRectF(s.layers.left() + 1, s.layers.top() + i * step - 0.5, s.layers.width() - 2, 1));
    p.restore();
}

void drawFinger(QPainter& p, QPointF at, qreal r = 8.0)
{
    p.save();
    QColor fill = kFinger;
    // The fill is translucent so that the button or stroke under the finger stays visible; the
    // outline is opaque.
    fill.setAlpha(70);
    p.setBrush(fill);
    p.setPen(QPen(kFinger, 1.6));
    p.drawEllipse(at, r, r);
    p.restore();
}

// Rings around a fingertip: one a tap.
void drawTaps(QPainter& p, QPointF at, int taps, qreal r = 8.0)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < taps; ++i) {
        QColor c = kFinger;
        // Each ring is 4 wider and fainter than the one inside it: two taps with r 7 give radii 11
        // and 15 at alpha 200 and 130. The formula stays in the valid alpha range for up to three
        // taps.
        c.setAlpha(200 - 70 * i);
        p.setPen(QPen(c, 1.3));
        p.drawEllipse(at, r + 4 + 4 * i, r + 4 + 4 * i);
    }
    p.restore();
}

void drawHead(QPainter& p, QPointF tip, QPointF from)
{
    const QPointF d = tip - from;
    const qreal len = std::hypot(d.x(), d.y());
    // Without a length there is no direction to point in, and the division below would be by zero.
    if (len <= 0)
        return;
    // u points along the arrow and n across it. The head is 6 long and 6.6 wide: from (0, 0) to a
    // tip at (10, 0), the back corners are (4, 3.3) and (4, -3.3).
    const QPointF u = d / len, n(-u.y(), u.x());
    const qreal size = 6.0;
    QPolygonF head;
    head << tip << tip - u * size + n * size * 0.55 << tip - u * size - n * size * 0.55;
    p.drawPolygon(head);
}

void drawArrow(QPainter& p, QPointF from, QPointF to, bool both = false)
{
    p.save();
    p.setPen(QPen(kMotion, 2.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // Coinciding ends leave u at zero instead of dividing by zero.
    const QPointF u = len > 0 ? d / len : QPointF();
    // The line stops short of the heads so their points stay sharp.
    p.drawLine(both ? from + u * 4.0 : from, to - u * 4.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kMotion);
    drawHead(p, to, from);
    if (both)
        drawHead(p, from, to);
    p.restore();
}

// A bent arrow around centre from angle a0 to a1, its head at a1; degrees
// counterclockwise from three o'clock, as QPainterPath counts them.
void drawTurn(QPainter& p, QPointF centre, qreal radius, qreal a0, qreal a1)
{
    p.save();
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, a0);
    // The third argument is the sweep, not the end angle. A positive one runs counterclockwise: 20
    // to 200 goes over the top to the left, and 160 to -20 goes over the top to the right.
    arc.arcTo(box, a0, a1 - a0);
    p.setPen(QPen(kMotion, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    const qreal end = qDegreesToRadians(a1);
    // The sine is subtracted because y grows downwards on the painter while the angles run
    // counterclockwise.
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // The direction of travel at the end of the arc.
    const qreal dir = a1 > a0 ? 1.0 : -1.0;
    // The derivative of the point on the circle, turned round for a clockwise arc. An arc ending
    // at 200 or at -20 degrees therefore points mostly downwards.
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    p.setPen(Qt::NoPen);
    p.setBrush(kMotion);
    // The head is 6 long, so going 3 either way along the tangent centres it on the end of the
    // arc.
    drawHead(p, tip + tangent * 3.0, tip - tangent * 3.0);
    p.restore();
}

void drawStroke(QPainter& p, const QPainterPath& path, QColor color = kPaint, qreal width = 3.5)
{
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// A dialog card with a few rows (a slider in the first one when settings).
void drawCard(QPainter& p, const QRectF& r, int rows, bool slider)
{
    p.save();
    p.setPen(QPen(kButtonLine, 1.0));
    p.setBrush(kCard);
    p.drawRoundedRect(r, 3, 3);
    // The rows share the height left after a margin of 2 at top and bottom, so rows must be at
    // least 1. A card 40 high with 3 rows gives 12 for each, of which 10.4 is filled.
    const qreal h = (r.height() - 4) / rows;
    for (int i = 0; i < rows; ++i) {
        const QRectF row(r.left() + 3, r.top() + 2 + i * h + 0.8, r.width() - 6, h - 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(row, 1.2, 1.2);
        if (slider && i == 0) {
            p.setPen(QPen(kFinger, 1.4));
            const qreal y = row.center().y();
            p.drawLine(QPointF(row.left() + 3, y), QPointF(row.right() - 3, y));
            p.setBrush(Qt::white);
            p.setPen(QPen(kButtonLine, 1.0));
            p.drawEllipse(QPointF(row.left() + row.width() * 0.6, y), 2.4, 2.4);
        } else {
            p.setPen(QPen(kButtonLine, 1.2));
            const qreal y = row.center().y();
            // The text lines alternate between 45 and 55 percent of the row's width, so they look
            // like labels of different length.
            p.drawLine(QPointF(row.left() + 3, y), QPointF(row.left() + row.width() * (0.45 + 0.1 * (i % 2)), y));
        }
    }
    p.restore();
}

QPainterPath wave(QPointF from, QPointF to, qreal height)
{
    QPainterPath path(from);
    const QPointF d = to - from;
    // The control points lie 35 and 65 percent along the way, the first raised by height and the
    // second lowered by it, which bends the path into an S. A height of 0 keeps both on the line,
    // and the path is straight.
    path.cubicTo(from + QPointF(d.x() * 0.35, d.y() * 0.35 - height), from + QPointF(d.x() * 0.65, d.y() * 0.65 + height),
                 to);
    return path;
}

void paint(QPainter& p, Picture which)
{
    switch (which) {
    case Picture::Paint: {
        drawScreen(p, wholeScreen());
        drawStroke(p, wave(QPointF(30, 78), QPointF(64, 40), 14));
        drawFinger(p, QPointF(64, 40));
        break;
    }
    case Picture::Zoom: {
        drawScreen(p, wholeScreen());
        const QPointF a(41, 62), b(59, 42);
        // The two arrows run away from each other along the diagonal: from (38, 65) to (28, 75)
        // and from (62, 39) to (72, 29).
        drawArrow(p, a + QPointF(-3, 3), a + QPointF(-13, 13), false);
        drawArrow(p, b + QPointF(3, -3), b + QPointF(13, -13), false);
        drawFinger(p, a);
        drawFinger(p, b);
        break;
    }
    case Picture::Pan: {
        drawScreen(p, wholeScreen());
        const QPointF a(40, 58), b(58, 58);
        // Both arrows have the same length and direction, which tells this picture from the zoom,
        // where they part.
        drawArrow(p, a + QPointF(0, -10), a + QPointF(0, -30));
        drawArrow(p, b + QPointF(0, -10), b + QPointF(0, -30));
        drawFinger(p, a);
        drawFinger(p, b);
        break;
    }
    case Picture::PanelPinch: {
        const Screen s = closeUp();
        drawScreen(p, s);
        const QPointF a = buttonRect(s, 1).center(), b = buttonRect(s, 3).center();
        // The arrows start 9 from the button centres, just outside the fingertips of radius 8, and
        // lead outwards.
        drawArrow(p, a + QPointF(-9, 0), a + QPointF(-24, 0));
        drawArrow(p, b + QPointF(9, 0), b + QPointF(24, 0));
        drawFinger(p, a);
        drawFinger(p, b);
        // The pen's width, from thin to thick.
        QPainterPath thin(QPointF(14, 72));
        thin.lineTo(36, 72);
        drawStroke(p, thin, kPaint, 1.5);
        drawArrow(p, QPointF(41, 72), QPointF(57, 72));
        QPainterPath thick(QPointF(64, 72));
        thick.lineTo(86, 72);
        drawStroke(p, thick, kPaint, 9.0);
        break;
    }
    case Picture::UndoTap:
    case Picture::RedoTap: {
        drawScreen(p, wholeScreen());
        const bool undo = which == Picture::UndoTap;
        // Two fingertips stand for undo and three for redo. The smaller radius of 5.5 makes room
        // for three: their rings reach from x 24.5 to 75.5, inside the screen's 22 to 78.
        const std::vector<QPointF> tips = undo ? std::vector<QPointF>{QPointF(41, 46), QPointF(59, 46)}
                                               : std::vector<QPointF>{QPointF(34, 50), QPointF(50, 42), QPointF(66, 50)};
        for (QPointF t : tips) {
            drawFinger(p, t, undo ? 6.5 : 5.5);
            drawTaps(p, t, 1, undo ? 6.5 : 5.5);
        }
        if (undo)
            drawTurn(p, QPointF(50, 76), 9, 20, 200);
        else
            drawTurn(p, QPointF(50, 76), 9, 160, -20);
        break;
    }
    case Picture::SwipeSideways: {
        drawScreen(p, wholeScreen());
        for (int i = 0; i < 3; ++i)
            drawFinger(p, QPointF(50, 38 + 14 * i), 6.5);
        // Left goes with the undo turn above it and right with the redo turn, at the same angles
        // as in the tap pictures.
        drawArrow(p, QPointF(40, 82), QPointF(26, 82));
        drawArrow(p, QPointF(60, 82), QPointF(74, 82));
        drawTurn(p, QPointF(33, 70), 5, 20, 200);
        drawTurn(p, QPointF(67, 70), 5, 160, -20);
        break;
    }
    case Picture::SwipeUpDown: {
        drawScreen(p, wholeScreen());
        // The panel's other place, at the bottom.
        p.save();
        p.setPen(QPen(kButtonLine, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(24, 80, 52, 12));
        p.restore();
        for (int i = 0; i < 3; ++i)
            drawFinger(p, QPointF(36 + 14 * i, 52), 6.5);
        drawArrow(p, QPointF(50, 42), QPointF(50, 24));
        // The arrow ends at y 76, just above the dashed place that starts at 80; the one going up
        // ends at 24, below the panel.
        drawArrow(p, QPointF(50, 62), QPointF(50, 76));
        break;
    }
    case Picture::PenSettings: {
        const Screen s = closeUp();
        drawScreen(p, s);
        const QPointF at = buttonRect(s, 2).center();
        drawFinger(p, at, 7);
        drawTaps(p, at, 2, 7);
        drawCard(p, QRectF(22, 56, 56, 40), 3, true);
        break;
    }
    case Picture::LayerSettings: {
        const Screen s = wholeScreen();
        drawScreen(p, s);
        // The layer panel, shown by the Layer button: a column of rows.
        p.save();
        p.setPen(QPen(kButtonLine, 0.8));
        for (int i = 0; i < 3; ++i) {
            // The highlighted middle row spans y 31 to 39, so the fingertip at y 35 lies on it.
            p.setBrush(i == 1 ? QColor(0xcf, 0xe3, 0xff) : kButton);
            p.drawRect(QRectF(50, 22 + 9 * i, 25, 8));
        }
        p.restore();
        const QPointF at(62, 35);
        drawFinger(p, at, 6);
        drawTaps(p, at, 2, 6);
        drawCard(p, QRectF(26, 60, 48, 32), 3, true);
        break;
    }
    case Picture::FileMenu: {
        drawScreen(p, wholeScreen());
        // The double tap falls on the open canvas, well below the panel that ends at y 18.
        const QPointF at(50, 40);
        drawFinger(p, at, 7);
        drawTaps(p, at, 2, 7);
        drawCard(p, QRectF(28, 62, 44, 30), 3, false);
        break;
    }
    case Picture::UndoScrub: {
        const Screen s = closeUp();
        drawScreen(p, s, 0);
        // The undo sign on its button.
        const QRectF undo = buttonRect(s, 0);
        drawTurn(p, undo.center() + QPointF(0, 1), 3.2, 20, 200);
        // Along the history: older to the left, newer to the right.
        p.save();
        p.setPen(QPen(kButtonLine, 1.4));
        p.drawLine(QPointF(12, 78), QPointF(88, 78));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            // The dots up to the current step have the paint color and the later ones are grey.
            // The last painted dot is at x 16 + 12 * 3 = 52, right below the finger.
            p.setBrush(i <= 3 ? kPaint : kButtonLine);
            p.drawEllipse(QPointF(16 + 12 * i, 78), 2.2, 2.2);
        }
        p.restore();
        const QPointF at(52, 60);
        // Height 0 makes this a straight trail from the held undo button to the finger.
        drawStroke(p, wave(undo.center() + QPointF(0, 8), at, 0), kFinger, 1.2);
        drawArrow(p, at + QPointF(-10, 0), at + QPointF(-28, 0));
        drawArrow(p, at + QPointF(10, 0), at + QPointF(28, 0));
        drawFinger(p, at);
        break;
    }
    case Picture::PalettePick: {
        const Screen s = closeUp();
        drawScreen(p, s);
        // The start lies on the palette's fifth strip: in the close-up each is 9.5 wide and (48 -
        // 7) / 9.5 is about 4.3. That strip is green, the same green as the disc under the finger.
        const QPointF from(48, 16);
        // The color the finger is over goes to the pen.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0xa0, 0x43));
        p.drawEllipse(QPointF(72, 62), 12, 12);
        p.restore();
        QPainterPath path(from);
        path.quadTo(QPointF(56, 40), QPointF(70, 60));
        drawStroke(p, path, kFinger, 1.2);
        drawArrow(p, QPointF(60, 36), QPointF(68, 50));
        drawFinger(p, QPointF(72, 62));
        drawFinger(p, from, 5);
        break;
    }
    case Picture::Picker: {
        const Screen s = closeUp();
        drawScreen(p, s, s.button_count - 1);
        const QRectF picker = buttonRect(s, s.button_count - 1);
        drawTaps(p, picker.center(), 1, 5);
        // A patch of color on the picture, taken by a touch.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x90, 0xd0));
        p.drawEllipse(QPointF(34, 72), 16, 12);
        p.restore();
        // Leads from below the picker button to the edge of the patch, showing the order: first
        // the button, then the color.
        drawArrow(p, picker.center() + QPointF(-6, 10), QPointF(44, 60));
        drawFinger(p, QPointF(34, 72));
        break;
    }
    case Picture::Loupe: {
        const Screen s = closeUp();
        drawScreen(p, s, 2);
        const QRectF zoom = buttonRect(s, 2);
        // A lens on the Zoom button.
        p.save();
        p.setPen(QPen(kScreenLine, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(zoom.center() + QPointF(-1, -1), 3, 3);
        p.drawLine(zoom.center() + QPointF(1.2, 1.2), zoom.center() + QPointF(4, 4));
        // The loupe panel: the picture magnified, a frame, and the close cell.
        const QRectF loupe(40, 50, 46, 40);
        p.setPen(QPen(Qt::black, 2.0));
        p.setBrush(Qt::white);
        p.drawRect(loupe);
        // A white line inside the black one makes the double frame.
        p.setPen(QPen(Qt::white, 1.0));
        p.drawRect(loupe.adjusted(1.5, 1.5, -1.5, -1.5));
        p.restore();
        // Drawn between the frame and the cross, so the thick stroke covers neither the cross nor
        // the arrow; its width of 7 against the usual 3.5 makes it look magnified.
        drawStroke(p, wave(QPointF(44, 82), QPointF(80, 62), 6), kPaint, 7);
        p.save();
        p.setPen(QPen(Qt::black, 1.4));
        const QRectF close(loupe.right() - 9, loupe.top() + 2, 7, 7);
        p.drawLine(close.topLeft(), close.bottomRight());
        p.drawLine(close.topRight(), close.bottomLeft());
        p.restore();
        drawArrow(p, zoom.center() + QPointF(2, 10), QPointF(40, 46));
        // The touch is on the picture beside the panel: its ring reaches x 33 and the panel starts
        // at 40.
        drawFinger(p, QPointF(22, 70), 7);
        drawTaps(p, QPointF(22, 70), 1, 7);
        break;
    }
    }
}

} // namespace

void paintGuidePicture(QPainter& p, const QRectF& box, gestureguide::Picture which)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Set before the translation and scaling, because box is in the caller's coordinates.
    p.setClipRect(box);
    p.translate(box.topLeft());
    // Pen widths scale along with the shapes: in a box 200 wide a line of 2 becomes 4. A box that
    // is not square stretches the picture.
    p.scale(box.width() / 100.0, box.height() / 100.0);
    paint(p, which);
    p.restore();
}

QImage guidePictureImage(gestureguide::Picture which, int side, qreal devicePixelRatio)
{
    // side counts logical pixels: 64 at a ratio of 1.5 needs 96 real ones.
    const int pixels = int(std::lround(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that it draws in logical units and the box below is side,
    // not pixels, wide.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has undefined contents, so it has to be cleared before drawing on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintGuidePicture(p, QRectF(0, 0, side, side), which);
    return image;
}
