// The usage recorder: one polling pass's bookkeeping for N interfaces, and
// one flush of 1000 interfaces (goal: under 20 ms, one transaction), on a
// real file in a temporary folder; the page's overview of 1000 interfaces;
// ostrel --usage --period=hourly over 31 days of 1000 interfaces (goal:
// under 1 s).
#include "UsageExport.h"
#include "UsageRecorder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <ostream>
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
// N day and hour rows added to in one transaction. `first` also writes every
// interface's row (names, description), as the first flush of a run does;
// `boot` keeps every interface's counters too, as the window does.
void BM_Flush(benchmark::State& state) {
    const bool first = state.range(1) != 0;
    const bool boot = state.range(2) != 0;
    TBenchFolder folder;
    const auto open = [&] {
        auto made = std::make_unique<TUsageRecorder>(folder.File());
        made->Open(true);
        if (boot) {
            made->SetBootIdentity("linux-boot:bench");
        }
        return made;
    };
    auto recorder = open();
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
            recorder = open();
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
BENCHMARK(BM_Flush)
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 0, 1})
    ->Args({10, 0, 0})
    ->Unit(benchmark::kMillisecond);

// Takes what is written and keeps only its length: the formatting and the
// reading are measured, not a terminal.
class TCountingBuffer : public std::streambuf {
public:
    std::uint64_t Count() const { return count_; }

protected:
    int_type overflow(int_type c) override {
        ++count_;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count_ += static_cast<std::uint64_t>(n);
        return n;
    }

private:
    std::uint64_t count_ = 0;
};

// A store of 1000 interfaces with 31 days of every hour and day, made once.
class TFullStore {
public:
    static TFullStore& Get() {
        static TFullStore store;
        return store;
    }
    std::filesystem::path File() const { return folder_.File(); }
    static constexpr int Interfaces = 1000;
    static constexpr int Days = 31;
    const TDay Last{year{2025}, month{3}, day{31}};

private:
    TFullStore() {
        TUsageStore store(folder_.File());
        store.Open();
        TBenchInterfaces interfaces(Interfaces);
        for (int d = 0; d < Days; ++d) {
            const TDay date{sys_days{Last} - days{Days - 1 - d}};
            std::vector<TInterfaceBatch> batches;
            for (int i = 0; i < Interfaces; ++i) {
                TInterfaceBatch& batch = batches.emplace_back();
                batch.Identity = interfaces.identities[static_cast<std::size_t>(i)];
                batch.Name = interfaces.names[static_cast<std::size_t>(i)];
                batch.Description = "bench link";
                for (unsigned h = 0; h < 24; ++h) {
                    const TUsageTotals totals{1'000'000u + h * 1000u + static_cast<unsigned>(i),
                                              50'000u + h};
                    batch.Hours[{date, h}] = totals;
                    batch.Days[date] += totals;
                }
            }
            store.Write(batches);
        }
    }
    TBenchFolder folder_;
};

// ostrel --usage --period=hourly (--format=json): 744,000 hour rows.
void BM_ExportHourly(benchmark::State& state) {
    TFullStore& full = TFullStore::Get();
    const auto format = static_cast<TExportFormat>(state.range(0));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Opened each time, as the command line does.
        TUsageStore store(full.File());
        store.Open();
        TCountingBuffer sink;
        std::ostream out(&sink);
        WriteUsageExport(&store, {format, TExportPeriod::Hourly, std::nullopt, full.Last}, out);
        bytes = sink.Count();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["rows"] = TFullStore::Interfaces * TFullStore::Days * 24;
}
BENCHMARK(BM_ExportHourly)
    ->Arg(static_cast<int>(TExportFormat::Csv))
    ->Arg(static_cast<int>(TExportFormat::Json))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The usage page's list: every interface's today and month period, from the
// store and from memory.
void BM_Overview(benchmark::State& state) {
    TFullStore& full = TFullStore::Get();
    TUsageRecorder recorder(full.File());
    recorder.Open(false);
    const system_clock::time_point now = sys_days{full.Last} + hours(12);
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = recorder.Overview(now).size();
    }
    state.counters["interfaces"] = static_cast<double>(listed);
}
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
