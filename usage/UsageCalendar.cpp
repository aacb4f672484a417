/*
 * Converts instants to local days and hours, cuts time spans at local boundaries, spreads totals
 * over the pieces, and measures usage against a monthly allowance. Boundaries are found by
 * watching the local label change, not by adding fixed lengths, because a clock change makes days
 * of 23 or 25 hours. LocalStretches supplies the pieces that ShareByLength divides a total over.
 * AllowanceOutlook turns a period's dates into instants with LocalDayStart, but counts its
 * remaining days on the calendar.
 */
#include "UsageCalendar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

using namespace std::chrono;

namespace {
std::tm LocalTm(system_clock::time_point time) {
    const std::time_t seconds = system_clock::to_time_t(time);
    // localtime returns a shared buffer that the next call overwrites, so the fields are copied
    // out at once.
    const std::tm* local = std::localtime(&seconds);
    return local ? *local : std::tm{};
}
} // namespace

namespace {
TDay DayOf(const std::tm& local) {
    return TDay{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                day{static_cast<unsigned>(local.tm_mday)}};
}

TLocalHour HourOf(const std::tm& local) {
    return {DayOf(local), static_cast<unsigned>(local.tm_hour)};
}

// The first second after `time` whose label differs. The guess from the
// local fields holds unless the zone's offset changes on the way; then the
// change is searched by halves, as a label never comes back within a few
// hours.
template <typename Label>
system_clock::time_point NextChange(system_clock::time_point time, seconds unit, Label label) {
    const sys_seconds start = floor<seconds>(time);
    const std::tm local = LocalTm(start);
    const auto here = label(local);
    // The time since the hour or day began, by the local clock. At 14:20:30 it is 20:30 for an
    // hour, putting the guess at 15:00:00, and 14:20:30 for a day, putting it at midnight.
    const seconds into =
        hours{unit == days{1} ? local.tm_hour : 0} + minutes{local.tm_min} + seconds{local.tm_sec};
    const sys_seconds guess = start + unit - into;
    const auto labelAt = [&label](sys_seconds at) { return label(LocalTm(at)); };
    // Both sides of the guess are tested. From 01:00 on a day that loses an hour at 02:00, the
    // guess is 01:00 of the next day: the label differs, but it also differs one second earlier,
    // so the guess is rejected.
    if (guess > start && labelAt(guess) != here && labelAt(guess - seconds{1}) == here) {
        return guess;
    }
    sys_seconds low = start;
    sys_seconds high = std::max(guess, start + seconds{1});
    // The guess falls short when an hour repeats, so the upper end moves on by up to four hours.
    // An hour that occurs twice in a row keeps its label and comes out as one stretch of two
    // hours.
    for (int step = 0; labelAt(high) == here && step < 4; ++step) {
        low = high;
        high += hours{1};
    }
    // The label at low is still the old one. Halving stops when the ends are one second apart, and
    // high is then the first second of the new label.
    while (high - low > seconds{1}) {
        const sys_seconds middle = low + (high - low) / 2;
        (labelAt(middle) == here ? low : high) = middle;
    }
    return high;
}
} // namespace

TDay LocalDay(system_clock::time_point time) {
    return DayOf(LocalTm(time));
}

TLocalHour LocalHourOf(system_clock::time_point time) {
    return HourOf(LocalTm(time));
}

system_clock::time_point NextLocalHour(system_clock::time_point time) {
    return NextChange(time, hours{1}, [](const std::tm& local) { return HourOf(local); });
}

system_clock::time_point NextLocalDay(system_clock::time_point time) {
    return NextChange(time, days{1}, [](const std::tm& local) { return DayOf(local); });
}

system_clock::time_point LocalDayStart(TDay day) {
    std::tm local{};
    local.tm_year = static_cast<int>(day.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
    // Lets mktime decide whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const system_clock::time_point guess = system_clock::from_time_t(std::mktime(&local));
    // mktime may land in the day before where midnight repeats or was
    // skipped; the date's first second is where its label begins.
    if (LocalDay(guess) == day && LocalDay(guess - seconds{1}) != day) {
        return guess;
    }
    // From the day before, the next change of day is the start wanted. Otherwise the guess may be
    // the second of two midnights, so the search starts three hours earlier to meet the first.
    return NextLocalDay(LocalDay(guess) < day ? guess : guess - hours{3});
}

// Days before hoursFrom become one stretch each, later ones one per hour. From 22:40 to 00:30 with
// hoursFrom on the first day gives 20, 60 and 30 minutes; with hoursFrom on the second day it
// gives 80 and 30. The first and last stretch may be partial, and an empty or reversed span gives
// none.
std::vector<TLocalStretch> LocalStretches(system_clock::time_point from,
                                          system_clock::time_point to, TDay hoursFrom) {
    std::vector<TLocalStretch> stretches;
    sys_seconds cursor = floor<seconds>(from);
    const sys_seconds end = floor<seconds>(to);
    while (cursor < end) {
        TLocalStretch stretch;
        stretch.Hour = LocalHourOf(cursor);
        stretch.WholeDay = stretch.Hour.Day < hoursFrom;
        const sys_seconds next = std::min(
            floor<seconds>(stretch.WholeDay ? NextLocalDay(cursor) : NextLocalHour(cursor)), end);
        stretch.Length = next - cursor;
        if (stretch.WholeDay) {
            // A whole-day stretch can begin at any hour, so the hour is zeroed to give the day a
            // single label.
            stretch.Hour.Hour = 0;
        }
        stretches.push_back(stretch);
        cursor = next;
    }
    return stretches;
}

std::vector<std::uint64_t> ShareByLength(std::uint64_t total,
                                         const std::vector<TLocalStretch>& stretches) {
    std::vector<std::uint64_t> shares(stretches.size(), 0);
    if (stretches.empty()) {
        return shares;
    }
    std::uint64_t whole = 0;
    for (const TLocalStretch& stretch : stretches) {
        whole += static_cast<std::uint64_t>(stretch.Length.count());
    }
    if (whole == 0) {
        // Without a length there is no proportion to go by, so the last stretch takes the whole
        // total and nothing is lost.
        shares.back() = total;
        return shares;
    }
    // floor(total * part / whole) without 128 bits: the remainder times a
    // part stays below whole^2, under 2^64 for lengths under 2^32 seconds.
    const auto scaled = [total, whole](std::uint64_t part) {
        return total / whole * part + total % whole * part / whole;
    };
    // Running totals are rounded, not single shares, so the shares add up to exactly the total.
    // For 10 over three equal lengths the running values are 3, 6 and 10, and the shares 3, 3 and
    // 4.
    std::uint64_t before = 0;
    std::uint64_t given = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        before += static_cast<std::uint64_t>(stretches[i].Length.count());
        const std::uint64_t upTo = scaled(before);
        shares[i] = upTo - given;
        given = upTo;
    }
    return shares;
}

std::string LocalStampText(system_clock::time_point time) {
    const std::tm local = LocalTm(time);
    char text[32];
    // Zero padding makes stamps with four-digit years sort by time as text, as in 20240307-090501.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string DayText(TDay day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// Accepts exactly the form DayText writes for four-digit years; signs, spaces and missing zeros
// are refused.
std::optional<TDay> ParseDayText(std::string_view text) {
    // By hand: an export reads hundreds of thousands of these.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto number = [&text](std::size_t from, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const std::optional<int> y = number(0, 4);
    const std::optional<int> m = number(5, 2);
    const std::optional<int> d = number(8, 2);
    if (!y || !m || !d) {
        return std::nullopt;
    }
    const TDay parsed{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    // Digits alone do not make a date: 2024-02-30 gets this far and fails here.
    if (!parsed.ok()) {
        return std::nullopt;
    }
    return parsed;
}

TDay NextDay(TDay day) {
    // Going through sys_days carries over month ends and leap days: 2024-02-28 is followed by
    // 2024-02-29.
    return TDay{sys_days{day} + days{1}};
}
TDay PreviousDay(TDay day) {
    return TDay{sys_days{day} - days{1}};
}

int TMonthPeriod::DayCount() const {
    return static_cast<int>((sys_days{End} - sys_days{First}).count());
}

// First is included and End is not. With billing day 15, 2024-03-10 belongs to the period from
// 02-15 to 03-15, while 2024-03-15 opens the next one.
TMonthPeriod MonthPeriodOf(TDay day, unsigned billingDay) {
    billingDay = std::clamp(billingDay, MinBillingDay, MaxBillingDay);
    const year_month month = day.year() / day.month();
    const year_month first =
        static_cast<unsigned>(day.day()) >= billingDay ? month : month - months{1};
    return TMonthPeriod{first / std::chrono::day{billingDay},
                        (first + months{1}) / std::chrono::day{billingDay}};
}

TMonthPeriod PreviousPeriod(const TMonthPeriod& period) {
    const year_month first = period.First.year() / period.First.month() - months{1};
    // The old First becomes End, so adjoining periods leave no gap and no overlap.
    return TMonthPeriod{first / period.First.day(), period.First};
}

TAllowanceLevel AllowanceLevel(std::uint64_t used, std::optional<std::uint64_t> allowance) {
    if (!allowance || *allowance == 0) {
        return TAllowanceLevel::None;
    }
    // Using exactly the allowance is still a warning; the alarm needs one octet more.
    if (used > *allowance) {
        return TAllowanceLevel::Alarm;
    }
    // used >= 0.9 * allowance, without the overflow of 10 * used:
    // ceil(9 * allowance / 10) = 9 * (allowance / 10) + ceil(9 * (allowance % 10) / 10).
    const std::uint64_t tenth = *allowance / 10;
    const std::uint64_t rest = *allowance % 10;
    // For an allowance of 25 this is 18 + 5 = 23, the ceiling of 22.5: 22 is normal, 23 to 25
    // warn.
    const std::uint64_t threshold = 9 * tenth + (9 * rest + 9) / 10;
    return used >= threshold ? TAllowanceLevel::Warning : TAllowanceLevel::Normal;
}

double AllowanceShare(std::uint64_t used, std::optional<std::uint64_t> allowance) {
    if (!allowance || *allowance == 0) {
        return 0.0;
    }
    return static_cast<double>(used) / static_cast<double>(*allowance) * 100.0;
}

std::optional<TAllowanceOutlook> AllowanceOutlook(std::uint64_t used,
                                                  std::optional<std::uint64_t> allowance,
                                                  const TMonthPeriod& period,
                                                  system_clock::time_point now) {
    if (!allowance || *allowance == 0) {
        return std::nullopt;
    }
    TAllowanceOutlook outlook;
    const system_clock::time_point first = LocalDayStart(period.First);
    const system_clock::time_point end = LocalDayStart(period.End);
    // Outside the period the nearer end counts as now. After the end, elapsed equals length and
    // the projection is simply what was used.
    now = std::clamp(now, first, end);
    const double elapsed = duration<double>(now - first).count();
    const double length = duration<double>(end - first).count();
    // Less than a minute in, the average says nothing yet.
    const double projected =
        elapsed < 60.0 ? static_cast<double>(used) : static_cast<double>(used) * length / elapsed;
    // Converting a double of 2^64 or more to an integer is undefined, so a huge projection is
    // capped first.
    outlook.Projected =
        projected >= 18446744073709549568.0 ? UINT64_MAX : static_cast<std::uint64_t>(projected);
    outlook.Left = used < *allowance ? *allowance - used : 0;
    // Today counts as a day left, so the last day gives 1. At the end itself the local day would
    // already be period.End and give 0, hence the day before.
    const TDay today = now < end ? LocalDay(now) : PreviousDay(period.End);
    // At least 1, because LeftPerDay divides by it.
    outlook.DaysLeft =
        std::max(1, static_cast<int>((sys_days{period.End} - sys_days{today}).count()));
    outlook.LeftPerDay = outlook.Left / static_cast<std::uint64_t>(outlook.DaysLeft);
    return outlook;
}
