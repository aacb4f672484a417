/*
 * Fixed tables and literal dates pin the month period, the date text and the allowance level and
 * share. MonthPeriodOf turns a day and a billing day into a half-open period, and PreviousPeriod
 * steps back from such a period. The period tests compare dates through DayText, so a failure
 * shows readable dates; a test of its own pins DayText and ParseDayText against literals. The
 * allowance tests work on plain octet numbers and use no dates.
 */
#include "UsageCalendar.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// end is exclusive: it is the first day of the next period. dayCount is written by hand, so it
// checks DayCount() independently of the two dates.
struct TPeriodCase {
    TDay day;
    // Passed on as it stands, even out of range: 0 gives the periods of billing day 1, and 31
    // those of billing day 28.
    unsigned billingDay;
    TDay first;
    TDay end;
    int dayCount;
};

// Billing day 1 and 28, February in leap and common years, the year's end
// both ways, and billing days out of range clamped.
const TPeriodCase PeriodCases[] = {
    {Day(2024, 1, 15), 1, Day(2024, 1, 1), Day(2024, 2, 1), 31},
    {Day(2024, 1, 1), 1, Day(2024, 1, 1), Day(2024, 2, 1), 31},
    {Day(2024, 1, 31), 1, Day(2024, 1, 1), Day(2024, 2, 1), 31},
    {Day(2024, 2, 29), 1, Day(2024, 2, 1), Day(2024, 3, 1), 29},
    {Day(2023, 2, 28), 1, Day(2023, 2, 1), Day(2023, 3, 1), 28},
    {Day(2024, 12, 31), 1, Day(2024, 12, 1), Day(2025, 1, 1), 31},
    {Day(2024, 1, 27), 28, Day(2023, 12, 28), Day(2024, 1, 28), 31},
    {Day(2024, 1, 28), 28, Day(2024, 1, 28), Day(2024, 2, 28), 31},
    {Day(2024, 2, 27), 28, Day(2024, 1, 28), Day(2024, 2, 28), 31},
    {Day(2024, 2, 28), 28, Day(2024, 2, 28), Day(2024, 3, 28), 29},
    {Day(2024, 2, 29), 28, Day(2024, 2, 28), Day(2024, 3, 28), 29},
    {Day(2024, 3, 27), 28, Day(2024, 2, 28), Day(2024, 3, 28), 29},
    {Day(2023, 3, 27), 28, Day(2023, 2, 28), Day(2023, 3, 28), 28},
    {Day(2024, 12, 28), 28, Day(2024, 12, 28), Day(2025, 1, 28), 31},
    {Day(2025, 1, 1), 28, Day(2024, 12, 28), Day(2025, 1, 28), 31},
    {Day(2024, 3, 15), 15, Day(2024, 3, 15), Day(2024, 4, 15), 31},
    {Day(2024, 3, 14), 15, Day(2024, 2, 15), Day(2024, 3, 15), 29},
    {Day(2024, 5, 10), 0, Day(2024, 5, 1), Day(2024, 6, 1), 31},
    {Day(2024, 5, 30), 31, Day(2024, 5, 28), Day(2024, 6, 28), 31},
};

class MonthPeriodCases : public testing::TestWithParam<TPeriodCase> {};

TEST_P(MonthPeriodCases, StartsOnTheBillingDayAtOrBeforeTheDay) {
    const TPeriodCase& c = GetParam();
    // 27 January 2024 with billing day 28 lies before 28 January, so its period began on 28
    // December 2023 and ends before 28 January.
    const TMonthPeriod period = MonthPeriodOf(c.day, c.billingDay);
    EXPECT_EQ(DayText(period.First), DayText(c.first)) << DayText(c.day) << " / " << c.billingDay;
    EXPECT_EQ(DayText(period.End), DayText(c.end)) << DayText(c.day) << " / " << c.billingDay;
    EXPECT_EQ(period.DayCount(), c.dayCount);
    // The end day must fall outside, or a billing day would belong to two periods at once.
    EXPECT_TRUE(c.day >= period.First && c.day < period.End);
}

INSTANTIATE_TEST_SUITE_P(Table, MonthPeriodCases, testing::ValuesIn(PeriodCases));

TEST(MonthPeriod, PreviousPeriodEndsWhereTheCurrentOneStarts) {
    // PreviousPeriod gets no billing day, so the day of the month in First has to carry it: 28
    // March leads back to 28 February.
    const struct {
        TMonthPeriod current;
        TMonthPeriod previous;
    } cases[] = {
        {{Day(2024, 1, 1), Day(2024, 2, 1)}, {Day(2023, 12, 1), Day(2024, 1, 1)}},
        {{Day(2024, 3, 28), Day(2024, 4, 28)}, {Day(2024, 2, 28), Day(2024, 3, 28)}},
        {{Day(2025, 1, 28), Day(2025, 2, 28)}, {Day(2024, 12, 28), Day(2025, 1, 28)}},
    };
    for (const auto& c : cases) {
        const TMonthPeriod previous = PreviousPeriod(c.current);
        EXPECT_EQ(DayText(previous.First), DayText(c.previous.First));
        EXPECT_EQ(DayText(previous.End), DayText(c.previous.End));
    }
}

TEST(DayText, RoundTripsAndRejectsWhatIsNoDate) {
    EXPECT_EQ(DayText(Day(2024, 2, 29)), "2024-02-29");
    // The year is padded to four digits, which keeps the text ten characters long.
    EXPECT_EQ(DayText(Day(987, 1, 2)), "0987-01-02");
    EXPECT_EQ(ParseDayText("2024-02-29"), Day(2024, 2, 29));
    // Several of these catch a lenient number parser: "2024-01-3a" would pass if it stopped at the
    // first letter, "+024-01-01" if it took a sign. "2023-02-29" has the right shape but names a
    // day that year lacks.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-1-01", "2024-01-01x", "",
                            "garbage!!!", "2024-01-3a", "+024-01-01", "2024/01/01", "2024-00-10"}) {
        EXPECT_FALSE(ParseDayText(bad).has_value()) << bad;
    }
    EXPECT_EQ(NextDay(Day(2024, 12, 31)), Day(2025, 1, 1));
    EXPECT_EQ(PreviousDay(Day(2024, 3, 1)), Day(2024, 2, 29));
    EXPECT_EQ(PreviousDay(Day(2023, 3, 1)), Day(2023, 2, 28));
}

// No allowance and an allowance of 0 both mean level None, however much was used.
struct TAllowanceCase {
    std::uint64_t used;
    std::optional<std::uint64_t> allowance;
    TAllowanceLevel level;
};

constexpr std::uint64_t Max64 = std::numeric_limits<std::uint64_t>::max();

// Both borders of Warning are inclusive: with 10 allowed, 9 and 10 warn and 11 alarms. With 1
// allowed, 90 % is 0.9, so the first octet already warns.
const TAllowanceCase AllowanceTable[] = {
    {0, std::nullopt, TAllowanceLevel::None},
    {Max64, std::nullopt, TAllowanceLevel::None},
    {5, 0, TAllowanceLevel::None},
    {0, 10, TAllowanceLevel::Normal},
    {8, 10, TAllowanceLevel::Normal},
    {9, 10, TAllowanceLevel::Warning},
    {10, 10, TAllowanceLevel::Warning},
    {11, 10, TAllowanceLevel::Alarm},
    {0, 1, TAllowanceLevel::Normal},
    {1, 1, TAllowanceLevel::Warning},
    {2, 1, TAllowanceLevel::Alarm},
    // 90 % of 3 is 2.7: 2 is below it, 3 reaches it.
    {2, 3, TAllowanceLevel::Normal},
    {3, 3, TAllowanceLevel::Warning},
    // 90 % of 10 GiB.
    {9663676415, 10737418240, TAllowanceLevel::Normal},
    {9663676416, 10737418240, TAllowanceLevel::Warning},
    {10737418240, 10737418240, TAllowanceLevel::Warning},
    {10737418241, 10737418240, TAllowanceLevel::Alarm},
    // Where 10 * used would overflow: 90 % of 2^64 - 1 is ...596453.5.
    {16602069666338596453u, Max64, TAllowanceLevel::Normal},
    {16602069666338596454u, Max64, TAllowanceLevel::Warning},
    {Max64, Max64, TAllowanceLevel::Warning},
    {Max64, Max64 - 1, TAllowanceLevel::Alarm},
};

class AllowanceCases : public testing::TestWithParam<TAllowanceCase> {};

TEST_P(AllowanceCases, WarnsFromNinetyPercentAndAlarmsPastTheWhole) {
    const TAllowanceCase& c = GetParam();
    EXPECT_EQ(AllowanceLevel(c.used, c.allowance), c.level)
        << c.used << " of " << (c.allowance ? std::to_string(*c.allowance) : "none");
}

INSTANTIATE_TEST_SUITE_P(Table, AllowanceCases, testing::ValuesIn(AllowanceTable));

// The share is not capped at 100, so 300 of 200 gives 150. An allowance of 0 gives 0 instead of a
// division by zero.
TEST(AllowanceShare, IsAPercentageAndZeroWithoutAllowance) {
    EXPECT_DOUBLE_EQ(AllowanceShare(50, 200), 25.0);
    EXPECT_DOUBLE_EQ(AllowanceShare(300, 200), 150.0);
    EXPECT_DOUBLE_EQ(AllowanceShare(300, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(AllowanceShare(300, 0), 0.0);
}
} // namespace
