/*
 * Builds the snapshots that tests expect for interface 1 from short tables, and prints snapshots
 * in a similar shape. Both builders start from an empty snapshot of their span and fill it from
 * the front, with count marking the next free place. The printer goes the other way and folds
 * neighbouring equal points into runs.
 */
#include "HistorySnapshotTables.h"
#include "HistoryReference.h"

#include <span>

namespace {

THistorySnapshot OfInterfaceOne(THistorySpan span, TDateTime newestAt) {
    THistorySnapshot snapshot = EmptyHistorySnapshot(span);
    snapshot.interfaceIndex = 1;
    snapshot.newestAt = newestAt;
    return snapshot;
}

} // namespace

THistorySnapshot FiveMinuteSnapshot(TDateTime newestAt, std::initializer_list<THistoryRun> runs) {
    THistorySnapshot snapshot = OfInterfaceOne(THistorySpan::FiveMinutes, newestAt);
    for (const THistoryRun& run : runs) {
        // count runs on across the runs and serves as place and age alike: runs of 3 and 2 get
        // ages 0 to 4. at() throws if the table is longer than the snapshot has room for.
        for (std::size_t i = 0; i < run.length; ++i, ++snapshot.count) {
            snapshot.points.at(snapshot.count) = {run.in, run.out, run.kind, snapshot.count};
        }
    }
    return snapshot;
}

THistorySnapshot HourSnapshot(TDateTime newestAt,
                              std::initializer_list<THistorySnapshotPoint> points) {
    THistorySnapshot snapshot = OfInterfaceOne(THistorySpan::OneHour, newestAt);
    for (const THistorySnapshotPoint& point : points) {
        snapshot.points.at(snapshot.count++) = point;
    }
    return snapshot;
}

void PrintTo(const THistorySnapshot& snapshot, std::ostream* os) {
    *os << (snapshot.span == THistorySpan::OneHour ? "one hour" : "five minutes") << " of ";
    if (snapshot.interfaceIndex) {
        *os << "interface " << *snapshot.interfaceIndex;
    } else {
        *os << "no record";
    }
    *os << ", the newest ending at " << snapshot.newestAt.time_since_epoch().count() << ", "
        << snapshot.count << " points, newest first:";
    const std::span<const THistorySnapshotPoint> points = snapshot.Points();
    // Ages are left out of the comparison, since they differ within a run; its first and last are
    // printed instead.
    for (std::size_t run = 0; run < points.size();) {
        std::size_t end = run + 1;
        while (end < points.size() && points[end].inPerSecond == points[run].inPerSecond &&
               points[end].outPerSecond == points[run].outPerSecond &&
               points[end].kind == points[run].kind) {
            ++end;
        }
        *os << "\n  " << run << "-" << end - 1 << ": " << points[run].inPerSecond << " and "
            << points[run].outPerSecond << " per second, " << HistoryKindName(points[run].kind)
            << ", ages " << points[run].age << "-" << points[end - 1].age;
        run = end;
    }
}
