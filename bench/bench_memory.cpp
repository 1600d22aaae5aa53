// The program's peak resident size with a restored picture of three layers,
// each with strokes on it, beside the three layers' own size (the memory no
// program can do without). Each run starts the Release program on the
// offscreen platform with a data folder of its own, lets it show the
// picture's first frame (QM_FIRST_FRAME_REPORT) and quit, saving as it does.
//
//   first_frame_MB  peak resident size when the first frame is on screen
//   run_MB          peak of the whole run, the save at quit included
//   stroke_MB       peak of the same picture restored without a window, a
//                   long stroke drawn across it and undone, then saved
//   layers_MB       the three layers: width x height x 2 bytes x 3
//
// The manual time is the first frame's, from the program's start.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/benchpath.h"
#include "bench/benchstore.h"
#include "controller/canvascontroller.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/userdefaults.h"

extern char** environ;

namespace {

constexpr int kLayers = 3;
const char kStrokeChild[] = "--stroke-child";

std::string programPath()
{
    if (const char* p = std::getenv("QM_PROGRAM"))
        return p;
#ifdef QM_PROGRAM_PATH
    return QM_PROGRAM_PATH;
#else
    return "quillmoss";
#endif
}

void useFolders(const std::string& root)
{
    setenv("QM_DATA_DIR", (root + "/data").c_str(), 1);
    setenv("QM_DOCUMENTS_DIR", (root + "/documents").c_str(), 1);
    setenv("QM_PICTURES_DIR", (root + "/pictures").c_str(), 1);
    UserDefaults::setStoragePath("");
    UserDefaults::resetStandardUserDefaults();
}

// A controller on a w x h view, its picture read from the store, as the
// program's start makes it.
struct Screen {
    ZuView view;
    ZuLoupe loupe;
    std::unique_ptr<CanvasController> c;

    Screen(int w, int h) : view(w, h)
    {
        loupe.setup(&view);
        c = std::make_unique<CanvasController>(&view);
        c->loupe = &loupe;
        c->save_current_layer = [] {};
        c->setupPainter();
        // Strokes start anywhere on the canvas, never on a panel.
        c->show_hide_tools(1);
        c->set_pencil();
        c->set_pen_width(24);
    }

    void stroke(const std::vector<bench::Point>& path) { bench::stroke(*c, view, path); }
};

// Strokes that wander over most of the canvas: their length grows with its side.
std::vector<bench::Point> wandering(int w, int h, unsigned seed)
{
    const int segments = std::max(w, h) / 4;
    return bench::make_path(bench::Size{w, h}, 16, segments, seed);
}

std::map<std::pair<int, int>, std::string> made;

// A scratch folder holding the stored working state of a three-layer w x h
// picture with strokes on every layer, made once per size.
std::string preparedFolder(int w, int h)
{
    auto it = made.find({w, h});
    if (it != made.end())
        return it->second;
    char name[] = "/tmp/qm_bench_memory_XXXXXX";
    const char* dir = mkdtemp(name);
    const std::string root = dir ? dir : "/tmp";
    useFolders(root);
    {
        Screen s(w, h);
        while (s.c->painter->numOfLayers() < kLayers)
            s.c->painter->createLayer();
        for (int layer = 0; layer < kLayers; ++layer) {
            s.c->painter->setLayer(layer);
            for (unsigned k = 0; k < 6; ++k)
                s.stroke(wandering(w, h, 100u * unsigned(layer) + k));
        }
        s.c->saveWorkingState();
    }
    UserDefaults::resetStandardUserDefaults();
    std::ofstream(root + "/screen.json") << R"({"screens":[{"name":"s","x":0,"y":0,"width":8192,"height":8192,)"
                                         << R"("logicalDpi":96,"dpr":1}]})";
    made[{w, h}] = root;
    return root;
}

struct Run {
    bool ok = false;
    std::string out;
    long peak_kb = 0;  // of the whole run
};

// Runs argv with the extra environment, its standard output collected.
Run runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    Run r;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return r;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& s : argvCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (spawned != 0) {
        close(pipefd[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        r.out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) == pid) {
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.peak_kb = usage.ru_maxrss;
    }
    return r;
}

double megabytes(double kb)
{
    return kb * 1024.0 / 1e6;
}

void BM_RestoredPicture(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::string root = preparedFolder(w, h);
    const std::vector<std::string> env = {
        "QM_DATA_DIR=" + root + "/data",
        "QM_DOCUMENTS_DIR=" + root + "/documents",
        "QM_PICTURES_DIR=" + root + "/pictures",
        "QM_FIRST_FRAME_REPORT=1",
        "QT_QPA_PLATFORM=offscreen:configfile=" + root + "/screen.json",
    };
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    double first_kb = 0, run_kb = 0, stroke_kb = 0;
    for (auto _ : state) {
        const Run r = runProgram({programPath(), "--size", size}, env);
        double ms = 0, kb = 0;
        std::istringstream line(r.out.substr(std::min(r.out.find("first-frame"), r.out.size())));
        std::string word;
        if (!r.ok || !(line >> word >> ms >> kb) || word != "first-frame") {
            state.SkipWithError(("the program gave no first frame: " + r.out).c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        first_kb = std::max(first_kb, kb);
        run_kb = std::max(run_kb, double(r.peak_kb));

        // The stroke and its undo, in a process of their own.
        const Run s = runProgram({"/proc/self/exe", kStrokeChild, std::to_string(w), std::to_string(h), root}, {});
        if (!s.ok) {
            state.SkipWithError(("the stroke run failed: " + s.out).c_str());
            return;
        }
        stroke_kb = std::max(stroke_kb, double(s.peak_kb));
    }
    state.counters["first_frame_MB"] = megabytes(first_kb);
    state.counters["run_MB"] = megabytes(run_kb);
    state.counters["stroke_MB"] = megabytes(stroke_kb);
    state.counters["layers_MB"] = double(w) * h * 2 * kLayers / 1e6;
}

// The child of the stroke run: restores the picture, draws a long stroke
// over the current layer, undoes it and saves as the program's quit does.
int strokeChild(int w, int h, const std::string& root)
{
    useFolders(root);
    Screen s(w, h);
    s.stroke(wandering(w, h, 999));
    s.c->undoOneStep();
    const bool saved = s.c->saveWorkingState();
    std::printf("stroke %d\n", saved ? 1 : 0);
    return saved ? 0 : 1;
}

} // namespace

BENCHMARK(BM_RestoredPicture)
    ->ArgNames({"w", "h"})
    ->Args({480, 800})
    ->Args({2160, 3840})
    ->Args({8192, 8192})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], kStrokeChild) == 0)
        return strokeChild(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // QM_BENCH_KEEP=1 leaves the prepared folders for a closer look.
    for (const auto& [size, root] : made)
        if (std::getenv("QM_BENCH_KEEP") == nullptr)
            std::filesystem::remove_all(root);
        else
            std::fprintf(stderr, "kept %s\n", root.c_str());
    return 0;
}
