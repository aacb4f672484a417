// Every interface's figures of today and of its current month period, for
// the usage page's list and the OpenMetrics export.
#pragma once

#include "UsageCalendar.h"
#include "UsageStore.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct TInterfaceOverview {
    std::string Identity;
    std::string Name;
    std::string Description;
    TInterfaceSettings Settings;
    // The period of Settings' billing day that holds today.
    TMonthPeriod Period;
    TUsageTotals Today;
    TUsageTotals ThisPeriod;
    TAllowanceLevel Level = TAllowanceLevel::None;
    // Both directions of the period as a percentage of the allowance.
    double SharePercent = 0.0;
};

using TDaysByIdentity = std::unordered_map<std::string, std::map<TDay, TUsageTotals>>;

// The first day any month period that holds `today` can start on.
TDay EarliestPeriodStart(TDay today);

// One entry per interface, in the order given, with the days of `days`
// that fall on `today` and in its period.
std::vector<TInterfaceOverview> OverviewOf(const std::vector<TStoredInterface>& interfaces,
                                           const TDaysByIdentity& days, TDay today);
// From the store alone. Throws TSqliteError when it cannot be read.
std::vector<TInterfaceOverview> UsageOverview(TUsageStore& store, TDay today);
