// The picture's history at depth: the slowest single undo and redo after
// 1,000 strokes over three layers, the memory those strokes keep, and the
// cost at pen-up of turning a stroke into a step, each beside one memcpy of
// the whole canvas in the same run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/constants.h"
#include "layers/layeredpainter.h"

namespace {

struct Size {
    int w, h;
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
constexpr Size kSizes[] = {{480, 800}, {2160, 3840}};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The stroke mask is shared by every painter and sized by the last one made:
// the painter about to draw must have it at its own size.
void bind(LayeredPainter& lp)
{
    const uint32_t n = uint32_t(lp.width) * uint32_t(lp.height);
    SketchPainter::mask->fill(false, n);
    LayeredPainter::alpha_mask->fill(false, n);
}

// Three white layers, the bottom one current, and no history.
std::unique_ptr<LayeredPainter> new_picture(Size s)
{
    auto lp = std::make_unique<LayeredPainter>(s.w, s.h);
    lp->fill(ZuColor(255, 255, 255), true);
    lp->createLayer();
    lp->createLayer();
    lp->setLayer(0);
    lp->history.clear();
    return lp;
}

void use_pen(LayeredPainter& lp, int method, int width, ZuColor color)
{
    ZuPen p(color, width);
    p.brush_method = method;
    p.density = 160;
    p.cloud_density = 128;
    p.antialias = true;
    lp.setPen(p, false, false);
}

// One press: the segments drawn and composited as a finger would, then the lift.
void stroke(LayeredPainter& lp, const std::vector<ZuPair>& pts)
{
    lp.beginPress();
    for (size_t i = 1; i < pts.size(); ++i)
        lp.drawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, true);
    lp.clearMask();
    lp.endPress();
}

// A short finger-like stroke somewhere on the canvas: `segments` steps of
// 6..20 pixels that turn gradually.
std::vector<ZuPair> short_path(Size s, int segments, std::mt19937& rng)
{
    const int margin = 30;
    double x = margin + double(rng() % unsigned(s.w - 2 * margin));
    double y = margin + double(rng() % unsigned(s.h - 2 * margin));
    double angle = double(rng() % 628) / 100.0;
    std::vector<ZuPair> pts{ZuPair(int(x), int(y))};
    for (int i = 0; i < segments; ++i) {
        angle += (int(rng() % 81) - 40) / 100.0;
        const double len = 6 + rng() % 15;
        x = std::clamp(x + len * std::cos(angle), double(margin), double(s.w - margin - 1));
        y = std::clamp(y + len * std::sin(angle), double(margin), double(s.h - margin - 1));
        pts.push_back(ZuPair(int(x), int(y)));
    }
    return pts;
}

// 1,000 strokes of 20 segments as steps, in turn on each of the three layers
// and with pencil, brush and cloud, built once per size and shared by the
// benchmarks.
struct Painted {
    std::unique_ptr<LayeredPainter> lp;
    std::shared_ptr<const PictureImage> halfway;  // the picture at 500 steps, to open
    double build_s = 0;                           // drawing the strokes, pen-ups included
    double history_mib = 0;
    size_t drawn = 0, steps = 0, undoable = 0;
};

constexpr int kStrokes = 1000;
constexpr int kSegments = 20;

Painted& painted(int size)
{
    static std::unique_ptr<Painted> made[2];
    if (made[size])
        return *made[size];
    const Size s = kSizes[size];
    auto p = std::make_unique<Painted>();
    p->lp = new_picture(s);
    LayeredPainter& lp = *p->lp;
    std::mt19937 rng(2024);
    const int methods[] = {kPencilMethod, kBrushMethod, kCloudMidMethod};
    double drawing = 0;
    // A cloud over blank paper changes nothing and makes no step: strokes
    // are drawn until 1,000 of them are steps.
    int i = 0;
    for (; lp.history.end() < size_t(kStrokes) && i < 3 * kStrokes; ++i) {
        if (!p->halfway && lp.history.end() == size_t(kStrokes / 2))
            p->halfway = std::make_shared<PictureImage>(lp.snapshotPicture());
        lp.setLayer(i % 3);
        const int width = 3 + int(rng() % 22);
        use_pen(lp, methods[(i / 3) % 3], width, ZuColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
        const std::vector<ZuPair> pts = short_path(s, kSegments, rng);
        const auto t = Clock::now();
        stroke(lp, pts);
        drawing += seconds_since(t);
    }
    lp.setLayer(0);
    p->build_s = drawing;
    p->drawn = size_t(i);
    p->history_mib = double(lp.history.bytes()) / (1 << 20);
    p->steps = lp.history.end();
    p->undoable = lp.history.cursor() - lp.history.floor();
    made[size] = std::move(p);
    return *made[size];
}

enum Worst { kLongStroke, kClearLayer, kDeleteLayer, kClearPicture, kOpen };
const char* const kWorstNames[] = {"long_stroke", "clear_layer", "delete_layer", "clear_picture", "open"};

// Makes one step of the given kind on top of the painted history.
bool make_step(Painted& p, Worst kind)
{
    LayeredPainter& lp = *p.lp;
    const size_t before = lp.history.cursor();
    switch (kind) {
    case kLongStroke: {
        // Corner to corner in 20-pixel moves, with a wide brush.
        lp.setLayer(1);
        use_pen(lp, kBrushMethod, 40, ZuColor(30, 90, 160));
        const int n = int(std::hypot(lp.width, lp.height) / 20);
        std::vector<ZuPair> pts;
        for (int i = 0; i <= n; ++i)
            pts.push_back(ZuPair((lp.width - 1) * i / n, (lp.height - 1) * i / n));
        stroke(lp, pts);
        break;
    }
    case kClearLayer:
        lp.setLayer(1);
        lp.fill(ZuColor(240, 230, 200), false);
        break;
    case kDeleteLayer:
        lp.setLayer(0);
        lp.deleteLayer(1);
        break;
    case kClearPicture:
        lp.recordWholePicture(StepKind::Clear, [&] {
            lp.clear();
            return lp.createLayer() && lp.createLayer();
        });
        break;
    case kOpen:
        lp.recordWholePicture(StepKind::Open, [&] { return lp.setPicture(*p.halfway); });
        break;
    }
    // The benchmark runs more than once: each run's step replaces the last's.
    return lp.history.cursor() == before + 1 && lp.history.end() == lp.history.cursor() && lp.history.canUndo();
}

// One undo and one redo of the newest step per iteration, so the history
// stays where it is; each is timed on its own.
void BM_UndoWorst(benchmark::State& state, int size, Worst kind)
{
    Painted& p = painted(size);
    LayeredPainter& lp = *p.lp;
    bind(lp);
    if (!make_step(p, kind)) {
        state.SkipWithError("the step was not recorded");
        return;
    }
    const size_t at = lp.history.cursor();
    double undo_s = 0, redo_s = 0, worst_s = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        const bool undone = lp.undo();
        const double u = seconds_since(t);
        t = Clock::now();
        const bool redone = lp.redo();
        const double r = seconds_since(t);
        if (!undone || !redone || lp.history.cursor() != at) {
            state.SkipWithError("the step did not undo and redo");
            break;
        }
        undo_s += u;
        redo_s += r;
        worst_s = std::max({worst_s, u, r});
        state.SetIterationTime(u + r);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["undo_ms"] = undo_s / n * 1e3;
    state.counters["redo_ms"] = redo_s / n * 1e3;
    state.counters["worst_ms"] = worst_s * 1e3;
    state.counters["step_MiB"] = double(lp.history.at(at - 1).bytes()) / (1 << 20);
    // Back to the 1,000 strokes for the next kind; its step replaces this one.
    lp.undo();
}

// The peer: one copy of a whole canvas of pixels.
void BM_MemcpyWholeCanvas(benchmark::State& state, int size)
{
    const Size s = kSizes[size];
    const size_t n = size_t(s.w) * size_t(s.h);
    std::vector<uint16_t> a(n, 0xFFFE), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n * sizeof(uint16_t)));
}

// What 1,000 strokes keep, and how many of them undo. The time shown is that
// of drawing all the strokes (each pen-up included), measured as they were made.
void BM_HistoryMemory1000Strokes(benchmark::State& state, int size)
{
    Painted& p = painted(size);
    for (auto _ : state)
        state.SetIterationTime(p.build_s);
    state.counters["history_MiB"] = p.history_mib;
    state.counters["KiB_per_step"] = p.history_mib * 1024 / double(std::max<size_t>(p.steps, 1));
    state.counters["steps"] = double(p.steps);
    state.counters["strokes_drawn"] = double(p.drawn);
    state.counters["steps_undoable"] = double(p.undoable);
}

// Pen-up: a 30-segment stroke becoming a step (the layer compared with its
// snapshot, the changed tiles kept and packed). The drawing is not timed.
void BM_EndStroke(benchmark::State& state, int size)
{
    const Size s = kSizes[size];
    auto lp = new_picture(s);
    bind(*lp);
    std::mt19937 rng(99);
    const int methods[] = {kPencilMethod, kBrushMethod, kCloudMidMethod};
    int i = 0;
    double tiles = 0, bytes = 0;
    size_t made = 0;
    for (auto _ : state) {
        lp->setLayer(i % 3);
        use_pen(*lp, methods[i % 3], 10, ZuColor(int(rng() % 256), 60, 120));
        ++i;
        const std::vector<ZuPair> pts = short_path(s, 30, rng);
        lp->beginPress();
        for (size_t k = 1; k < pts.size(); ++k)
            lp->drawLine(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y, true);
        const size_t steps = lp->history.end();
        const auto t = Clock::now();
        lp->clearMask();
        state.SetIterationTime(seconds_since(t));
        lp->endPress();
        // A cloud over blank paper changes nothing and makes no step; its
        // pen-up still compares the layer.
        if (lp->history.end() == steps + 1) {
            const HistoryStep& step = *lp->history.last();
            tiles += double(step.before_pixels.tileCount());
            bytes += double(step.bytes());
            ++made;
        }
    }
    const double n = double(std::max<size_t>(made, 1));
    state.counters["tiles_per_step"] = tiles / n;
    state.counters["KiB_per_step"] = bytes / n / 1024;
    state.counters["steps_made"] = double(made);
}

[[maybe_unused]] const bool registered = [] {
    for (int size = 0; size < 2; ++size) {
        const std::string at = kSizes[size].name();
        for (Worst kind : {kLongStroke, kClearLayer, kDeleteLayer, kClearPicture, kOpen})
            benchmark::RegisterBenchmark(("BM_UndoWorst/" + at + "/" + kWorstNames[kind]).c_str(), BM_UndoWorst, size,
                                         kind)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_MemcpyWholeCanvas/" + at).c_str(), BM_MemcpyWholeCanvas, size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_HistoryMemory1000Strokes/" + at).c_str(), BM_HistoryMemory1000Strokes, size)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_EndStroke/" + at).c_str(), BM_EndStroke, size)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
