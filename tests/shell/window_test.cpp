#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>

#include <cmath>

#include "controller/canvascontroller.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zureplay.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "shell/zuloupe.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "shell/zuview.h"
#include "tests/shell/fakes.h"

namespace {

QPointingDevice* touchDevice()
{
    static QPointingDevice* dev = QTest::createTouchDevice();
    return dev;
}

// One finger along the points, as real touch events on the touch layer.
void drawWithFinger(ZuTouchWidget* w, const std::vector<QPoint>& pts)
{
    QTest::touchEvent(w, touchDevice()).press(0, pts.front(), w);
    for (size_t i = 1; i < pts.size(); ++i)
        QTest::touchEvent(w, touchDevice()).move(0, pts[i], w);
    QTest::touchEvent(w, touchDevice()).release(0, pts.back(), w);
}

std::vector<QPoint> wave(int x0, int x1, int y, double amp, double phase)
{
    std::vector<QPoint> pts;
    for (int i = 0; i <= 32; ++i)
        pts.emplace_back(x0 + (x1 - x0) * i / 32, y + static_cast<int>(std::lround(amp * std::sin(phase + i * 0.2))));
    return pts;
}

void tapAt(ZuTouchWidget* w, QPoint p)
{
    QTest::touchEvent(w, touchDevice()).press(0, p, w);
    QTest::touchEvent(w, touchDevice()).release(0, p, w);
}

// The window after a short drawing session with real touch events: the
// strokes show, the size is fixed, the session's recording replays to the
// same picture, and closing the window saves the working state.
// QM_UPDATE_DOCS=1 keeps the picture as the README's screenshot.
TEST(Window, ShortDrawingSessionShowsAndClosingSaves)
{
    ZuMainWindow window(ZuPair(480, 800));
    window.show();
    window.launch();
    EXPECT_EQ(window.size(), QSize(480, 800));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the size never changes";
    EXPECT_FALSE(window.delegate()->viewController->loupe->follow_finger) << "preference absent: the loupe stays put";

    ZuTouchWidget* touch = window.touchWidget();
    int64_t now = 0;
    touch->setClock([&now] { return now += 300; }); // no two taps make a double tap
    std::string recording;
    touch->input().setRecorder([&recording](const ZuTouchLine& l) { recording += ZuTouchRecording::format(l) + "\n"; });
    drawWithFinger(touch, wave(40, 440, 220, 60, 0.0));
    tapAt(touch, {120, 14}); // a color from the palette
    drawWithFinger(touch, wave(40, 440, 320, 40, 1.5));
    tapAt(touch, {348, 44}); // the brush
    drawWithFinger(touch, wave(60, 420, 460, 80, 3.0));
    tapAt(touch, {396, 44}); // back to the pencil
    drawWithFinger(touch, {{100, 600}, {200, 650}, {300, 600}, {380, 680}});

    const QImage shot = window.grab().toImage();
    if (qEnvironmentVariableIsSet("QM_UPDATE_DOCS"))
        shot.save(QStringLiteral(QM_SOURCE_DIR "/docs/screenshot.png"));
    // The first stroke starts black at (40, 220); the paper stays white away from it.
    const QRgb stroke = shot.pixel(40, 220), paper = shot.pixel(240, 760);
    EXPECT_LT(qGray(stroke), 64) << std::hex << stroke;
    EXPECT_GT(qGray(paper), 224) << std::hex << paper;

    // What was recorded replays to the same picture.
    LayeredPainter* painter = window.delegate()->viewController->view->canvas->painter;
    const QImage live = painter->getUIImage(ZuRect(0, 0, painter->width, painter->height))
                            .impl()
                            ->image.convertToFormat(QImage::Format_RGB32);
    std::string error;
    const QImage replayed = ZuReplay::play(recording, ZuPair(480, 800), &error);
    ASSERT_FALSE(replayed.isNull()) << error;
    EXPECT_TRUE(replayed == live) << "the replay of the recording differs from the live picture";

    // The desktop shortcut undoes like a swipe.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    const auto& label = window.delegate()->viewController->view->btn_info_string;
    EXPECT_EQ(label.value_or(""), "undo");

    RecordingCanvas spy;
    window.delegate()->viewController->touchview->canvas = &spy;
    window.close();
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"save"}));
    window.terminate(); // the end of the event loop after the close saves nothing more
    EXPECT_EQ(spy.calls.size(), 1u);
}

} // namespace
