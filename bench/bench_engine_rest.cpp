// The water brush and the three clouds in painted megapixels per second, the
// worst undo in milliseconds beside one whole-raster copy, and what the undo
// history costs in memory against one raster snapshot per undo step.
//
// "Painted" is the nominal band area of the path, segment length x width, the
// figure the pencil benchmark uses too. Sizes: 0 is 480 x 800, 1 is 2160 x 3840.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "engine/undopainter.h"

#include "bench/benchpath.h"
#include "bench/mypaintpeer.h"

namespace {

using namespace bench;

// Something for the brush to mix into and the cloud to blur.
void paint_stripes(SketchPainter& sp)
{
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x)
            sp.buf[x + y * sp.width] = uint16_t((((x / 7) * 2654435761u) ^ ((y / 5) * 40503u)) & 0xFFFE);
}

constexpr int kSegments = 200;

// Args: pen method, width, antialias.
void BM_Stroke(benchmark::State& state)
{
    const int method = int(state.range(0));
    const int width = int(state.range(1));
    const Size s = kSizes[0];
    SketchPainter sp(s.w, s.h, 0);
    paint_stripes(sp);
    ZuPen pen = sp.pen;
    pen.brush_method = method;
    pen.setWidth(unsigned(width));
    pen.density = 128;
    pen.cloud_density = 128;
    pen.antialias = state.range(2) != 0;
    sp.setPen(pen);
    const std::vector<Point> path = make_path(s, width, kSegments, 12345);
    int stroke = 0;
    for (auto _ : state) {
        sp.setPenColor(ZuColor(stroke * 37, stroke * 91, stroke * 13));
        ++stroke;
        for (size_t i = 1; i < path.size(); ++i)
            sp.drawLine(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y);
        SketchPainter::clearMask();
        benchmark::DoNotOptimize(sp.buf[0]);
    }
    state.counters["MPix/s"] = benchmark::Counter(path_area(path, width) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The peer of the strokes: copying as many pixels as they paint.
void BM_MemcpyOfThePaintedPixels(benchmark::State& state)
{
    const int width = int(state.range(0));
    const std::vector<Point> path = make_path(kSizes[0], width, kSegments, 12345);
    const size_t n = size_t(path_area(path, width));
    std::vector<uint16_t> a(n, 0x1234), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix/s"] = benchmark::Counter(double(n) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

#ifdef QM_HAVE_MYPAINT
// The stroke peer: libmypaint's hard round brush along the same path. Arg: width.
void BM_MyPaintHardRound(benchmark::State& state)
{
    run_mypaint_peer(state, kSizes[0], int(state.range(0)), false, kSegments);
}
#endif

// A full history of 512 width-50 cloud segments (one stroke that filled the
// queue) replayed from the base image: the slowest undo there is. Args: size,
// cloud method.
void BM_WorstUndo(benchmark::State& state)
{
    const Size s = kSizes[state.range(0)];
    UndoPainter undo(s.w, s.h);
    paint_stripes(undo);
    ZuPen pen = undo.pen;
    pen.brush_method = int(state.range(1));
    pen.setWidth(50);
    pen.cloud_density = 128;
    pen.antialias = true;
    const std::vector<Point> path = make_path(s, 50, int(UndoPainter::kQueueSize), 777);
    for (size_t i = 1; i < path.size(); ++i)
        undo.enque(pen, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y);
    undo.enquePenUp();
    if (undo.stroke_num != UndoPainter::kQueueSize) {
        state.SkipWithError("the history is not full");
        return;
    }
    std::vector<uint16_t> dest(size_t(s.w) * size_t(s.h));
    for (auto _ : state) {
        undo.getBufferForInterIndex(dest.data());
        benchmark::DoNotOptimize(dest.data());
    }
    // Memory: the history against one raster snapshot per undo step.
    const double raster = double(s.w) * s.h * sizeof(uint16_t);
    const double history = 2.0 * UndoPainter::kQueueSize * sizeof(pen_stroke) + raster;
    state.counters["history_MiB"] = history / (1 << 20);
    state.counters["snapshot_MiB_per_step"] = raster / (1 << 20);
    state.counters["steps_for_same_memory"] = history / raster;
    // The most undo steps the queue holds: 256 strokes of one segment each.
    state.counters["snapshots_MiB_for_256_steps"] = 256 * raster / (1 << 20);
}

// The peer of the undo: one whole-raster copy. Arg: size.
void BM_RasterMemcpy(benchmark::State& state)
{
    const Size s = kSizes[state.range(0)];
    const size_t n = size_t(s.w) * size_t(s.h);
    std::vector<uint16_t> a(n, 0xFFFE), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

void stroke_args(benchmark::internal::Benchmark* b)
{
    for (int method : {kBrushMethod, kCloudWeakMethod, kCloudMidMethod, kCloudWideMethod})
        for (int width : {1, 10, 50})
            for (int aa : {0, 1})
                if (method != kBrushMethod || aa == 1) // the brush has no edge setting
                    b->Args({method, width, aa});
    b->ArgNames({"method", "width", "aa"});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_Stroke)->Apply(stroke_args);
BENCHMARK(BM_MemcpyOfThePaintedPixels)->ArgName("width")->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
#ifdef QM_HAVE_MYPAINT
BENCHMARK(BM_MyPaintHardRound)->ArgName("width")->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_WorstUndo)
    ->ArgNames({"size", "method"})
    ->Args({0, kCloudWeakMethod})
    ->Args({0, kCloudWideMethod})
    ->Args({1, kCloudWeakMethod})
    ->Args({1, kCloudWideMethod})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterMemcpy)->ArgName("size")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
