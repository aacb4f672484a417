// Costs of one polling pass's table read on this machine's kernel, beside
// what the read avoids: a second dump and an ethtool question per link.
#include "IPHelper.h"
#include "KernelSource.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReadInterfaceTable(benchmark::State& state) {
    for (auto _ : state) {
        TMIBIfArray rows;
        ReadInterfaceTable(rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ReadInterfaceTable);

void BM_ReadAddressTable(benchmark::State& state) {
    for (auto _ : state) {
        TMibIPAddrArray rows;
        ReadAddressTable(rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ReadAddressTable);

// One rtnetlink link dump, socket included: what a read would pay twice if
// the fill call dumped again.
void BM_LinkDump(benchmark::State& state) {
    std::vector<ostrel::rtnl::TLinkInfo> links;
    for (auto _ : state) {
        links.clear();
        benchmark::DoNotOptimize(ostrel::rtnl::DumpKernelLinks(links));
    }
    state.counters["links"] = static_cast<double>(links.size());
}
BENCHMARK(BM_LinkDump);

// One ethtool speed question, what every link would cost every pass
// without the cache.
void BM_LinkSpeedQuestion(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ostrel::rtnl::KernelLinkSpeedMbps("lo"));
    }
}
BENCHMARK(BM_LinkSpeedQuestion);

} // namespace
