// Local days and hours, month periods that start on a billing day, and the
// levels of a monthly allowance and what it leaves.
//
// Days are calendar dates (std::chrono::year_month_day) with no time zone.
// The local functions read the C library's local time zone (TZ) through
// std::localtime and std::mktime, which share one buffer: call them on one
// thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using TDay = std::chrono::year_month_day;

// The local date of a wall-clock time.
TDay LocalDay(std::chrono::system_clock::time_point time);

// An hour of the local clock: 0 to 23 of a date. When the clocks go back,
// both runs of the repeated hour are the same local hour; when they go
// forward, the hour skipped never occurs.
struct TLocalHour {
    TDay Day;
    unsigned Hour = 0;
    // clang-tidy 14 sees the 0 that the defaulted comparison compares with.
    friend auto operator<=>(const TLocalHour&,
                            const TLocalHour&) = default; // NOLINT(modernize-use-nullptr)
};
TLocalHour LocalHourOf(std::chrono::system_clock::time_point time);
// The first whole second after `time` in another local hour, or on another
// local date; a change of the zone's offset is found where it falls.
std::chrono::system_clock::time_point NextLocalHour(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point NextLocalDay(std::chrono::system_clock::time_point time);
// The first second of a local date (01:00 where midnight was skipped).
std::chrono::system_clock::time_point LocalDayStart(TDay day);

// A stretch of wall-clock time that lies within one local hour, or within
// one local date where hours are not wanted.
struct TLocalStretch {
    TLocalHour Hour;
    bool WholeDay = false;
    std::chrono::seconds Length{0};
};
// [from, to) cut at every local hour from the date `hoursFrom` on, and at
// every local date before it, in order. Whole seconds: both ends are taken
// down to the second.
std::vector<TLocalStretch> LocalStretches(std::chrono::system_clock::time_point from,
                                          std::chrono::system_clock::time_point to, TDay hoursFrom);
// `total` shared over the stretches in proportion to their lengths; the
// shares add up to `total` exactly. All of it to the last stretch when they
// have no length. Lengths up to 2^32 seconds.
std::vector<std::uint64_t> ShareByLength(std::uint64_t total,
                                         const std::vector<TLocalStretch>& stretches);
// The local date and time as "YYYYMMDD-HHMMSS", for file names.
std::string LocalStampText(std::chrono::system_clock::time_point time);

// "YYYY-MM-DD", and back; nullopt for a text that is not a valid date.
std::string DayText(TDay day);
std::optional<TDay> ParseDayText(std::string_view text);

TDay NextDay(TDay day);
TDay PreviousDay(TDay day);

// The billing day is the first day of each month period; 1 to 28, so that
// every month has it.
constexpr unsigned MinBillingDay = 1;
constexpr unsigned MaxBillingDay = 28;

// The days [First, End) of one month period.
struct TMonthPeriod {
    TDay First;
    TDay End;
    // 28 to 31.
    int DayCount() const;
    friend bool operator==(const TMonthPeriod&, const TMonthPeriod&) = default;
};

// The period that holds `day`, for a billing day of 1 to 28 (clamped).
TMonthPeriod MonthPeriodOf(TDay day, unsigned billingDay);
TMonthPeriod PreviousPeriod(const TMonthPeriod& period);

enum class TAllowanceLevel {
    None,    // no allowance set
    Normal,  // below 90 %
    Warning, // from 90 % up to 100 % inclusive
    Alarm,   // past 100 %
};

// Exact integer comparisons: 90 % of an allowance of 10 octets is 9.
TAllowanceLevel AllowanceLevel(std::uint64_t used, std::optional<std::uint64_t> allowance);
// Used as a percentage of the allowance; 0 without one.
double AllowanceShare(std::uint64_t used, std::optional<std::uint64_t> allowance);

// Where a period with an allowance is heading, both directions together.
struct TAllowanceOutlook {
    // The use at the period's end if the rest of it goes on at the period's
    // average so far (per second of local time since its first midnight).
    std::uint64_t Projected = 0;
    // What the allowance has left; 0 once it is used up.
    std::uint64_t Left = 0;
    // The days left of the period, today included.
    int DaysLeft = 0;
    // Left over DaysLeft, rounded down.
    std::uint64_t LeftPerDay = 0;
    friend bool operator==(const TAllowanceOutlook&, const TAllowanceOutlook&) = default;
};
// Nothing without an allowance. `now` is clamped into the period.
std::optional<TAllowanceOutlook> AllowanceOutlook(std::uint64_t used,
                                                  std::optional<std::uint64_t> allowance,
                                                  const TMonthPeriod& period,
                                                  std::chrono::system_clock::time_point now);
