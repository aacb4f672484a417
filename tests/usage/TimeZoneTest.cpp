// Local days in named time zones: the C library reads TZ (setenv is POSIX,
// hence a test of the Linux build only).
#include "UsageRecorder.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace std::chrono;

namespace {
class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> old_;
};

struct TLocalDayCase {
    const char* zone;
    system_clock::time_point instant;
    TDay day;
};

const TLocalDayCase LocalDayTable[] = {
    {"UTC", Utc(2024, 12, 31, 23, 59, 59), Day(2024, 12, 31)},
    {"UTC", Utc(2025, 1, 1), Day(2025, 1, 1)},
    {"Europe/Berlin", Utc(2024, 12, 31, 23), Day(2025, 1, 1)},
    {"Europe/Berlin", Utc(2024, 12, 31, 22, 59, 59), Day(2024, 12, 31)},
    // Spring forward: 2024-03-31 02:00 CET becomes 03:00 CEST.
    {"Europe/Berlin", Utc(2024, 3, 30, 22, 59, 59), Day(2024, 3, 30)},
    {"Europe/Berlin", Utc(2024, 3, 30, 23), Day(2024, 3, 31)},
    {"Europe/Berlin", Utc(2024, 3, 31, 21, 59, 59), Day(2024, 3, 31)},
    {"Europe/Berlin", Utc(2024, 3, 31, 22), Day(2024, 4, 1)},
    // Fall back: 2024-10-27 03:00 CEST becomes 02:00 CET.
    {"Europe/Berlin", Utc(2024, 10, 26, 22), Day(2024, 10, 27)},
    {"Europe/Berlin", Utc(2024, 10, 27, 22, 59, 59), Day(2024, 10, 27)},
    {"Europe/Berlin", Utc(2024, 10, 27, 23), Day(2024, 10, 28)},
    {"America/New_York", Utc(2024, 3, 10, 4, 59, 59), Day(2024, 3, 9)},
    {"America/New_York", Utc(2024, 3, 11, 3, 59, 59), Day(2024, 3, 10)},
    {"America/New_York", Utc(2024, 3, 11, 4), Day(2024, 3, 11)},
    {"Australia/Lord_Howe", Utc(2024, 4, 6, 13), Day(2024, 4, 7)},
    {"Australia/Lord_Howe", Utc(2024, 4, 7, 13, 29, 59), Day(2024, 4, 7)},
    {"Australia/Lord_Howe", Utc(2024, 4, 7, 13, 30), Day(2024, 4, 8)},
};

class LocalDayCases : public testing::TestWithParam<TLocalDayCase> {};

TEST_P(LocalDayCases, FollowsTheZonesOffsetAtThatInstant) {
    const TLocalDayCase& c = GetParam();
    TScopedTimeZone zone(c.zone);
    EXPECT_EQ(DayText(LocalDay(c.instant)), DayText(c.day)) << c.zone;
}

INSTANTIATE_TEST_SUITE_P(Table, LocalDayCases, testing::ValuesIn(LocalDayTable));

// A pass a minute from two hours before a local day until two hours after
// it; each pass carries 1000 octets in.
struct TDstDayCase {
    const char* zone;
    system_clock::time_point dayStart; // local midnight, in UTC
    TDay day;
    int minutes; // the local day's length
};

const TDstDayCase DstDayCases[] = {
    {"Europe/Berlin", Utc(2024, 3, 30, 23), Day(2024, 3, 31), 23 * 60},
    {"Europe/Berlin", Utc(2024, 10, 26, 22), Day(2024, 10, 27), 25 * 60},
    {"America/New_York", Utc(2024, 3, 10, 5), Day(2024, 3, 10), 23 * 60},
    {"America/New_York", Utc(2024, 11, 3, 4), Day(2024, 11, 3), 25 * 60},
    {"Australia/Lord_Howe", Utc(2024, 4, 6, 13), Day(2024, 4, 7), 24 * 60 + 30},
    {"Australia/Lord_Howe", Utc(2024, 10, 5, 13, 30), Day(2024, 10, 6), 23 * 60 + 30},
    {"Europe/Berlin", Utc(2024, 6, 1, 22), Day(2024, 6, 2), 24 * 60},
};

class DaylightSavingDays : public testing::TestWithParam<TDstDayCase> {};

TEST_P(DaylightSavingDays, GetExactlyTheirOwnMinutesAndLoseNothing) {
    const TDstDayCase& c = GetParam();
    TScopedTimeZone zone(c.zone);
    TTempFolder folder;
    TUsageRecorder recorder(folder / "usage.sqlite");
    recorder.Open(true);
    std::vector<TScriptedInterface> interfaces{{"eth0", "eth0", 0, 0, 0}};
    const int passes = c.minutes + 4 * 60;
    steady_clock::time_point monotonic{};
    for (int pass = 0; pass <= passes; ++pass) {
        // The octets of the minute that ends with this pass.
        if (pass > 0) {
            interfaces[0].In += 1000;
        }
        const auto samples = Samples(interfaces);
        recorder.Record(samples, monotonic + minutes(pass),
                        c.dayStart - hours(2) + minutes(pass) - seconds(30));
    }
    recorder.Close();
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    const auto days = store.Days("eth0", PreviousDay(c.day), NextDay(NextDay(c.day)));
    ASSERT_EQ(days.size(), 3u);
    // Passes at hh:mm:30 local; the one at 21:59:30 only starts the counting.
    EXPECT_EQ(days.at(PreviousDay(c.day)).In, 1000u * 120);
    EXPECT_EQ(days.at(c.day).In, 1000u * static_cast<unsigned>(c.minutes));
    EXPECT_EQ(days.at(NextDay(c.day)).In, 1000u * 120);
}

INSTANTIATE_TEST_SUITE_P(Table, DaylightSavingDays, testing::ValuesIn(DstDayCases));

TEST(ClockSetBack, NeverSubtractsAndPutsEachPassOnTheDayTheClockShowed) {
    TScopedTimeZone zone("Europe/Berlin");
    TTempFolder folder;
    TUsageRecorder recorder(folder / "usage.sqlite");
    recorder.Open(true);
    std::vector<TScriptedInterface> interfaces{{"eth0", "eth0", 0, 0, 0}};
    steady_clock::time_point monotonic{};
    system_clock::time_point wall = Local(2024, 5, 10, 23, 50);
    auto pass = [&](seconds wallStep) {
        interfaces[0].In += 100;
        monotonic += seconds(10);
        wall += wallStep;
        const auto samples = Samples(interfaces);
        recorder.Record(samples, monotonic, wall);
    };
    pass(seconds(10)); // 23:50:10, starts the counting
    for (int i = 0; i < 110; ++i) {
        pass(seconds(10)); // up to 00:08:30 on the 11th
    }
    pass(-minutes(30)); // set back to 23:38:30 on the 10th
    for (int i = 0; i < 20; ++i) {
        pass(seconds(10)); // up to 23:41:50
    }
    pass(-hours(24)); // a whole day back: the 9th
    pass(seconds(10));
    recorder.Close();
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    const auto days = store.Days("eth0", Day(2024, 5, 1), Day(2024, 6, 1));
    ASSERT_EQ(days.size(), 3u);
    // 23:50:20 to 23:59:50 is 58 passes; 00:00:00 to 00:08:30 52; then 21
    // more on the 10th after the clock went back, and 2 on the 9th.
    EXPECT_EQ(days.at(Day(2024, 5, 10)).In, 100u * (58 + 21));
    EXPECT_EQ(days.at(Day(2024, 5, 11)).In, 100u * 52);
    EXPECT_EQ(days.at(Day(2024, 5, 9)).In, 100u * 2);
    EXPECT_EQ(interfaces[0].In - 100, 100u * (58 + 52 + 21 + 2));
}
} // namespace
