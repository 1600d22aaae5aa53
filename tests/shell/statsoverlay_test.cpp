#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zustatsoverlay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "tests/shell/window_helpers.h"

namespace {

// A window on a store of its own, so two of them in one test start alike.
struct FreshWindow {
    QTemporaryDir dir;
    std::unique_ptr<ZuMainWindow> window;
    explicit FreshWindow(bool stats)
    {
        UserDefaults::setStoragePath(dir.filePath(QStringLiteral("state.sqlite3")).toStdString());
        UserDefaults::resetStandardUserDefaults();
        window = std::make_unique<ZuMainWindow>(ZuPair(320, 480));
        window->showStats(stats);
        window->show();
        window->launch();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    ~FreshWindow()
    {
        window.reset();
        UserDefaults::setStoragePath("");
        UserDefaults::resetStandardUserDefaults();
    }
    CanvasController* controller() const { return window->delegate()->viewController->controller.get(); }
    ZuView* view() const { return window->delegate()->viewController->view.get(); }
    QRect plate() const { return window->canvasWidget()->statsPlate(); }
    // What the window system would show: the window's backing store as the
    // last paint left it (not a fresh rendering, as grab() would make).
    QImage stored() const
    {
        QPaintDevice* device = window->backingStore()->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return QImage();
        return static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
    }
    QImage composite() const
    {
        LayeredPainter* p = controller()->painter;
        return p->getUIImage(ZuRect(0, 0, p->width, p->height)).impl()->image.convertToFormat(QImage::Format_RGB32);
    }
};

bool dark(QRgb c)
{
    return qGray(c) < 90;
}

// The screen buffer's color at p, as the canvas shows it.
QRgb viewColor(const ZuView& v, QPoint p)
{
    const ZuColor c = v.getColorAtX(p.x(), p.y());
    return qRgb(c.red, c.green, c.blue);
}

bool sameTopBits(QRgb a, QRgb b)
{
    return (qRed(a) >> 3) == (qRed(b) >> 3) && (qGreen(a) >> 3) == (qGreen(b) >> 3) &&
           (qBlue(a) >> 3) == (qBlue(b) >> 3);
}

// The first pixel where two pictures of one size differ, or none.
std::optional<QPoint> firstDifference(const QImage& a, const QImage& b, const QRect& skip = QRect())
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!skip.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                return QPoint(x, y);
    return std::nullopt;
}

// A line across the window's middle, from the left edge, under where the
// stats plate stands at the bottom-left or top-left corner.
std::vector<QPoint> across(int y)
{
    std::vector<QPoint> pts;
    for (int x = 4; x <= 300; x += 12)
        pts.emplace_back(x, y);
    return pts;
}

TEST(StatsOverlay, ShowsInACornerClearOfTheToolsAndGoesAway)
{
    FreshWindow w(false);
    EXPECT_TRUE(w.plate().isNull()) << "off unless asked for";
    EXPECT_EQ(w.window->statsOverlay(), nullptr);

    w.window->showStats(true);
    ASSERT_NE(w.window->statsOverlay(), nullptr);
    QApplication::processEvents();
    // The tool panel stands along the top at the start: the plate goes to
    // the bottom, where the picture shows through nowhere else.
    ASSERT_EQ(w.controller()->tools_mode, 1);
    QRect plate = w.plate();
    ASSERT_FALSE(plate.isNull());
    EXPECT_GT(plate.top(), 480 / 2);
    EXPECT_LE(plate.bottom(), 480 - 1);
    const QPoint inside(plate.left() + 2, plate.center().y());
    EXPECT_TRUE(dark(w.stored().pixel(inside))) << std::hex << w.stored().pixel(inside);

    // Without the panel there is room at the top.
    w.controller()->show_hide_tools(1);
    w.window->sync();
    QApplication::processEvents();
    plate = w.plate();
    EXPECT_LT(plate.bottom(), 480 / 2);
    EXPECT_TRUE(dark(w.stored().pixel(plate.left() + 2, plate.center().y())));
    EXPECT_FALSE(dark(w.stored().pixel(inside))) << "its old place shows the picture again";

    const QPoint last(plate.left() + 2, plate.center().y());
    w.window->showStats(false);
    QApplication::processEvents();
    EXPECT_EQ(w.window->statsOverlay(), nullptr);
    EXPECT_TRUE(w.plate().isNull());
    EXPECT_TRUE(sameTopBits(w.stored().pixel(last), viewColor(*w.view(), last))) << "the picture shows where it stood";
}

// A stroke is timed from its moves reaching the touch layer to the canvas's
// paint; the overlay's line says so at its next refresh.
TEST(StatsOverlay, TimesTheMovesOfAStroke)
{
    FreshWindow w(true);
    ZuStatsOverlay* overlay = w.window->statsOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->stats().summary(0).last_ms);
    stroke(w.window->touchWidget(), across(240));
    const ZuFrameStats::Summary s = overlay->stats().summary(0);
    ASSERT_TRUE(s.last_ms);
    EXPECT_GE(*s.last_ms, 0.0);
}

// The overlay is drawn over the canvas only: the same stroke, partly under
// the plate, gives the same picture, the same export and the same screen
// outside the plate with the overlay on as with it off.
TEST(StatsOverlay, LeavesThePictureItsExportAndTheRestOfTheScreenAlone)
{
    QImage composite[2], screen[2];
    QRect plate;
    for (bool on : {false, true}) {
        FreshWindow w(on);
        w.controller()->show_hide_tools(1); // plate at the top, where the stroke runs
        w.window->sync();
        QApplication::processEvents();
        if (on) {
            plate = w.plate();
            ASSERT_FALSE(plate.isNull());
        }
        stroke(w.window->touchWidget(), across(20));
        QApplication::processEvents();
        composite[on] = w.composite();
        screen[on] = w.stored();
    }
    ASSERT_TRUE(plate.contains(QPoint(40, 20))) << "the stroke runs under the plate";
    EXPECT_TRUE(composite[0] == composite[1]) << "the picture differs with the overlay on";
    const std::optional<QPoint> d = firstDifference(screen[0], screen[1], plate);
    EXPECT_FALSE(d) << "the screen differs outside the plate at " << d->x() << "," << d->y();
}

// A stroke's pixels reach the window's backing store, and what the store
// holds after the moves' small repaints is what a whole repaint of the
// window draws: a plate the stroke runs under is drawn over it again.
TEST(CanvasPaint, StrokeReachesTheBackingStoreAsAWholeRepaintWouldDrawIt)
{
    FreshWindow w(false);
    w.controller()->show_notice("saved: 2026-12-15 14:03");
    w.window->sync();
    QApplication::processEvents();
    const QRect notice = w.window->canvasWidget()->shownPlates().notice;
    ASSERT_FALSE(notice.isNull());
    ZuTouchWidget* touch = w.window->touchWidget();
    stroke(touch, {{40, 200}, {120, 210}, {200, 200}});
    // Through the notice, looked at with the finger still down: the end of
    // a stroke may repaint more.
    std::vector<QPoint> low;
    for (int x = 4; x <= 316; x += 10)
        low.emplace_back(x, notice.center().y());
    QTest::touchEvent(touch, fingers()).press(0, low.front(), touch);
    for (size_t i = 1; i < low.size(); ++i)
        QTest::touchEvent(touch, fingers()).move(0, low[i], touch);
    QApplication::processEvents();
    const QImage shown = w.stored();
    for (QPoint p : {QPoint(40, 200), QPoint(120, 210), QPoint(4, notice.center().y())}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        const QRgb want = viewColor(*w.view(), p);
        EXPECT_LT(qGray(want), 128) << "the stroke is in the screen buffer";
        EXPECT_TRUE(sameTopBits(shown.pixel(p), want)) << std::hex << shown.pixel(p) << " " << want;
    }
    const QImage whole = w.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(whole.size(), shown.size());
    const std::optional<QPoint> d = firstDifference(shown, whole);
    EXPECT_FALSE(d) << "the backing store differs from a whole repaint at " << d->x() << "," << d->y();
    // And the notice is there at all: its plate's top edge, clear of the
    // stroke's band, is dark from end to end.
    int paper = 0;
    for (int x = notice.left() + 6; x <= notice.right() - 6; ++x)
        paper += !dark(shown.pixel(x, notice.top() + 1));
    EXPECT_EQ(paper, 0) << "pixels of the notice plate's top edge that are not dark";
    QTest::touchEvent(touch, fingers()).release(0, low.back(), touch);
}

} // namespace
