#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "controller/canvascontroller.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zureplay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "tests/shell/fakes.h"
#include "tests/shell/window_helpers.h"

namespace {

// One finger along the points, as real touch events on the touch layer.
std::vector<QPoint> wave(int x0, int x1, int y, double amp, double phase)
{
    std::vector<QPoint> pts;
    for (int i = 0; i <= 32; ++i)
        pts.emplace_back(x0 + (x1 - x0) * i / 32, y + static_cast<int>(std::lround(amp * std::sin(phase + i * 0.2))));
    return pts;
}

void tapAt(ZuTouchWidget* w, QPoint p)
{
    QTest::touchEvent(w, fingers()).press(0, p, w);
    QTest::touchEvent(w, fingers()).release(0, p, w);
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
    stroke(touch, wave(40, 440, 220, 60, 0.0));
    tapAt(touch, {120, 14}); // a color from the palette
    stroke(touch, wave(40, 440, 320, 40, 1.5));
    tapAt(touch, {348, 44}); // the brush
    stroke(touch, wave(60, 420, 460, 80, 3.0));
    tapAt(touch, {396, 44}); // back to the pencil
    stroke(touch, {{100, 600}, {200, 650}, {300, 600}, {380, 680}});

    const QImage shot = window.grab().toImage();
    if (qEnvironmentVariableIsSet("QM_UPDATE_DOCS"))
        shot.save(QStringLiteral(QM_SOURCE_DIR "/docs/screenshot.png"));
    // The first stroke starts black at (40, 220); the paper stays white away from it.
    const QRgb stroke = shot.pixel(40, 220), paper = shot.pixel(240, 760);
    EXPECT_LT(qGray(stroke), 64) << std::hex << stroke;
    EXPECT_GT(qGray(paper), 224) << std::hex << paper;

    // What was recorded replays to the same picture.
    LayeredPainter* painter = window.delegate()->viewController->controller->painter;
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
    EXPECT_EQ(label.value_or(""), "undo: stroke");

    auto stored = UserDefaults::standardUserDefaults();
    stored->removeObjectForKey("NumOfLayers");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(stored->integerForKey("NumOfLayers"), 3) << "closing saves the working state";
    stored->setInteger(99, "NumOfLayers");
    window.terminate(); // the end of the event loop after the close saves nothing more
    EXPECT_EQ(stored->integerForKey("NumOfLayers"), 99);
    stored->setInteger(3, "NumOfLayers");
}

// The undo and redo keys step through the history, each key once; none of
// them acts while a finger or the mouse button is down on the canvas.
TEST(Window, CtrlZCtrlShiftZCtrlYStepTheHistory)
{
    ZuMainWindow window(ZuPair(480, 800));
    window.show();
    window.launch();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ZuTouchWidget* touch = window.touchWidget();
    int64_t now = 0;
    touch->setClock([&now] { return now += 300; });
    LayeredPainter* painter = window.delegate()->viewController->controller->painter;
    auto picture = [painter] {
        return painter->getUIImage(ZuRect(0, 0, painter->width, painter->height))
            .impl()
            ->image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage none = picture();
    stroke(touch, wave(40, 440, 220, 60, 0.0));
    const QImage one = picture();
    stroke(touch, wave(40, 440, 420, 60, 1.0));
    const QImage two = picture();
    ASSERT_FALSE(one == none);
    ASSERT_FALSE(two == one);

    const struct {
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        const QImage* want;
        const char* name;
    } steps[] = {
        {Qt::ControlModifier, Qt::Key_Z, &one, "Ctrl+Z"},
        {Qt::ControlModifier, Qt::Key_Z, &none, "Ctrl+Z again"},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, &one, "Ctrl+Shift+Z"},
        {Qt::ControlModifier, Qt::Key_Y, &two, "Ctrl+Y"},
        {Qt::ControlModifier, Qt::Key_Y, &two, "Ctrl+Y with nothing to redo"},
        {Qt::ControlModifier, Qt::Key_Z, &one, "Ctrl+Z after the redos"},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, &two, "Ctrl+Shift+Z after it"},
    };
    for (const auto& s : steps) {
        QTest::keyClick(&window, s.key, s.mods);
        EXPECT_TRUE(picture() == *s.want) << s.name;
    }

    const QPoint at(240, 640);
    for (bool mouse : {false, true}) {
        if (mouse)
            QTest::mousePress(touch, Qt::LeftButton, {}, at);
        else
            QTest::touchEvent(touch, fingers()).press(0, at, touch);
        const QImage held = picture();
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(picture() == held) << (mouse ? "mouse button down" : "finger down");
        if (mouse)
            QTest::mouseRelease(touch, Qt::LeftButton, {}, at);
        else
            QTest::touchEvent(touch, fingers()).release(0, at, touch);
    }
}

} // namespace

// Closing with a working state that cannot be saved keeps the window open
// and asks; each answer does what it says.
TEST(Window, FailedSaveOnCloseKeepsTheWindowAndAsks)
{
    {
        UnsavableWindow u;
        EXPECT_FALSE(u.window->close());
        ASSERT_TRUE(u.window->dialogHost()->menuVisible());
        EXPECT_EQ(u.card()->title(), QStringLiteral("the picture is not saved"));
        u.press("keep painting");
        EXPECT_TRUE(u.window->isVisible());
        EXPECT_FALSE(u.window->dialogHost()->menuVisible());

        EXPECT_FALSE(u.window->close());
        u.press("try again");
        EXPECT_TRUE(u.window->isVisible()) << "still failing: asked again";
        EXPECT_TRUE(u.window->dialogHost()->menuVisible());
        u.mendStore();
        u.press("try again");
        EXPECT_FALSE(u.window->isVisible());
        EXPECT_EQ(UserDefaults::standardUserDefaults()->integerForKey("NumOfLayers"), 3);
    }
    {
        UnsavableWindow u;
        const std::string elsewhere = u.dir.filePath(QStringLiteral("kept.plist")).toStdString();
        int asked = 0;
        u.window->chooseSavePath = [&] { return ++asked == 1 ? std::string() : elsewhere; };
        EXPECT_FALSE(u.window->close());
        u.press("save the picture elsewhere");
        EXPECT_TRUE(u.window->isVisible()) << "no place chosen: asked again";
        u.press("save the picture elsewhere");
        EXPECT_FALSE(u.window->isVisible());
        EXPECT_TRUE(platform::isRegularFile(elsewhere));
        u.window->terminate();
        EXPECT_TRUE(u.window->delegate()->recovery_path.empty()) << "saved elsewhere: nothing more to keep";
    }
    {
        UnsavableWindow u;
        EXPECT_FALSE(u.window->close());
        u.press("quit without saving");
        EXPECT_FALSE(u.window->isVisible());
        u.window->terminate();
        EXPECT_TRUE(u.window->delegate()->recovery_path.empty()) << "the user chose to lose it";
    }
}

// Where nobody can answer (a termination signal), the picture goes to a
// recovery file, and the next start offers it.
TEST(Window, UnsavedStateAtTerminationIsKeptAndOfferedAtTheNextStart)
{
    std::string kept;
    {
        UnsavableWindow u;
        u.window->terminate();
        kept = u.window->delegate()->recovery_path;
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(platform::isRegularFile(kept));
    }
    ZuMainWindow next(ZuPair(320, 480));
    next.show();
    next.launch();
    ZuMenuWidget* card = next.dialogHost()->menuWidget();
    ASSERT_TRUE(next.dialogHost()->menuVisible());
    EXPECT_EQ(card->title(), QStringLiteral("recovered picture"));
    EXPECT_EQ(card->button(0)->text(), QStringLiteral("open it"));
    // Shown while the picture loaded, it must still lie above the touch layer.
    QPushButton* open = card->button(0);
    EXPECT_EQ(next.childAt(open->mapTo(&next, open->rect().center())), open) << "a tap would miss the button";
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_FALSE(platform::fileExists(kept)) << "opened and moved to the saved pictures";
    EXPECT_TRUE(platform::isRegularFile(
        platform::appendingPathComponent(platform::documentsFolder(), platform::lastPathComponent(kept))));
}
