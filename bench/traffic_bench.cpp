// Cost of one polling update of a record and of the figure texts.
#include "IPHLPAPI.h"
#include "TrafficUnit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void BM_Update(benchmark::State& state) {
    auto row = std::make_unique<MIB_IFROW>();
    std::memset(row.get(), 0, sizeof(MIB_IFROW));
    row->dwIndex = 1;
    TTraffic traffic(*row, {});
    std::uint32_t in = 0;
    std::uint32_t out = 0;
    for (auto _ : state) {
        // A steady link: a varying amount each second, so peaks and averages
        // keep moving, and the counters wrap now and then.
        in += 1'250'000 + (in & 0xFFF);
        out += 125'000 + (out & 0xFF);
        traffic.Update(in, out, 1'000'000'000);
        benchmark::DoNotOptimize(traffic.AvgInPerSec);
        benchmark::DoNotOptimize(traffic.AvgOutPerSec);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Update);

void BM_FormatByteCount(benchmark::State& state) {
    const TNumberSeparators separators;
    std::uint64_t octets = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatByteCount(octets, separators));
        octets += 4099;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatByteCount)->Arg(512)->Arg(1 << 25)->Arg(int64_t{1} << 45);

void BM_FormatBitRate(benchmark::State& state) {
    const TNumberSeparators separators{"\u202F", ","};
    std::uint32_t bits = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatBitRate(bits, separators));
        bits += 7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatBitRate)->Arg(999)->Arg(100'000'000)->Arg(4'000'000'000);

} // namespace
