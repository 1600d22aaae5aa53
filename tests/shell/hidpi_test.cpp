// The window on a screen with two device pixels to a pixel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <vector>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "engine/zuimageutil.h"
#include "platform/platformimage_qt.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "tests/shell/window_helpers.h"

namespace {

// The device pixel ratio is fixed when the application starts, so the test
// runs again in a process of its own with the ratio set.
bool inScaledProcess()
{
    return qEnvironmentVariableIsSet("QM_SCALED_RUN");
}

void runScaled(const char* test)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_SCALED_RUN", "1");
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace

// Every canvas pixel is a whole 2 x 2 block of its own color, never a blend
// of its neighbours; the overlays' text is drawn at the device's resolution.
TEST(HiDpi, CanvasPixelsAreWholeBlocksAndTextIsSharp)
{
    if (!inScaledProcess()) {
        runScaled("HiDpi.CanvasPixelsAreWholeBlocksAndTextIsSharp");
        return;
    }
    ZuMainWindow window(ZuPair(320, 480));
    window.show();
    window.launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.devicePixelRatio(), 2.0);
    ZuTouchWidget* touch = window.touchWidget();
    int64_t now = 0;
    touch->setClock([&now] { return now += 400; });
    // A slanted line: antialiased edges are where a smooth scale would blend.
    QTest::touchEvent(touch, fingers()).press(0, {30, 120}, touch);
    for (int i = 1; i <= 24; ++i)
        QTest::touchEvent(touch, fingers()).move(0, {30 + 11 * i, 120 + 13 * i}, touch);
    QTest::touchEvent(touch, fingers()).release(0, {294, 432}, touch);

    ZuView* view = window.delegate()->viewController->view.get();
    view->info_string.reset();
    view->btn_info_string.reset();
    window.canvasWidget()->update();
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(640, 960));
    const std::vector<uint16_t> screen = view->screenPixels();
    const QImage want = ZuImageUtil::uint16toUIImage(screen.data(), 320, 0, 0, 320, 480)
                            .impl()
                            ->image.convertToFormat(QImage::Format_RGB32);
    ASSERT_LT(qGray(want.pixel(162, 276)), 128) << "the line is on the canvas";
    int wrong = 0;
    for (int y = 0; y < 480 && wrong < 5; ++y)
        for (int x = 0; x < 320 && wrong < 5; ++x)
            for (int d = 0; d < 4; ++d) {
                const QRgb got = shot.pixel(2 * x + (d & 1), 2 * y + (d >> 1));
                if (got != want.pixel(x, y)) {
                    ADD_FAILURE() << "canvas pixel " << x << "," << y << " device pixel " << 2 * x + (d & 1) << ","
                                  << 2 * y + (d >> 1) << ": " << std::hex << got << " instead of " << want.pixel(x, y);
                    ++wrong;
                    break;
                }
            }

    // Text over the canvas has edges finer than a canvas pixel.
    view->btn_info_string = "undo: stroke";
    window.canvasWidget()->update();
    const QImage text = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int split = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x) {
            const QRgb a = text.pixel(2 * x, 2 * y);
            if (text.pixel(2 * x + 1, 2 * y) != a || text.pixel(2 * x, 2 * y + 1) != a ||
                text.pixel(2 * x + 1, 2 * y + 1) != a)
                ++split;
        }
    EXPECT_GT(split, 50) << "the label is drawn at one pixel in two and scaled up";
}
