// A desktop user's keys, wheel, touchpad and right mouse button on the
// window, sent as real Qt events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/files.h"
#include "platform/oneshottimer.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/layerdialogwidget.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutablewidget.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "tests/shell/window_helpers.h"

namespace {

QPointingDevice* touchpad()
{
    static QPointingDevice* dev = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
    return dev;
}

int filesIn(const std::string& folder, const char* suffix)
{
    return int(QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*") + suffix}, QDir::Files).size());
}

class DesktopInput : public ::testing::Test {
protected:
    DesktopInput() : window(ZuPair(480, 800))
    {
        window.show();
        window.launch();
        window.activateWindow();
        touch = window.touchWidget();
        dialogs = window.dialogHost();
        c = window.delegate()->viewController->controller.get();
        // Far apart: no two taps make a double tap.
        touch->setClock([this] { return now += 400; });
        c->press_timer = &timer;
    }
    void SetUp() override
    {
        // Touches and keys reach a window only once it is up.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        drawStroke({40, 300}, {440, 340});
        ASSERT_EQ(c->painter->history.cursor(), 2u) << "the stroke is in the history";
    }
    ~DesktopInput() override { c->press_timer = nullptr; }

    // A line in short moves: a long jump would start a new segment unpainted.
    void drawStroke(QPoint from, QPoint to)
    {
        QTest::touchEvent(touch, fingers()).press(0, from, touch);
        for (int i = 1; i <= 16; ++i)
            QTest::touchEvent(touch, fingers()).move(0, from + (to - from) * i / 16, touch);
        QTest::touchEvent(touch, fingers()).release(0, to, touch);
    }

    QImage picture() const
    {
        LayeredPainter* painter = c->painter;
        return painter->getUIImage(ZuRect(0, 0, painter->width, painter->height))
            .impl()
            ->image.convertToFormat(QImage::Format_RGB32);
    }

    // The canvas pixel that screen point p shows.
    QPoint canvasAt(QPoint p) const
    {
        int x = p.x(), y = p.y();
        c->convert_geometry(&x, &y);
        return {x, y};
    }

    void wheel(QPoint at, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = {})
    {
        QWheelEvent e(at, touch->mapToGlobal(at), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(touch, &e);
    }

    void gesture(Qt::NativeGestureType type, QPoint at, double value = 0.0)
    {
        QNativeGestureEvent e(type, touchpad(), 2, at, at, touch->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(touch, &e);
    }

    // A touchpad pinch from `at` that grows the picture by `ratio` in ten events.
    void pinch(QPoint at, double ratio)
    {
        gesture(Qt::BeginNativeGesture, at);
        const double each = std::pow(ratio, 0.1);
        for (int i = 0; i < 10; ++i)
            gesture(Qt::ZoomNativeGesture, at, each - 1.0);
        gesture(Qt::EndNativeGesture, at);
    }

    void unzoom()
    {
        c->zoom = 0;
        c->shift_x = c->shift_y = 0;
    }

    // A point on the tool panel's button `cell`.
    QPoint onCell(int cell) const
    {
        const ZuRect r = c->tools_rect;
        for (int y = r.y + 2; y < r.y + r.h; y += 4)
            for (int x = r.x + 2; x < r.x + r.w; x += 4)
                if (c->tool_panel->getIndex(x - r.x, y - r.y) == cell)
                    return {x, y};
        ADD_FAILURE() << "no button " << cell;
        return {};
    }

    // Something that holds the canvas, undone by the returned function.
    struct Holder {
        const char* name;
        std::function<std::function<void()>()> hold;
    };
    std::vector<Holder> holders()
    {
        const QPoint at(240, 640);
        return {
            {"a finger down",
             [this, at] {
                 now += 5000; // no double tap with the last press
                 QTest::touchEvent(touch, fingers()).press(0, at, touch);
                 return std::function<void()>(
                     [this, at] { QTest::touchEvent(touch, fingers()).release(0, at, touch); });
             }},
            {"the mouse button down",
             [this, at] {
                 now += 5000;
                 QTest::mousePress(touch, Qt::LeftButton, {}, at);
                 return std::function<void()>([this, at] { QTest::mouseRelease(touch, Qt::LeftButton, {}, at); });
             }},
        };
    }

    ZuMainWindow window;
    ZuTouchWidget* touch = nullptr;
    ZuDialogs* dialogs = nullptr;
    CanvasController* c = nullptr;
    ManualOneShotTimer timer;
    int64_t now = 0;
};

// Each shortcut does its job from a real key press, and does nothing while
// a finger or the mouse button holds the canvas or a dialog covers it.
TEST_F(DesktopInput, ShortcutsActOnlyWhenNothingHoldsOrCoversTheCanvas)
{
    const std::string documents = platform::documentsFolder(), album = platform::picturesFolder();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // What the shortcut changes, as a value to compare.
        std::function<std::string()> observe;
    } shortcuts[] = {
        {"Ctrl+Z undoes", Qt::Key_Z, Qt::ControlModifier, [&] { return std::to_string(c->painter->history.cursor()); }},
        {"Ctrl+S saves into the saved pictures", Qt::Key_S, Qt::ControlModifier,
         [&] { return std::to_string(filesIn(documents, ".plist")); }},
        {"Ctrl+E exports to the album", Qt::Key_E, Qt::ControlModifier,
         [&] { return std::to_string(filesIn(album, ".png")); }},
        {"Ctrl+O lists the saved pictures", Qt::Key_O, Qt::ControlModifier,
         [&] { return std::string(dialogs->fileListVisible() ? "list" : "no list"); }},
        {"Tab shows or hides the panels", Qt::Key_Tab, Qt::NoModifier, [&] { return std::to_string(c->tools_mode); }},
    };
    for (const auto& s : shortcuts) {
        for (const Holder& h : holders()) {
            const std::function<void()> release = h.hold();
            const std::string before = s.observe();
            QTest::keyClick(&window, s.key, s.mods);
            EXPECT_EQ(s.observe(), before) << s.name << ", with " << h.name;
            release();
        }
        dialogs->showPenDialog();
        std::string before = s.observe();
        QTest::keyClick(&window, s.key, s.mods);
        EXPECT_EQ(s.observe(), before) << s.name << ", behind the pen settings";
        EXPECT_TRUE(dialogs->penDialogVisible()) << s.name;
        dialogs->closeTop();

        before = s.observe();
        QTest::keyClick(&window, s.key, s.mods);
        EXPECT_NE(s.observe(), before) << s.name;
        while (dialogs->closeTop()) {
        }
    }
}

// Escape closes whatever covers the canvas, as its own way out would, the
// topmost first; an alert's choice is its cancel.
TEST_F(DesktopInput, EscapeClosesEachKindOfDialog)
{
    ZuMenuWidget* card = dialogs->menuWidget();
    const struct {
        const char* name;
        std::function<void()> open;
        // Escapes until nothing is open.
        int escapes;
    } kinds[] = {
        {"pen settings", [&] { dialogs->showPenDialog(); }, 1},
        {"layer settings at the list", [&] { dialogs->showLayerDialog(); }, 1},
        {"layer settings at a layer's page",
         [&] {
             dialogs->showLayerDialog();
             QTest::mouseClick(dialogs->layerWidget()->table()->rowWidget(2), Qt::LeftButton);
             ASSERT_EQ(dialogs->layerWidget()->title(), "Layer 2 Settings");
         },
         1},
        {"saved pictures", [&] { dialogs->showFileList(); }, 1},
        {"gesture guide", [&] { dialogs->showGuide(); }, 1},
        {"an alert over the gesture guide",
         [&] {
             dialogs->showGuide();
             dialogs->showAlert("file error", "the image cannot be read from file.");
         },
         2},
        {"file management", [&] { dialogs->showFileAlert(); }, 1},
        {"save and export sheet",
         [&] {
             dialogs->showFileAlert();
             QTest::mouseClick(card->button(0), Qt::LeftButton);
             ASSERT_EQ(card->title(), "save and export image");
         },
         1},
        {"an alert", [&] { dialogs->showAlert("file error", "the image cannot be read from file."); }, 1},
        {"an alert over the saved pictures",
         [&] {
             dialogs->showFileList();
             dialogs->showAlert("file error", "the image cannot be read from file.");
         },
         2},
    };
    for (const auto& k : kinds) {
        const QImage before = picture();
        k.open();
        ASSERT_TRUE(dialogs->anyOpen()) << k.name;
        for (int i = 0; i < k.escapes; ++i) {
            EXPECT_TRUE(dialogs->anyOpen()) << k.name << ", escape " << i + 1;
            QTest::keyClick(&window, Qt::Key_Escape);
        }
        EXPECT_FALSE(dialogs->anyOpen()) << k.name;
        EXPECT_FALSE(card->isVisible()) << k.name << ": no sheet or alert followed";
        EXPECT_TRUE(picture() == before) << k.name << ": nothing was cleared or changed";
    }
    // The layer dialog opens at its list again after Escape left a page.
    dialogs->showLayerDialog();
    EXPECT_EQ(dialogs->layerWidget()->table()->rowCount(), 5);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(dialogs->layerDialogVisible());
}

// The mouse wheel pans a magnified view; Ctrl+wheel zooms a step a notch,
// around the pointer: the canvas pixel under it stays under it.
TEST_F(DesktopInput, WheelPansAndCtrlWheelZoomsAroundThePointer)
{
    const struct {
        QPoint at;
        std::vector<int> deltas;
        int zoom;
    } zooms[] = {
        {{300, 500}, {120}, 1},
        {{100, 620}, {120}, 2},
        // A touchpad's small parts add up to a notch.
        {{410, 210}, {30, 30, 30}, 2},
        {{410, 210}, {30}, 3},
        {{410, 210}, {120}, 3}, // the deepest zoom stays
        {{250, 450}, {-120}, 2},
        {{250, 450}, {-60, -60, -120}, 0},
        {{250, 450}, {-120}, -1},
        {{250, 450}, {240}, 1}, // two notches in one event
    };
    for (const auto& z : zooms) {
        const QPoint under = canvasAt(z.at);
        for (int d : z.deltas)
            wheel(z.at, {0, d}, {}, Qt::ControlModifier);
        EXPECT_EQ(c->zoom, z.zoom) << "at " << z.at.x() << "," << z.at.y();
        // The line says so at once, not after the next stroke.
        EXPECT_TRUE(c->view->info_string && c->view->info_string->rfind("zoom", 0) == 0)
            << "at " << z.at.x() << "," << z.at.y();
        if (c->zoom >= 1) {
            EXPECT_EQ(canvasAt(z.at), under) << "zoom " << z.zoom << " at " << z.at.x() << "," << z.at.y();
        }
    }

    // At zoom 2 one notch pans 60 screen pixels, 15 canvas pixels; the
    // picture moves with the wheel as with the content under a scroll.
    unzoom();
    wheel({240, 400}, {0, 120}, {}, Qt::ControlModifier);
    wheel({240, 400}, {0, 120}, {}, Qt::ControlModifier);
    ASSERT_EQ(c->zoom, 2);
    const struct {
        const char* name;
        QPoint angle, pixels;
        Qt::KeyboardModifiers mods;
        QPoint moved; // of the origin, in canvas pixels
    } pans[] = {
        {"wheel towards the user", {0, -120}, {}, {}, {0, 15}},
        {"wheel away", {0, 120}, {}, {}, {0, -15}},
        {"horizontal wheel", {-120, 0}, {}, {}, {15, 0}},
        {"Shift+wheel", {0, -120}, {}, Qt::ShiftModifier, {15, 0}},
        {"touchpad pixels", {0, -40}, {-12, -8}, {}, {3, 2}},
        {"touchpad pixels too few for a canvas pixel", {0, -5}, {0, -3}, {}, {0, 0}},
        {"the rest of them adds up", {0, -5}, {0, -1}, {}, {0, 1}},
    };
    for (const auto& p : pans) {
        const QPoint before(c->shift_x, c->shift_y);
        wheel({240, 400}, p.angle, p.pixels, p.mods);
        EXPECT_EQ(QPoint(c->shift_x, c->shift_y) - before, p.moved) << p.name;
        EXPECT_EQ(c->zoom, 2) << p.name;
        if (p.moved != QPoint()) {
            EXPECT_EQ(c->view->info_string, std::optional<std::string>("moving the view")) << p.name;
        }
    }

    // Nothing while a finger or the mouse button is down.
    for (const Holder& h : holders()) {
        const std::function<void()> release = h.hold();
        const QPoint before(c->shift_x, c->shift_y);
        wheel({240, 400}, {0, -120});
        wheel({240, 400}, {0, 120}, {}, Qt::ControlModifier);
        EXPECT_EQ(QPoint(c->shift_x, c->shift_y), before) << h.name;
        EXPECT_EQ(c->zoom, 2) << h.name;
        release();
    }
}

// A touchpad pinch zooms through the two-finger gesture's steps, crossing
// each at the same spread, around the pointer, and not while a finger is down.
TEST_F(DesktopInput, TouchpadPinchZoomsAsTheTwoFingerGestureDoes)
{
    const double ratios[] = {0.69, 0.72, 1.40, 1.43, 2.80, 2.85};
    for (double r : ratios) {
        unzoom();
        pinch({240, 400}, r);
        const int pinched = c->zoom;

        // The same spread with two fingers on the screen, centred on the same point.
        unzoom();
        const int from = 100, to = int(std::lround(100 * r));
        QTest::touchEvent(touch, fingers()).press(0, {240, 400 - from}, touch).press(1, {240, 400 + from}, touch);
        for (int i = 1; i <= 4; ++i) {
            const int half = from + (to - from) * i / 4;
            QTest::touchEvent(touch, fingers()).move(0, {240, 400 - half}, touch).move(1, {240, 400 + half}, touch);
        }
        QTest::touchEvent(touch, fingers()).release(0, {240, 400 - to}, touch).release(1, {240, 400 + to}, touch);
        EXPECT_EQ(pinched, c->zoom) << "spread ratio " << r;
        EXPECT_EQ(pinched, int(std::lround(std::log2(r)))) << "spread ratio " << r;
    }

    // Around the pointer, step by step while the fingers move.
    unzoom();
    const QPoint at(120, 560);
    const QPoint under = canvasAt(at);
    gesture(Qt::BeginNativeGesture, at);
    gesture(Qt::ZoomNativeGesture, at, 0.45);
    EXPECT_EQ(c->zoom, 1);
    EXPECT_EQ(canvasAt(at), under);
    gesture(Qt::ZoomNativeGesture, at, 1.0);
    EXPECT_EQ(c->zoom, 2);
    EXPECT_EQ(canvasAt(at), under);
    // Far past the deepest zoom; turning back zooms out within a step's spread.
    gesture(Qt::ZoomNativeGesture, at, 15.0);
    EXPECT_EQ(c->zoom, 3);
    gesture(Qt::ZoomNativeGesture, at, 1.0 / 1.5 - 1.0);
    EXPECT_EQ(c->zoom, 2);
    gesture(Qt::EndNativeGesture, at);

    for (const Holder& h : holders()) {
        const std::function<void()> release = h.hold();
        pinch(at, 4.0);
        EXPECT_EQ(c->zoom, 2) << h.name;
        release();
    }
}

// A right click opens the pen settings of the current tool and paints nothing.
TEST_F(DesktopInput, RightClickOpensThePenSettingsAndPaintsNothing)
{
    c->set_brush();
    const QImage before = picture();
    QTest::mouseClick(touch, Qt::RightButton, {}, QPoint(240, 640));
    ASSERT_TRUE(dialogs->penDialogVisible());
    EXPECT_EQ(dialogs->penWidget()->table()->rowText(0), "brush");
    EXPECT_TRUE(picture() == before);
    EXPECT_EQ(touch->input().fingersDown(), 0u);
    dialogs->closeTop();

    // Not while the left button draws.
    QTest::mousePress(touch, Qt::LeftButton, {}, QPoint(100, 500));
    QTest::mouseClick(touch, Qt::RightButton, {}, QPoint(100, 500));
    EXPECT_FALSE(dialogs->penDialogVisible());
    QTest::mouseRelease(touch, Qt::LeftButton, {}, QPoint(100, 500));
}

// A finger held still on a tool-panel button for half a second opens the
// pen settings, of the pen it holds or else of the current one, and changes
// nothing else; held on the canvas it opens nothing and goes on drawing.
TEST_F(DesktopInput, LongPressOnTheToolPanelOpensThePenSettings)
{
    const struct {
        const char* name;
        QPoint at;
        QPoint moved_by;
        bool lift_first;
        bool opens;
        const char* pen;
    } presses[] = {
        {"held still on the brush", onCell(ToolPanel::kBrushCell), {}, false, true, "brush"},
        {"held still, trembling a little", onCell(ToolPanel::kEraserCell), {3, -3}, false, true, "eraser"},
        {"held still on the cloud", onCell(ToolPanel::kCloudCell), {}, false, true, "cloud"},
        {"held still on Undo", onCell(ToolPanel::kUndoCell), {}, false, true, "pencil"},
        {"moved away on the panel", onCell(ToolPanel::kBrushCell), {20, 0}, false, false, ""},
        {"lifted before the time", onCell(ToolPanel::kBrushCell), {}, true, false, ""},
        {"held on the canvas", {240, 620}, {}, false, false, ""},
    };
    for (const auto& p : presses) {
        now += 5000;
        c->set_pencil();
        const QImage before = picture();
        QTest::touchEvent(touch, fingers()).press(0, p.at, touch);
        if (p.moved_by != QPoint())
            QTest::touchEvent(touch, fingers()).move(0, p.at + p.moved_by, touch);
        if (p.lift_first)
            QTest::touchEvent(touch, fingers()).release(0, p.at + p.moved_by, touch);
        timer.advance(0.5);
        EXPECT_EQ(dialogs->penDialogVisible(), p.opens) << p.name;
        if (!p.lift_first)
            QTest::touchEvent(touch, fingers()).release(0, p.at + p.moved_by, touch);
        if (p.opens) {
            EXPECT_EQ(dialogs->penWidget()->table()->rowText(0), p.pen) << p.name;
            EXPECT_EQ(c->interaction(), interaction::State()) << p.name << ": nothing left armed";
            EXPECT_TRUE(picture() == before) << p.name << ": nothing painted or undone";
        }
        dialogs->closeTop();
    }

    // A finger held on the canvas past the half second still draws.
    now += 5000;
    QImage before = picture();
    QTest::touchEvent(touch, fingers()).press(0, {240, 620}, touch);
    timer.advance(0.5);
    QTest::touchEvent(touch, fingers()).move(0, {300, 660}, touch);
    QTest::touchEvent(touch, fingers()).release(0, {300, 660}, touch);
    EXPECT_FALSE(dialogs->penDialogVisible());
    EXPECT_FALSE(picture() == before);

    // The timer of an earlier press does not count for a later, shorter one.
    const QPoint brush = onCell(ToolPanel::kBrushCell);
    QTest::touchEvent(touch, fingers()).press(0, brush, touch);
    timer.advance(0.2);
    QTest::touchEvent(touch, fingers()).release(0, brush, touch);
    now += 5000;
    QTest::touchEvent(touch, fingers()).press(0, brush, touch);
    timer.advance(0.3);
    EXPECT_FALSE(dialogs->penDialogVisible()) << "the second press is held only 0.3 s";
    timer.advance(0.2);
    EXPECT_TRUE(dialogs->penDialogVisible());
    QTest::touchEvent(touch, fingers()).release(0, brush, touch);

    // The mouse is a finger too.
    dialogs->closeTop();
    now += 5000;
    QTest::mousePress(touch, Qt::LeftButton, {}, brush);
    timer.advance(0.5);
    EXPECT_TRUE(dialogs->penDialogVisible()) << "the mouse button held";
    QTest::mouseRelease(touch, Qt::LeftButton, {}, brush);
}

} // namespace

// Escape at "the picture is not saved" keeps painting: the window stays, and
// closing asks again.
TEST(DesktopInputUnsaved, EscapeAtTheUnsavedQuestionKeepsPainting)
{
    UnsavableWindow u;
    u.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(u.window.get()));
    EXPECT_FALSE(u.window->close());
    ZuMenuWidget* card = u.window->dialogHost()->menuWidget();
    ASSERT_TRUE(card->isVisible());
    ASSERT_EQ(card->title(), QStringLiteral("the picture is not saved"));
    QTest::keyClick(u.window.get(), Qt::Key_Escape);
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(u.window->isVisible());
    EXPECT_FALSE(u.window->close()) << "still unsaved: asked again";
    EXPECT_TRUE(card->isVisible());
    QTest::keyClick(u.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(u.window->isVisible());
}
