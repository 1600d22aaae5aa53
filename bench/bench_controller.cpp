// The whole cost of one finger move that draws a 20-pixel segment through the
// controller (stroke, compositing of its box and the screen copy included), and
// of one undo step with a full history.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "bench/benchstore.h"
#include "controller/canvascontroller.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "platform/userdefaults.h"

namespace {

struct Setup {
    bench::PrivateStore store{"/tmp/qm_bench_controller_XXXXXX"};
    ZuView view;
    ZuLoupe loupe;
    std::unique_ptr<CanvasController> controller;
    CanvasController* c;

    Setup(int w, int h) : view(w, h)
    {
        loupe.setup(&view);
        controller = std::make_unique<CanvasController>(&view);
        c = controller.get();
        c->loupe = &loupe;
        c->save_current_layer = [] {};
        c->setupPainter();
        view.setNeedsDisplay();
        // The panels stay out of the way: only the canvas is measured.
        c->show_hide_tools(1);
        c->set_pen_width(10);
    }
};

enum Tool { kPencil, kBrush, kCloud };

void select(CanvasController& c, Tool t)
{
    if (t == kPencil)
        c.set_pencil();
    else if (t == kBrush)
        c.set_brush();
    else
        c.set_cloud();
    c.set_pen_width(10);
}

void BM_MoveDraws20PixelSegment(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Setup s(w, h);
    select(*s.c, Tool(state.range(2)));
    // A zigzag of 20-pixel steps well inside the canvas.
    const int x0 = 40, x1 = w - 40;
    int x = x0, y = h / 2, dir = 1, moves = 0;
    s.c->mousePressEvent(ZuPair(x, y));
    for (auto _ : state) {
        x += 20 * dir;
        if (x > x1 || x < x0) {
            dir = -dir;
            x += 40 * dir;
            y += 3;
        }
        s.c->mouseMoveEvent(ZuPair(x, y));
        // Keep each stroke within the undo record of one stroke.
        if (++moves == 200) {
            state.PauseTiming();
            s.c->mouseReleaseEvent(ZuPair(x, y));
            s.view.takeDirtyRects(nullptr);
            if (y > h - 60)
                y = h / 2;
            s.c->mousePressEvent(ZuPair(x, y));
            moves = 0;
            state.ResumeTiming();
        }
    }
    s.c->mouseReleaseEvent(ZuPair(x, y));
    state.counters["us_per_move"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

void BM_UndoStepFullHistory(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Setup s(w, h);
    // 1,000 strokes of three segments, in turn on each of the three layers:
    // the newest is undone with all of them kept.
    const int layers = s.c->painter->numOfLayers();
    for (int i = 0; i < 1000; ++i) {
        s.c->painter->setLayer(i % layers);
        int y = 40 + (i * 7) % (h - 80);
        s.c->mousePressEvent(ZuPair(40, y));
        s.c->mouseMoveEvent(ZuPair(60, y + 2));
        s.c->mouseMoveEvent(ZuPair(80, y + 4));
        s.c->mouseMoveEvent(ZuPair(100, y + 6));
        s.c->mouseReleaseEvent(ZuPair(100, y + 6));
    }
    state.counters["steps"] = double(s.c->painter->history.end());
    state.counters["layers"] = layers;
    for (auto _ : state) {
        s.c->undoOneStep();
        state.PauseTiming();
        s.c->redoOneStep();
        s.view.takeDirtyRects(nullptr);
        state.ResumeTiming();
    }
}

// A plain copy of one screen of pixels, for scale.
void BM_MemcpyScreen(benchmark::State& state)
{
    const size_t n = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint16_t> a(n, 0x1234), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n * sizeof(uint16_t)));
}

}  // namespace

BENCHMARK(BM_MoveDraws20PixelSegment)
    ->ArgNames({"w", "h", "tool"})
    ->Args({480, 800, kPencil})
    ->Args({480, 800, kBrush})
    ->Args({480, 800, kCloud})
    ->Args({2160, 3840, kPencil})
    ->Args({2160, 3840, kBrush})
    ->Args({2160, 3840, kCloud})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoStepFullHistory)->Args({480, 800})->Args({2160, 3840})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyScreen)->Args({480, 800})->Args({2160, 3840})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
