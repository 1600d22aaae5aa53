// Time-lapses made in the window with the real renderer: from the file menu
// and from a saved picture's row, cancelled, painted over while they render,
// and cut short by the window closing. The videos are tiny and short so the
// renders stay quick.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/timelapse.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/filelistwidget.h"
#include "shell/qt/timelapsejob.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutablewidget.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "tests/platform/videoprobe.h"
#include "tests/shell/window_helpers.h"

namespace {

// The real render, held at its first step until released (or cancelled), so
// a test can act while the video is being made. It keeps what it was given.
struct HeldRender {
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
    timelapse::Source seen; // written on the worker before it reports

    TimelapseJob::Render wrap(TimelapseJob::Render real)
    {
        return [this, real](const timelapse::Source& s, const timelapse::Options& o, const std::string& folder,
                            const timelapse::Progress& progress) {
            seen = s;
            return real(s, o, folder, [this, progress](double done) {
                if (!reached.exchange(true))
                    while (!released.load() && progress(done))
                        std::this_thread::yield();
                return progress(done);
            });
        };
    }
};

std::vector<QPoint> wave(int y, double phase)
{
    std::vector<QPoint> pts;
    for (int i = 0; i <= 24; ++i)
        pts.emplace_back(30 + 260 * i / 24, y + int(std::lround(30 * std::sin(phase + i * 0.3))));
    return pts;
}

// The picture as the video shows it: five bits a channel widened to eight.
std::vector<uint8_t> rgbOf(const LayeredPainter& p)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < p.width * p.height; ++i)
        for (const int shift : {11, 6, 1}) {
            const unsigned v = (p.buf[i] >> shift) & 31;
            rgb.push_back(uint8_t((v << 3) | (v >> 2)));
        }
    return rgb;
}

int brightness(const std::vector<uint8_t>& rgb, size_t pixel)
{
    return (rgb[pixel * 3] + rgb[pixel * 3 + 1] + rgb[pixel * 3 + 2]) / 3;
}

class TimelapseInWindow : public ::testing::Test {
protected:
    TimelapseInWindow() : window(std::make_unique<ZuMainWindow>(ZuPair(320, 480)))
    {
        window->show();
        window->launch();
        touch = window->touchWidget();
        touch->setClock([this] { return now += 40; });
        c = window->delegate()->viewController->controller.get();
        job = window->timelapseJob();
        job->options.seconds = 1;
        job->options.fps = 8;
        job->options.holdSeconds = 1;
        job->options.longSide = 64;
        job->render = held.wrap(job->render);
        for (int k = 0; k < 3; ++k) {
            stroke(touch, wave(150 + 80 * k, k));
            now += 1000;
        }
    }
    ~TimelapseInWindow() override
    {
        held.released = true;
        window.reset();
    }

    std::vector<std::string> pictures() const { return platform::folderEntries(platform::picturesFolder()); }
    static VideoProbe probe(const std::string& name)
    {
        return VideoProbe::of(platform::appendingPathComponent(platform::picturesFolder(), name));
    }
    ZuDialogs* dialogs() const { return window->dialogHost(); }
    void tapFileMenusTimelapse()
    {
        dialogs()->showFileAlert();
        ZuMenuWidget* card = dialogs()->menuWidget();
        ASSERT_TRUE(card->isVisible());
        ASSERT_EQ(card->button(FileMenu::kTimelapseButton)->text(), "time-lapse");
        QTest::mouseClick(card->button(FileMenu::kTimelapseButton), Qt::LeftButton);
    }
    void waitUntilUnderWay() { QTRY_VERIFY_WITH_TIMEOUT(held.reached.load(), 60000); }
    void waitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(!job->running(), 120000); }
    std::optional<timelapse::Source> working() const
    {
        std::string why;
        return c->timelapseSource(&why);
    }
    std::string notice() const { return window->delegate()->viewController->view->notice_string.value_or(""); }

    std::unique_ptr<ZuMainWindow> window;
    ZuTouchWidget* touch = nullptr;
    CanvasController* c = nullptr;
    TimelapseJob* job = nullptr;
    HeldRender held;
    int64_t now = 0;
};

TEST_F(TimelapseInWindow, TheFileMenuRowMakesAVideoOfTheWorkingPicture)
{
    const std::optional<timelapse::Source> picture = working();
    ASSERT_TRUE(picture);
    tapFileMenusTimelapse();
    waitUntilUnderWay();
    EXPECT_TRUE(job->bar()->isVisible());
    EXPECT_FALSE(dialogs()->menuVisible());
    // The tools stay in reach wherever their panel is.
    for (const int mode : {1, 2, 1}) {
        if (c->tools_mode != mode)
            c->show_hide_tools(mode);
        window->sync();
        const ZuRect t = c->tools_rect;
        ASSERT_EQ(c->tools_mode, mode);
        EXPECT_FALSE(job->bar()->geometry().intersects(QRect(t.x, t.y, t.w, t.h))) << "tools at " << mode;
        EXPECT_TRUE(window->rect().contains(job->bar()->geometry()));
    }
    held.released = true;
    waitForTheEnd();
    EXPECT_FALSE(job->bar()->isVisible());
    EXPECT_EQ(held.seen.making, picture->making);
    const std::vector<std::string> made = pictures();
    ASSERT_EQ(made.size(), 1u) << "one whole video, nothing beside it";
    const std::string ext = platform::pathExtension(made[0]);
    EXPECT_TRUE(ext == "mp4" || ext == "webm") << made[0];
    const VideoProbe video = probe(made[0]);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(std::max(video.width, video.height), 64) << "the job's size";
    EXPECT_NE(notice().find(made[0]), std::string::npos) << "the notice names the video: " << notice();
    EXPECT_FALSE(dialogs()->menuVisible()) << "no alert";
}

TEST_F(TimelapseInWindow, ASavedPicturesRowMakesAVideoOfThatPicture)
{
    c->saveImage();
    const std::vector<std::string> saved = platform::folderEntries(platform::documentsFolder());
    std::string document;
    for (const std::string& name : saved)
        if (platform::pathExtension(name) == "plist")
            document = platform::appendingPathComponent(platform::documentsFolder(), name);
    ASSERT_FALSE(document.empty());
    std::string why;
    const std::optional<timelapse::Source> kept = timelapse::sourceOfDocument(document, &why);
    ASSERT_TRUE(kept) << why;
    // The picture on the canvas moves on; the video is of the saved one.
    stroke(touch, wave(400, 2.0));
    ASSERT_NE(working()->making, kept->making);

    dialogs()->showFileList();
    ZuTableWidget* rows = dialogs()->fileListWidget()->table();
    ASSERT_EQ(rows->rowCount(), 1);
    QTest::mouseClick(rows->actionButton(0), Qt::LeftButton);
    EXPECT_FALSE(dialogs()->fileListVisible()) << "the list makes way for the progress";
    waitUntilUnderWay();
    held.released = true;
    waitForTheEnd();
    EXPECT_EQ(held.seen.making, kept->making);
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_NE(notice().find(pictures()[0]), std::string::npos) << notice();
}

TEST_F(TimelapseInWindow, CancelLeavesNoFileAndNoNotice)
{
    const std::string before = notice();
    tapFileMenusTimelapse();
    waitUntilUnderWay();
    QTest::mouseClick(job->cancelButton(), Qt::LeftButton);
    waitForTheEnd();
    EXPECT_FALSE(job->bar()->isVisible());
    EXPECT_TRUE(pictures().empty());
    EXPECT_EQ(notice(), before);
    EXPECT_FALSE(dialogs()->menuVisible()) << "no alert";
}

// The video works on a copy taken when it started: strokes painted while it
// renders reach the canvas and its history, not the video. A second request
// meanwhile is turned away with a notice.
TEST_F(TimelapseInWindow, PaintingMeanwhileGoesIntoThePictureNotTheVideo)
{
    job->options.longSide = 0; // the picture's own size, to compare pixels
    const std::optional<timelapse::Source> at_start = working();
    ASSERT_TRUE(at_start);
    tapFileMenusTimelapse();
    waitUntilUnderWay();

    const std::vector<uint8_t> canvas_before = rgbOf(*c->painter);
    // Below the bar and clear of the earlier strokes: the touch reaches the canvas.
    stroke(touch, wave(420, 1.0));
    const std::vector<uint8_t> canvas_after = rgbOf(*c->painter);
    std::vector<size_t> new_ink;
    for (size_t i = 0; i < canvas_after.size() / 3; ++i)
        if (brightness(canvas_after, i) < 100 && brightness(canvas_before, i) > 200)
            new_ink.push_back(i);
    EXPECT_GT(new_ink.size(), 200u) << "the stroke was painted";
    EXPECT_NE(working()->making, at_start->making);

    tapFileMenusTimelapse();
    EXPECT_NE(notice().find("one at a time"), std::string::npos) << notice();
    EXPECT_TRUE(job->running());

    held.released = true;
    waitForTheEnd();
    EXPECT_EQ(held.seen.making, at_start->making);
    ASSERT_EQ(pictures().size(), 1u) << "one video, for the first request";
    const VideoProbe video = probe(pictures()[0]);
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_EQ(video.width, c->painter->width);
    ASSERT_EQ(video.height, c->painter->height);
    EXPECT_LT(video.meanDifference(canvas_before), 2.0) << "its end is the picture as it was";
    size_t inked = 0;
    for (size_t i : new_ink)
        inked += brightness(video.last, i) < 128;
    EXPECT_LT(inked, new_ink.size() / 20) << "of " << new_ink.size() << " pixels of the later stroke";
}

// The window closing (or going without a close) mid-render stops the worker
// before the controller goes, and leaves no part of a video behind.
TEST_F(TimelapseInWindow, ClosingTheWindowMidWayIsSafe)
{
    for (const bool by_close : {true, false}) {
        SCOPED_TRACE(by_close ? "closed" : "destroyed");
        if (!window) {
            window = std::make_unique<ZuMainWindow>(ZuPair(320, 480));
            window->show();
            window->launch();
            c = window->delegate()->viewController->controller.get();
            stroke(window->touchWidget(), wave(200, 0.5));
            job = window->timelapseJob();
            job->options.longSide = 64;
            held.reached = false;
            job->render = held.wrap(job->render);
        }
        tapFileMenusTimelapse();
        waitUntilUnderWay();
        if (by_close) {
            window->close();
            EXPECT_FALSE(job->running());
        }
        window.reset();
        QCoreApplication::processEvents();
        EXPECT_TRUE(pictures().empty());
    }
}

// Nothing to replay: a new picture, and a picture saved before it had any
// steps. Either way an alert says so and no video is made.
TEST(TimelapseWithoutHistory, SaysThereIsNoHistoryToReplay)
{
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "a saved picture" : "the working picture");
        ZuMainWindow window(ZuPair(320, 480));
        window.show();
        window.launch();
        CanvasController* c = window.delegate()->viewController->controller.get();
        ZuDialogs* dialogs = window.dialogHost();
        if (saved) {
            c->saveImage();
            dialogs->showFileList();
            ZuTableWidget* rows = dialogs->fileListWidget()->table();
            ASSERT_EQ(rows->rowCount(), 1);
            QTest::mouseClick(rows->actionButton(0), Qt::LeftButton);
        } else {
            dialogs->showFileAlert();
            QTest::mouseClick(dialogs->menuWidget()->button(FileMenu::kTimelapseButton), Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.timelapseJob()->running(), 60000);
        EXPECT_FALSE(window.timelapseJob()->bar()->isVisible());
        ZuMenuWidget* card = dialogs->menuWidget();
        ASSERT_TRUE(card->isVisible());
        EXPECT_EQ(card->title(), "time-lapse");
        bool told = false;
        for (const QLabel* l : card->findChildren<QLabel*>())
            told = told || l->text().toStdString() == timelapse::kNoHistory;
        EXPECT_TRUE(told) << "the alert gives the reason";
        QTest::mouseClick(card->button(0), Qt::LeftButton);
        EXPECT_TRUE(platform::folderEntries(platform::picturesFolder()).empty());
    }
}

} // namespace
