// The gesture guide: when it comes up by itself and when on request, how it
// goes, that nothing reaches the canvas under it, and its pictures.
// QM_UPDATE_DOCS=1 keeps the pictures under docs/gestures/ and the guide's
// screenshot as docs/guide.png for the README.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "controller/canvascontroller.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/gestureguide.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/guidepictures.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zuguidewidget.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "dialogfakes.h"
#include "tests/shell/window_helpers.h"

namespace {

std::vector<QPoint> wave(int y)
{
    std::vector<QPoint> pts;
    for (int i = 0; i <= 40; ++i)
        pts.emplace_back(30 + 420 * i / 40, y + int(std::lround(40 * std::sin(i * 0.25))));
    return pts;
}

void tap(ZuTouchWidget* w, QPoint p)
{
    QTest::touchEvent(w, fingers()).press(0, p, w);
    QTest::touchEvent(w, fingers()).release(0, p, w);
}

// A window as the program makes it, the guide offered at its start or not.
struct GuideWindow {
    explicit GuideWindow(bool first_start) : window(ZuPair(480, 800))
    {
        window.setGuideAtFirstStart(first_start);
        window.show();
        window.launch();
        touch = window.touchWidget();
        dialogs = window.dialogHost();
        c = window.delegate()->viewController->controller.get();
        // Taps 40 ms apart: two in one place make a double tap.
        touch->setClock([this] { return now += 40; });
    }
    ZuGuideWidget* guide() const { return dialogs->guideWidget(); }
    bool guideShown() const { return dialogs->guideVisible() && guide()->isVisible(); }
    QImage picture() const
    {
        LayeredPainter* p = c->painter;
        return p->getUIImage(ZuRect(0, 0, p->width, p->height)).impl()->image.convertToFormat(QImage::Format_RGB32);
    }
    // A real key press goes to the widget that has the focus in the active window.
    void pressEscape()
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
    }

    ZuMainWindow window;
    ZuTouchWidget* touch = nullptr;
    ZuDialogs* dialogs = nullptr;
    CanvasController* c = nullptr;
    int64_t now = 0;
};

// The next start of the program: the preferences read afresh from disk.
void restart()
{
    UserDefaults::resetStandardUserDefaults();
}

struct Dismissal {
    const char* name;
    std::function<void(GuideWindow&)> close;
};

class GuideAtFirstStart : public ::testing::TestWithParam<Dismissal> {};

TEST_P(GuideAtFirstStart, ShowsUntilDismissedOnceAndNeverAgain)
{
    {
        // A window made without asking (as most tests make one) leaves it out.
        GuideWindow plain(false);
        EXPECT_FALSE(plain.guideShown());
    }
    restart();
    {
        GuideWindow first(true);
        ASSERT_TRUE(first.guideShown());
        EXPECT_EQ(first.guide()->geometry(), first.window.rect()) << "it covers the whole canvas";
        GetParam().close(first);
        EXPECT_FALSE(first.guideShown());
    }
    restart();
    EXPECT_TRUE(UserDefaults::standardUserDefaults()->boolForKey(gestureguide::kSeenKey));
    GuideWindow next(true);
    EXPECT_FALSE(next.guideShown()) << "dismissed before";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GuideAtFirstStart,
    ::testing::Values(Dismissal{"GotIt", [](GuideWindow& w) { QTest::mouseClick(w.guide()->gotItButton(), Qt::LeftButton); }},
                      Dismissal{"Escape", [](GuideWindow& w) { w.pressEscape(); }}),
    [](const ::testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

// Preferences that cannot be written: the guide still closes, and comes up
// again at the next start.
TEST(Guide, ClosesWhenItsMarkCannotBeKept)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("in-the-way")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    UserDefaults::setStoragePath(dir.filePath(QStringLiteral("in-the-way/state.sqlite3")).toStdString());
    restart();
    {
        GuideWindow first(true);
        ASSERT_TRUE(first.guideShown());
        QTest::mouseClick(first.guide()->gotItButton(), Qt::LeftButton);
        EXPECT_FALSE(first.guideShown());
        EXPECT_TRUE(first.window.isVisible());
    }
    restart();
    GuideWindow next(true);
    EXPECT_TRUE(next.guideShown());
    UserDefaults::setStoragePath("");
    restart();
}

// F1 and the file menu's "how to paint" bring it back at any time.
TEST(Guide, OpensFromF1AndFromTheFileMenu)
{
    GuideWindow w(false);
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    for (int k = 0; k < 4; ++k)
        stroke(w.touch, wave(200 + 120 * k));
    QTest::keyClick(&w.window, Qt::Key_F1);
    ASSERT_TRUE(w.guideShown());
    QCoreApplication::processEvents(); // layouts settle in posted events
    if (qEnvironmentVariableIsSet("QM_UPDATE_DOCS"))
        w.window.grab().save(QStringLiteral(QM_SOURCE_DIR "/docs/guide.png"));
    // A finger slides the list to its last lines.
    QScrollBar* bar = w.guide()->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list is longer than the window";
    stroke(w.touch, {{240, 600}, {240, 500}, {240, 300}, {240, 100}});
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(w.guideShown());
    w.pressEscape();
    EXPECT_FALSE(w.guideShown());

    // A double tap on the picture, then the menu's entry.
    w.now += 1000;
    tap(w.touch, {240, 700});
    tap(w.touch, {240, 700});
    ZuMenuWidget* card = w.dialogs->menuWidget();
    ASSERT_TRUE(card->isVisible());
    QPushButton* entry = card->button(FileMenu::kGuideButton);
    EXPECT_EQ(entry->text(), QStringLiteral("how to paint"));
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_FALSE(card->isVisible());
    ASSERT_TRUE(w.guideShown());
    QTest::mouseClick(w.guide()->gotItButton(), Qt::LeftButton);
    EXPECT_FALSE(w.guideShown());
}

// While the guide shows, strokes, taps, double taps and clicks on it reach
// neither the picture nor the history nor the other dialogs.
TEST(Guide, CanvasGetsNothingWhileItShows)
{
    GuideWindow w(true);
    ASSERT_TRUE(w.guideShown());
    const QImage before = w.picture();
    const size_t steps = w.c->painter->history.end();
    const struct {
        const char* name;
        std::function<void()> act;
    } tries[] = {
        {"a stroke", [&] { stroke(w.touch, wave(400)); }},
        {"a double tap on the picture", [&] { tap(w.touch, {240, 700}); tap(w.touch, {240, 700}); }},
        {"a double tap on the tool panel", [&] { tap(w.touch, {200, 44}); tap(w.touch, {200, 44}); }},
        // Through the window, which gives the mouse to what lies on top.
        {"a mouse drag", [&] {
             QWindow* win = w.window.windowHandle();
             QTest::mousePress(win, Qt::LeftButton, {}, {100, 500});
             QTest::mouseMove(win, {300, 520});
             QTest::mouseRelease(win, Qt::LeftButton, {}, {300, 520});
         }},
    };
    for (const auto& t : tries) {
        w.now += 1000;
        t.act();
        EXPECT_TRUE(w.picture() == before) << t.name;
        EXPECT_EQ(w.c->painter->history.end(), steps) << t.name;
        EXPECT_FALSE(w.dialogs->menuVisible()) << t.name;
        EXPECT_FALSE(w.dialogs->penDialogVisible()) << t.name;
        EXPECT_TRUE(w.guideShown()) << t.name << ": only its button or Escape closes it";
        EXPECT_EQ(w.touch->input().fingersDown(), 0) << t.name;
    }
    QTest::mouseClick(w.guide()->gotItButton(), Qt::LeftButton);
    w.now += 1000;
    stroke(w.touch, wave(400));
    EXPECT_FALSE(w.picture() == before) << "the same stroke paints once the guide is gone";
}

// An alert that comes up with the guide (a picture that could not be read
// at the start) lies above it, where a tap reaches its button.
TEST(Guide, AlertsStayAboveIt)
{
    QWidget host;
    host.resize(480, 800);
    FakeDialogCanvas canvas;
    ZuDialogs dialogs(&host, &canvas);
    host.show();
    dialogs.showAlert("file error", "the picture cannot be read.");
    dialogs.showGuide();
    QPushButton* ok = dialogs.menuWidget()->button(0);
    EXPECT_EQ(host.childAt(ok->mapTo(&host, ok->rect().center())), ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dialogs.guideVisible());
}

// Escape closes what lies on top: an alert over the guide goes first, and
// the guide, still unseen, stays until Escape comes again.
TEST(Guide, EscapeClosesAnAlertAboveItFirst)
{
    GuideWindow w(true);
    ASSERT_TRUE(w.guideShown());
    w.dialogs->showAlert("file error", "the picture cannot be read.");
    ASSERT_TRUE(w.dialogs->menuVisible());
    w.pressEscape();
    EXPECT_FALSE(w.dialogs->menuVisible());
    EXPECT_TRUE(w.guideShown()) << "the guide under the alert was closed with it";
    w.pressEscape();
    EXPECT_FALSE(w.guideShown());
}

// The guide's words are the list's, in its order, then the keys.
TEST(Guide, SaysEachGestureAndTheKeys)
{
    QWidget host;
    host.resize(320, 480);
    ZuGuideWidget guide(&host);
    const QStringList lines = guide.lines();
    const auto& gestures = gestureguide::gestures();
    ASSERT_EQ(size_t(lines.size()), gestures.size() + 1);
    for (size_t i = 0; i < gestures.size(); ++i)
        EXPECT_EQ(lines[int(i)], QString::fromUtf8(gestures[i].words));
    for (const char* keys : {"Ctrl+Z", "Ctrl+Y", "Ctrl+S", "Ctrl+O", "Ctrl+E", "Ctrl+Shift+E", "Ctrl+C", "Ctrl+V", "Escape", "F1", "Tab"})
        EXPECT_TRUE(lines.back().contains(QString::fromUtf8(keys))) << keys;
}

int inkedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) != 0;
    return n;
}

// Each gesture has a picture of its own, drawn (not blank), at twice the
// pixels on a screen of twice the density, and kept under a name of its own.
TEST(GuidePictures, EachGestureHasItsOwnSharpPicture)
{
    const bool keep = qEnvironmentVariableIsSet("QM_UPDATE_DOCS");
    if (keep)
        QDir().mkpath(QStringLiteral(QM_SOURCE_DIR "/docs/gestures"));
    std::vector<QImage> seen;
    std::set<std::string> names;
    for (const gestureguide::Gesture& g : gestureguide::gestures()) {
        EXPECT_TRUE(names.insert(g.name).second) << g.name << " twice";
        const QImage one = guidePictureImage(g.picture, 64);
        const QImage two = guidePictureImage(g.picture, 64, 2.0);
        ASSERT_EQ(one.size(), QSize(64, 64)) << g.name;
        ASSERT_EQ(two.size(), QSize(128, 128)) << g.name;
        EXPECT_GT(inkedPixels(one), 64 * 64 / 4) << g.name << " is nearly blank";
        // The same drawing, only finer: about four times the inked pixels.
        EXPECT_NEAR(double(inkedPixels(two)) / inkedPixels(one), 4.0, 0.4) << g.name;
        for (size_t k = 0; k < seen.size(); ++k)
            EXPECT_FALSE(seen[k] == one) << g.name << " looks like " << gestureguide::gestures()[k].name;
        seen.push_back(one);
        if (keep)
            guidePictureImage(g.picture, 48, 2.0)
                .save(QStringLiteral(QM_SOURCE_DIR "/docs/gestures/%1.png").arg(QString::fromUtf8(g.name)));
    }
}

// The README's table shows each gesture beside its kept picture, in the
// guide's own words: a line changed in one place is caught here.
TEST(GuidePictures, TheReadmeShowsEachGestureWithItsPicture)
{
    QFile readme(QStringLiteral(QM_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    for (const gestureguide::Gesture& g : gestureguide::gestures()) {
        const QString picture = QStringLiteral("docs/gestures/%1.png").arg(QString::fromUtf8(g.name));
        const QImage kept(QStringLiteral(QM_SOURCE_DIR "/") + picture);
        EXPECT_EQ(kept.size(), QSize(96, 96)) << g.name << ": kept picture missing or of another size";
        const auto row = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(picture); });
        ASSERT_NE(row, lines.end()) << g.name << " has no row";
        EXPECT_TRUE(row->contains(QString::fromUtf8(g.words))) << row->toStdString();
    }
}

} // namespace
