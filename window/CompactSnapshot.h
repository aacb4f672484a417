// What a compact view (a tray icon, a small meter) shows of the selected
// interface. The window makes one after every polling pass and after the
// user changes the selection or its record, and hands it to every such view
// (CompactSnapshotFeed.h): a view keeps no record, store or clock.
#pragma once

#include "UsageSummary.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class TTraffic;

// How old today's usage in a snapshot may be: reading it is a query of the
// store, too dear for every pass.
inline constexpr std::chrono::seconds TodayUsageAge{10};

struct TCompactSnapshot {
    // Whether an interface is selected; without one, every other field is
    // empty, zero or false.
    bool Selected = false;
    // The tab's caption: the first IPv4 address (" 10.  0.  0.  1"), or
    // "!not_found!".
    std::string Caption;
    std::string Description;
    // Octets per second as the traffic page shows them: they stay as they
    // were while the record is frozen or its interface gone.
    std::uint64_t InPerSec = 0;
    std::uint64_t OutPerSec = 0;
    // The most octets of one interval in the last minute of the record's
    // history; frozen and missed intervals count as none.
    std::uint64_t MinutePeakIn = 0;
    std::uint64_t MinutePeakOut = 0;
    // The interface's usage on the local day, from the usage store; none
    // without a store. It may be a few seconds old (see TodayUsageAge).
    std::optional<TUsageTotals> TodayUsage;
    bool Connected = false;
    bool Running = false;

    friend bool operator==(const TCompactSnapshot&, const TCompactSnapshot&) = default;
};

// Writes the snapshot of `traffic` (null: nothing selected) over
// `snapshot`, in place, so that its texts keep their storage: a pass makes
// one without allocating.
void FillCompactSnapshot(TCompactSnapshot& snapshot, const TTraffic* traffic,
                         const std::optional<TUsageTotals>& todayUsage);
