// Snapshots of a record's history: the points of each span as figures per
// second with their kinds and ages, checked against the rings they come
// from; when the newest point ended by the record's clocks; and what a
// snapshot tells of its points.
#include "HistorySnapshot.h"
#include "HistorySnapshotTables.h"
#include "TrafficTestSupport.h"
#include "TrafficUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr THistoryKind C = THistoryKind::Counted;
constexpr THistoryKind S = THistoryKind::Spread;
constexpr THistoryKind G = THistoryKind::Gap;

const TDateTime Now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 14h;

class HistorySnapshotTest : public testing::Test {
protected:
    // A pass `intervals` after the last; the counters moved by in and out.
    void Pass(std::uint64_t in, std::uint64_t out, std::uint64_t intervals = 1) {
        monotonic += static_cast<int>(intervals) * PollingInterval;
        inCounter += in;
        outCounter += out;
        traffic->Update(inCounter, outCounter, 0, monotonic, intervals);
    }
    void Passes(int count, std::uint64_t in, std::uint64_t out) {
        for (int i = 0; i < count; ++i) {
            Pass(in, out);
        }
    }
    void FrozenPasses(int count) {
        traffic->Freeze();
        Passes(count, 0, 0);
        traffic->Unfreeze();
    }
    THistorySnapshot Take(THistorySpan span) const {
        return TakeHistorySnapshot(*traffic, span, Now, monotonic);
    }

    TMonotonicTime monotonic{5h};
    TMonotonicClockScope monotonicClock{[this] { return monotonic; }};
    TScriptedAddressTable addresses;
    std::unique_ptr<MIB_IFROW> row = MakeRow({1, 0, 0, 0});
    std::unique_ptr<TTraffic> traffic = std::make_unique<TTraffic>(*row, 0, 0, 0, TTrafficEvent());
    std::uint64_t inCounter = 0;
    std::uint64_t outCounter = 0;
};

// Every point of both spans is its ring's point: octets over the intervals
// it counted, its kind, and its age; as many points as the ring holds.
void ExpectTheRings(const THistorySnapshot& snapshot, const TTraffic& traffic) {
    const THistory& history = traffic.History;
    const bool hour = snapshot.span == THistorySpan::OneHour;
    ASSERT_EQ(snapshot.count, hour ? history.HourCount() : history.IntervalCount());
    EXPECT_EQ(snapshot.interfaceIndex, std::optional<std::uint32_t>(traffic.InterfaceIndex));
    for (std::size_t back = 0; back < snapshot.count; ++back) {
        const THistoryPoint ring = hour ? history.Hour(back) : history.Interval(back);
        const double intervals = ring.intervals == 0 ? 1 : ring.intervals;
        const THistorySnapshotPoint expected{static_cast<double>(ring.inOctets) / intervals,
                                             static_cast<double>(ring.outOctets) / intervals,
                                             ring.kind, hour ? history.HourPointAge(back) : back};
        ASSERT_EQ(snapshot.points[back], expected) << "back " << back;
    }
}

// What the history graph's tests draw: 150 intervals of 1000 B down and
// 500 B up, a peak of 4000 B, ten frozen passes whose octets the next pass
// spreads over eleven intervals, 100 intervals more, and 20 frozen passes.
TEST_F(HistorySnapshotTest, FiveMinutesArePerSecondFiguresOfEveryInterval) {
    Passes(150, 1000, 500);
    Pass(4000, 500);
    FrozenPasses(10);
    Pass(22'000, 5'500);
    Passes(100, 1000, 500);
    traffic->Freeze();
    Passes(20, 0, 0);
    const THistorySnapshot snapshot = Take(THistorySpan::FiveMinutes);
    EXPECT_EQ(snapshot, FiveMinuteSnapshot(Now, {
                                                    {20, 0, 0, G},
                                                    {100, 1000, 500, C},
                                                    {11, 2000, 500, S},
                                                    {1, 4000, 500, C},
                                                    {150, 1000, 500, C},
                                                }));
    ExpectTheRings(snapshot, *traffic);
    ExpectTheRings(Take(THistorySpan::OneHour), *traffic);
}

TEST_F(HistorySnapshotTest, HourPointsAreMeansAgedFromThePartialNewestPoint) {
    const struct {
        const char* name;
        std::function<void()> passes;
        THistorySnapshot expected;
    } cases[] = {
        {"1 to 10, then 11 and 12",
         [this] {
             for (std::uint64_t i = 1; i <= 12; ++i) {
                 Pass(i, 2 * i);
             }
         },
         HourSnapshot(Now, {{11.5, 23, C, 0}, {5.5, 11, C, 2}})},
        {"ten intervals, then one more",
         [this] {
             Passes(10, 1000, 0);
             Pass(10'000, 0);
         },
         HourSnapshot(Now, {{10'000, 0, C, 0}, {1000, 0, C, 1}})},
        // The frozen intervals are no part of the mean.
        {"a point half frozen",
         [this] {
             Passes(5, 300, 30);
             FrozenPasses(5);
         },
         HourSnapshot(Now, {{300, 30, C, 0}})},
        {"frozen from its start",
         [this] {
             Passes(10, 300, 30);
             traffic->Freeze();
             Passes(3, 0, 0);
         },
         HourSnapshot(Now, {{0, 0, G, 0}, {300, 30, C, 3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        traffic->ResetCounters();
        traffic->Unfreeze();
        c.passes();
        const THistorySnapshot snapshot = Take(THistorySpan::OneHour);
        EXPECT_EQ(snapshot, c.expected);
        ExpectTheRings(snapshot, *traffic);
    }
}

// Late passes, gaps, same-moment updates and wrapping rings, compared with
// the rings in both spans after every pass.
TEST_F(HistorySnapshotTest, AgreeWithTheRingsOverManyPasses) {
    for (int i = 0; i < 700; ++i) {
        const auto in = static_cast<std::uint64_t>(i % 7 * 1000 + i);
        if (i % 97 == 13) {
            FrozenPasses(i % 5 + 1);
        } else if (i % 41 == 7) {
            Pass(in, in / 3, static_cast<std::uint64_t>(i % 4 + 2));
        } else if (i % 53 == 3) {
            Pass(in, 0, 0);
        } else {
            Pass(in, in / 2);
        }
        for (const THistorySpan span : {THistorySpan::FiveMinutes, THistorySpan::OneHour}) {
            ASSERT_NO_FATAL_FAILURE(ExpectTheRings(Take(span), *traffic)) << "pass " << i;
        }
    }
    EXPECT_EQ(Take(THistorySpan::FiveMinutes).count, THistory::IntervalPoints);
}

// The newest point ended at the record's last update, running or not; the
// others so many polling intervals before it as their ages say.
TEST_F(HistorySnapshotTest, TheNewestPointEndedAtTheLastUpdate) {
    const struct {
        const char* name;
        bool frozen;
        std::chrono::milliseconds since;
        TDateTime newestAt;
    } cases[] = {
        {"just updated", false, 0ms, Now},
        {"updated 2.4 s ago", false, 2400ms, Now - 2400ms},
        {"frozen, just updated", true, 0ms, Now},
        {"frozen, updated 0.5 s ago", true, 500ms, Now - 500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        traffic->ResetCounters();
        Passes(25, 100, 10);
        if (c.frozen) {
            traffic->Freeze();
            Pass(0, 0);
            traffic->Unfreeze();
        }
        monotonic += c.since;
        const THistorySnapshot minutes = Take(THistorySpan::FiveMinutes);
        EXPECT_EQ(minutes.newestAt, c.newestAt);
        EXPECT_EQ(minutes.PointTime(0), c.newestAt);
        EXPECT_EQ(minutes.PointTime(24), c.newestAt - 24s);
        const THistorySnapshot hour = Take(THistorySpan::OneHour);
        EXPECT_EQ(hour.newestAt, c.newestAt);
        // The newest hour point holds 5 or 6 intervals.
        EXPECT_EQ(hour.PointTime(2), c.newestAt - (c.frozen ? 16s : 15s));
        monotonic -= c.since;
    }
}

TEST_F(HistorySnapshotTest, AClearedRecordHasNoPoints) {
    Passes(15, 100, 10);
    traffic->ResetCounters();
    for (const THistorySpan span : {THistorySpan::FiveMinutes, THistorySpan::OneHour}) {
        const THistorySnapshot snapshot = Take(span);
        EXPECT_EQ(snapshot.span, span);
        EXPECT_EQ(snapshot.count, 0u);
        EXPECT_EQ(snapshot.interfaceIndex, std::optional<std::uint32_t>(1));
        EXPECT_FALSE(snapshot.Peak(THistorySeries::Download).has_value());
    }
}

TEST(HistorySnapshot, PeaksAndTheHighestAreOfCountedPoints) {
    const struct {
        const char* name;
        THistorySnapshot snapshot;
        std::optional<std::size_t> downloadPeak;
        std::optional<std::size_t> uploadPeak;
        double highest;
        bool anyCounted;
    } cases[] = {
        {"nothing", FiveMinuteSnapshot(Now, {}), {}, {}, 0, false},
        {"gaps alone", FiveMinuteSnapshot(Now, {{3, 0, 0, G}}), {}, {}, 0, false},
        {"counted zeros", FiveMinuteSnapshot(Now, {{2, 0, 0, C}}), {}, {}, 0, true},
        // Of equal highest points the newest; spread points count.
        {"ties and a spread peak",
         FiveMinuteSnapshot(Now, {{1, 500, 100, C}, {2, 700, 100, C}, {1, 650, 300, S}}), 1, 3, 700,
         true},
        {"upload alone behind a gap",
         FiveMinuteSnapshot(Now, {{1, 0, 0, G}, {1, 0, 5, C}}),
         {},
         1,
         5,
         true},
        // A gap's figures, were there any, are not what was counted.
        {"a gap with figures", FiveMinuteSnapshot(Now, {{1, 9000, 9000, G}, {1, 10, 20, C}}), 1, 1,
         20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.snapshot.Peak(THistorySeries::Download), c.downloadPeak);
        EXPECT_EQ(c.snapshot.Peak(THistorySeries::Upload), c.uploadPeak);
        EXPECT_EQ(c.snapshot.Highest(), c.highest);
        EXPECT_EQ(c.snapshot.AnyCounted(), c.anyCounted);
    }
}

TEST(HistorySnapshot, EqualWhenWhatIsInViewIsEqual) {
    const THistorySnapshot base = FiveMinuteSnapshot(Now, {{3, 100, 10, C}});
    const struct {
        const char* name;
        std::function<void(THistorySnapshot&)> change;
        bool equal;
    } cases[] = {
        {"a point out of view",
         [](THistorySnapshot& s) {
             s.points[3] = {5, 5, C, 3};
         },
         true},
        {"a point in view", [](THistorySnapshot& s) { s.points[2].outPerSecond = 11; }, false},
        {"a kind", [](THistorySnapshot& s) { s.points[0].kind = S; }, false},
        {"an age", [](THistorySnapshot& s) { s.points[1].age = 2; }, false},
        {"one point fewer", [](THistorySnapshot& s) { --s.count; }, false},
        {"the time", [](THistorySnapshot& s) { s.newestAt += 1s; }, false},
        {"the record", [](THistorySnapshot& s) { s.interfaceIndex = 2; }, false},
        {"no record", [](THistorySnapshot& s) { s.interfaceIndex.reset(); }, false},
        {"the span", [](THistorySnapshot& s) { s.span = THistorySpan::OneHour; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THistorySnapshot changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
    }
}

} // namespace
