// The tray icon's work in a second: the key of what the picture shows, the
// comparison with the last one set, and, when it changed, drawing it and
// making the bytes the panel fetches. Budget: 100 µs of CPU a second, and a
// pass comes once a second, so one iteration of the "changed" cases must
// stay under 100 µs.
#include "StatusNotifierItemLinux.h"
#include "TrayPicture.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Icon side in device-independent pixels and the device pixel ratio.
void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({16, 1})->Args({22, 1})->Args({16, 2})->Args({24, 2})->Args({32, 2});
}

// Every second a new picture: the bars alternate between two heights.
void TrayPictureChanged(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const double ratio = static_cast<double>(state.range(1));
    TTrayPictureGate gate;
    TMonotonicTime now{};
    std::uint64_t second = 0;
    for (auto _ : state) {
        now += std::chrono::seconds(1);
        const std::uint64_t down = (++second % 2 == 0) ? 300'000 : 700'000;
        const TTrayPictureKey key =
            TrayPictureKey(down, 1'000'000 - down, TrayScale(1'000'000, 400'000), size, ratio);
        if (const std::optional<QImage> picture = gate.Offer(key, now)) {
            benchmark::DoNotOptimize(SniPixmap(*picture));
        } else {
            state.SkipWithError("a changed picture was not set");
        }
    }
}
BENCHMARK(TrayPictureChanged)->Apply(Sizes)->ArgNames({"size", "ratio"});

// Every second new figures that the bars cannot tell apart (none near a
// rounding edge at these sizes): nothing to set.
void TrayPictureUnchanged(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const double ratio = static_cast<double>(state.range(1));
    TTrayPictureGate gate;
    TMonotonicTime now{};
    gate.Offer(TrayPictureKey(510'000, 240'000, 1'000'000, size, ratio), now);
    std::uint64_t second = 0;
    for (auto _ : state) {
        now += std::chrono::seconds(1);
        const std::uint64_t wobble = ++second % 7;
        const TTrayPictureKey key =
            TrayPictureKey(510'000 + wobble, 240'000 - wobble, 1'000'000, size, ratio);
        if (gate.Offer(key, now)) {
            state.SkipWithError("an unchanged picture was set");
        }
    }
}
BENCHMARK(TrayPictureUnchanged)->Apply(Sizes)->ArgNames({"size", "ratio"});

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
