// Runs of Ostrel one after the other over one store: what the interfaces
// carried while it was closed is counted within one boot, spread over the
// local hours and days it was closed, and nothing else is.
#include "UsageRecorder.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
class RestartTest : public testing::Test {
protected:
    fs::path File() const { return folder / "usage.sqlite"; }

    // A run of the given boot; the last one is closed first, as at its exit.
    void Start(const std::string& boot, bool holdsLock = true) {
        if (recorder) {
            recorder->Close();
        }
        recorder = std::make_unique<TUsageRecorder>(File());
        recorder->Open(holdsLock);
        recorder->SetBootIdentity(boot);
    }
    void Pass() {
        const std::vector<TUsageSample> samples = Samples(interfaces);
        recorder->Record(samples, monotonic, wall);
    }
    // A pass `step` later after eth0 carried `in` and `out`.
    void Carry(std::uint64_t in, std::uint64_t out, seconds step = seconds(1)) {
        interfaces[0].In += in;
        interfaces[0].Out += out;
        monotonic += step;
        wall += step;
        Pass();
    }
    std::string Notes() {
        std::string text;
        for (const std::string& note : recorder->TakeNotes()) {
            text += note + "\n";
        }
        return text;
    }
    TUsageTotals StoredDay(const TDay& day) {
        TUsageStore store(File());
        store.Open();
        const auto days = store.Days(Id(), day, NextDay(day));
        return days.empty() ? TUsageTotals{} : days.begin()->second;
    }
    const std::string& Id() const { return interfaces[0].Identity; }

    TTempFolder folder;
    std::unique_ptr<TUsageRecorder> recorder;
    std::vector<TScriptedInterface> interfaces{{"mac:52-54-00-00-00-01", "eth0", 1000, 2000, 0, 4}};
    steady_clock::time_point monotonic{hours(1000)};
    system_clock::time_point wall = Local(2024, 5, 10, 21, 59, 59);
};

TEST_F(RestartTest, WhatFlowedWhileClosedIsCountedOnTheHoursItWasClosed) {
    Start("boot-a");
    Pass();            // 21:59:59, where counting starts
    Carry(100, 10);    // 22:00:00
    recorder->Close(); // keeps the counters of 22:00:00
    TUsageStore reader(File());
    reader.Open();
    EXPECT_EQ(reader.CounterMark(Id()),
              (TCounterMark{"boot-a", 4, 1100, 2010, Local(2024, 5, 10, 22)}));

    // Closed four hours, over midnight; a restarted monotonic clock.
    interfaces[0].In += 4000;
    interfaces[0].Out += 400;
    wall = Local(2024, 5, 11, 2);
    monotonic = steady_clock::time_point{hours(3)};
    Start("boot-a");
    Pass();
    EXPECT_NE(Notes().find("eth0 4400 octets"), std::string::npos);
    Carry(7, 0); // 02:00:01
    const std::array<TUsageTotals, 24> before = recorder->DayHours(Id(), Day(2024, 5, 10));
    const std::array<TUsageTotals, 24> after = recorder->DayHours(Id(), Day(2024, 5, 11));
    EXPECT_EQ(before[22], (TUsageTotals{1100, 110}));
    EXPECT_EQ(before[23], (TUsageTotals{1000, 100}));
    EXPECT_EQ(after[0], (TUsageTotals{1000, 100}));
    EXPECT_EQ(after[1], (TUsageTotals{1000, 100}));
    EXPECT_EQ(after[2], (TUsageTotals{7, 0}));
    recorder->Close();
    EXPECT_EQ(StoredDay(Day(2024, 5, 10)), (TUsageTotals{2100, 210}));
    EXPECT_EQ(StoredDay(Day(2024, 5, 11)), (TUsageTotals{2007, 200}));
    TUsageStore store(File());
    store.Open();
    EXPECT_EQ(store.Hours(Id(), Day(2024, 5, 11))[1], (TUsageTotals{1000, 100}));
    EXPECT_EQ(store.CounterMark(Id())->In, 5107u);
}

TEST_F(RestartTest, NothingIsCountedAcrossAnotherBootOrAnUnknownOne) {
    const struct {
        const char* before;
        const char* after;
        const char* note;
    } cases[] = {
        {"boot-a", "boot-b", "another boot"},
        {"boot-a", "", ""},
        // A run that did not know its boot kept no counters to start from.
        {"", "boot-a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        fs::remove(File());
        Start(c.before);
        Pass();
        Carry(100, 10);
        recorder->Close();
        interfaces[0].In += 4000;
        wall += minutes(5);
        Start(c.after);
        Pass();
        Carry(1, 1);
        EXPECT_EQ(recorder->Summary(Id(), wall).Today, (TUsageTotals{101, 11}));
        const std::string notes = Notes();
        EXPECT_EQ(notes.find("octets"), std::string::npos) << notes;
        if (*c.note != '\0') {
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        }
        recorder.reset();
    }
}

TEST_F(RestartTest, AWindowThatDoesNotRecordCountsNothingAndKeepsNoCounters) {
    Start("boot-a");
    Pass();
    Carry(100, 10);
    recorder->Close();
    std::optional<TCounterMark> kept;
    {
        TUsageStore store(File());
        store.Open();
        kept = store.CounterMark(Id());
    }
    ASSERT_TRUE(kept);
    interfaces[0].In += 4000;
    wall += minutes(5);
    Start("boot-a", false);
    Pass();
    Carry(1, 1);
    recorder->Close();
    TUsageStore store(File());
    store.Open();
    EXPECT_EQ(store.CounterMark(Id()), kept);
    EXPECT_EQ(StoredTotal(store, Id()), (TUsageTotals{100, 10}));
}

// Hours are kept for HourDaysKept days: an absence longer than that goes on
// the hours of those days and on the days alone before them.
TEST_F(RestartTest, ALongAbsenceGoesOnDaysBeforeTheHoursKept) {
    wall = Local(2024, 5, 1, 11, 59, 59);
    Start("boot-a");
    Pass();
    Carry(0, 0); // 12:00:00
    recorder->Close();
    // 40 days at 1000 octets a second, link speed unknown.
    interfaces[0].In += 40ull * 86'400'000;
    wall = Local(2024, 6, 10, 12);
    Start("boot-a");
    Pass();
    recorder->Close();
    TUsageStore store(File());
    store.Open();
    const TDay firstWithHours{sys_days{Day(2024, 6, 10)} - days{HourDaysKept - 1}};
    EXPECT_EQ(store.Days(Id(), Day(2024, 5, 1), Day(2024, 5, 2)).at(Day(2024, 5, 1)).In,
              43'200'000u);
    EXPECT_EQ(store.Days(Id(), Day(2024, 5, 20), Day(2024, 5, 21)).at(Day(2024, 5, 20)).In,
              86'400'000u);
    EXPECT_EQ(store.Days(Id(), Day(2024, 6, 10), Day(2024, 6, 11)).at(Day(2024, 6, 10)).In,
              43'200'000u);
    EXPECT_EQ(StoredTotal(store, Id()).In, 40ull * 86'400'000);
    EXPECT_EQ(store.Hours(Id(), PreviousDay(firstWithHours))[5], TUsageTotals{});
    EXPECT_EQ(store.Hours(Id(), firstWithHours)[5].In, 3'600'000u);
    EXPECT_EQ(store.Hours(Id(), Day(2024, 6, 10))[11].In, 3'600'000u);
    EXPECT_EQ(store.Hours(Id(), Day(2024, 6, 10))[12], TUsageTotals{});
}
} // namespace
