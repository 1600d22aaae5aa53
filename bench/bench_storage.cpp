// Storage costs of the working state and of documents: one layer saved to the
// preferences (one transaction, synced to disk), and a document of three
// layers archived and read back. memcpy of the same bytes is the peer.
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/keyedarchive.h"
#include "platform/userdefaults.h"

namespace {

// Measures a local preferences database and an in-memory keyed archive with the same synthetic
// pixel data, at two raster sizes. A benchmark's argument is an index into this table, and it
// builds its input before the timed loop. The preferences benchmarks keep their databases in one
// scratch folder, made on first use. Their database objects are local, so they are gone by the
// time main removes that folder after the run.
const int kSizes[][2] = {{480, 800}, {2160, 3840}};

std::string scratchFolder()
{
    static std::string dir = [] {
        // mkdtemp replaces the trailing Xs in place, so the name must be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/qm_bench_storage_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::vector<uint8_t> raster(int w, int h)
{
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 2);
    // Multiplying and shifting gives repeatable bytes that vary, without a random generator: i = 0
    // gives 0, and i = 1 gives 324027, whose low byte is 187.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 2654435761u >> 13);
    return bytes;
}

void setCounters(benchmark::State& state, int w, int h, int layers)
{
    const double pixels = double(w) * h * layers;
    // This kind of counter takes the amount for a single iteration and scales it by the iteration
    // count itself, whereas SetBytesProcessed below needs the total. One 480 x 800 layer counts as
    // 0.384 Mpix and 768,000 bytes per pass.
    state.counters["Mpix/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * 2));
}

void BM_PreferencesSaveLayer(benchmark::State& state)
{
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    UserDefaults defaults(scratchFolder() + "/state-" + std::to_string(w) + ".sqlite3");
    const std::vector<uint8_t> pixels = raster(w, h);
    for (auto _ : state) {
        // The batch is opened before the six writes and committed after them, inside the loop, so
        // each pass pays for a full save. The keys stay the same, so a pass overwrites the
        // previous layer.
        UserDefaults::Batch batch(defaults);
        for (const char* key : {"CompositionMethod:0", "PaperAlpha:0", "PaperRed:0", "PaperGreen:0", "PaperBlue:0"})
            defaults.setInteger(255, key);
        defaults.setObject(pixels, "PixelsKey:0");
        if (!batch.commit())
            state.SkipWithError("save failed");
    }
    setCounters(state, w, h, 1);
}

void BM_PreferencesLoadLayer(benchmark::State& state)
{
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    UserDefaults defaults(scratchFolder() + "/state-" + std::to_string(w) + ".sqlite3");
    // Stores the layer itself, untimed, so this benchmark also works when a filter runs it without
    // the save benchmark, whose file name it shares.
    defaults.setObject(raster(w, h), "PixelsKey:0");
    for (auto _ : state) {
        auto data = defaults.dataForKey("PixelsKey:0");
        benchmark::DoNotOptimize(data);
    }
    setCounters(state, w, h, 1);
}

// Builds a three-layer archive, reusing one pixel buffer for each layer. Keys end in the layer
// index, as in PixelsKey:0 to PixelsKey:2, and the large size carries 3 x 16,588,800 = 49,766,400
// bytes of pixels.
std::vector<uint8_t> document(const std::vector<uint8_t>& pixels, int w, int h)
{
    std::vector<uint8_t> data;
    KeyedArchiver archiver(data);
    archiver.encodeInt(3, "NumOfLayers");
    archiver.encodeInt(w, "ImageWidth");
    archiver.encodeInt(h, "ImageHeight");
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        for (const char* key : {"CompositionMethod:", "PaperAlpha:", "PaperRed:", "PaperGreen:", "PaperBlue:"})
            archiver.encodeInt(255, key + n);
        archiver.encodeBytes(pixels.data(), pixels.size(), "PixelsKey:" + n);
    }
    archiver.finishEncoding();
    return data;
}

void BM_ArchiveDocument(benchmark::State& state)
{
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    const std::vector<uint8_t> pixels = raster(w, h);
    for (auto _ : state) {
        std::vector<uint8_t> data = document(pixels, w, h);
        benchmark::DoNotOptimize(data.data());
    }
    setCounters(state, w, h, 3);
}

void BM_UnarchiveDocument(benchmark::State& state)
{
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    const std::vector<uint8_t> data = document(raster(w, h), w, h);
    for (auto _ : state) {
        // Made inside the loop so that opening the archive is timed along with fetching the last
        // layer's pixels.
        KeyedUnarchiver reader(data);
        size_t length = 0;
        benchmark::DoNotOptimize(reader.decodeBytes("PixelsKey:2", &length));
    }
    setCounters(state, w, h, 3);
}

void BM_MemcpyPeer(benchmark::State& state)
{
    const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
    const std::vector<uint8_t> from = raster(w, h);
    // Sized up front, which also writes zeros to it, so the loop times copying and not allocation.
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h, 1);
}

} // namespace

// DenseRange(0, 1) runs the indices 0 and 1, one for each row of kSizes; a new row needs a wider
// range here.
BENCHMARK(BM_PreferencesSaveLayer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreferencesLoadLayer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveDocument)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnarchiveDocument)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPeer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Written out instead of using BENCHMARK_MAIN because cleanup has to follow the last benchmark.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so anything left is a mistake. Returning
    // here leaves nothing to clean up, since no benchmark has yet asked for the scratch folder.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The databases of the run are scratch; leave nothing behind in /tmp.
    const std::string command = "rm -rf '" + scratchFolder() + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
