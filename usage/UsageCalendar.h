// Local days, month periods that start on a billing day, and the levels of
// a monthly allowance.
//
// Days are calendar dates (std::chrono::year_month_day) with no time zone.
// LocalDay reads the C library's local time zone (TZ) through
// std::localtime, which shares one buffer: call it on one thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

using TDay = std::chrono::year_month_day;

// The local date of a wall-clock time.
TDay LocalDay(std::chrono::system_clock::time_point time);
// The local date and time as "YYYYMMDD-HHMMSS", for file names.
std::string LocalStampText(std::chrono::system_clock::time_point time);

// "YYYY-MM-DD", and back; nullopt for a text that is not a valid date.
std::string DayText(TDay day);
std::optional<TDay> ParseDayText(const std::string& text);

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
