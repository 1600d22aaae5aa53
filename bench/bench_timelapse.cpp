// A 30-second time-lapse of a 2,000-stroke picture at 1080 x 1920, beside
// the encoding alone of the same number of identical frames, so that the
// share of the replay (strokes redrawn, the composite, 16-bit to RGB) shows.
//
//   timelapse/render          replay of the making + frames + H.264 encoding + the file
//   timelapse/encode_only     the same number of frames of one picture, encoded

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controller/timelapse.h"
#include "core/constants.h"
#include "layers/historycodec.h"
#include "layers/layeredpainter.h"
#include "platform/videoencoder.h"

namespace {

constexpr int kW = 1080, kH = 1920;
constexpr int kStrokes = 2000;
constexpr int kSegments = 20;

std::vector<ZuPair> short_path(std::mt19937& rng)
{
    const int margin = 30;
    double x = margin + double(rng() % unsigned(kW - 2 * margin));
    double y = margin + double(rng() % unsigned(kH - 2 * margin));
    double angle = double(rng() % 628) / 100.0;
    std::vector<ZuPair> pts{ZuPair(int(x), int(y))};
    for (int i = 0; i < kSegments; ++i) {
        angle += (int(rng() % 81) - 40) / 100.0;
        const double len = 6 + rng() % 30;
        x = std::clamp(x + len * std::cos(angle), double(margin), double(kW - margin - 1));
        y = std::clamp(y + len * std::sin(angle), double(margin), double(kH - margin - 1));
        pts.push_back(ZuPair(int(x), int(y)));
    }
    return pts;
}

// The making of a picture of 2,000 pencil and brush strokes on three layers.
const timelapse::Source& painted()
{
    static std::unique_ptr<timelapse::Source> made;
    if (made)
        return *made;
    LayeredPainter lp(kW, kH);
    while (lp.numOfLayers() < 3)
        lp.createLayer();
    lp.setLayer(0);
    lp.history.clear();
    lp.recordOrigin(StepKind::Clear);
    std::mt19937 rng(2026);
    for (int i = 0; i < kStrokes; ++i) {
        lp.setLayer(i % 3);
        ZuPen p(ZuColor(int(rng() % 256), int(rng() % 256), int(rng() % 256)), 3 + int(rng() % 30));
        p.brush_method = i % 2 ? kBrushMethod : kPencilMethod;
        p.density = 160;
        p.antialias = true;
        lp.setPen(p, false, false);
        const std::vector<ZuPair> pts = short_path(rng);
        lp.beginPress();
        for (size_t k = 1; k < pts.size(); ++k)
            lp.drawLine(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y, true);
        lp.clearMask();
        lp.endPress();
    }
    made = std::make_unique<timelapse::Source>();
    made->width = kW;
    made->height = kH;
    made->making = historycodec::encodeMaking(lp.history);
    return *made;
}

std::string scratch_video()
{
    return "/tmp/quillmoss-bench-timelapse-" + std::to_string(::getpid()) + ".mp4";
}

void BM_TimelapseRender(benchmark::State& state)
{
    const timelapse::Source& source = painted();
    const std::string path = scratch_video();
    timelapse::Result r;
    for (auto _ : state) {
        r = timelapse::renderToFile(source, {}, path);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
    }
    ::unlink(path.c_str());
    state.counters["frames"] = r.frames;
    state.counters["frames_per_s"] = benchmark::Counter(double(r.frames) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["making_MiB"] = double(source.making.size()) / (1 << 20);
}
BENCHMARK(BM_TimelapseRender)->Name("timelapse/render")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The peer: as many frames as the render writes (30 s at 30 frames a second
// and the 2 s held end), all of one picture, through the same encoder.
void BM_EncodeOnly(benchmark::State& state)
{
    const int frames = 30 * 30 + 2 * 30;
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    std::mt19937 rng(7);
    for (size_t i = 0; i < rgb.size(); i += 3 * 64) {
        const uint8_t v = uint8_t(rng() % 256);
        std::fill_n(rgb.begin() + ptrdiff_t(i), std::min<size_t>(3 * 64, rgb.size() - i), v);
    }
    for (auto _ : state) {
        VideoEncoder e(kW, kH, kW, kH, 30, VideoEncoder::Container::MP4);
        std::vector<uint8_t> video;
        for (int k = 0; k < frames; ++k)
            e.addFrame(rgb.data(), kW * 3);
        if (!e.finish(&video)) {
            state.SkipWithError(e.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(video.data());
    }
    state.counters["frames"] = frames;
    state.counters["frames_per_s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeOnly)->Name("timelapse/encode_only")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
