// Touch to screen: from a finger move entering the window (handed to Qt as the
// window system would hand it) to the window's backing store holding the new
// pixels, through the real main window, controller and canvas widget on the
// offscreen platform. Each move of a long one-finger stroke is timed on its
// own; the median and the 99th percentile are the figures. Beside it, the
// engine's own time for the same moves (the controller alone, no Qt), so what
// Qt and the widgets add shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBackingStore>
#include <QEventPoint>
#include <QImage>
#include <QPointingDevice>
#include <QWindow>
#include <QtGui/qtestsupport_gui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "bench/benchstore.h"
#include "benchpath.h"
#include "controller/canvascontroller.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "platform/userdefaults.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zustatsoverlay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the window's backing store was last brought up to date (the
// update request handled: every dirty widget painted and the store flushed)
// and when the canvas last finished painting.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    QObject* window = nullptr;
    QObject* canvas = nullptr;
    bool canvas_painted = false;
    Clock::time_point canvas_done, window_done;
    bool window_synced = false;

    bool notify(QObject* receiver, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        const bool result = QApplication::notify(receiver, e);
        if (type == QEvent::Paint && receiver == canvas) {
            canvas_painted = true;
            canvas_done = Clock::now();
        } else if (type == QEvent::UpdateRequest && receiver == window && canvas_painted) {
            window_synced = true;
            window_done = Clock::now();
        }
        return result;
    }
};

TimedApplication* app()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

struct Percentiles {
    double median = 0, p99 = 0;
};

Percentiles percentiles(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    auto at = [&v](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99)};
}

void report(benchmark::State& state, const std::vector<double>& us)
{
    const Percentiles p = percentiles(us);
    state.counters["median_us"] = p.median;
    state.counters["p99_us"] = p.p99;
}

constexpr int kMovesPerStroke = 400;

struct Window {
    bench::PrivateStore store{"/tmp/qm_bench_latency_XXXXXX"};
    ZuMainWindow window;
    QWindow* handle = nullptr;

    Window(ZuPair size, bool stats) : window(size)
    {
        window.showStats(stats);
        window.show();
        window.launch();
        if (!QTest::qWaitForWindowExposed(window.windowHandle()))
            std::fprintf(stderr, "bench_latency: the window was never exposed\n");
        handle = window.windowHandle();
        CanvasController* c = window.delegate()->viewController->controller.get();
        // The panels stay out of the way, as for the engine alone.
        c->show_hide_tools(1);
        window.sync();
        settle();
        app()->window = &window;
        app()->canvas = window.canvasWidget();
    }
    ~Window()
    {
        app()->window = nullptr;
        app()->canvas = nullptr;
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Whether the window's backing store shows the screen buffer's color at p:
    // the figure only counts when the pixels really got there.
    bool storeShows(bench::Point p)
    {
        QBackingStore* store = window.backingStore();
        QPaintDevice* device = store ? store->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return false;
        const QImage& image = *static_cast<QImage*>(device);
        const ZuColor want = window.delegate()->viewController->view->getColorAtX(p.x, p.y);
        const QRgb got = image.pixel(p.x, p.y);
        auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
        const bool paper = want.red == 255 && want.green == 255 && want.blue == 255;
        return !paper && near(qRed(got), want.red) && near(qGreen(got), want.green) && near(qBlue(got), want.blue);
    }

    void send(QEventPoint::State state, bench::Point p)
    {
        static QPointingDevice* device = QTest::createTouchDevice();
        const QPointF local(p.x, p.y);
        const QPointF global = window.mapToGlobal(local);
        qt_handleTouchEventv2(handle, device, {QEventPoint(0, state, local, global)});
    }
};

void BM_TouchToScreen(benchmark::State& state)
{
    const bench::Size size{int(state.range(0)), int(state.range(1))};
    Window w(ZuPair(size.w, size.h), state.range(2) != 0);
    const std::vector<bench::Point> path = bench::make_path(size, 40, kMovesPerStroke);
    std::vector<double> to_store, to_canvas;
    size_t i = 0;
    bool lost = false;
    w.send(QEventPoint::State::Pressed, path[0]);
    Window::settle();
    for (auto _ : state) {
        if (++i == path.size()) {
            w.send(QEventPoint::State::Released, path.back());
            Window::settle();
            i = 1;
            w.send(QEventPoint::State::Pressed, path[0]);
            Window::settle();
        }
        app()->canvas_painted = app()->window_synced = false;
        const Clock::time_point start = Clock::now();
        w.send(QEventPoint::State::Updated, path[i]);
        // Whatever the event loop does next (a posted update, a timer), until
        // the backing store holds the canvas's new pixels.
        const Clock::time_point limit = start + std::chrono::seconds(2);
        while (!app()->window_synced && Clock::now() < limit)
            QCoreApplication::processEvents();
        if (!app()->window_synced) {
            lost = true;
            break;
        }
        const double us = std::chrono::duration<double, std::micro>(app()->window_done - start).count();
        to_store.push_back(us);
        to_canvas.push_back(std::chrono::duration<double, std::micro>(app()->canvas_done - start).count());
        state.SetIterationTime(us * 1e-6);
    }
    const bool shown = !lost && w.storeShows(path[i]);
    w.send(QEventPoint::State::Released, path[i]);
    Window::settle();
    if (lost || !shown) {
        state.SkipWithError(lost ? "a move never reached the backing store"
                                 : "the backing store does not show the stroke");
        return;
    }
    report(state, to_store);
    state.counters["canvas_median_us"] = percentiles(to_canvas).median;
}

// The peer: the same moves through the controller alone, to the screen
// buffer and its redraw requests.
void BM_EngineOnly(benchmark::State& state)
{
    const bench::Size size{int(state.range(0)), int(state.range(1))};
    bench::PrivateStore store{"/tmp/qm_bench_latency_XXXXXX"};
    ZuView view(size.w, size.h);
    ZuLoupe loupe;
    loupe.setup(&view);
    CanvasController c(&view);
    c.loupe = &loupe;
    c.save_current_layer = [] {};
    c.setupPainter();
    view.setNeedsDisplay();
    c.show_hide_tools(1);
    view.takeDirtyRects(nullptr);
    const std::vector<bench::Point> path = bench::make_path(size, 40, kMovesPerStroke);
    std::vector<double> times;
    size_t i = 0;
    c.mousePressEvent(ZuPair(path[0].x, path[0].y));
    for (auto _ : state) {
        if (++i == path.size()) {
            c.mouseReleaseEvent(ZuPair(path.back().x, path.back().y));
            view.takeDirtyRects(nullptr);
            i = 1;
            c.mousePressEvent(ZuPair(path[0].x, path[0].y));
        }
        const Clock::time_point start = Clock::now();
        c.mouseMoveEvent(ZuPair(path[i].x, path[i].y));
        benchmark::DoNotOptimize(view.takeDirtyRects(nullptr));
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        times.push_back(us);
        state.SetIterationTime(us * 1e-6);
    }
    c.mouseReleaseEvent(ZuPair(path[i].x, path[i].y));
    report(state, times);
}

} // namespace

// stats: with the --stats overlay on.
BENCHMARK(BM_TouchToScreen)
    ->ArgNames({"w", "h", "stats"})
    ->Args({480, 800, 0})
    ->Args({2160, 3840, 0})
    ->Args({480, 800, 1})
    ->Args({2160, 3840, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineOnly)
    ->ArgNames({"w", "h"})
    ->Args({480, 800})
    ->Args({2160, 3840})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // An offscreen screen large enough for the large canvas, unless the
    // caller chose a platform.
    std::string config;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        config = (std::filesystem::temp_directory_path() / "qm_bench_latency_screen.json").string();
        if (FILE* f = std::fopen(config.c_str(), "w")) {
            std::fputs("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":8192,\"height\":8192,"
                       "\"logicalDpi\":96,\"dpr\":1}]}\n",
                       f);
            std::fclose(f);
        }
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str());
    }
    TimedApplication a(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!config.empty())
        std::filesystem::remove(config);
    return 0;
}
