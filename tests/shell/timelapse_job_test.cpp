// The time-lapse job on its own: the bar, the worker's progress and cancel,
// one job at a time, and a job that goes while its worker runs. The render
// is a stand-in here, held at a gate so each state can be looked at.
#include <gtest/gtest.h>

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "shell/qt/timelapsejob.h"

namespace {

// Holds the worker until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool reached = false;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void waitReached()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return reached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

class TimelapseJobTest : public ::testing::Test {
protected:
    TimelapseJobTest()
    {
        host.resize(320, 480);
        host.show();
        job = std::make_unique<TimelapseJob>(&host);
        job->finished = [this](const timelapse::Result& r) {
            results.push_back(r);
        };
    }
    ~TimelapseJobTest() override
    {
        gate.release();
        job.reset();
    }
    static timelapse::Source source() { return timelapse::Source{64, 48, {7, 8, 9}}; }
    void waitForTheEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!job->running(), 60000);
    }

    QWidget host;
    std::unique_ptr<TimelapseJob> job;
    std::vector<timelapse::Result> results;
    Gate gate;
};

TEST_F(TimelapseJobTest, TheBarShowsTheShareDoneAndGoesWhenTheVideoIsMade)
{
    timelapse::Source seen;
    timelapse::Options opts_seen;
    std::string folder_seen;
    job->options.seconds = 3;
    job->render = [&](const timelapse::Source& s, const timelapse::Options& o, const std::string& folder,
                      const timelapse::Progress& progress) {
        seen = s;
        opts_seen = o;
        folder_seen = folder;
        progress(0.427);
        gate.pass();
        timelapse::Result r;
        r.ok = progress(1.0);
        r.path = folder + "/made.mp4";
        return r;
    };
    ASSERT_TRUE(job->start(source(), "/pictures"));
    EXPECT_TRUE(job->running());
    QFrame* bar = job->bar();
    ASSERT_TRUE(bar->isVisible());
    // Slim, across the top, inside the window.
    EXPECT_TRUE(host.rect().contains(bar->geometry()));
    EXPECT_LT(bar->geometry().top(), 20);
    EXPECT_LT(bar->height(), host.height() / 6);
    EXPECT_GE(job->cancelButton()->height(), 40);

    gate.waitReached();
    job->poll();
    EXPECT_EQ(job->barText(), "time-lapse 42 %");
    EXPECT_EQ(job->progressBar()->value(), 42);
    EXPECT_TRUE(results.empty());

    gate.release();
    waitForTheEnd();
    EXPECT_FALSE(bar->isVisible());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].path, "/pictures/made.mp4");
    EXPECT_EQ(seen.width, 64);
    EXPECT_EQ(seen.making, source().making);
    EXPECT_EQ(opts_seen.seconds, 3);
    EXPECT_EQ(folder_seen, "/pictures");
}

TEST_F(TimelapseJobTest, OneAtATimeAndTheNextOnceTheFirstIsOver)
{
    int renders = 0;
    job->render = [&](const timelapse::Source&, const timelapse::Options&, const std::string&,
                      const timelapse::Progress&) {
        if (++renders == 1)
            gate.pass();
        timelapse::Result r;
        r.ok = true;
        return r;
    };
    ASSERT_TRUE(job->start(source(), "/p"));
    gate.waitReached();
    EXPECT_FALSE(job->start(source(), "/p")) << "a second while the first runs";
    EXPECT_TRUE(job->bar()->isVisible());
    gate.release();
    waitForTheEnd();
    ASSERT_EQ(results.size(), 1u);
    // A worker over at once (nothing to replay) leaves no bar behind.
    ASSERT_TRUE(job->start(source(), "/p"));
    waitForTheEnd();
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_FALSE(job->bar()->isVisible());
}

// "cancel" reaches the worker through its progress callback; the bar says it
// is stopping (the button spent) until the worker is over.
TEST_F(TimelapseJobTest, CancelStopsTheWorkerAtItsNextStep)
{
    std::atomic<int> steps_after_cancel{0};
    job->render = [&](const timelapse::Source&, const timelapse::Options&, const std::string&,
                      const timelapse::Progress& progress) {
        progress(0.1);
        gate.pass();
        timelapse::Result r;
        for (int i = 2; i <= 10; ++i) {
            if (!progress(i / 10.0)) {
                r.cancelled = true;
                return r;
            }
            ++steps_after_cancel;
        }
        r.ok = true;
        return r;
    };
    ASSERT_TRUE(job->start(source(), "/p"));
    gate.waitReached();
    QTest::mouseClick(job->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(job->cancelButton()->isEnabled());
    EXPECT_EQ(job->barText(), "time-lapse: stopping");
    gate.release();
    waitForTheEnd();
    EXPECT_EQ(steps_after_cancel.load(), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].cancelled);
    EXPECT_FALSE(job->bar()->isVisible());

    // The next job's bar starts afresh, its "cancel" there to press.
    job->render = [&](const timelapse::Source&, const timelapse::Options&, const std::string&,
                      const timelapse::Progress&) {
        return timelapse::Result();
    };
    ASSERT_TRUE(job->start(source(), "/p"));
    EXPECT_TRUE(job->cancelButton()->isEnabled());
    EXPECT_EQ(job->barText(), "time-lapse 0 %");
    waitForTheEnd();
}

// A job going away (the window closing) cancels and waits for its worker,
// which must not outlive what it writes into, and reports nothing.
TEST_F(TimelapseJobTest, AJobThatGoesMidWayStopsAndWaitsForItsWorker)
{
    std::atomic<bool> returned{false};
    job->render = [&](const timelapse::Source&, const timelapse::Options&, const std::string&,
                      const timelapse::Progress& progress) {
        gate.pass();
        while (progress(0.5))
            std::this_thread::yield();
        timelapse::Result r;
        r.cancelled = true;
        returned = true;
        return r;
    };
    ASSERT_TRUE(job->start(source(), "/p"));
    gate.release();
    gate.waitReached();
    QPointer<QFrame> bar = job->bar();
    job.reset();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(bar.isNull()) << "the bar goes with the job";
    QCoreApplication::processEvents(); // a report posted by the worker finds no job
}

// Running out of memory on the worker is an error to report, not the end of
// the program.
TEST_F(TimelapseJobTest, AFailureOnTheWorkerIsReportedAsAnError)
{
    job->render = [](const timelapse::Source&, const timelapse::Options&, const std::string&,
                     const timelapse::Progress&) -> timelapse::Result { throw std::bad_alloc(); };
    ASSERT_TRUE(job->start(source(), "/p"));
    waitForTheEnd();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_FALSE(results[0].cancelled);
    EXPECT_EQ(results[0].error, "There is not enough memory to make the time-lapse.");
    EXPECT_FALSE(results[0].reason.empty());
}

} // namespace
