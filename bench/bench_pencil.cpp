// Pencil strokes in painted megapixels per second, beside libmypaint's hard
// round brush painting the same path at the same widths on a surface of the
// same size.
//
// Arguments: pen width, antialias (0/1), raster size (0: 480 x 800, 1: 2160 x 3840).
// "Painted" is the nominal band area, segment length x width, the same for both.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/sketchpainter.h"

#include "bench/benchpath.h"
#include "bench/mypaintpeer.h"

namespace {

using namespace bench;

constexpr int kSegments = 400;

void BM_Pencil(benchmark::State& state)
{
    const int width = int(state.range(0));
    const bool aa = state.range(1) != 0;
    const Size s = kSizes[state.range(2)];
    SketchPainter sp(s.w, s.h, 0);
    ZuPen pen = sp.pen;
    pen.setWidth(unsigned(width));
    pen.antialias = aa;
    pen.brush_method = kPencilMethod;
    sp.setPen(pen);
    const std::vector<Point> path = make_path(s, width, kSegments);
    int stroke = 0;
    for (auto _ : state) {
        sp.setPenColor(ZuColor(stroke * 37, stroke * 91, stroke * 13)); // each stroke changes pixels
        ++stroke;
        for (size_t i = 1; i < path.size(); ++i)
            sp.drawLine(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y);
        SketchPainter::clearMask(); // pen-up
        benchmark::DoNotOptimize(sp.buf[0]);
    }
    state.counters["MPix/s"] = benchmark::Counter(path_area(path, width) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

#ifdef QM_HAVE_MYPAINT
void BM_MyPaintHardRound(benchmark::State& state)
{
    run_mypaint_peer(state, kSizes[state.range(2)], int(state.range(0)), state.range(1) != 0, kSegments);
}
#endif

void pencil_args(benchmark::internal::Benchmark* b)
{
    for (int size : {0, 1})
        for (int aa : {0, 1})
            for (int width : {1, 3, 6, 10, 25, 50})
                b->Args({width, aa, size});
    b->ArgNames({"width", "aa", "size"});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_Pencil)->Apply(pencil_args);
#ifdef QM_HAVE_MYPAINT
BENCHMARK(BM_MyPaintHardRound)->Apply(pencil_args);
#endif

BENCHMARK_MAIN();
