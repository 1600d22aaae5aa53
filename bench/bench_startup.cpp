// Start-up: the program, started as a child process on a data folder holding
// a three-layer picture with strokes on every layer, until the restored
// picture's first frame is in the window (it reports that moment and quits).
// Beside it, the reading of the stored working state alone, the way the
// program reads it, without a window.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "benchpath.h"
#include "controller/canvascontroller.h"
#include "controller/persist_defaults.h"
#include "controller/persist_state.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/userdefaults.h"

#ifndef QM_PROGRAM
#error "QM_PROGRAM names the quillmoss program to start"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A data folder (and documents and pictures folders) of its own, holding the
// working state of a three-layer picture with strokes on every layer, as the
// program leaves it when it quits: the state store and the launch image.
struct StoredPicture {
    std::string root;
    bench::Size size;

    explicit StoredPicture(bench::Size s) : size(s)
    {
        char name[] = "/tmp/qm_bench_startup_XXXXXX";
        const char* made = mkdtemp(name);
        root = made ? made : "/tmp";
        for (const char* sub : {"data", "documents", "pictures"})
            std::filesystem::create_directories(root + "/" + sub);
        use();
        ZuView view(s.w, s.h);
        ZuLoupe loupe;
        loupe.setup(&view);
        CanvasController c(&view);
        c.loupe = &loupe;
        c.setupPainter();
        const int layers = c.painter->numOfLayers();
        for (int layer = 0; layer < layers; ++layer) {
            c.painter->setLayer(layer);
            const std::vector<bench::Point> path = bench::make_path(s, 40, 300, 777u + unsigned(layer));
            // A few strokes of 50 moves, each layer its own pen.
            layer == 1 ? c.set_brush() : c.set_pencil();
            c.set_pen_width(6 + 8 * layer);
            for (size_t i = 0; i + 50 < path.size(); i += 50) {
                c.mousePressEvent(ZuPair(path[i].x, path[i].y));
                for (size_t j = i + 1; j <= i + 50; ++j)
                    c.mouseMoveEvent(ZuPair(path[j].x, path[j].y));
                c.mouseReleaseEvent(ZuPair(path[i + 50].x, path[i + 50].y));
            }
        }
        if (!c.saveWorkingState())
            std::fprintf(stderr, "bench_startup: the picture was not stored: %s\n", c.last_save_error.c_str());
        UserDefaults::resetStandardUserDefaults();
    }
    ~StoredPicture()
    {
        UserDefaults::resetStandardUserDefaults();
        std::filesystem::remove_all(root);
    }

    // This process reads and writes there too.
    void use() const
    {
        setenv("QM_DATA_DIR", (root + "/data").c_str(), 1);
        setenv("QM_DOCUMENTS_DIR", (root + "/documents").c_str(), 1);
        setenv("QM_PICTURES_DIR", (root + "/pictures").c_str(), 1);
        UserDefaults::setStoragePath("");
        UserDefaults::resetStandardUserDefaults();
    }
};

std::string screenConfig()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "qm_bench_startup_screen.json").string();
        if (FILE* f = std::fopen(p.c_str(), "w")) {
            std::fputs("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":8192,\"height\":8192,"
                       "\"logicalDpi\":96,\"dpr\":1}]}\n",
                       f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

struct Run {
    bool ok = false;
    double wall_ms = 0;   // from starting the process to its report
    double main_ms = 0;   // what the program counts from main()
    double peak_kb = 0;
    std::string why;
};

Run startOnce(const StoredPicture& pic)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + screenConfig()));
    env.insert("QM_DATA_DIR", QString::fromStdString(pic.root + "/data"));
    env.insert("QM_DOCUMENTS_DIR", QString::fromStdString(pic.root + "/documents"));
    env.insert("QM_PICTURES_DIR", QString::fromStdString(pic.root + "/pictures"));
    env.insert("QM_FIRST_FRAME_REPORT", "1");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList args{"--size", QString("%1x%2").arg(pic.size.w).arg(pic.size.h)};
    Run r;
    const Clock::time_point start = Clock::now();
    // QM_BENCH_PROGRAM runs another build of the program (an earlier one, say) instead.
    const QByteArray other = qgetenv("QM_BENCH_PROGRAM");
    p.start(other.isEmpty() ? QStringLiteral(QM_PROGRAM) : QString::fromLocal8Bit(other), args);
    QByteArray out;
    Clock::time_point reported;
    bool seen = false;
    // The report is the first line on standard output that starts so.
    while (!seen && p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(30000))
            break;
        reported = Clock::now();
        out += p.readAllStandardOutput();
        seen = out.contains("first-frame ");
    }
    p.waitForFinished(60000);
    out += p.readAllStandardOutput();
    const qsizetype at = out.indexOf("first-frame ");
    if (!seen || at < 0) {
        r.why = "no first-frame report; standard error: " + p.readAllStandardError().right(400).toStdString();
        return r;
    }
    const QList<QByteArray> words = out.mid(at).split('\n').front().split(' ');
    if (words.size() < 3) {
        r.why = "a report that cannot be read";
        return r;
    }
    r.ok = true;
    r.wall_ms = std::chrono::duration<double, std::milli>(reported - start).count();
    r.main_ms = words[1].toDouble();
    r.peak_kb = words[2].toDouble();
    return r;
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    const StoredPicture pic({int(state.range(0)), int(state.range(1))});
    double main_ms = 0, peak_kb = 0;
    for (auto _ : state) {
        const Run r = startOnce(pic);
        if (!r.ok) {
            state.SkipWithError(r.why.c_str());
            return;
        }
        state.SetIterationTime(r.wall_ms / 1000.0);
        main_ms += r.main_ms;
        peak_kb = std::max(peak_kb, r.peak_kb);
    }
    state.counters["from_main_ms"] = main_ms / double(state.iterations());
    // Millions of bytes, as bench_memory reports them (the kernel counts kB of 1024).
    state.counters["peak_MB"] = double(peak_kb) * 1024.0 / 1e6;
}

// The peer: the stored working state read as the program reads it (the store
// opened afresh, the pens and the layers decoded), without a window.
void BM_ReadStoredStateAlone(benchmark::State& state)
{
    const StoredPicture pic({int(state.range(0)), int(state.range(1))});
    pic.use();
    for (auto _ : state) {
        UserDefaults::resetStandardUserDefaults();
        std::shared_ptr<UserDefaults> d = UserDefaults::standardUserDefaults();
        persist::DefaultsEntrySource source(*d);
        persist::StoredState stored;
        const persist::ReadOutcome r =
            persist::readWorkingState(source, pic.size.w, pic.size.h, &stored, persist::ReadSize::Own);
        if (!r.ok || stored.picture.layers.size() != 3) {
            state.SkipWithError(("the stored state was not read: " + r.error).c_str());
            return;
        }
        benchmark::DoNotOptimize(stored.picture.layers.data());
    }
}

} // namespace

BENCHMARK(BM_StartToFirstFrame)
    ->ArgNames({"w", "h"})
    ->Args({480, 800})
    ->Args({2160, 3840})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoredStateAlone)
    ->ArgNames({"w", "h"})
    ->Args({480, 800})
    ->Args({2160, 3840})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The controller that makes the pictures reads and writes images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(screenConfig());
    return 0;
}
