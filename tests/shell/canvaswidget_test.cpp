#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>

#include <memory>

#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "platform/platformimage_qt.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zuloupewidget.h"

namespace {

const uint16_t kRed = SketchPainter::pack_color(ZuColor(255, 0, 0));
const uint16_t kBlue = SketchPainter::pack_color(ZuColor(0, 0, 255));
const QRgb kRedShown = qRgb(255, 7, 7) & 0xFFF8F8F8; // compared through near()

// A shown 16-bit color comes back with its low bits filled; compare the top five.
bool near(QRgb a, QRgb b)
{
    return (qRed(a) >> 3) == (qRed(b) >> 3) && (qGreen(a) >> 3) == (qGreen(b) >> 3) &&
           (qBlue(a) >> 3) == (qBlue(b) >> 3);
}

// Notes the region of every paint event the widget gets.
class PaintRegions : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

class CanvasWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<ZuView>(64, 48);
        widget.resize(64, 48);
    }
    void fill(uint16_t p) { std::fill(view->buf.begin(), view->buf.end(), p); }
    QImage shown() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<ZuView> view;
    ZuCanvasWidget widget;
};

TEST_F(CanvasWidget, LaunchImageWhileLoadingThenBlankUntilTheBufferIsSized)
{
    QImage launch(64, 48, QImage::Format_RGB32);
    launch.fill(qRgb(10, 200, 30));
    widget.setLaunchImage(launch);
    EXPECT_EQ(shown().pixel(10, 10), qRgb(10, 200, 30));
    widget.attach(view.get());
    EXPECT_EQ(shown().pixel(10, 10), qRgb(0, 0, 0));
}

TEST_F(CanvasWidget, RepaintsOnlyTheMarkedRectangles)
{
    view->setBufferSize(64 * 48);
    fill(kRed);
    widget.attach(view.get());
    widget.show();
    QApplication::processEvents();
    view->takeDirtyRects(nullptr);

    PaintRegions regions;
    widget.installEventFilter(&regions);
    view->setNeedsDisplayInRect(10, 12, 8, 4);
    view->setNeedsDisplayInRect(40.5f, 30.5f, 3, 3); // float rects widen to whole pixels
    widget.sync();
    QApplication::processEvents();
    EXPECT_EQ(regions.painted, QRegion(10, 12, 8, 4) + QRegion(40, 30, 4, 4));
    widget.removeEventFilter(&regions);
    widget.hide();
}

// The view hands the layer panel over once; it stays on screen through
// repaints the window system asks for (a dialog closing over it) and goes
// where the controller redraws.
TEST_F(CanvasWidget, LayerPanelStaysUntilTheControllerRedrawsItsArea)
{
    view->setBufferSize(64 * 48);
    fill(kBlue);
    widget.attach(view.get());
    QImage panel(8, 6, QImage::Format_RGB32);
    panel.fill(qRgb(0, 255, 0));
    view->layers_img = std::make_shared<PlatformImage>(platformImageFromQImage(panel));
    view->layers_pt = ZuPointF{20, 10};
    QImage img = shown();
    EXPECT_EQ(img.pixel(20, 10), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(27, 15), qRgb(0, 255, 0));
    EXPECT_TRUE(near(img.pixel(28, 15), qRgb(0, 0, 255)));
    EXPECT_FALSE(view->layers_img) << "dropped once drawn";

    img = shown();
    EXPECT_EQ(img.pixel(20, 10), qRgb(0, 255, 0)) << "an exposure repaint keeps it";

    view->setNeedsDisplayInRect(16, 8, 8, 10); // covers its left half
    widget.sync();
    img = shown();
    EXPECT_TRUE(near(img.pixel(20, 10), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(img.pixel(23, 15), qRgb(0, 0, 255)));
    EXPECT_EQ(img.pixel(24, 10), qRgb(0, 255, 0));

    view->setNeedsDisplay();
    widget.sync();
    img = shown();
    EXPECT_TRUE(near(img.pixel(27, 15), qRgb(0, 0, 255))) << "a full redraw wipes it";
}

TEST_F(CanvasWidget, CopyFrameIsOnePixelInsideTheRectangle)
{
    view->setBufferSize(64 * 48);
    fill(kRed);
    widget.attach(view.get());
    view->copy_paste_rect = ZuRectF{10, 10, 0, 20};
    QImage img = shown();
    EXPECT_TRUE(near(img.pixel(10, 10), kRedShown)) << "a width of 0 shows no frame";

    // A selection dragged up and to the left has a negative extent; it is
    // still a rectangle and gets the same frame.
    for (ZuRectF r : {ZuRectF{10, 8, 20, 12}, ZuRectF{30, 20, -20, -12}}) {
        SCOPED_TRACE(testing::Message() << "w " << r.w << " h " << r.h);
        view->copy_paste_rect = r;
        img = shown();
        for (QPoint p : {QPoint(10, 8), QPoint(29, 8), QPoint(10, 19), QPoint(29, 19), QPoint(20, 8), QPoint(10, 14)})
            EXPECT_EQ(img.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
        for (QPoint p : {QPoint(11, 9), QPoint(30, 8), QPoint(10, 20), QPoint(9, 8), QPoint(20, 14)})
            EXPECT_TRUE(near(img.pixel(p), kRedShown)) << p.x() << "," << p.y();
    }
}

TEST_F(CanvasWidget, TextOverlaysDrawBlackOverWhite)
{
    view->setBufferSize(64 * 48);
    fill(kRed);
    widget.attach(view.get());
    view->info_string = "w 4";
    view->info_string_pt = ZuPointF{2, 2};
    const QImage img = shown();
    int black = 0, white = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            black += img.pixel(x, y) == qRgb(0, 0, 0);
            white += img.pixel(x, y) == qRgb(255, 255, 255);
        }
    EXPECT_GT(black, 5);
    EXPECT_GT(white, 0);
}

TEST_F(CanvasWidget, PreviewTransformMovesAndScalesThePicture)
{
    view->setBufferSize(64 * 48);
    fill(kBlue);
    for (int y = 0; y < 48; ++y)
        view->buf[y * 64 + 32] = kRed; // a red column at x = 32
    widget.attach(view.get());
    widget.setCanvasTransform(ZuAffine::translation(5, 0), 0.0);
    QImage img = shown();
    EXPECT_TRUE(near(img.pixel(37, 20), kRedShown));
    EXPECT_EQ(img.pixel(2, 20), qRgb(0, 0, 0)) << "uncovered on the left";

    // Twice as large about the centre (32, 24): column 32 stays, 31 moves to 30.
    for (int y = 0; y < 48; ++y)
        view->buf[y * 64 + 31] = kBlue, view->buf[y * 64 + 28] = kRed;
    widget.setCanvasTransform(ZuAffine::scaling(2, 2), 0.0);
    img = shown();
    EXPECT_TRUE(near(img.pixel(32, 20), kRedShown));
    EXPECT_TRUE(near(img.pixel(33, 20), kRedShown));
    EXPECT_TRUE(near(img.pixel(24, 20), kRedShown)); // 28 -> 32 - 2 * 4
    EXPECT_TRUE(near(img.pixel(30, 20), qRgb(0, 0, 255)));

    widget.setCanvasTransform(ZuAffine::scaling(1, 1), 0.0);
    img = shown();
    EXPECT_TRUE(near(img.pixel(28, 20), kRedShown));
}

// The loupe: the buffer's 18 x 18 pixels around its point at four times
// their size, inside a frame of four screen pixels in the pen color, half
// transparent.
TEST(LoupeWidget, MagnifiesFourTimesInsideAFrameOfThePenColor)
{
    ZuView view(64, 48);
    view.setBufferSize(64 * 48);
    std::fill(view.buf.begin(), view.buf.end(), kBlue);
    view.buf[0] = kRed; // the top-left buffer pixel
    ZuLoupe loupe(20, 20);
    loupe.setup(&view);
    loupe.setBufCenterX(0, 0);
    loupe.set_bound_color(ZuColor(0, 255, 0));
    loupe.setPosCenterX(40, 20); // near the top: below the finger
    loupe.setHidden(false);

    QWidget parent;
    parent.resize(64, 200);
    ZuLoupeWidget w(&parent);
    w.attach(&loupe);
    EXPECT_EQ(w.geometry(), QRect(0, 60, 80, 80));
    EXPECT_TRUE(w.isVisibleTo(&parent));

    const QImage img = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto check = [&](int x, int y, QRgb rgb) {
        const QRgb p = img.pixel(x, y);
        EXPECT_NEAR(qAlpha(p), 128, 2) << x << "," << y;
        EXPECT_TRUE(near(qRgb(qRed(p), qGreen(p), qBlue(p)), rgb)) << x << "," << y << " " << std::hex << p;
    };
    check(0, 0, qRgb(0, 255, 0));
    check(3, 40, qRgb(0, 255, 0));
    check(76, 79, qRgb(0, 255, 0));
    check(4, 4, qRgb(255, 0, 0)); // buffer (0, 0), four by four
    check(7, 7, qRgb(255, 0, 0));
    check(8, 4, qRgb(0, 0, 255));

    loupe.setHidden(true);
    w.sync();
    EXPECT_FALSE(w.isVisibleTo(&parent));
}

} // namespace
