// What the usage of one interface comes to, and whether it is being
// recorded: plain values that the store and the recorder give out and that
// a view shows without knowing either.
#pragma once

#include "UsageCalendar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TUsageTotals {
    std::uint64_t In = 0;
    std::uint64_t Out = 0;
    std::uint64_t Both() const { return In + Out; }
    TUsageTotals& operator+=(const TUsageTotals& other) {
        In += other.In;
        Out += other.Out;
        return *this;
    }
    friend bool operator==(const TUsageTotals&, const TUsageTotals&) = default;
};

struct TInterfaceSettings {
    unsigned BillingDay = MinBillingDay;
    // Octets a month period may carry; none when unset.
    std::optional<std::uint64_t> Allowance;
    friend bool operator==(const TInterfaceSettings&, const TInterfaceSettings&) = default;
};

enum class TRecordingState {
    Recording,    // this window records, and the last write went through
    OtherRecords, // another window holds the lock: shows what is stored
    NotRecorded,  // opening or writing failed; kept in memory, retried
    ReadOnly,     // a newer version's file: shown, never written
};

struct TUsageStatus {
    TRecordingState State = TRecordingState::Recording;
    // Why it is not recorded, or is read-only.
    std::string Reason;
    // What opening had to say: a damaged file moved aside, a newer version.
    std::string Notice;
};

// The usage page's figures of one interface.
struct TUsageSummary {
    TUsageTotals Today;
    TUsageTotals Yesterday;
    TUsageTotals ThisPeriod;
    TUsageTotals LastPeriod;
    TMonthPeriod Period;
    // One entry per day of Period, from its first day.
    std::vector<TUsageTotals> PeriodDays;
    TInterfaceSettings Settings;
    TAllowanceLevel Level = TAllowanceLevel::None;
    // Both directions of the period as a percentage of the allowance.
    double SharePercent = 0.0;
    // With an allowance: where the period is heading.
    std::optional<TAllowanceOutlook> Outlook;
};
