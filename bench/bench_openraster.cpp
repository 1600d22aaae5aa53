// The layered exchange file beside the keyed archive, for one picture of
// three 2160 x 3840 layers, all in memory (no disk in the timing):
//
//   openraster/export   layers to RGBA, a PNG each, the merged picture and
//                       its thumbnail, zipped
//   openraster/import   unzipped with every check, the PNGs decoded, back to
//                       16-bit layers
//   archive/save        the same layers as a keyed archive (a saved picture)
//   archive/read        that archive read back to 16-bit layers
//
// The layers look painted (paper with strokes of round dabs), not noise:
// PNG time depends on how much there is to compress.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/benchpath.h"
#include "controller/persist_document.h"
#include "controller/persist_keys.h"
#include "controller/persist_openraster.h"
#include "core/constants.h"
#include "layers/layeredpainter.h"
#include "platform/keyedarchive.h"
#include "platform/openraster.h"

namespace {

// Four timings share one painted picture, which is built the first time a benchmark asks for it
// and then kept for the rest of the run. The two writing benchmarks encode that picture anew on
// every pass, while the two reading ones encode it once before their loop and decode those same
// bytes each time. Each reports the encoded size beside its time, so speed and file size can be
// compared together. Building the picture happens before the timed loops.
constexpr int kW = 2160, kH = 3840;

// Fills the layer with its paper colour, then stamps filled discs along a seeded path, writing
// straight into the 16-bit buffer. The seed shifts both the path and the red values, so layers
// with different seeds differ, yet each run paints the same picture.
void strokes(SketchPainter* l, unsigned seed)
{
    const uint16_t paper = SketchPainter::pack_color(l->paper_color);
    std::fill_n(l->buf, size_t(l->width) * size_t(l->height), paper);
    const auto path = bench::make_path({l->width, l->height}, 40, 400, seed);
    for (size_t i = 1; i < path.size(); ++i) {
        const bench::Point a = path[i - 1], b = path[i];
        // The longer axis sets the number of steps, at most four pixels apart before rounding: a
        // move of 40 across and 10 down gives 40 / 4 + 1 = 11 steps, so 12 dabs. The added 1 also
        // keeps the division below from dividing by zero when both points coincide.
        const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / 4 + 1;
        // Masking with 255 wraps the components into range: for i = 1 and seed 11, red is 7 + 440
        // = 447, which becomes 191, and green is 3.
        const uint16_t color = SketchPainter::pack_color(ZuColor(int(i * 7 + seed * 40) & 255, int(i * 3) & 255, 90));
        for (int s = 0; s <= steps; ++s) {
            const int cx = a.x + (b.x - a.x) * s / steps, cy = a.y + (b.y - a.y) * s / steps;
            for (int dy = -14; dy <= 14; ++dy)
                for (int dx = -14; dx <= 14; ++dx)
                    if (dx * dx + dy * dy <= 196 && cx + dx >= 0 && cx + dx < l->width && cy + dy >= 0 &&
                        cy + dy < l->height)
                        l->buf[(cy + dy) * l->width + cx + dx] = color;
        }
    }
}

struct Picture {
    LayeredPainter lp{kW, kH};
    Picture()
    {
        // Whatever number of layers the painter starts with, the two loops bring it to exactly
        // three, which the fixed indices below rely on.
        while (lp.numOfLayers() < 3)
            lp.createLayer();
        while (lp.numOfLayers() > 3)
            lp.deleteLayer(lp.numOfLayers() - 1);
        const int methods[3] = {kCompNormal, kCompMul, kCompNormal};
        for (int i = 0; i < 3; ++i) {
            lp.layers[size_t(i)]->composition_method = methods[i];
            lp.layers[size_t(i)]->alpha = 200;
            strokes(lp.layers[size_t(i)], unsigned(11 + i));
        }
        // The strokes bypassed the painter's own drawing calls, so the whole canvas is updated
        // here before anyone asks for the merged picture.
        lp.updateRect(lp.wholeCanvas());
    }
};

// A function-local static, so construction waits for the first call and later benchmarks reuse the
// same object. Callers fetch it before their loop to keep the painting out of the timing.
Picture& picture()
{
    static Picture p;
    return p;
}

// Gathering the layers and fetching the merged picture both happen here, so the export timing
// includes them as well as the encoding.
std::vector<uint8_t> exported(LayeredPainter& lp)
{
    std::vector<uint8_t> bytes;
    std::string why;
    platform::encodeOpenRaster(persist::openRasterOf(lp), lp.getUIImage(ZuRect()), &bytes, &why);
    return bytes;
}

std::vector<uint8_t> archived(const LayeredPainter& lp)
{
    std::vector<uint8_t> data;
    KeyedArchiver a(data);
    a.encodeInt(lp.numOfLayers(), persist::kNumOfLayersKey);
    a.encodeInt(lp.width, persist::kImageWidthKey);
    a.encodeInt(lp.height, persist::kImageHeightKey);
    // One scratch vector serves every layer, so each layer's bytes are encoded before the next
    // conversion may reuse it.
    std::vector<uint8_t> scratch;
    for (int i = 0; i < lp.numOfLayers(); ++i) {
        const SketchPainter& L = *lp.layers[size_t(i)];
        a.encodeInt(L.composition_method, persist::layerKey(persist::kCompositionMethodKeyI, i));
        a.encodeInt(int32_t(L.alpha), persist::layerKey(persist::kPaperAlphaKeyI, i));
        a.encodeInt(L.paper_color.red, persist::layerKey(persist::kPaperRedKeyI, i));
        a.encodeInt(L.paper_color.green, persist::layerKey(persist::kPaperGreenKeyI, i));
        a.encodeInt(L.paper_color.blue, persist::layerKey(persist::kPaperBlueKeyI, i));
        const size_t count = size_t(lp.width) * size_t(lp.height);
        // Two bytes per 16-bit pixel: 2160 x 3840 is 8,294,400 pixels, or 16,588,800 bytes a
        // layer.
        a.encodeBytes(persist::rasterBytes(L.buf, count, &scratch), count * 2,
                      persist::layerKey(persist::kPixelsKeyI, i));
    }
    // The archiver writes into data, so encoding has to be finished before the vector is returned.
    a.finishEncoding();
    return data;
}

void counters(benchmark::State& state, size_t bytes)
{
    state.counters["MB file"] = double(bytes) / 1e6;
}

void BM_OpenRasterExport(benchmark::State& state)
{
    LayeredPainter& lp = picture().lp;
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = exported(lp);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    counters(state, size);
}

void BM_OpenRasterImport(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = exported(picture().lp);
    for (auto _ : state) {
        // Fresh results on each pass keep one import from reusing what the last one filled.
        platform::OraPicture ora;
        persist::StoredPicture stored;
        const platform::OraReadResult r =
            platform::readOpenRasterBytes(bytes.data(), bytes.size(), persist::openRasterLimits(), &ora);
        // The short circuit means the conversion to layers runs only on a picture that was read
        // successfully.
        if (!r.ok || !persist::pictureOfOpenRaster(ora, &stored, nullptr).ok)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(stored.layers.data());
    }
    counters(state, bytes.size());
}

void BM_ArchiveSave(benchmark::State& state)
{
    LayeredPainter& lp = picture().lp;
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> data = archived(lp);
        size = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    counters(state, size);
}

void BM_ArchiveRead(benchmark::State& state)
{
    const std::vector<uint8_t> data = archived(picture().lp);
    for (auto _ : state) {
        persist::StoredPicture stored;
        if (!persist::readDocument(data.data(), data.size(), kW, kH, &stored, persist::ReadSize::Own).ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(stored.layers.data());
    }
    counters(state, data.size());
}

} // namespace

// Each timing runs for at least two seconds, so that slow passes are still repeated where they
// fit.
BENCHMARK(BM_OpenRasterExport)->Name("openraster/export")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenRasterImport)->Name("openraster/import")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArchiveSave)->Name("archive/save")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArchiveRead)->Name("archive/read")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
