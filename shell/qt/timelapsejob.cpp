/*
 * Runs a time-lapse render on a worker thread and shows its progress in a bar owned by the main
 * thread. start() hands the worker its own source and options; the worker then stores the share
 * done and reads the wish to stop at each progress call. When it ends it leaves its result in
 * outcome, sets over and queues a poll(). poll(), also driven by the timer, joins the thread and
 * passes the result on. A job counts as running until that join, even if its worker has already
 * returned.
 */
#include "shell/qt/timelapsejob.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "platform/platformlog.h"
#include "shell/qt/zucontrols.h"

namespace {

constexpr int kTickMs = 100;
constexpr int kMargin = 8;

// The notices' look: a dark rounded plate in light type, readable on any
// picture.
QString barStyle()
{
    // The selectors all begin with the plate's object name, so the name set in the constructor
    // must stay the same for the look to apply.
    return QStringLiteral(R"(
#timelapsebar { background: rgba(24, 24, 24, 220); border-radius: 8px; }
#timelapsebar QLabel { color: rgb(250, 250, 250); font-weight: bold; font-size: 14px; background: transparent; }
#timelapsebar QProgressBar { background: rgba(250, 250, 250, 70); border: none; border-radius: 4px;
                             max-height: 8px; }
#timelapsebar QProgressBar::chunk { background: rgb(250, 250, 250); border-radius: 4px; }
#timelapsebar QPushButton { color: rgb(250, 250, 250); font-weight: bold; font-size: 14px;
                            background: transparent; border: 1px solid rgba(250, 250, 250, 160);
                            border-radius: 8px; padding: 0 14px; }
#timelapsebar QPushButton:pressed { background: rgba(250, 250, 250, 60); }
#timelapsebar QPushButton:disabled { color: rgba(250, 250, 250, 110); border-color: rgba(250, 250, 250, 60); }
)");
}

} // namespace

TimelapseJob::TimelapseJob(QWidget* host)
    : render([](const timelapse::Source& s, const timelapse::Options& o, const std::string& folder,
                const timelapse::Progress& p) { return timelapse::renderToFolder(s, o, folder, p); })
{
    plate = new QFrame(host);
    plate->setObjectName("timelapsebar");
    plate->setStyleSheet(barStyle());
    auto* line = new QHBoxLayout(plate);
    line->setContentsMargins(12, 4, 4, 4);
    line->setSpacing(10);
    words = new QLabel(plate);
    // Wide enough for the longest text, so the meter does not jump.
    words->setMinimumWidth(words->fontMetrics().horizontalAdvance(QStringLiteral("time-lapse 100 %")) + 16);
    meter = new QProgressBar(plate);
    meter->setRange(0, 100);
    meter->setTextVisible(false);
    cancel_btn = new QPushButton(QStringLiteral("cancel"), plate);
    cancel_btn->setMinimumSize(kTouchTarget + 20, kTouchTarget);
    line->addWidget(words);
    line->addWidget(meter, 1);
    line->addWidget(cancel_btn);
    connect(cancel_btn, &QPushButton::clicked, this, [this] { cancel(); });
    plate->hide();
    ticker.setInterval(kTickMs);
    connect(&ticker, &QTimer::timeout, this, [this] { poll(); });
}

TimelapseJob::~TimelapseJob()
{
    // The worker uses this object's members, so it has to be joined before any of them goes. The
    // plate may already have gone with its host; the pointer is then null and the delete does
    // nothing.
    stop();
    delete plate.data();
}

bool TimelapseJob::start(timelapse::Source source, const std::string& folder)
{
    if (running())
        return false;
    // These are reset before the thread exists, so a stop asked of the last job cannot end the new
    // one.
    share = 0.0;
    stop_asked = false;
    over = false;
    outcome = timelapse::Result();
    try {
        // The options and the render function are copied into the worker, so changing either
        // member affects only the next job.
        worker = std::thread([this, source = std::move(source), opts = options, folder, work = render] {
            timelapse::Result r;
            try {
                r = work(source, opts, folder, [this](double done) {
                    share.store(done);
                    return !stop_asked.load();
                });
            } catch (const std::bad_alloc&) {
                // An exception leaving the thread's function would end the whole program, so it
                // becomes a result with an error and is reported like any other.
                r = timelapse::Result();
                r.error = "There is not enough memory to make the time-lapse.";
                r.reason = "not enough memory";
            } catch (const std::exception& e) {
                r = timelapse::Result();
                r.error = std::string("The time-lapse could not be made: ") + e.what();
                r.reason = e.what();
            }
            outcome = std::move(r);
            // Set last: once the main thread sees it, outcome is complete and the worker no longer
            // touches it.
            over.store(true);
            // The end is seen at once rather than at the next tick.
            QMetaObject::invokeMethod(this, [this] { poll(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        platform::nslog(std::string("time-lapse: no worker: ") + e.what());
        timelapse::Result r;
        r.error = "The time-lapse could not be started: the system has no room for another thread.";
        r.reason = "no room for another thread";
        // No thread was made, so running() stays false and finished is called before start()
        // returns. The return value is still true because the job's end has been reported.
        report(r);
        return true;
    }
    // Not through poll(): a worker over already is reported at the next
    // turn of the event loop, after the bar has been shown.
    place();
    cancel_btn->setEnabled(true);
    showShare(0.0);
    plate->show();
    plate->raise();
    ticker.start();
    return true;
}

void TimelapseJob::setTop(int y)
{
    if (y == top)
        return;
    top = y;
    place();
}

void TimelapseJob::place()
{
    // The height leaves exactly kTouchTarget for the button between the layout's margins of 4
    // above and below. In a host 480 wide with top at 60, the bar starts at (8, 68) and is 464
    // wide.
    if (QWidget* host = plate->parentWidget())
        plate->setGeometry(kMargin, top + kMargin, host->width() - 2 * kMargin, kTouchTarget + 8);
}

void TimelapseJob::cancel()
{
    if (!running())
        return;
    // Only a request: the job goes on until the worker's next progress call returns false. A
    // worker past its last call ends with whatever result it has, and poll() reports that.
    stop_asked = true;
    cancel_btn->setEnabled(false);
    words->setText(QStringLiteral("time-lapse: stopping"));
}

void TimelapseJob::stop()
{
    stop_asked = true;
    // Blocks the caller until the render returns. After the join running() is false, so a poll()
    // still queued does nothing and the result is never reported.
    if (worker.joinable())
        worker.join();
    ticker.stop();
    if (plate)
        plate->hide();
}

void TimelapseJob::poll()
{
    if (!running())
        return;
    if (over.load()) {
        // Joining before the report makes running() false, without which a start() from the
        // finished handler would be refused.
        worker.join();
        ticker.stop();
        plate->hide();
        // A copy: whoever is told may start the next job at once.
        const timelapse::Result r = std::move(outcome);
        report(r);
        return;
    }
    // After a cancel the bar keeps its "stopping" text instead of going back to a percentage.
    if (!stop_asked.load())
        showShare(share.load());
}

void TimelapseJob::showShare(double done)
{
    // Rounded down, so 0.999 shows as 99 and 100 appears only when the share reaches 1.
    const int percent = int(std::floor(std::clamp(done, 0.0, 1.0) * 100.0));
    meter->setValue(percent);
    words->setText(QStringLiteral("time-lapse %1 %").arg(percent));
}

void TimelapseJob::report(const timelapse::Result& r)
{
    if (finished)
        finished(r);
}

QString TimelapseJob::barText() const
{
    return words->text();
}
