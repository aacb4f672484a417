// The history rings: filling, wrapping, the 10-to-1 hour points, gaps and
// the spans spread over them, clearing, the packed storage; then the rings
// as TTraffic::Update feeds them.
#include "TrafficHistory.h"
#include "HeapInUse.h"
#include "HistoryReference.h"
#include "TrafficTestSupport.h"
#include "TrafficUnit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives THistory with scripted and random updates and compares its points with written-out values
// and with THistoryReference, a second model fed by the same calls. Updates enter as counted
// octets or as gaps, each with the number of intervals since the one before. They land in a ring
// of 300 single intervals and a ring of 360 hour points of up to ten intervals each. Gaps stay
// pending until a later running update spreads its octets over them. Further tests check the
// packed storage and the memory used, and the fixture at the end has TTraffic::Update feed the
// rings.
constexpr THistoryKind C = THistoryKind::Counted;
constexpr THistoryKind S = THistoryKind::Spread;
constexpr THistoryKind G = THistoryKind::Gap;
// Octets one interval can hold in a direction; larger amounts are kept at this value and do not
// wrap.
constexpr std::uint64_t Limit = THistory::IntervalOctetsLimit;

// One step of a script, applied `repeat` times. newIntervals counts the intervals since the
// previous step, including its own: 1 is the normal pace, more is a late update, and 0 adds to the
// newest interval.
struct TOp {
    bool running;
    std::uint64_t in;
    std::uint64_t out;
    std::uint64_t newIntervals;
    std::uint64_t repeat = 1;
};

// Running updates of `in`/`out` octets, each one interval after the last.
TOp Counted(std::uint64_t in, std::uint64_t out, std::uint64_t repeat = 1) {
    return {true, in, out, 1, repeat};
}
// A running update that comes `intervals` after the last.
TOp Late(std::uint64_t intervals, std::uint64_t in, std::uint64_t out) {
    return {true, in, out, intervals};
}
// A further running update within the same pass.
TOp SamePass(std::uint64_t in, std::uint64_t out) {
    return {true, in, out, 0};
}
TOp Gaps(std::uint64_t intervals) {
    return {false, 0, 0, intervals};
}
// A repeat of 0 marks the clearing step; Apply and RingTest both test for it before they look at
// `running`.
const TOp ClearOp{false, 0, 0, 0, 0};

void Apply(THistory& history, const TOp& op) {
    if (op.repeat == 0) {
        history.Clear();
        return;
    }
    // Each repetition is a call of its own: Counted(10, 0, 7) makes seven calls of one interval,
    // where Late(3, 10, 3) makes a single call that stands for three.
    for (std::uint64_t i = 0; i < op.repeat; ++i) {
        if (op.running) {
            history.AppendCounted(op.in, op.out, op.newIntervals);
        } else {
            history.AppendGaps(op.newIntervals);
        }
    }
}

struct TPointCase {
    std::uint64_t in, out;
    std::uint32_t intervals;
    THistoryKind kind;
};

bool operator==(const THistoryPoint& a, const TPointCase& b) {
    return a.inOctets == b.in && a.outOctets == b.out && a.intervals == b.intervals &&
           a.kind == b.kind;
}

void PrintTo(const TPointCase& p, std::ostream* os) {
    PrintTo(THistoryPoint{p.in, p.out, p.intervals, p.kind}, os);
}

struct TRingCase {
    const char* name;
    std::vector<TOp> ops;
    // Newest first; only as many as given are compared.
    std::vector<TPointCase> intervals;
    std::size_t intervalCount;
    std::vector<TPointCase> hours;
    std::size_t hourCount;
    // Gaps not yet filled when the script ends; a running update that brings a new interval sets
    // this back to 0.
    std::uint64_t pendingGaps;
};

// A gap adds nothing to an hour point's `intervals`, which counts only the running ones: seven
// intervals of 10 and five gaps make a point of 70 over 7, then a second point that is all gap.
// One spread share marks the whole hour point as Spread. Remainders go to the oldest shares: 10
// octets over three intervals are 4, 3 and 3.
const std::vector<TRingCase> RingCases = {
    {"Empty", {}, {}, 0, {}, 0, 0},
    {"ThreeCountedIntervals",
     {Counted(100, 1), Counted(200, 2), Counted(300, 3)},
     {{300, 3, 1, C}, {200, 2, 1, C}, {100, 1, 1, C}},
     3,
     {{600, 6, 3, C}},
     1,
     0},
    {"QuietIntervalsAreCountedZeros",
     {Counted(0, 0, 4)},
     {{0, 0, 1, C}, {0, 0, 1, C}},
     4,
     {{0, 0, 4, C}},
     1,
     0},
    // 1..25: the hour points are 1..10, 11..20 and the partial 21..25.
    {"HourPointsSumTenIntervals",
     [] {
         std::vector<TOp> ops;
         for (std::uint64_t i = 1; i <= 25; ++i) {
             ops.push_back(Counted(i, 2 * i));
         }
         return ops;
     }(),
     {{25, 50, 1, C}},
     25,
     {{115, 230, 5, C}, {155, 310, 10, C}, {55, 110, 10, C}},
     3,
     0},
    {"IntervalRingKeepsTheLast300",
     [] {
         // Five more than the interval ring holds: intervals 1 to 5 fall out of it, but their hour
         // point remains. That gives 30 full points and a partial one of 301 to 305, which sum to
         // 1515.
         std::vector<TOp> ops;
         for (std::uint64_t i = 1; i <= 305; ++i) {
             ops.push_back(Counted(i, 0));
         }
         return ops;
     }(),
     {{305, 0, 1, C}, {304, 0, 1, C}},
     300,
     {{1515, 0, 5, C}, {2955, 0, 10, C}},
     31,
     0},
    {"HourRingKeepsTheLast360Points",
     {Counted(1, 1, 3600), Counted(7, 7, 15)},
     {{7, 7, 1, C}},
     300,
     {{35, 35, 5, C}, {70, 70, 10, C}, {10, 10, 10, C}},
     360,
     0},
    {"FrozenIntervalsAreGaps",
     {Counted(50, 5), Gaps(1), Gaps(1)},
     {{0, 0, 0, G}, {0, 0, 0, G}, {50, 5, 1, C}},
     3,
     {{50, 5, 1, C}},
     1,
     2},
    // Three gaps and the update's own interval share 1001 octets: 251 for
    // the oldest, 250 for the others.
    {"FirstRunningUpdateSpreadsOverTheGaps",
     {Counted(8, 8), Gaps(1), Gaps(1), Gaps(1), Counted(1001, 4)},
     {{250, 1, 1, S}, {250, 1, 1, S}, {250, 1, 1, S}, {251, 1, 1, S}, {8, 8, 1, C}},
     5,
     {{1009, 12, 5, S}},
     1,
     0},
    {"LateUpdateSpreadsOverItsIntervals",
     {Counted(1, 1), Late(3, 10, 3)},
     {{3, 1, 1, S}, {3, 1, 1, S}, {4, 1, 1, S}, {1, 1, 1, C}},
     4,
     {{11, 4, 4, S}},
     1,
     0},
    // Seven counted intervals of 10, six gaps, then 65 octets over the six
    // and one new interval: 10, 10, 9, 9, 9, 9, 9. The first hour point
    // takes the oldest three shares, the second the other four.
    {"SpreadLandsInHourPointsAlreadyBegun",
     {Counted(10, 0, 7), Gaps(6), Counted(65, 0)},
     {{9, 0, 1, S},
      {9, 0, 1, S},
      {9, 0, 1, S},
      {9, 0, 1, S},
      {9, 0, 1, S},
      {10, 0, 1, S},
      {10, 0, 1, S},
      {10, 0, 1, C}},
     14,
     {{36, 0, 4, S}, {99, 0, 10, S}},
     2,
     0},
    {"GapsWhileFrozenCountOnlyInTheMean",
     {Counted(10, 20, 7), Gaps(5)},
     {{0, 0, 0, G}},
     12,
     {{0, 0, 0, G}, {70, 140, 7, C}},
     2,
     5},
    // An hour of sleep: 360,100 octets over 3,600 intervals, the oldest 100
    // of them 101, the others 100. The newest hour point holds one interval,
    // and the oldest kept is beyond the first hundred.
    {"SpanLongerThanTheRingsKeepsItsLastPart",
     {Counted(5, 5), Late(3600, 360'100, 0)},
     {{100, 0, 1, S}},
     300,
     {{100, 0, 1, S}, {1000, 0, 10, S}},
     360,
     0},
    {"FrozenLongerThanTheRings",
     {Counted(5, 5), Gaps(100'000)},
     {{0, 0, 0, G}},
     300,
     {{0, 0, 0, G}},
     360,
     100'000},
    {"SecondUpdateInOnePassAddsToTheNewest",
     {Counted(10, 20), Counted(30, 40), SamePass(5, 6)},
     {{35, 46, 1, C}, {10, 20, 1, C}},
     2,
     {{45, 66, 2, C}},
     1,
     0},
    {"SecondUpdateInOnePassAfterASpreadKeepsTheKind",
     {Counted(1, 1), Late(2, 10, 10), SamePass(1, 0)},
     {{6, 5, 1, S}, {5, 5, 1, S}},
     3,
     {{12, 11, 3, S}},
     1,
     0},
    {"RecordMadeAndUpdatedInOnePass",
     {SamePass(600, 0)},
     {{600, 0, 1, C}},
     1,
     {{600, 0, 1, C}},
     1,
     0},
    {"ClearEmptiesBothRings", {Counted(10, 10, 30), Gaps(4), ClearOp}, {}, 0, {}, 0, 0},
    {"ClearWhileFrozenSpreadsOnlyOverTheIntervalsAfterIt",
     {Counted(10, 10), Gaps(3), ClearOp, Gaps(2), Counted(90, 0)},
     {{30, 0, 1, S}, {30, 0, 1, S}, {30, 0, 1, S}},
     3,
     {{90, 0, 3, S}},
     1,
     0},
    {"IntervalAboveTheLimitIsKeptAtIt",
     {Counted(Limit + 1, 7), Counted(~std::uint64_t{0}, 0, 9)},
     {{Limit, 0, 1, C}, {Limit, 0, 1, C}},
     10,
     {{10 * Limit, 7, 10, C}},
     1,
     0},
    {"SpreadShareAboveTheLimitIsKeptAtIt",
     {Gaps(1), Counted(~std::uint64_t{0}, 0)},
     {{Limit, 0, 1, S}, {Limit, 0, 1, S}},
     2,
     {{2 * Limit, 0, 2, S}},
     1,
     0},
    {"SamePassAdditionStopsAtTheLimit",
     {Counted(Limit - 5, 0), SamePass(100, 0)},
     {{Limit, 0, 1, C}},
     1,
     {{Limit, 0, 1, C}},
     1,
     0},
};

void PrintTo(const TRingCase& c, std::ostream* os) {
    *os << c.name;
}

class RingTest : public testing::TestWithParam<TRingCase> {};

// Replays the script into the history and the reference step by step; the points are read only
// once, after the last step.
TEST_P(RingTest, HoldsThePointsOfItsUpdates) {
    const TRingCase& c = GetParam();
    THistory history;
    THistoryReference reference;
    for (const TOp& op : c.ops) {
        Apply(history, op);
        if (op.repeat == 0) {
            reference.Clear();
            continue;
        }
        for (std::uint64_t i = 0; i < op.repeat; ++i) {
            if (op.running) {
                reference.Counted(op.in, op.out, op.newIntervals);
            } else {
                reference.Gaps(op.newIntervals);
            }
        }
    }
    // Fatal checks, because Interval and Hour are asked below for points that exist only if the
    // counts are right.
    ASSERT_EQ(history.IntervalCount(), c.intervalCount);
    ASSERT_EQ(history.HourCount(), c.hourCount);
    EXPECT_EQ(history.PendingGaps(), c.pendingGaps);
    for (std::size_t back = 0; back < c.intervals.size(); ++back) {
        EXPECT_EQ(history.Interval(back), c.intervals[back]) << "interval " << back << " back";
    }
    for (std::size_t back = 0; back < c.hours.size(); ++back) {
        EXPECT_EQ(history.Hour(back), c.hours[back]) << "hour point " << back << " back";
    }
    // The reference agrees on every point, not only the ones written out.
    EXPECT_EQ(reference.Compare(history), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RingTest, testing::ValuesIn(RingCases),
                         [](const testing::TestParamInfo<TRingCase>& caseInfo) {
                             // This becomes part of the test's name, so it has to be unique and
                             // made of letters, digits or underscores.
                             return std::string(caseInfo.param.name);
                         });

// An age is the number of intervals that ended after the point did. Taking the newest point as
// full would put the next two at 10 and 20 instead of 3 and 13.
TEST(HistoryRings, HourPointAgesCountFromThePartialNewestPoint) {
    THistory history;
    for (int i = 0; i < 23; ++i) {
        history.AppendCounted(1, 1, 1);
    }
    // Points of 3, 10 and 10 intervals, newest first.
    EXPECT_EQ(history.HourPointAge(0), 0u);
    EXPECT_EQ(history.HourPointAge(1), 3u);
    EXPECT_EQ(history.HourPointAge(2), 13u);
}

// Whatever the sequence, the rings hold exactly what the reference holds,
// and while nothing has fallen out of them they hold every octet counted.
TEST(HistoryRings, AgreeWithTheReferenceOverRandomUpdates) {
    // A fixed seed makes a failure repeatable: the run and step in the message lead to the same
    // sequence again.
    std::mt19937_64 random(13);
    for (int run = 0; run < 40; ++run) {
        // Every other run is mostly idle, so that the rings come late.
        const bool quiet = run % 2 == 1;
        THistory history;
        THistoryReference reference;
        std::uint64_t counted = 0;
        std::uint64_t appendedSinceClear = 0;
        for (int step = 0; step < 600; ++step) {
            // Of the 100 values, 15 append gaps, 5 come late, 3 fall in the same pass, 1 clears
            // and 76 are ordinary updates.
            const std::uint64_t dice = random() % 100;
            const bool moves = !quiet || random() % 150 == 0;
            const std::uint64_t in = moves ? random() % 5000 : 0;
            const std::uint64_t out = moves ? random() % 5000 : 0;
            if (dice < 15) {
                const std::uint64_t n = 1 + random() % 4;
                history.AppendGaps(n);
                reference.Gaps(n);
                appendedSinceClear += n;
            } else if (dice < 20) {
                // A throw of 15 can span up to 5,001 intervals, more than the 3,600 the hour ring
                // covers; the other late updates stay within 41.
                const std::uint64_t n = 2 + random() % (dice == 15 ? 5000 : 40);
                history.AppendCounted(in, out, n);
                reference.Counted(in, out, n);
                counted += in + out;
                appendedSinceClear += n;
            } else if (dice < 23) {
                history.AppendCounted(in, out, 0);
                reference.Counted(in, out, 0);
                counted += in + out;
                // An update in the same pass adds an interval only when the history is empty, as
                // it then has no newest one to add to.
                appendedSinceClear += appendedSinceClear == 0 ? 1 : 0;
            } else if (dice == 23) {
                history.Clear();
                reference.Clear();
                counted = appendedSinceClear = 0;
            } else {
                history.AppendCounted(in, out, 1);
                reference.Counted(in, out, 1);
                counted += in + out;
                ++appendedSinceClear;
            }
            ASSERT_EQ(reference.Compare(history, step % 50 == 0
                                                     ? THistoryReference::TDepth::Everything
                                                     : THistoryReference::TDepth::Intervals),
                      "")
                << "run " << run << ", step " << step;
            // The sum is compared only while no interval has left the ring and no gap is pending;
            // past 300 intervals the oldest octets would be missing from it.
            if (appendedSinceClear <= THistory::IntervalPoints && history.PendingGaps() == 0) {
                ASSERT_EQ(reference.OctetsOfNewest(THistory::IntervalPoints), counted);
            }
        }
    }
}

struct TPackedCase {
    std::uint64_t first, second;
    bool flag;
};

// A limit beside a zero shows up any bit that spills from one count into the other or into the
// flag.
TEST(PackedPair, KeepsBothCountsAndTheFlagIndependently) {
    constexpr std::uint64_t L = TPackedPair::Limit;
    const TPackedCase cases[] = {
        {0, 0, false},
        {0, 0, true},
        {L, 0, false},
        {0, L, false},
        {L, L, true},
        {std::uint64_t{1} << 46, 1, false},
        {1, std::uint64_t{1} << 46, true},
        // The bits where the second count crosses from one word to the next.
        {0, (std::uint64_t{1} << 17) - 1, false},
        {0, std::uint64_t{1} << 17, false},
        {0x1234'5678'9ABC, 0x7654'3210'FEDC, true},
    };
    for (const TPackedCase& c : cases) {
        TPackedPair pair;
        pair.Set(c.first, c.second, c.flag);
        EXPECT_EQ(pair.First(), c.first) << c.first << ", " << c.second;
        EXPECT_EQ(pair.Second(), c.second) << c.first << ", " << c.second;
        EXPECT_EQ(pair.Flag(), c.flag) << c.first << ", " << c.second;
    }
    // Two counts and a flag fit in 12 bytes only if the storage needs no eight-byte alignment,
    // which would pad it to 16.
    EXPECT_EQ(sizeof(TPackedPair), 12u);
}

// Hundreds of interfaces that carry nothing cost no rings; the first octets
// bring them, and the points before stay empty.
TEST(HistoryRings, AnIdleHistoryHoldsNoRingsUntilItsFirstOctets) {
    THistory history;
    const std::uint64_t before = HeapInUse();
    // 300 + 20 * 10 + 3 = 503 intervals: enough to wrap the interval ring, and to leave 50 full
    // hour points and a newest one of three.
    const std::size_t idle = THistory::IntervalPoints + 20 * THistory::IntervalsPerHourPoint + 3;
    for (std::size_t i = 0; i < idle; ++i) {
        history.AppendCounted(0, 0, 1);
    }
    EXPECT_EQ(HeapInUse(), before);
    ASSERT_EQ(history.HourCount(), 51u);
    EXPECT_EQ(history.Hour(50).intervals, THistory::IntervalsPerHourPoint);
    EXPECT_EQ(history.Interval(THistory::IntervalPoints - 1).kind, THistoryKind::Counted);

    for (std::size_t i = 0; i < THistory::IntervalsPerHourPoint; ++i) {
        history.AppendCounted(1000 + i, 7, 1);
    }
    EXPECT_GE(HeapInUse(), before + THistory::RingBytes);
    for (std::size_t back = 0; back < THistory::IntervalPoints; ++back) {
        const THistoryPoint point = history.Interval(back);
        const bool recent = back < THistory::IntervalsPerHourPoint;
        // The ten updates carried 1000 to 1009, newest last, so the point `back` steps from the
        // end holds 1009 - back; older ones read zero.
        EXPECT_EQ(point.inOctets, recent ? 1009 - back : 0) << back;
        EXPECT_EQ(point.outOctets, recent ? 7u : 0u) << back;
        EXPECT_EQ(point.kind, THistoryKind::Counted) << back;
    }
    // The ten amounts straddle two hour points: seven complete the partial one (7021) and three
    // begin the next (3024), together 10,045.
    std::uint64_t hourIn = 0;
    for (std::size_t back = 0; back < history.HourCount(); ++back) {
        hourIn += history.Hour(back).inOctets;
    }
    EXPECT_EQ(hourIn, 10 * 1000 + 45u);
}

// A pass touches the record and what it carries: the rings stay apart.
TEST(HistoryRings, TakeAboutEightKilobytesOfWhichTheRecordCarriesLittle) {
    // A packed point takes 12 bytes, so with 300 and 360 points the bound is 12 * 671 + 40 = 8092
    // bytes.
    EXPECT_LE(HistoryBytes, 12 * (THistory::IntervalPoints + THistory::HourPoints + 11) + 40);
    EXPECT_LE(sizeof(THistory), 192u);
    EXPECT_LT(sizeof(TTraffic), 1024u);
}

// ---------------------------------------------------------------------------
// Fed by the record

class RecordHistoryTest : public testing::Test {
protected:
    RecordHistoryTest() : row(MakeRow({1, 1000, 2000, 0})) {}

    // Moves the clock by whole polling intervals and hands over counter readings, not differences:
    // the row starts at 1000 in and 2000 out, so a first reading of 1500 in counts 500. With 0
    // intervals the time stands still, as for two updates in one pass.
    void UpdateAfter(int intervals, std::uint64_t in, std::uint64_t out) {
        at += intervals * PollingInterval;
        traffic->Update(in, out, 0, at, static_cast<std::uint64_t>(intervals));
    }

    // Members are built in this order and destroyed in reverse: the clock reads `at`, and the
    // record is made from *row, so each has to come after what it uses.
    TMonotonicTime at{std::chrono::hours(1)};
    TMonotonicClockScope clock{[this] { return at; }};
    TScriptedAddressTable addresses;
    std::unique_ptr<MIB_IFROW> row;
    std::unique_ptr<TTraffic> traffic = std::make_unique<TTraffic>(*row, TTrafficEvent());
};

TEST_F(RecordHistoryTest, EachUpdateAppendsWhatItCounted) {
    UpdateAfter(1, 1500, 2100);
    UpdateAfter(1, 1500, 2400);
    const THistory& history = traffic->History;
    ASSERT_EQ(history.IntervalCount(), 2u);
    EXPECT_EQ(history.Interval(0), (TPointCase{0, 300, 1, C}));
    EXPECT_EQ(history.Interval(1), (TPointCase{500, 100, 1, C}));
}

TEST_F(RecordHistoryTest, FrozenPassesAreGapsThatTheFirstRunningUpdateFills) {
    UpdateAfter(1, 1100, 2000);
    traffic->Freeze();
    // Frozen readings do not move the starting point: 1500 and 1900 are passed over, and the later
    // 1400 is measured from 1100.
    UpdateAfter(1, 1500, 2000);
    UpdateAfter(1, 1900, 2000);
    ASSERT_EQ(traffic->History.PendingGaps(), 2u);
    EXPECT_EQ(traffic->History.Interval(0).kind, G);
    traffic->Unfreeze();
    UpdateAfter(1, 1400, 2000);
    // 300 octets since the last running update, over three intervals.
    const THistory& history = traffic->History;
    EXPECT_EQ(history.PendingGaps(), 0u);
    for (std::size_t back = 0; back < 3; ++back) {
        EXPECT_EQ(history.Interval(back), (TPointCase{100, 0, 1, S})) << back;
    }
    EXPECT_EQ(history.Hour(0).inOctets, traffic->TotalIn);
}

// 400 octets over four intervals are 100 each, marked Spread though nothing was frozen. The rate
// is also taken over the whole span, not as if one interval had passed.
TEST_F(RecordHistoryTest, ALatePassStandsForItsIntervals) {
    UpdateAfter(4, 1400, 2000);
    const THistory& history = traffic->History;
    ASSERT_EQ(history.IntervalCount(), 4u);
    EXPECT_EQ(history.Interval(3), (TPointCase{100, 0, 1, S}));
    EXPECT_EQ(traffic->InPerSec, 100u);
}

// The 50 further octets join the 100 of the newest interval, making 150 there instead of a second
// point.
TEST_F(RecordHistoryTest, AnUpdateAtTheSameMomentAddsNoInterval) {
    UpdateAfter(1, 1100, 2000);
    UpdateAfter(0, 1150, 2000);
    ASSERT_EQ(traffic->History.IntervalCount(), 1u);
    EXPECT_EQ(traffic->History.Interval(0).inOctets, 150u);
    EXPECT_EQ(traffic->TotalIn, 150u);
}

// The reset keeps the last reading: 1200 after 1100 counts 100, not the 200 since the row was
// made, and as Counted because no gap was left pending.
TEST_F(RecordHistoryTest, ResetCountersEmptiesTheHistory) {
    UpdateAfter(1, 1100, 2100);
    traffic->ResetCounters();
    EXPECT_EQ(traffic->History.IntervalCount(), 0u);
    EXPECT_EQ(traffic->History.HourCount(), 0u);
    UpdateAfter(1, 1200, 2100);
    EXPECT_EQ(traffic->History.Interval(0), (TPointCase{100, 0, 1, C}));
}

} // namespace
