// What a view of one record's recent past shows, taken from the record once
// and handed on: the points of the span in view, newest first, each with its
// download and upload per second (an hour point's are the means of the
// intervals it counted), its kind and its age, and the wall-clock time at
// which the newest interval ended.
//
// Plain data of fixed size: nothing is allocated, copies are independent of
// the record, and taking one reads no clock (the caller passes them).
#pragma once

#include "HistorySpan.h"
#include "TrafficHistory.h"
#include "TrafficUnit.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class THistorySeries { Download, Upload };

struct THistorySnapshotPoint {
    double inPerSecond = 0;
    double outPerSecond = 0;
    THistoryKind kind = THistoryKind::Gap;
    // Intervals between the point's last one and the newest interval.
    std::uint64_t age = 0;

    double PerSecond(THistorySeries series) const {
        return series == THistorySeries::Download ? inPerSecond : outPerSecond;
    }
    bool operator==(const THistorySnapshotPoint&) const = default;
};

struct THistorySnapshot {
    static constexpr std::size_t MaxPoints =
        std::max(THistory::IntervalPoints, THistory::HourPoints);

    THistorySpan span = THistorySpan::FiveMinutes;
    // The record's interface; none when no record is shown.
    std::optional<std::uint32_t> interfaceIndex;
    TDateTime newestAt{};
    // The first `count` points are in view, newest first; the rest are unset.
    std::size_t count = 0;
    std::array<THistorySnapshotPoint, MaxPoints> points{};

    std::span<const THistorySnapshotPoint> Points() const { return {points.data(), count}; }
    // The points the span has room for: 300 intervals, or 360 hour points.
    std::size_t Slots() const;
    // When the point `back` places before the newest ended.
    TDateTime PointTime(std::size_t back) const;
    // Whether a point in view was counted (or spread), i.e. is not a gap.
    bool AnyCounted() const;
    // The highest figure of either series over the points that are not gaps.
    double Highest() const;
    // The newest of the highest points of `series` that are not gaps, when
    // one is above zero.
    std::optional<std::size_t> Peak(THistorySeries series) const;

    // The points in view are compared; those beyond them are not.
    bool operator==(const THistorySnapshot& other) const;
};

// No points, of no record, in `span`: what a view shows while it has none.
THistorySnapshot EmptyHistorySnapshot(THistorySpan span);

// The history of `traffic` in `span` at the given moment of both clocks: its
// newest interval ended at its last update, `monotonicNow - LastUpdateAt`
// before `now`.
THistorySnapshot TakeHistorySnapshot(const TTraffic& traffic, THistorySpan span, TDateTime now,
                                     TMonotonicTime monotonicNow);
