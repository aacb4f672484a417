// The usage recorder: one polling pass's bookkeeping for N interfaces, and
// one flush of 1000 interfaces (goal: under 20 ms, one transaction), on a
// real file in a temporary folder.
#include "UsageRecorder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
class TBenchFolder {
public:
    TBenchFolder() {
        std::random_device entropy;
        path_ = fs::temp_directory_path() / ("ostrel-usage-bench-" + std::to_string(entropy()));
        fs::create_directories(path_);
    }
    ~TBenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path File() const { return path_ / "usage.sqlite"; }

private:
    fs::path path_;
};

// N interfaces with identities like the Linux backend's (a hardware address)
// and counters that move every pass.
struct TBenchInterfaces {
    explicit TBenchInterfaces(int count) {
        for (int i = 0; i < count; ++i) {
            char address[32];
            std::snprintf(address, sizeof address, "52:54:00:%02x:%02x:%02x", (i >> 16) & 0xFF,
                          (i >> 8) & 0xFF, i & 0xFF);
            identities.emplace_back(address);
            names.push_back("veth" + std::to_string(i));
        }
        for (int i = 0; i < count; ++i) {
            samples.push_back({identities[static_cast<std::size_t>(i)],
                               names[static_cast<std::size_t>(i)], "bench link", 0, 0,
                               10'000'000'000});
        }
    }
    void Advance() {
        for (TUsageSample& sample : samples) {
            sample.InOctets += 1500;
            sample.OutOctets += 64;
        }
    }
    std::vector<std::string> identities;
    std::vector<std::string> names;
    std::vector<TUsageSample> samples;
};

int CountCommit(void* commits) {
    ++*static_cast<int*>(commits);
    return 0;
}

// Record: monotonic time moves a microsecond a pass, so no flush falls
// inside the measurement; the pass's own cost alone.
void BM_RecordPass(benchmark::State& state) {
    TBenchFolder folder;
    TUsageRecorder recorder(folder.File());
    recorder.Open(true);
    TBenchInterfaces interfaces(static_cast<int>(state.range(0)));
    steady_clock::time_point monotonic{};
    const system_clock::time_point wall = system_clock::now();
    recorder.Record(interfaces.samples, monotonic, wall);
    for (auto _ : state) {
        interfaces.Advance();
        monotonic += microseconds(1);
        recorder.Record(interfaces.samples, monotonic, wall);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["pending_octets"] = static_cast<double>(recorder.PendingOctets());
}
BENCHMARK(BM_RecordPass)->Arg(1)->Arg(10)->Arg(1000);

// One flush of N interfaces that each carried something since the last:
// N day rows added to in one transaction. `first` also writes every
// interface's row (names, description), as the first flush of a run does.
void BM_Flush(benchmark::State& state) {
    const bool first = state.range(1) != 0;
    TBenchFolder folder;
    auto recorder = std::make_unique<TUsageRecorder>(folder.File());
    recorder->Open(true);
    TBenchInterfaces interfaces(static_cast<int>(state.range(0)));
    steady_clock::time_point monotonic{};
    const system_clock::time_point wall = system_clock::now();
    recorder->Record(interfaces.samples, monotonic, wall);
    int commits = 0;
    sqlite3_commit_hook(recorder->Store().Database().Handle(), CountCommit, &commits);
    std::int64_t flushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) {
            // A new run over the same file: its first flush names every interface.
            sqlite3_commit_hook(recorder->Store().Database().Handle(), nullptr, nullptr);
            recorder = std::make_unique<TUsageRecorder>(folder.File());
            recorder->Open(true);
            recorder->Record(interfaces.samples, monotonic, wall);
            sqlite3_commit_hook(recorder->Store().Database().Handle(), CountCommit, &commits);
        }
        interfaces.Advance();
        monotonic += microseconds(1);
        recorder->Record(interfaces.samples, monotonic, wall);
        state.ResumeTiming();
        if (!recorder->Flush()) {
            state.SkipWithError(recorder->Status().Reason.c_str());
            break;
        }
        ++flushes;
    }
    sqlite3_commit_hook(recorder->Store().Database().Handle(), nullptr, nullptr);
    state.counters["commits_per_flush"] =
        flushes ? static_cast<double>(commits) / static_cast<double>(flushes) : 0.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Flush)->Args({1000, 0})->Args({1000, 1})->Args({10, 0})->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
