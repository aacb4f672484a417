/*
 * Copies one interface's traffic history into a value that can be queried and compared without
 * going back to the TTraffic record. TakeHistorySnapshot turns octet totals into averages per
 * counted interval and fixes the wall-clock time from which the ages of the points count back.
 * Gaps keep their place among the points but add nothing to a maximum.
 */
#include "HistorySnapshot.h"

#include <algorithm>
#include <chrono>

std::size_t THistorySnapshot::Slots() const {
    return span == THistorySpan::OneHour ? THistory::HourPoints : THistory::IntervalPoints;
}

// The stored age sets the time, not the position: an age of 90 gives newestAt minus 90 polling
// intervals. Expects back below count.
TDateTime THistorySnapshot::PointTime(std::size_t back) const {
    const auto age = static_cast<std::int64_t>(points[back].age);
    return newestAt -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(age * PollingInterval);
}

bool THistorySnapshot::AnyCounted() const {
    return std::ranges::any_of(Points(), [](const THistorySnapshotPoint& point) {
        return point.kind != THistoryKind::Gap;
    });
}

// Returns 0 without a counted point, the same as for counted points without traffic; AnyCounted
// tells the two apart.
double THistorySnapshot::Highest() const {
    double highest = 0;
    for (const THistorySnapshotPoint& point : Points()) {
        if (point.kind != THistoryKind::Gap) {
            highest = std::max({highest, point.inPerSecond, point.outPerSecond});
        }
    }
    return highest;
}

std::optional<std::size_t> THistorySnapshot::Peak(THistorySeries series) const {
    std::optional<std::size_t> peak;
    double highest = 0;
    for (std::size_t back = 0; back < count; ++back) {
        const THistorySnapshotPoint& point = points[back];
        const double figure = point.PerSecond(series);
        // Strictly greater, so of equal figures the lowest index wins, and a series of zeros has
        // no peak.
        if (point.kind != THistoryKind::Gap && figure > highest) {
            peak = back;
            highest = figure;
        }
    }
    return peak;
}

bool THistorySnapshot::operator==(const THistorySnapshot& other) const {
    return span == other.span && interfaceIndex == other.interfaceIndex &&
           newestAt == other.newestAt && std::ranges::equal(Points(), other.Points());
}

THistorySnapshot EmptyHistorySnapshot(THistorySpan span) {
    THistorySnapshot snapshot;
    snapshot.span = span;
    return snapshot;
}

THistorySnapshot TakeHistorySnapshot(const TTraffic& traffic, THistorySpan span, TDateTime now,
                                     TMonotonicTime monotonicNow) {
    THistorySnapshot snapshot = EmptyHistorySnapshot(span);
    snapshot.interfaceIndex = traffic.InterfaceIndex;
    const THistory& history = traffic.History;
    const bool hour = span == THistorySpan::OneHour;
    snapshot.count = hour ? history.HourCount() : history.IntervalCount();
    for (std::size_t back = 0; back < snapshot.count; ++back) {
        const THistoryPoint point = hour ? history.Hour(back) : history.Interval(back);
        // Octets over the intervals counted: a gap has none to share.
        const double intervals = point.intervals == 0 ? 1.0 : point.intervals;
        snapshot.points[back] = {static_cast<double>(point.inOctets) / intervals,
                                 static_cast<double>(point.outOctets) / intervals, point.kind,
                                 hour ? history.HourPointAge(back) : back};
    }
    // LastUpdateAt is on the monotonic clock, so its distance from monotonicNow is taken off the
    // wall clock: an update 0.4 s ago gives now minus 0.4 s. Both times must therefore describe
    // the same moment.
    snapshot.newestAt = now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                  monotonicNow - traffic.LastUpdateAt);
    return snapshot;
}
