// The usage page handed every interface's figures and drawn: what the
// window does when the page comes in front, and once a flush while it
// stays. Budget: 16 ms for 1000 interfaces, one frame.
#include "TUsageView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A fixed date, so the page's contents don't change with the day the benchmark runs.
constexpr TDay Today = std::chrono::year{2024} / 5 / 10;

// The seed changes only the figures, never identities or names, so two seeds give the same
// interfaces with new traffic.
std::vector<TInterfaceOverview> Interfaces(int count, std::uint64_t seed) {
    std::vector<TInterfaceOverview> interfaces;
    interfaces.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TInterfaceOverview row;
        row.Identity = "52:54:00:00:" + std::to_string(i);
        row.Name = "veth" + std::to_string(i);
        row.Description = "Virtual Ethernet pair " + std::to_string(i);
        const auto n = static_cast<std::uint64_t>(i) + seed;
        // At these counts only the second remainder wraps: n = 10 gives 79,190 in, and 1,047,290 -
        // 999,983 = 47,307 out.
        row.Today = {n * 7919 % 1'000'000'007, n * 104729 % 999'983};
        row.ThisPeriod = {row.Today.In * 9, row.Today.Out * 11};
        row.Period = MonthPeriodOf(Today, 1);
        // Every third row has an allowance. Dividing by 1e8 turns octets into percent of
        // 10,000,000,000.
        if (i % 3 == 0) {
            row.Settings.Allowance = 10'000'000'000;
            row.Level = TAllowanceLevel::Normal;
            row.SharePercent = static_cast<double>(row.ThisPeriod.Both()) / 1e8;
        }
        interfaces.push_back(std::move(row));
    }
    return interfaces;
}

TUsageSummary Summary() {
    TUsageSummary summary;
    summary.Period = MonthPeriodOf(Today, 1);
    summary.PeriodDays.assign(static_cast<std::size_t>(summary.Period.DayCount()), {});
    // Writes indices 0 to 9 unchecked, so the period needs at least ten days; the last one filled
    // also serves as today's total.
    for (std::size_t day = 0; day < 10; ++day) {
        summary.PeriodDays[day] = {day * 1'000'000, day * 10'000};
    }
    summary.Today = summary.PeriodDays[9];
    summary.Settings.Allowance = 10'000'000'000;
    summary.Level = TAllowanceLevel::Normal;
    summary.SharePercent = 12.5;
    // Set by hand to agree with the share, not summed from the days above: 12.5 % used leaves
    // 8,750,000,000, which over the 22 days from 10 to 31 May is 397,727,272 a day, rounded down.
    summary.Outlook = TAllowanceOutlook{4'000'000'000, 8'750'000'000, 22, 397'727'272};
    return summary;
}

// range(0) interfaces; range(1) 1: the same interfaces as last time with new
// figures (a refresh), 0: another list (the page coming in front).
void UsagePageShown(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool sameInterfaces = state.range(1) != 0;
    TUsageView view(nullptr);
    view.show();
    const std::vector<TInterfaceOverview> lists[] = {Interfaces(count, 1), Interfaces(count, 2)};
    std::vector<TInterfaceOverview> other = Interfaces(count, 3);
    // The suffix makes every identity differ from those in both lists, so alternating with this
    // one replaces all the rows.
    for (auto& row : other) {
        row.Identity += "-other";
    }
    std::unordered_set<std::string> hidden;
    for (int i = 0; i < count; i += 10) {
        hidden.insert(lists[0][static_cast<std::size_t>(i)].Identity);
    }
    std::array<TUsageTotals, 24> hours{};
    for (std::size_t hour = 0; hour < hours.size(); ++hour) {
        hours[hour] = {hour * 100'000, hour * 1'000};
    }
    const TUsageSummary summary = Summary();
    // Sized in device pixels, then given the view's ratio so that painting still uses the view's
    // own coordinates.
    QImage frame(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view.devicePixelRatio());
    std::size_t pass = 0;
    for (auto _ : state) {
        ++pass;
        // A copy, because the view takes the list by move and the source is needed again two
        // passes later. Copying counts in the measured time.
        std::vector<TInterfaceOverview> handed =
            sameInterfaces ? lists[pass % 2] : (pass % 2 == 0 ? lists[0] : other);
        view.ShowInterfaces(std::move(handed), hidden);
        view.Show(lists[0][0].Identity, summary, {}, Today);
        view.ShowHours(Today, hours);
        QPainter painter(&frame);
        view.render(&painter);
        // Painting must be finished before the image's bytes are read.
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(UsagePageShown)
    ->ArgsProduct({{10, 1000}, {0, 1}})
    ->ArgNames({"interfaces", "same"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each removed the options they know by now, so anything
    // left is a mistake and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
