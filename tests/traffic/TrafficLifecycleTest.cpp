// State, notifications, texts and the clock of TTraffic.
#include "TrafficTestSupport.h"
#include "TrafficUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks what a TTraffic record reports about itself: its Running and Connected flags, its freeze
// notifications, its state and duration texts and the times it takes from replaceable clocks. The
// tests on the fixture build a record from its row, call methods in a set order and compare public
// fields or texts. The clocks and the address table are swapped from outside the record, and
// construction already reads them, so they have to be in place before a record is built.
const TDateTime Day1 = TDateTime{} + std::chrono::hours(24 * 365 * 30);
const TDateTime Day2 = Day1 + std::chrono::hours(24) + std::chrono::seconds(7);
const TDateTime Day3 = Day2 + std::chrono::hours(24);

class TrafficLifecycle : public ::testing::Test {
protected:
    TScriptedAddressTable addresses;
    TFixedClock clock{Day1};
    std::unique_ptr<MIB_IFROW> row = MakeRow({.index = 3, .inOctets = 1000, .outOctets = 2000});
};

// Counts the calls of one notification and what the record looked like then.
struct TRecorder {
    int calls = 0;
    TTraffic* sender = nullptr;
    bool runningAtCall = false;
    // The returned function captures this, so the recorder must stay alive and in place for as
    // long as the record may call it. Each call overwrites sender and runningAtCall; only calls
    // adds up.
    TTrafficEvent Handler() {
        return [this](TTraffic* t) {
            ++calls;
            sender = t;
            runningAtCall = t->Running;
        };
    }
};

TEST_F(TrafficLifecycle, FreezeAndUnfreezeNotifyEveryTime) {
    TTraffic t(*row, {});
    TRecorder frozen, unfrozen;
    t.OnFreeze = frozen.Handler();
    t.OnUnfreeze = unfrozen.Handler();

    t.Freeze();
    // Freezing a frozen record changes no flag but still notifies, hence two calls and not one.
    t.Freeze();
    EXPECT_EQ(frozen.calls, 2);
    EXPECT_EQ(frozen.sender, &t);
    EXPECT_FALSE(frozen.runningAtCall) << "notified before the state changed";
    EXPECT_EQ(unfrozen.calls, 0);
    EXPECT_FALSE(t.Running);

    t.Unfreeze();
    t.Unfreeze();
    EXPECT_EQ(unfrozen.calls, 2);
    EXPECT_EQ(unfrozen.sender, &t);
    EXPECT_TRUE(unfrozen.runningAtCall) << "notified before the state changed";
    EXPECT_EQ(frozen.calls, 2);
    EXPECT_TRUE(t.Running);
    EXPECT_TRUE(t.Connected);
}

TEST_F(TrafficLifecycle, FreezeWithoutHandlerOnlyStopsCounting) {
    TTraffic t(*row, {});
    t.Freeze();
    EXPECT_FALSE(t.Running);
    EXPECT_TRUE(t.Connected);
    t.Unfreeze();
    EXPECT_TRUE(t.Running);
}

TEST_F(TrafficLifecycle, DisconnectedRecordKeepsFiguresAndNotifiesNobody) {
    TRecorder frozen, unfrozen;
    {
        TTraffic t(*row, {});
        t.OnFreeze = frozen.Handler();
        t.OnUnfreeze = unfrozen.Handler();
        t.Update(1500, 2100, 1);

        t.MarkDisconnected();
        EXPECT_FALSE(t.Connected);
        EXPECT_FALSE(t.Running);
        EXPECT_EQ(t.TotalIn, 500u);
        EXPECT_EQ(t.TotalOut, 100u);

        // The interface comes back under the same index: only the ticks move.
        t.Update(9000, 9000, 2);
        // Both updates count a tick, the disconnected one too. The total stays at 1500 - 1000 =
        // 500, and Speed keeps the 1 of the last running update.
        EXPECT_EQ(t.ElapsedTicks, 2u);
        EXPECT_EQ(t.TotalIn, 500u);
        EXPECT_EQ(t.LastInOctets, 1500u);
        EXPECT_EQ(t.Speed, 1u);
        EXPECT_EQ(t.StateText(), "NOT connected, NOT running");
    }
    // Checked after the inner block, so that the record's destruction is covered as well as the
    // disconnect and the later update.
    EXPECT_EQ(frozen.calls, 0);
    EXPECT_EQ(unfrozen.calls, 0);
}

struct TStateCase {
    const char* name;
    // Member functions without arguments, called in this order on a new record.
    std::vector<void (TTraffic::*)()> ops;
    const char* expected;
};

// Running and Connected are separate flags, and the text shows both. Order matters: Unfreeze after
// MarkDisconnected sets Running but does not reconnect, while MarkDisconnected after Unfreeze
// clears both. ResetCounters leaves a frozen record frozen.
const std::vector<TStateCase> StateCases = {
    {"New", {}, "Connected, Running"},
    {"Frozen", {&TTraffic::Freeze}, "Connected, NOT running"},
    {"Resumed", {&TTraffic::Freeze, &TTraffic::Unfreeze}, "Connected, Running"},
    {"FrozenThenReset", {&TTraffic::Freeze, &TTraffic::ResetCounters}, "Connected, NOT running"},
    {"Disconnected", {&TTraffic::MarkDisconnected}, "NOT connected, NOT running"},
    {"DisconnectedThenResumed",
     {&TTraffic::MarkDisconnected, &TTraffic::Unfreeze},
     "NOT connected, Running"},
    {"ResumedThenDisconnected",
     {&TTraffic::Unfreeze, &TTraffic::MarkDisconnected},
     "NOT connected, NOT running"},
};

void PrintTo(const TStateCase& c, std::ostream* os) {
    *os << c.name;
}

// TrafficLifecycle is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class TrafficState : public TrafficLifecycle, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(TrafficState, Text) {
    TTraffic t(*row, {});
    for (auto op : GetParam().ops) {
        (t.*op)();
    }
    EXPECT_EQ(t.StateText(), GetParam().expected);
}

// The names become part of the test names, so they must be unique and without blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TrafficState, ::testing::ValuesIn(StateCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct TDurationCase {
    std::uint64_t elapsed;
    const char* expected;
};

class TrafficDuration : public TrafficLifecycle,
                        public ::testing::WithParamInterface<TDurationCase> {};

TEST_P(TrafficDuration, Text) {
    TTraffic t(*row, {});
    // Set directly, since the largest cases could not be reached by calling Update once per tick.
    t.ElapsedTicks = GetParam().elapsed;
    EXPECT_EQ(t.DurationText(), GetParam().expected);
}

// Hours take at least two digits and never roll over into days: 360000 s gives 100 hours. For
// 4294967295 s, 1193046 full hours leave 1695 s, which is 28:15.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficDuration,
    ::testing::Values(TDurationCase{0, "00:00:00"}, TDurationCase{59, "00:00:59"},
                      TDurationCase{60, "00:01:00"}, TDurationCase{3599, "00:59:59"},
                      TDurationCase{3600, "01:00:00"}, TDurationCase{3661, "01:01:01"},
                      TDurationCase{86400, "24:00:00"}, TDurationCase{359999, "99:59:59"},
                      TDurationCase{360000, "100:00:00"},
                      TDurationCase{4294967295u, "1193046:28:15"},
                      TDurationCase{18446744073709551615u, "5124095576030431:00:15"}));

TEST_F(TrafficLifecycle, DurationFollowsUpdatesFrozenOrNot) {
    TTraffic t(*row, {});
    for (int i = 0; i < 61; ++i) {
        if (i == 30) {
            t.Freeze();
        }
        t.Update(1000, 2000, 0);
    }
    EXPECT_EQ(t.DurationText(), "00:01:01");
    t.ResetCounters();
    EXPECT_EQ(t.DurationText(), "00:00:00");
}

// A pass after an hour of sleep advances the duration by the hour, frozen
// or not.
TEST_F(TrafficLifecycle, DurationCountsTheIntervalsAPassCovers) {
    TTraffic t(*row, {});
    t.Update(1000, 2000, 0, t.LastUpdateAt + 3600 * PollingInterval, 3600);
    EXPECT_EQ(t.DurationText(), "01:00:00");
    t.Freeze();
    t.Update(1000, 2000, 0, t.LastUpdateAt + 2 * PollingInterval, 2);
    EXPECT_EQ(t.DurationText(), "01:00:02");
    // Zero intervals are counted as one: 3600 + 2 + 1 = 3603 ticks.
    t.Update(1000, 2000, 0, t.LastUpdateAt, 0);
    EXPECT_EQ(t.DurationText(), "01:00:03") << "every pass counts at least one interval";
}

TEST_F(TrafficLifecycle, ResetStampsStartedAtUpdatesDoNot) {
    TTraffic t(*row, {});
    EXPECT_EQ(t.StartedAt, Day1);
    // Set changes the value behind the clock already in place, so the record sees Day2 at its next
    // stamp.
    clock.Set(Day2);
    t.Update(1100, 2100, 0);
    EXPECT_EQ(t.StartedAt, Day1);
    t.ResetCounters();
    EXPECT_EQ(t.StartedAt, Day2);
    clock.Set(Day3);
    t.Update(1200, 2200, 0);
    t.Freeze();
    t.Unfreeze();
    EXPECT_EQ(t.StartedAt, Day2);
}

TEST(TrafficClock, SetReturnsThePreviousClock) {
    TFixedClock outer{Day1};
    TTrafficClock previous = SetTrafficClock([] { return Day2; });
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(), Day1);
    // Puts the clock of outer back before outer goes out of scope, and hands back the Day2 clock
    // put in above.
    TTrafficClock mine = SetTrafficClock(std::move(previous));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine(), Day2);
}

TEST(TrafficClock, MonotonicClockTimesConstruction) {
    TScriptedAddressTable addresses;
    const TMonotonicTime at = TMonotonicTime{} + std::chrono::hours(5);
    // The replacement is in place only while the record is built; both time stamps must come from
    // that moment.
    TMonotonicClock previous = SetMonotonicClock([at] { return at; });
    auto row = MakeRow({});
    TTraffic t(*row, {});
    TMonotonicClock mine = SetMonotonicClock(std::move(previous));
    EXPECT_EQ(t.LastUpdateAt, at);
    EXPECT_EQ(t.LastRunningAt, at);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine(), at);
    EXPECT_LE(at, MonotonicNow() + std::chrono::hours(5)) << "the steady clock is back";
}

// An empty clock means the system clock, and what comes back is callable.
TEST(TrafficClock, EmptyClockIsSystemClock) {
    TScriptedAddressTable addresses;
    TTrafficClock previous = SetTrafficClock({});
    const TDateTime before = std::chrono::system_clock::now();
    auto row = MakeRow({});
    TTraffic t(*row, {});
    TTrafficClock system = SetTrafficClock(std::move(previous));
    // The system time cannot be predicted, so readings before and after construction bracket
    // StartedAt.
    const TDateTime after = std::chrono::system_clock::now();
    ASSERT_TRUE(system);
    EXPECT_LE(before, t.StartedAt);
    EXPECT_LE(t.StartedAt, after);
    EXPECT_LE(before, system());
}

} // namespace
