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

namespace {
// What an absence carried, shared over the local hours (or days) it spans
// in proportion to its time on each; where the clocks change, by the hours
// the local clock showed.
struct TStretchCase {
    const char* zone;
    system_clock::time_point from;
    system_clock::time_point to;
    TDay hoursFrom;
    std::uint64_t total;
    // "YYYY-MM-DD HH" per local hour, "YYYY-MM-DD" per whole day, with its share.
    std::vector<std::pair<std::string, std::uint64_t>> shares;
};

const TStretchCase StretchCases[] = {
    {"UTC",
     Utc(2024, 5, 10, 22, 30),
     Utc(2024, 5, 11, 1, 30),
     Day(2024, 1, 1),
     6000,
     {{"2024-05-10 22", 1000},
      {"2024-05-10 23", 2000},
      {"2024-05-11 00", 2000},
      {"2024-05-11 01", 1000}}},
    // Clocks go back at 03:00 CEST: the hour 02 runs twice and is one hour.
    {"Europe/Berlin",
     Utc(2024, 10, 26, 23, 30),
     Utc(2024, 10, 27, 2, 30),
     Day(2024, 1, 1),
     1800,
     {{"2024-10-27 01", 300}, {"2024-10-27 02", 1200}, {"2024-10-27 03", 300}}},
    // Clocks go forward at 02:00 EST: there is no hour 02.
    {"America/New_York",
     Utc(2024, 3, 10, 6),
     Utc(2024, 3, 10, 8),
     Day(2024, 1, 1),
     10,
     {{"2024-03-10 01", 5}, {"2024-03-10 03", 5}}},
    // Half an hour back at 02:00: the hour 01 lasts ninety minutes.
    {"Australia/Lord_Howe",
     Utc(2024, 4, 6, 14),
     Utc(2024, 4, 6, 16),
     Day(2024, 1, 1),
     1200,
     {{"2024-04-07 01", 900}, {"2024-04-07 02", 300}}},
    // Local hours begin at half past in UTC.
    {"Asia/Kolkata",
     Utc(2024, 5, 10, 0),
     Utc(2024, 5, 10, 1),
     Day(2024, 1, 1),
     7,
     {{"2024-05-10 05", 3}, {"2024-05-10 06", 4}}},
    // Whole days before the first day with hours.
    {"UTC",
     Utc(2024, 5, 1, 12),
     Utc(2024, 5, 4, 2),
     Day(2024, 5, 4),
     62 * 100,
     {{"2024-05-01", 1200},
      {"2024-05-02", 2400},
      {"2024-05-03", 2400},
      {"2024-05-04 00", 100},
      {"2024-05-04 01", 100}}},
    // A day of 23 hours, whole.
    {"Europe/Berlin",
     Utc(2024, 3, 30, 23),
     Utc(2024, 4, 1, 22),
     Day(2024, 4, 2),
     47,
     {{"2024-03-31", 23}, {"2024-04-01", 24}}},
    // Within one second: all of it to that hour.
    {"UTC", Utc(2024, 5, 10, 9), Utc(2024, 5, 10, 9), Day(2024, 1, 1), 5, {}},
};

class LocalStretchCases : public testing::TestWithParam<TStretchCase> {};

TEST_P(LocalStretchCases, ShareTheTotalByTheTimeOnEachLocalHour) {
    const TStretchCase& c = GetParam();
    TScopedTimeZone zone(c.zone);
    const std::vector<TLocalStretch> stretches = LocalStretches(c.from, c.to, c.hoursFrom);
    const std::vector<std::uint64_t> shares = ShareByLength(c.total, stretches);
    std::vector<std::pair<std::string, std::uint64_t>> got;
    seconds length{0};
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const TLocalStretch& s = stretches[i];
        char hour[4];
        std::snprintf(hour, sizeof hour, " %02u", s.Hour.Hour);
        got.emplace_back(DayText(s.Hour.Day) + (s.WholeDay ? "" : hour), shares[i]);
        length += s.Length;
    }
    EXPECT_EQ(got, c.shares) << c.zone;
    EXPECT_EQ(length, floor<seconds>(c.to - c.from));
}

INSTANTIATE_TEST_SUITE_P(Table, LocalStretchCases, testing::ValuesIn(StretchCases));

TEST(ShareByLength, AddsUpExactlyWhateverTheLengths) {
    const auto stretches = [](std::vector<std::int64_t> lengths) {
        std::vector<TLocalStretch> made;
        for (const std::int64_t length : lengths) {
            made.push_back({{Day(2024, 1, 1), 0}, false, seconds(length)});
        }
        return made;
    };
    EXPECT_EQ(ShareByLength(10, stretches({1, 1, 1})), (std::vector<std::uint64_t>{3, 3, 4}));
    EXPECT_EQ(ShareByLength(7, stretches({0, 0})), (std::vector<std::uint64_t>{0, 7}));
    EXPECT_TRUE(ShareByLength(7, {}).empty());
    for (const std::uint64_t total :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{999983}, UINT64_MAX / 3, UINT64_MAX}) {
        const std::vector<std::uint64_t> shares =
            ShareByLength(total, stretches({1, 3599, 86400, 31'622'400, 7}));
        std::uint64_t sum = 0;
        for (const std::uint64_t share : shares) {
            sum += share;
        }
        EXPECT_EQ(sum, total);
        // In proportion: the day gets 86400 times the first second's share, within one.
        if (total >= UINT64_MAX / 3) {
            EXPECT_NEAR(static_cast<double>(shares[2]) / static_cast<double>(shares[0] + 1),
                        86400.0, 86400.0 * 1e-6);
        }
    }
}

struct TDayStartCase {
    const char* zone;
    TDay day;
    system_clock::time_point start;
};

const TDayStartCase DayStartCases[] = {
    {"UTC", Day(2024, 2, 29), Utc(2024, 2, 29)},
    {"Europe/Berlin", Day(2024, 3, 31), Utc(2024, 3, 30, 23)},
    {"America/New_York", Day(2024, 11, 3), Utc(2024, 11, 3, 4)},
    // Clocks went forward at midnight: the day began at 01:00 (-02).
    {"America/Sao_Paulo", Day(2018, 11, 4), Utc(2018, 11, 4, 3)},
    {"Asia/Kolkata", Day(2024, 5, 10), Utc(2024, 5, 9, 18, 30)},
};

TEST(LocalDayStart, IsTheFirstSecondOfTheLocalDate) {
    for (const TDayStartCase& c : DayStartCases) {
        TScopedTimeZone zone(c.zone);
        EXPECT_EQ(LocalDayStart(c.day), c.start) << c.zone << " " << DayText(c.day);
    }
}

TEST(AllowanceOutlook, ProjectsThePeriodsAverageAndSharesWhatIsLeft) {
    TScopedTimeZone zone("UTC");
    const TMonthPeriod may{Day(2024, 5, 1), Day(2024, 6, 1)};
    const std::uint64_t gb = 1'000'000'000;
    const struct {
        const char* what;
        std::uint64_t used;
        std::optional<std::uint64_t> allowance;
        system_clock::time_point now;
        std::optional<TAllowanceOutlook> outlook;
    } cases[] = {
        {"no allowance", 10 * gb, std::nullopt, Utc(2024, 5, 11), std::nullopt},
        {"ten days of 31", 10 * gb, 40 * gb, Utc(2024, 5, 11),
         TAllowanceOutlook{31 * gb, 30 * gb, 21, 30 * gb / 21}},
        {"half of the first day", 1 * gb, 40 * gb, Utc(2024, 5, 1, 12),
         TAllowanceOutlook{62 * gb, 39 * gb, 31, 39 * gb / 31}},
        {"used up", 50 * gb, 40 * gb, Utc(2024, 5, 21),
         TAllowanceOutlook{77'500'000'000, 0, 11, 0}},
        {"the last minute", 31 * gb, 40 * gb, Utc(2024, 5, 31, 23, 59),
         TAllowanceOutlook{31'000'694'460, 9 * gb, 1, 9 * gb}},
        // A clock outside the period is taken to its nearest end.
        {"before it began", 1 * gb, 40 * gb, Utc(2024, 4, 30),
         TAllowanceOutlook{gb, 39 * gb, 31, 39 * gb / 31}},
    };
    for (const auto& c : cases) {
        const std::optional<TAllowanceOutlook> outlook =
            AllowanceOutlook(c.used, c.allowance, may, c.now);
        ASSERT_EQ(outlook.has_value(), c.outlook.has_value()) << c.what;
        if (outlook) {
            EXPECT_NEAR(static_cast<double>(outlook->Projected),
                        static_cast<double>(c.outlook->Projected), 1e3)
                << c.what;
            EXPECT_EQ(outlook->Left, c.outlook->Left) << c.what;
            EXPECT_EQ(outlook->DaysLeft, c.outlook->DaysLeft) << c.what;
            EXPECT_EQ(outlook->LeftPerDay, c.outlook->LeftPerDay) << c.what;
        }
    }
}
} // namespace
