/*
 * Copies the selected record's figures into a snapshot that is used again from pass to pass, and
 * works out the last minute's peaks from its history.
 */
#include "CompactSnapshot.h"

#include "TrafficUnit.h"

#include <algorithm>
#include <chrono>

void FillCompactSnapshot(TCompactSnapshot& snapshot, const TTraffic* traffic,
                         const std::optional<TUsageTotals>& todayUsage) {
    // The snapshot still holds the last selection, so each field has to be reset here; a field
    // added to the struct needs a line in both branches.
    if (traffic == nullptr) {
        snapshot.Selected = false;
        snapshot.Caption.clear();
        snapshot.Description.clear();
        snapshot.InPerSec = snapshot.OutPerSec = 0;
        snapshot.MinutePeakIn = snapshot.MinutePeakOut = 0;
        snapshot.TodayUsage.reset();
        snapshot.Connected = snapshot.Running = false;
        return;
    }
    snapshot.Selected = true;
    snapshot.Caption = traffic->IPAddress;
    snapshot.Description = traffic->Description;
    snapshot.InPerSec = traffic->InPerSec;
    snapshot.OutPerSec = traffic->OutPerSec;
    constexpr auto MinuteIntervals =
        static_cast<std::size_t>(std::chrono::minutes{1} / PollingInterval);
    // A young record has fewer intervals than a minute, an old one more. With a polling interval
    // of 500 ms, a minute would be 60000 / 500 = 120 intervals, and 30 recorded ones would give
    // 30.
    const std::size_t points = std::min(traffic->History.IntervalCount(), MinuteIntervals);
    snapshot.MinutePeakIn = snapshot.MinutePeakOut = 0;
    for (std::size_t back = 0; back < points; ++back) {
        const THistoryPoint point = traffic->History.Interval(back);
        snapshot.MinutePeakIn = std::max(snapshot.MinutePeakIn, point.inOctets);
        snapshot.MinutePeakOut = std::max(snapshot.MinutePeakOut, point.outOctets);
    }
    snapshot.TodayUsage = todayUsage;
    snapshot.Connected = traffic->Connected;
    snapshot.Running = traffic->Running;
}
