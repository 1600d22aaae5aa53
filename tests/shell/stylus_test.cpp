// A stylus on the touch layer, through real Qt tablet events: it draws like
// a finger (or the mouse), its mouse copies add nothing, and with the pen's
// pressure switch on the width follows how hard it presses, in the picture,
// in the history and in a recording's replay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zureplay.h"
#include "shell/qt/zutablewidget.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "shell/zutouchrecording.h"
#include "tests/shell/window_helpers.h"

namespace {

const QPointingDevice* stylusDevice()
{
    static const QPointingDevice* pen = new QPointingDevice(
        QStringLiteral("test stylus"), 4242, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3, QString(),
        QPointingDeviceUniqueId(), qApp);
    return pen;
}

// One tablet event as the window system delivers it, tilted (which nothing
// reads); true when the touch layer took it.
bool sendTablet(QWidget* w, QEvent::Type type, QPointF at, qreal pressure, bool hovering = false)
{
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::TabletRelease || hovering ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, stylusDevice(), at, w->mapToGlobal(at), pressure, 35.0f, -20.0f, 0.0f, 15.0, 0.0f,
                   Qt::NoModifier, button, held);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseEventSource source)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, at, w->mapToGlobal(at), button, held, Qt::NoModifier, source);
    QApplication::sendEvent(w, &e);
}

// The stylus along the points at the given pressures; with copies, each
// tablet event is followed by the mouse event a platform may make of it.
void stylusStroke(QWidget* w, const std::vector<QPoint>& pts, const std::vector<qreal>& pressures,
                  std::optional<Qt::MouseEventSource> copies = std::nullopt)
{
    const QEvent::Type mouseOf[] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease};
    for (size_t i = 0; i < pts.size(); ++i) {
        const int k = i == 0 ? 0 : (i + 1 == pts.size() ? 2 : 1);
        const QEvent::Type type = k == 0 ? QEvent::TabletPress : (k == 1 ? QEvent::TabletMove : QEvent::TabletRelease);
        EXPECT_TRUE(sendTablet(w, type, pts[i], pressures[i])) << "tablet event " << i << " not taken";
        if (copies)
            sendMouse(w, mouseOf[k], pts[i], *copies);
    }
}

void mouseStroke(QWidget* w, const std::vector<QPoint>& pts)
{
    for (size_t i = 0; i < pts.size(); ++i) {
        const QEvent::Type type =
            i == 0 ? QEvent::MouseButtonPress : (i + 1 == pts.size() ? QEvent::MouseButtonRelease : QEvent::MouseMove);
        sendMouse(w, type, pts[i], Qt::MouseEventNotSynthesized);
    }
}

// A wavy line, its last point repeated for the lift.
std::vector<QPoint> wave(int y)
{
    std::vector<QPoint> pts;
    for (int i = 0; i <= 24; ++i)
        pts.emplace_back(40 + 16 * i, y + int(std::lround(50 * std::sin(i * 0.3))));
    pts.push_back(pts.back());
    return pts;
}

// Pressures from light to firm and back along n points.
std::vector<qreal> swell(size_t n)
{
    std::vector<qreal> p;
    for (size_t i = 0; i < n; ++i)
        p.push_back(0.05 + 0.9 * std::sin(3.14159 * double(i) / double(n - 1)));
    return p;
}

class Stylus : public ::testing::Test {
protected:
    Stylus() : window(ZuPair(480, 800))
    {
        window.show();
        window.launch();
        touch = window.touchWidget();
        c = window.delegate()->viewController->controller.get();
        // Events far apart in time: no two taps make a double tap.
        touch->setClock([this] { return now += 300; });
    }

    QImage picture() const
    {
        LayeredPainter* p = c->painter;
        return p->getUIImage(ZuRect(0, 0, p->width, p->height)).impl()->image.convertToFormat(QImage::Format_RGB32);
    }

    // Pixels in column x of the picture that are not white paper.
    int thicknessAt(const QImage& img, int x) const
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += qGray(img.pixel(x, y)) < 250;
        return n;
    }

    ZuMainWindow window;
    ZuTouchWidget* touch = nullptr;
    CanvasController* c = nullptr;
    int64_t now = 0;
};

// With the switch off the stylus draws exactly the mouse's stroke whatever
// its pressure, once: the mouse copies of its events, marked or not, add no
// second finger and no second stroke.
TEST_F(Stylus, SwitchOffDrawsTheMouseStrokeAndItsMouseCopiesAddNothing)
{
    ASSERT_FALSE(c->pencil_pen.pressure) << "off by default";
    c->set_pen_width(14);
    const QImage blank = picture();
    const std::vector<QPoint> path = wave(400);
    mouseStroke(touch, path);
    const QImage byMouse = picture();
    ASSERT_FALSE(byMouse == blank);
    c->undoOneStep();
    ASSERT_TRUE(picture() == blank);

    const struct {
        const char* what;
        std::optional<Qt::MouseEventSource> copies;
    } cases[] = {
        {"the stylus alone", std::nullopt},
        {"with Qt's mouse copies", Qt::MouseEventSynthesizedByQt},
        {"with the system's mouse copies", Qt::MouseEventSynthesizedBySystem},
        {"with unmarked mouse copies", Qt::MouseEventNotSynthesized},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const size_t shown = c->painter->history.cursor();
        stylusStroke(touch, path, swell(path.size()), k.copies);
        EXPECT_TRUE(picture() == byMouse);
        EXPECT_EQ(c->painter->history.cursor(), shown + 1) << "one stroke, one step";
        EXPECT_EQ(touch->input().fingersDown(), 0u);
        c->undoOneStep();
        ASSERT_TRUE(picture() == blank);
    }
}

// With the switch on (from the pen dialog) the line is a hairline where the
// stylus barely touches and the pen's width where it presses fully; undo and
// redo give back those very pixels.
TEST_F(Stylus, SwitchOnThinsTheStrokeWhereThePressureIsLight)
{
    c->set_pen_width(30);
    window.dialogHost()->showPenDialog();
    PenDialogWidget* dialog = window.dialogHost()->penWidget();
    ASSERT_EQ(dialog->table()->rowText(4), "pressure");
    auto* sw = dynamic_cast<ZuSwitchWidget*>(dialog->table()->accessoryWidget(4));
    ASSERT_NE(sw, nullptr);
    QTest::mouseClick(sw, Qt::LeftButton);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(c->pencil_pen.pressure);
    EXPECT_FALSE(c->brush_pen.pressure) << "the switch of the pencil only";

    const QImage blank = picture();
    // Ten segments of 40 pixels, the first at 0.1 (3 pixels), the last at 1.0.
    std::vector<QPoint> pts;
    std::vector<qreal> pressures;
    for (int i = 0; i <= 10; ++i) {
        pts.emplace_back(40 + 40 * i, 500);
        pressures.push_back(i == 0 ? 0.1 : 0.1 * i);
    }
    pts.push_back(pts.back());
    pressures.push_back(0.0);
    stylusStroke(touch, pts, pressures);
    const QImage drawn = picture();
    EXPECT_EQ(thicknessAt(drawn, 60), 3);
    EXPECT_EQ(thicknessAt(drawn, 420), 30);
    for (int x = 60; x < 420; x += 40)
        EXPECT_LE(thicknessAt(drawn, x), thicknessAt(drawn, x + 40)) << "at x " << x;

    c->undoOneStep();
    EXPECT_TRUE(picture() == blank);
    c->redoOneStep();
    EXPECT_TRUE(picture() == drawn) << "the redo drew other widths";

    // A mouse on the same pen has no pressure: the full width all along.
    std::vector<QPoint> line;
    for (const QPoint& p : pts)
        line.emplace_back(p.x(), 650);
    mouseStroke(touch, line);
    EXPECT_EQ(thicknessAt(picture(), 60) - thicknessAt(drawn, 60), 30);
}

// The stylus holds a finger slot like any finger: a finger landing beside it
// cancels its stroke, two quick taps on the tool panel open the pen
// settings, and while it is down the keyboard shortcuts wait.
TEST_F(Stylus, HoldsAFingerSlotForGesturesTapsAndShortcuts)
{
    const QImage blank = picture();
    const std::vector<QPoint> path = wave(300);
    sendTablet(touch, QEvent::TabletPress, path[0], 0.5);
    for (size_t i = 1; i < 10; ++i)
        sendTablet(touch, QEvent::TabletMove, path[i], 0.5);
    ASSERT_FALSE(picture() == blank);
    QTest::touchEvent(touch, fingers()).press(0, QPoint(240, 700), touch);
    EXPECT_TRUE(picture() == blank) << "the second finger did not cancel the stroke";
    EXPECT_EQ(touch->input().fingersDown(), 2u);
    QTest::touchEvent(touch, fingers()).release(0, QPoint(240, 700), touch);
    sendTablet(touch, QEvent::TabletRelease, path[9], 0.0);
    EXPECT_EQ(touch->input().fingersDown(), 0u);

    // A lift that never arrived (the stylus left the window): the next
    // landing ends that stroke where it was last seen, and keeps it.
    sendTablet(touch, QEvent::TabletPress, path[0], 0.5);
    for (size_t i = 1; i < 10; ++i)
        sendTablet(touch, QEvent::TabletMove, path[i], 0.5);
    const QImage unlifted = picture();
    ASSERT_FALSE(unlifted == blank);
    sendTablet(touch, QEvent::TabletPress, QPoint(240, 700), 0.5);
    EXPECT_EQ(touch->input().fingersDown(), 1u);
    for (int i = 1; i <= 4; ++i)
        sendTablet(touch, QEvent::TabletMove, QPoint(240 + 20 * i, 700), 0.5);
    sendTablet(touch, QEvent::TabletRelease, QPoint(320, 700), 0.0);
    EXPECT_FALSE(picture() == unlifted);
    c->undoOneStep();
    EXPECT_TRUE(picture() == unlifted) << "the new stroke is a step of its own";
    c->undoOneStep();
    EXPECT_TRUE(picture() == blank);

    // A lost lift is noticed as soon as the stylus hovers: the stroke is kept
    // and the mouse draws again at once.
    sendTablet(touch, QEvent::TabletPress, path[0], 0.5);
    for (size_t i = 1; i < 10; ++i)
        sendTablet(touch, QEvent::TabletMove, path[i], 0.5);
    const QImage hovered = picture();
    sendTablet(touch, QEvent::TabletMove, QPoint(400, 100), 0.0, true);
    EXPECT_EQ(touch->input().fingersDown(), 0u);
    EXPECT_TRUE(picture() == hovered);
    mouseStroke(touch, {{240, 650}, {300, 660}, {360, 670}, {360, 670}});
    EXPECT_FALSE(picture() == hovered) << "the mouse was locked out";
    c->undoOneStep();
    EXPECT_TRUE(picture() == hovered);
    c->undoOneStep();
    EXPECT_TRUE(picture() == blank);

    // The mouse holds a stroke: a stylus landing is no second finger (which
    // would cancel the stroke and make a quick pair of them an undo).
    sendMouse(touch, QEvent::MouseButtonPress, QPoint(100, 650), Qt::MouseEventNotSynthesized);
    sendMouse(touch, QEvent::MouseMove, QPoint(200, 660), Qt::MouseEventNotSynthesized);
    sendTablet(touch, QEvent::TabletPress, QPoint(300, 100), 0.5);
    EXPECT_EQ(touch->input().fingersDown(), 1u);
    sendTablet(touch, QEvent::TabletRelease, QPoint(300, 100), 0.0);
    sendMouse(touch, QEvent::MouseButtonRelease, QPoint(300, 660), Qt::MouseEventNotSynthesized);
    EXPECT_FALSE(picture() == blank) << "the mouse's stroke was cancelled";
    c->undoOneStep();
    EXPECT_TRUE(picture() == blank);

    now = 10000;
    touch->setClock([this] { return now += 40; });
    const ZuRect tools = c->tools_rect;
    const QPoint panel(tools.x + tools.w / 2, tools.y + tools.h / 2);
    for (int i = 0; i < 2; ++i) {
        sendTablet(touch, QEvent::TabletPress, panel, 0.4);
        sendTablet(touch, QEvent::TabletRelease, panel, 0.0);
    }
    EXPECT_TRUE(window.dialogHost()->penDialogVisible());
    QTest::mouseClick(window.dialogHost()->penWidget()->doneButton(), Qt::LeftButton);
    touch->setClock([this] { return now += 300; });

    stylusStroke(touch, path, swell(path.size()));
    const QImage one = picture();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    sendTablet(touch, QEvent::TabletPress, QPoint(240, 640), 0.5);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(picture() == one) << "undone while the stylus was down";
    sendTablet(touch, QEvent::TabletRelease, QPoint(240, 640), 0.0);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(picture() == blank);
}

// A session recorded with a stylus replays, headless, to the same picture:
// the recording holds the pressure where the pen followed it. (A replay
// starts with the pens as they come; tools are chosen by taps.)
TEST_F(Stylus, ARecordedSessionReplaysToTheSamePicture)
{
    std::string recording;
    touch->input().setRecorder([&recording](const ZuTouchLine& l) { recording += ZuTouchRecording::format(l) + "\n"; });
    c->set_pressure(true);
    const std::vector<QPoint> path = wave(250);
    stylusStroke(touch, path, swell(path.size()));
    // The brush follows no pressure here: its lines go without one.
    const QPoint brush(348, 44), pencil(396, 44);
    mouseStroke(touch, {brush, brush});
    ASSERT_EQ(c->current_pen, &c->brush_pen);
    stylusStroke(touch, wave(450), swell(path.size()));
    mouseStroke(touch, {pencil, pencil});
    ASSERT_EQ(c->current_pen, &c->pencil_pen);
    mouseStroke(touch, wave(600));
    const QImage live = picture();

    size_t withPressure = 0, lines = 0;
    std::istringstream in(recording);
    for (std::string line; std::getline(in, line); ++lines) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        withPressure += w.size() == 6;
    }
    EXPECT_EQ(lines, 3 * path.size() + 4);
    EXPECT_EQ(withPressure, path.size()) << "only the pencil's stylus stroke carries pressure";

    std::string error;
    const QImage replayed = ZuReplay::play(recording, ZuPair(480, 800), &error);
    ASSERT_FALSE(replayed.isNull()) << error;
    EXPECT_TRUE(replayed == live) << "the replay of the stylus session differs from the live picture";

    // Without the pressures the replay is another picture.
    std::string fingers;
    for (const ZuTouchLine& l : ZuTouchRecording::parse(recording).lines) {
        ZuTouchLine plain = l;
        plain.pressure.reset();
        fingers += ZuTouchRecording::format(plain) + "\n";
    }
    EXPECT_FALSE(ZuReplay::play(fingers, ZuPair(480, 800), &error) == live);
}

} // namespace
