/*
 * Joins a store's interfaces with their totals per day and sums them into figures of today and of
 * the current month period, with the allowance level and share. UsageOverview reads both from the
 * store and hands them to OverviewOf, which touches no store itself and so also takes lists merged
 * in memory.
 */
#include "UsageOverview.h"

using namespace std::chrono;

TDay EarliestPeriodStart(TDay today) {
    // A period is at most 31 days long and holds today.
    return TDay{sys_days{today} - days{30}};
}

std::vector<TInterfaceOverview> OverviewOf(const std::vector<TStoredInterface>& interfaces,
                                           const TDaysByIdentity& days, TDay today) {
    std::vector<TInterfaceOverview> overview;
    overview.reserve(interfaces.size());
    for (const TStoredInterface& stored : interfaces) {
        TInterfaceOverview& entry = overview.emplace_back();
        entry.Identity = stored.Identity;
        entry.Name = stored.Name;
        entry.Description = stored.Description;
        entry.Settings = stored.Settings;
        entry.Period = MonthPeriodOf(today, stored.Settings.BillingDay);
        if (const auto found = days.find(stored.Identity); found != days.end()) {
            // The days are sorted, so the walk starts at the period's first day and stops before
            // End, which is exclusive.
            for (auto day = found->second.lower_bound(entry.Period.First);
                 day != found->second.end() && day->first < entry.Period.End; ++day) {
                entry.ThisPeriod += day->second;
                if (day->first == today) {
                    entry.Today += day->second;
                }
            }
        }
        entry.Level = AllowanceLevel(entry.ThisPeriod.Both(), entry.Settings.Allowance);
        entry.SharePercent = AllowanceShare(entry.ThisPeriod.Both(), entry.Settings.Allowance);
    }
    return overview;
}

std::vector<TInterfaceOverview> UsageOverview(TUsageStore& store, TDay today) {
    return OverviewOf(store.Interfaces(),
                      store.DaysOfAll(EarliestPeriodStart(today), NextDay(today)), today);
}
