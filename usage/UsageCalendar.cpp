#include "UsageCalendar.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace std::chrono;

namespace {
std::tm LocalTm(system_clock::time_point time) {
    const std::time_t seconds = system_clock::to_time_t(time);
    const std::tm* local = std::localtime(&seconds);
    return local ? *local : std::tm{};
}
} // namespace

TDay LocalDay(system_clock::time_point time) {
    const std::tm local = LocalTm(time);
    return TDay{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                day{static_cast<unsigned>(local.tm_mday)}};
}

std::string LocalStampText(system_clock::time_point time) {
    const std::tm local = LocalTm(time);
    char text[32];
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

std::optional<TDay> ParseDayText(const std::string& text) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    char tail = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
        return std::nullopt;
    }
    const TDay parsed{year{y}, month{m}, day{d}};
    if (!parsed.ok()) {
        return std::nullopt;
    }
    return parsed;
}

TDay NextDay(TDay day) {
    return TDay{sys_days{day} + days{1}};
}
TDay PreviousDay(TDay day) {
    return TDay{sys_days{day} - days{1}};
}

int TMonthPeriod::DayCount() const {
    return static_cast<int>((sys_days{End} - sys_days{First}).count());
}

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
    return TMonthPeriod{first / period.First.day(), period.First};
}

TAllowanceLevel AllowanceLevel(std::uint64_t used, std::optional<std::uint64_t> allowance) {
    if (!allowance || *allowance == 0) {
        return TAllowanceLevel::None;
    }
    if (used > *allowance) {
        return TAllowanceLevel::Alarm;
    }
    // used >= 0.9 * allowance, without the overflow of 10 * used:
    // ceil(9 * allowance / 10) = 9 * (allowance / 10) + ceil(9 * (allowance % 10) / 10).
    const std::uint64_t tenth = *allowance / 10;
    const std::uint64_t rest = *allowance % 10;
    const std::uint64_t threshold = 9 * tenth + (9 * rest + 9) / 10;
    return used >= threshold ? TAllowanceLevel::Warning : TAllowanceLevel::Normal;
}

double AllowanceShare(std::uint64_t used, std::optional<std::uint64_t> allowance) {
    if (!allowance || *allowance == 0) {
        return 0.0;
    }
    return static_cast<double>(used) / static_cast<double>(*allowance) * 100.0;
}
