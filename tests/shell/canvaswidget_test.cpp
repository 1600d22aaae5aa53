#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "engine/zuimageutil.h"
#include "platform/platformimage_qt.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zuloupewidget.h"
#include "tests/controller/controller_fixture.h"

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

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// One of our pixels' channels as the screen widens it to eight bits.
int widened(int five)
{
    return (five << 3) | (five >> 2);
}

// The first pixel where two images differ, or "" when they are the same.
std::string firstDifference(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return "sizes differ";
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y) + ": got " + std::to_string(got.pixel(x, y)) +
                       ", want " + std::to_string(want.pixel(x, y));
    return "";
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
    // The view gets a screen of n pixels.
    void sizeScreen(size_t n)
    {
        pixels.assign(n, 0);
        showPixels(*view, pixels);
    }
    void fill(uint16_t p) { std::fill(pixels.begin(), pixels.end(), p); }
    QImage shown() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<ZuView> view;
    std::vector<uint16_t> pixels;
    ZuCanvasWidget widget;
};

// Our launch images are screens of 16-bit pixels widened to eight bits.
TEST_F(CanvasWidget, LaunchImageWhileLoadingThenBlankUntilTheScreenIsSetUp)
{
    const QRgb green = qRgb(widened(1), widened(25), widened(3));
    QImage launch(64, 48, QImage::Format_RGB32);
    launch.fill(green);
    widget.setLaunchImage(png(launch));
    EXPECT_EQ(shown().pixel(10, 10), green);
    EXPECT_EQ(shown().pixel(10, 10), green) << "drawn again by the next paint";
    widget.attach(view.get());
    EXPECT_EQ(shown().pixel(10, 10), qRgb(0, 0, 0));
}

// A launch image is kept as its file's bytes, or, when the file is larger
// than the picture (noise packs badly), decoded at once into 16-bit pixels:
// either way the screen shows the pixels the file holds, also once the
// load has taken its decoded pixels away.
TEST_F(CanvasWidget, LaunchImageShowsTheFilesPixelsWhetherKeptPackedOrDecoded)
{
    std::mt19937 rng(7);
    QImage noise(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(widened(rng() % 32), widened(rng() % 32), widened(rng() % 32)));
    QImage flat(64, 48, QImage::Format_RGB32);
    flat.fill(qRgb(widened(3), widened(30), widened(17)));
    for (const QImage& launch : {flat, noise}) {
        const QByteArray bytes = png(launch);
        SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
        ZuCanvasWidget w;
        w.resize(64, 48);
        w.setLaunchImage(bytes);
        EXPECT_EQ(firstDifference(w.grab().toImage().convertToFormat(QImage::Format_RGB32), launch), "");
        // As the picture starts loading; a paint meanwhile still shows it.
        w.dropLaunchPixels();
        EXPECT_EQ(firstDifference(w.grab().toImage().convertToFormat(QImage::Format_RGB32), launch), "")
            << "after the decoded pixels were let go";
    }
    EXPECT_GT(png(noise).size(), 64 * 48 * 2) << "the noise must take the decoded path";
    EXPECT_LT(png(flat).size(), 64 * 48 * 2);

    ZuCanvasWidget w;
    w.resize(64, 48);
    w.setLaunchImage(QByteArray("not a picture"));
    EXPECT_EQ(w.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(5, 5), qRgb(0, 0, 0))
        << "a damaged file leaves the wait black";
}

// The screen is composed and shown a band of rows at a time through one
// small image: whatever the rectangle (odd, one pixel, at the edges, partly
// outside, taller than a band) the pixels are those of the whole rectangle
// converted at once; under a preview transform, those of the whole picture.
TEST_F(CanvasWidget, BandsPaintTheSamePixelsAsTheWholeRectangle)
{
    // Wide enough that a band is a few dozen rows and the view holds several.
    const int W = 2050, H = 150;
    ZuView big(W, H);
    std::vector<uint16_t> px(size_t(W) * H);
    showPixels(big, px);
    std::mt19937 rng(11);
    for (uint16_t& p : px)
        p = uint16_t(rng() & 0xFFFE);
    ZuCanvasWidget w;
    w.resize(W, H);
    w.attach(&big);
    const QImage whole = ZuImageUtil::uint16toUIImage(px.data(), W, 0, 0, W, H).impl()->image;
    const QRgb kUnpainted = qRgb(1, 2, 3);

    const QRect rects[] = {
        QRect(0, 0, W, H),          QRect(13, 7, 101, 97),     QRect(0, 0, 1, 1),
        QRect(W - 1, H - 1, 1, 1),  QRect(W - 37, 60, 37, 90), QRect(W - 20, H - 20, 60, 60),
        QRect(1, 1, W - 3, H - 2),  QRect(999, 0, 3, H),
    };
    for (const QRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x() << "," << r.y() << " " << r.width() << "x" << r.height());
        QImage got(W, H, QImage::Format_RGB32);
        got.fill(kUnpainted);
        w.render(&got, r.topLeft(), QRegion(r), QWidget::RenderFlags());
        QImage want(W, H, QImage::Format_RGB32);
        want.fill(kUnpainted);
        QPainter(&want).drawImage(r.topLeft(), whole, r & QRect(0, 0, W, H));
        EXPECT_EQ(firstDifference(got, want), "");
    }

    const ZuAffine transforms[] = {ZuAffine::scaling(0.5, 0.5), ZuAffine::translation(-7, 12.5),
                                   ZuAffine{0.9, 0.3, -0.3, 0.9, 5, -3}, ZuAffine::scaling(1.75, 1.75)};
    for (const ZuAffine& t : transforms) {
        SCOPED_TRACE(testing::Message() << "transform " << t.a << " " << t.b << " " << t.tx << " " << t.ty);
        w.setCanvasTransform(t, 0);
        QImage got(W, H, QImage::Format_RGB32);
        w.render(&got, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage want(W, H, QImage::Format_RGB32);
        {
            QPainter p(&want);
            p.fillRect(want.rect(), Qt::black);
            p.translate(W / 2, H / 2);
            p.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
            p.translate(-W / 2, -H / 2);
            p.drawImage(QPoint(0, 0), whole);
        }
        EXPECT_EQ(firstDifference(got, want), "");
    }
}

TEST_F(CanvasWidget, ReportsTheFirstFrameOfThePictureOnce)
{
    int reported = 0;
    widget.onFirstFrame = [&reported] { ++reported; };
    QImage launch(64, 48, QImage::Format_RGB32);
    launch.fill(qRgb(10, 200, 30));
    widget.setLaunchImage(png(launch));
    shown();
    widget.attach(view.get());
    shown();
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, 0) << "the launch image and the blank wait are not the picture";

    sizeScreen(64 * 48);
    fill(kRed);
    shown();
    shown();
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, 1);
}

TEST_F(CanvasWidget, RepaintsOnlyTheMarkedRectangles)
{
    sizeScreen(64 * 48);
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
    sizeScreen(64 * 48);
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
    sizeScreen(64 * 48);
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

// The words of the information line, the large label and the notice stand
// on a dark plate in light type: on a black picture and on a white one, the
// plate is dark and the text light inside it.
TEST(CanvasWidgetWords, StandOnAPlateThatReadsOnBlackAndOnWhite)
{
    const std::string dot = " \xC2\xB7 ";
    struct Words {
        const char* which;
        std::optional<std::string> ZuView::*slot;
        QRect ZuCanvasWidget::Plates::*plate;
    } words[] = {{"information line", &ZuView::info_string, &ZuCanvasWidget::Plates::info},
                 {"label", &ZuView::btn_info_string, &ZuCanvasWidget::Plates::label},
                 {"notice", &ZuView::notice_string, &ZuCanvasWidget::Plates::notice}};
    const struct {
        const char* name;
        uint16_t pixel;
    } pictures[] = {{"black", SketchPainter::pack_color(ZuColor(0, 0, 0))},
                    {"white", SketchPainter::pack_color(ZuColor(255, 255, 255))}};
    auto luma = [](QRgb p) { return (qRed(p) * 3 + qGreen(p) * 6 + qBlue(p)) / 10; };
    for (const auto& picture : pictures) {
        for (const auto& w : words) {
            SCOPED_TRACE(std::string(w.which) + " over " + picture.name);
            ZuView view(480, 320);
            const std::vector<uint16_t> px(480 * 320, picture.pixel);
            showPixels(view, px);
            view.info_string_pt = ZuPointF{20, 10};
            view.*w.slot = "undo: stroke" + dot + "7";
            ZuCanvasWidget widget;
            widget.resize(480, 320);
            widget.attach(&view);
            const QImage img = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect plate = widget.shownPlates().*w.plate;
            ASSERT_FALSE(plate.isNull());
            EXPECT_TRUE(QRect(0, 0, 480, 320).contains(plate));
            if (w.slot == &ZuView::info_string) {
                EXPECT_EQ(plate.topLeft(), QPoint(20, 10)) << "the line starts where the controller put it";
            }
            // The plate's middle band, clear of its rounded corners.
            const QRect band = plate.adjusted(6, plate.height() / 4, -6, -plate.height() / 4);
            int dark = 0, light = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x) {
                    dark += luma(img.pixel(x, y)) < 80;
                    light += luma(img.pixel(x, y)) > 200;
                }
            const int area = band.width() * band.height();
            EXPECT_GT(light, area / 20) << "the text shows";
            EXPECT_GT(dark, area / 3) << "on a dark plate";
            for (int y = band.top(); y <= band.bottom(); ++y)
                EXPECT_LT(luma(img.pixel(plate.left() + 2, y)), 80) << "the padding is plate too, at y " << y;
            // Outside the plate the picture is as it was.
            EXPECT_EQ(luma(img.pixel(plate.right() + 3, plate.center().y())), picture.pixel ? 255 : 0);
        }
    }
}

// A plate that would run off the right (or bottom) edge moves back in whole;
// a notice too long for the view loses its middle, not its ends.
TEST(CanvasWidgetWords, PlatesStayInsideTheView)
{
    ZuView view(320, 240);
    const std::vector<uint16_t> px(320 * 240);
    showPixels(view, px);
    ZuCanvasWidget widget;
    widget.resize(320, 240);
    widget.attach(&view);
    view.info_string = "width 10 \xC2\xB7 cloud density 128";
    view.info_string_pt = ZuPointF{300, 235};
    view.notice_string = "layer exported to " + std::string(300, 'x') + ".png";
    widget.grab();
    const ZuCanvasWidget::Plates& p = widget.shownPlates();
    EXPECT_EQ(p.info.right(), 319);
    EXPECT_EQ(p.info.bottom(), 239);
    EXPECT_GT(p.info.width(), 150) << "moved, not cut";
    EXPECT_TRUE(QRect(0, 0, 320, 240).contains(p.notice)) << p.notice.x() << "," << p.notice.y() << " "
                                                          << p.notice.width() << "x" << p.notice.height();
    EXPECT_TRUE(p.notice_text.startsWith("layer exp")) << p.notice_text.toStdString();
    EXPECT_TRUE(p.notice_text.endsWith("x.png")) << p.notice_text.toStdString();
    EXPECT_TRUE(p.notice_text.contains(QChar(0x2026))) << p.notice_text.toStdString();

    // Above a tool panel along the bottom.
    view.notice_string = "saved: 2026-12-15 14:03";
    view.notice_bottom = 180;
    widget.grab();
    EXPECT_LE(widget.shownPlates().notice.bottom(), 180 - 12);
    EXPECT_NEAR(widget.shownPlates().notice.center().x(), 160, 1) << "centred";
}

// Words that change or go are repainted where they stood, even when the
// controller marked nothing there.
TEST_F(CanvasWidget, WordsThatChangeRepaintWhereTheyWere)
{
    view = std::make_unique<ZuView>(320, 240);
    widget.resize(320, 240);
    sizeScreen(320 * 240);
    fill(kRed);
    view->info_string = "width 10 \xC2\xB7 density 128";
    view->info_string_pt = ZuPointF{20, 10};
    view->notice_string = "saved: 2026-12-15 14:03";
    widget.attach(view.get());
    widget.show();
    QApplication::processEvents();
    view->takeDirtyRects(nullptr);
    const QRect info = widget.shownPlates().info;
    const QRect notice = widget.shownPlates().notice;
    ASSERT_FALSE(info.isNull());
    ASSERT_FALSE(notice.isNull());

    PaintRegions regions;
    widget.installEventFilter(&regions);
    view->info_string = "width 4";
    view->notice_string.reset();
    widget.sync();
    QApplication::processEvents();
    EXPECT_TRUE(regions.painted.contains(info)) << "the longer old line";
    EXPECT_TRUE(regions.painted.contains(notice)) << "the notice that went";
    EXPECT_TRUE(widget.shownPlates().notice.isNull());

    regions.painted = QRegion();
    widget.sync();
    QApplication::processEvents();
    EXPECT_TRUE(regions.painted.isEmpty()) << "nothing changed, nothing painted";
    widget.removeEventFilter(&regions);
    widget.hide();
}

TEST_F(CanvasWidget, PreviewTransformMovesAndScalesThePicture)
{
    sizeScreen(64 * 48);
    fill(kBlue);
    for (int y = 0; y < 48; ++y)
        pixels[y * 64 + 32] = kRed; // a red column at x = 32
    widget.attach(view.get());
    widget.setCanvasTransform(ZuAffine::translation(5, 0), 0.0);
    QImage img = shown();
    EXPECT_TRUE(near(img.pixel(37, 20), kRedShown));
    EXPECT_EQ(img.pixel(2, 20), qRgb(0, 0, 0)) << "uncovered on the left";

    // Twice as large about the centre (32, 24): column 32 stays, 31 moves to 30.
    for (int y = 0; y < 48; ++y)
        pixels[y * 64 + 31] = kBlue, pixels[y * 64 + 28] = kRed;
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
    std::vector<uint16_t> px(64 * 48, kBlue);
    px[0] = kRed; // the top-left screen pixel
    showPixels(view, px);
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
