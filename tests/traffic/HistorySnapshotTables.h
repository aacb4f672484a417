// History snapshots written as tables: runs of equal points, newest first;
// and how a failure prints a snapshot (a line per run).
#pragma once

#include "HistorySnapshot.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>

// `length` points of the same figures per second and kind.
struct THistoryRun {
    std::size_t length;
    double in;
    double out;
    THistoryKind kind;
};

// Five minutes of interface 1 whose newest interval ended at `newestAt`: a
// point's age is its place.
THistorySnapshot FiveMinuteSnapshot(TDateTime newestAt, std::initializer_list<THistoryRun> runs);

// The last hour of interface 1, its points (with their ages) newest first.
THistorySnapshot HourSnapshot(TDateTime newestAt,
                              std::initializer_list<THistorySnapshotPoint> points);

void PrintTo(const THistorySnapshot& snapshot, std::ostream* os);
