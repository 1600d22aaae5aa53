#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "controller/timelapse.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// Makes one time-lapse at a time on a worker thread while the user keeps
// painting. The making it renders is a copy taken on the main thread; the
// share done and the wish to stop cross between the threads as atomics. A
// slim bar over the top of the canvas shows the share and offers "cancel";
// a timer on the main thread brings it up to date and notices the end.
class TimelapseJob : public QObject {
public:
    using Render = std::function<timelapse::Result(const timelapse::Source&, const timelapse::Options&,
                                                   const std::string& folder, const timelapse::Progress&)>;

    // The bar lies over host (the window), hidden until a job starts.
    explicit TimelapseJob(QWidget* host);
    // Cancels a job under way and waits for its worker; nothing is written.
    ~TimelapseJob() override;
    TimelapseJob(const TimelapseJob&) = delete;
    TimelapseJob& operator=(const TimelapseJob&) = delete;

    // Renders source into folder on the worker; false, doing nothing, while
    // another job is under way.
    bool start(timelapse::Source source, const std::string& folder);
    bool running() const { return worker.joinable(); }
    // The bar's "cancel": the worker stops at its next step and reports a
    // cancel, which leaves no file.
    void cancel();
    // Cancels and waits for the worker without reporting (the window goes).
    void stop();
    // Where the bar's top goes: under a tool panel along the top of the
    // window, so the tools stay in reach.
    void setTop(int y);
    // Brings the bar up to date and, once the worker is over, joins it,
    // hides the bar and reports. The timer calls it ten times a second.
    void poll();

    // The length and size of the videos; read when a job starts.
    timelapse::Options options;
    // What renders on the worker; a test may wrap it.
    Render render;
    // Told on the main thread how a job ended, a cancel included.
    std::function<void(const timelapse::Result&)> finished;

    QFrame* bar() const { return plate; }
    QString barText() const;
    QProgressBar* progressBar() const { return meter; }
    QPushButton* cancelButton() const { return cancel_btn; }

private:
    void report(const timelapse::Result& r);
    void place();
    void showShare(double done);

    QPointer<QFrame> plate;
    QLabel* words = nullptr;
    QProgressBar* meter = nullptr;
    QPushButton* cancel_btn = nullptr;
    QTimer ticker;
    int top = 0;
    std::thread worker;
    std::atomic<double> share{0.0};
    std::atomic<bool> stop_asked{false};
    std::atomic<bool> over{false};
    // Written by the worker before it sets `over`, read on the main thread after.
    timelapse::Result outcome;
};
