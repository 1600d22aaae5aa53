// Composing the tool panel (copy of the pristine picture, indicators, lit
// cells, pen preview), in megapixels of panel per second, beside a plain
// memcpy of the same bytes: the copy is the floor every composition pays.
//
// Argument: screen width (480 or 320, the panel scales to it). The wide
// canvas sizes do not apply: the panel is never wider than its 480-pixel image.

#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/constants.h"
#include "panels/toolpanel.h"

namespace {

void set_pixels(benchmark::State& state, const ToolPanel& panel)
{
    const int64_t pixels = int64_t(panel.width) * panel.height;
    state.counters["MP/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_ToolPanelInfoImage(benchmark::State& state)
{
    ToolPanel panel(int(state.range(0)));
    ZuPen pen(ZuColor(20, 40, 200), 25);
    pen.brush_method = kPencilMethod;
    pen.antialias = true;
    panel.setPen(pen);
    // A busy moment: a tool and its half lit, the picker armed, four layers.
    panel.setActive(ToolPanel::kPencilCell, true);
    panel.setActive(24, true);
    panel.setActive(ToolPanel::kColorPickerCell, true);
    panel.setActive(ToolPanel::kLayerIndicator + 1, true);
    for (int k = 0; k < 4; ++k)
        panel.setShowLayer(k, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(panel.infoImage());
    set_pixels(state, panel);
}

void BM_MemcpyPanelBytes(benchmark::State& state)
{
    ToolPanel panel(int(state.range(0)));
    const size_t n = size_t(panel.width) * size_t(panel.height);
    std::vector<uint16_t> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), panel.buf, n * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    set_pixels(state, panel);
}

BENCHMARK(BM_ToolPanelInfoImage)->Arg(480)->Arg(320);
BENCHMARK(BM_MemcpyPanelBytes)->Arg(480)->Arg(320);

} // namespace

BENCHMARK_MAIN();
