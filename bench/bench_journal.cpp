// The history journal end to end, through the controller and a state store
// in a scratch folder on disk:
// - a finished stroke: from the finger lifting until its step is committed
//   and synced (median and 99th percentile; it must stay well within 100 ms),
//   and the cost of the lift itself on the main thread, which never waits
//   for the disk;
// - a restart on a large canvas with 500 strokes of 20 segments journaled
//   since the last checkpoint (10,000 segments to replay; the goal is under
//   one second), beside a restart with the checkpoint alone.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "bench/benchpath.h"
#include "bench/benchstore.h"
#include "controller/canvascontroller.h"
#include "controller/historyjournal.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/userdefaults.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

// Everything the controller keeps (state store, launch image, documents)
// goes to a scratch folder, never to the user's own.
const std::string& scratch()
{
    static const std::string dir = [] {
        char name[] = "/tmp/qm_bench_journal_XXXXXX";
        const char* made = mkdtemp(name);
        const std::string d = made ? made : "/tmp";
        for (const char* sub : {"data", "documents", "pictures"})
            std::filesystem::create_directories(d + "/" + sub);
        setenv("QM_DATA_DIR", (d + "/data").c_str(), 1);
        setenv("QM_DOCUMENTS_DIR", (d + "/documents").c_str(), 1);
        setenv("QM_PICTURES_DIR", (d + "/pictures").c_str(), 1);
        return d;
    }();
    return dir;
}

// The store the next controller opens.
void use_store(const std::string& path)
{
    UserDefaults::setStoragePath(path);
    UserDefaults::resetStandardUserDefaults();
}

void remove_store(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
}

// A screen with its controller, panels hidden, as at a start.
struct Screen {
    ZuView view;
    ZuLoupe loupe;
    std::unique_ptr<CanvasController> c;

    Screen(int w, int h) : view(w, h) { loupe.setup(&view); }

    // The controller as the app builds it; setupPainter() loads the stored
    // picture and brings back what the journal holds beyond it.
    void start()
    {
        c = std::make_unique<CanvasController>(&view);
        c->loupe = &loupe;
        c->save_current_layer = [] {};
        c->setupPainter();
    }

    void ready()
    {
        view.setNeedsDisplay();
        c->show_hide_tools(1);
        c->set_pencil();
        c->set_pen_width(10);
    }

    void stroke(const std::vector<bench::Point>& path) { bench::stroke(*c, view, path); }
};

// One finished 30-segment stroke per iteration: the time from the lift (the
// release call) until the writer reports the stroke's step committed.
void BM_JournalAppendStroke(benchmark::State& state)
{
    const bench::Size size{int(state.range(0)), int(state.range(1))};
    const std::string store = scratch() + "/append-" + std::to_string(size.w) + ".sqlite3";
    remove_store(store);
    use_store(store);

    std::mutex m;
    std::condition_variable cv;
    uint64_t on_disk = 0;
    {
        Screen s(size.w, size.h);
        s.start();
        s.ready();
        HistoryJournal* journal = s.c->journal.get();
        if (!journal || !journal->active()) {
            state.SkipWithError("the journal could not be opened");
            return;
        }
        journal->store()->setOnCommitted([&](uint64_t last) {
            {
                std::lock_guard lock(m);
                on_disk = last;
            }
            cv.notify_all();
        });
        const PictureHistory& history = s.c->painter->history;
        std::vector<double> kept_ms, lift_ms;
        unsigned seed = 1;
        for (auto _ : state) {
            const std::vector<bench::Point> path = bench::make_path(size, 40, 30, seed++);
            s.c->mousePressEvent(ZuPair(path[0].x, path[0].y));
            for (size_t i = 1; i < path.size(); ++i)
                s.c->mouseMoveEvent(ZuPair(path[i].x, path[i].y));
            const uint64_t before = history.last() ? history.last()->id : 0;
            const auto lift = Clock::now();
            s.c->mouseReleaseEvent(ZuPair(path.back().x, path.back().y));
            const double lifted = seconds_since(lift);
            const uint64_t id = history.last() ? history.last()->id : 0;
            if (id <= before) {
                state.SkipWithError("the stroke made no step");
                break;
            }
            bool kept;
            {
                std::unique_lock lock(m);
                kept = cv.wait_for(lock, std::chrono::seconds(10), [&] { return on_disk >= id; });
            }
            const double seconds = seconds_since(lift);
            if (!kept) {
                state.SkipWithError(("the step was not kept: " + journal->status().why).c_str());
                break;
            }
            state.SetIterationTime(seconds);
            kept_ms.push_back(seconds * 1e3);
            lift_ms.push_back(lifted * 1e3);
            s.view.takeDirtyRects(nullptr);
        }
        state.counters["p50_ms"] = percentile(kept_ms, 0.50);
        state.counters["p99_ms"] = percentile(kept_ms, 0.99);
        state.counters["max_ms"] = percentile(kept_ms, 1.0);
        state.counters["lift_p50_ms"] = percentile(lift_ms, 0.50);
        state.counters["lift_p99_ms"] = percentile(lift_ms, 0.99);
        journal->store()->setOnCommitted(nullptr);
    }
    use_store("");
    remove_store(store);
}

constexpr bench::Size kLarge{2160, 3840};
constexpr int kStrokes = 500;
constexpr int kSegments = 20;

// A store whose last checkpoint is the start's three white layers, saved,
// and, with `strokes`, that many strokes journaled after it over the three
// layers with pencil, brush and cloud in turn; the controller then goes
// away without saving, as after a kill. Made once per kind.
struct Prepared {
    std::string path;
    size_t steps = 0;   // steps in the history when the controller went away
    size_t bytes = 0;   // size of the store
};

Prepared prepared_store(int strokes)
{
    Prepared p;
    p.path = scratch() + "/restart-" + std::to_string(strokes) + ".sqlite3";
    remove_store(p.path);
    use_store(p.path);
    {
        Screen s(kLarge.w, kLarge.h);
        s.start();
        s.ready();
        if (!s.c->saveWorkingState())
            return {};
        const int layers = s.c->painter->numOfLayers();
        for (int i = 0; i < strokes; ++i) {
            s.c->painter->setLayer(i % layers);
            switch ((i / layers) % 3) {
            case 0:
                s.c->set_pencil();
                break;
            case 1:
                s.c->set_brush();
                break;
            default:
                s.c->set_cloud();
                break;
            }
            s.c->set_pen_width(4 + i % 20);
            s.stroke(bench::make_path(kLarge, 40, kSegments, unsigned(1000 + i)));
        }
        p.steps = s.c->painter->history.end();
    }
    use_store("");
    std::error_code ec;
    p.bytes = size_t(std::filesystem::file_size(p.path, ec));
    return p;
}

// One start per iteration on a fresh copy of the prepared store: the
// controller built and its picture loaded, the journal replayed and, when it
// held anything, folded into a new checkpoint.
void BM_Restart(benchmark::State& state, int strokes)
{
    static Prepared made[2];
    Prepared& p = made[strokes > 0 ? 1 : 0];
    if (p.path.empty())
        p = prepared_store(strokes);
    if (p.path.empty()) {
        state.SkipWithError("the store could not be prepared");
        return;
    }
    const std::string run = scratch() + "/run.sqlite3";
    size_t restored = 0;
    for (auto _ : state) {
        remove_store(run);
        std::filesystem::copy_file(p.path, run);
        use_store(run);
        std::string failed;
        {
            Screen s(kLarge.w, kLarge.h);
            const auto t = Clock::now();
            s.start();
            state.SetIterationTime(seconds_since(t));
            restored = s.c->painter->history.end();
            if (!s.c->alerts.empty())
                failed = "the start raised an alert: " + s.c->alerts.front().message;
            else if (restored != p.steps)
                failed = "the start did not bring back every step";
        }
        // The store is closed before its file goes.
        use_store("");
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            break;
        }
    }
    remove_store(run);
    state.counters["steps"] = double(restored);
    state.counters["segments"] = double(strokes * kSegments);
    state.counters["store_MiB"] = double(p.bytes) / (1 << 20);
}

void BM_RestartWith10kSegments(benchmark::State& state)
{
    BM_Restart(state, kStrokes);
}

// The peer: the same start with nothing journaled after the checkpoint.
void BM_RestartCheckpointOnly(benchmark::State& state)
{
    BM_Restart(state, 0);
}

} // namespace

BENCHMARK(BM_JournalAppendStroke)
    ->ArgNames({"w", "h"})
    ->Args({480, 800})
    ->Args({2160, 3840})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestartCheckpointOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestartWith10kSegments)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    scratch();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch());
    return 0;
}
