// The time from handing a finished stroke to the history journal until it is
// on disk (committed and synced): a ~2 KB body with a ~20 KB undo block, one
// at a time, as strokes come. The median and the 99th percentile are the
// figures; a stroke must be kept well within 100 ms of the lift.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "platform/historystore.h"

namespace {

std::string scratchFolder()
{
    static std::string dir = [] {
        char name[] = "/tmp/qm_bench_history_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::vector<uint8_t> filler(size_t n, uint64_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i + seed) * 2654435761u >> 13);
    return v;
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

void BM_JournalAppend(benchmark::State& state)
{
    HistoryStore store(scratchFolder() + "/state.sqlite3");
    if (!store.ok()) {
        state.SkipWithError(("the journal cannot be opened: " + store.status().why).c_str());
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    uint64_t onDisk = 0;
    store.setOnCommitted([&](uint64_t last) {
        {
            std::lock_guard lock(m);
            onDisk = last;
        }
        cv.notify_all();
    });
    const std::vector<uint8_t> body = filler(2 * 1024, 1);
    const std::vector<uint8_t> undo = filler(20 * 1024, 2);
    std::vector<double> samples;
    uint64_t id = 0;
    for (auto _ : state) {
        HistoryStepRow row{++id, 1, body, undo};
        const auto start = std::chrono::steady_clock::now();
        store.append(std::move(row));
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return onDisk >= id; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        lock.unlock();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    if (!store.status().ok)
        state.SkipWithError(store.status().why.c_str());
}
BENCHMARK(BM_JournalAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

BENCHMARK_MAIN();
