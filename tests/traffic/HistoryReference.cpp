/*
 * Keeps a traffic history as a plain run of intervals and reports where a THistory differs from
 * it. Gaps and Counted both append through Push, which numbers every interval in appended_ while
 * the ring keeps just the newest. trailingGaps_ links the two: it counts the gaps since the last
 * count, over which the next Counted shares its octets. Compare checks counts first, then interval
 * points, then the hour points grouped afresh from the intervals.
 */
#include "HistoryReference.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// One group more than the hour points cover, so the oldest point compared still has all its
// intervals wherever the group borders fall. HourPoints() skips the surplus.
constexpr std::size_t Kept =
    THistory::HourPoints * THistory::IntervalsPerHourPoint + THistory::IntervalsPerHourPoint;

std::string Text(const THistoryPoint& p) {
    std::ostringstream out;
    out << "{" << p.inOctets << ", " << p.outOctets << ", " << p.intervals << " intervals, "
        << HistoryKindName(p.kind) << "}";
    return out.str();
}

bool Same(const THistoryPoint& a, const THistoryPoint& b) {
    return a.inOctets == b.inOctets && a.outOctets == b.outOctets && a.intervals == b.intervals &&
           a.kind == b.kind;
}

} // namespace

const char* HistoryKindName(THistoryKind kind) {
    switch (kind) {
    case THistoryKind::Counted:
        return "counted";
    case THistoryKind::Spread:
        return "spread";
    case THistoryKind::Gap:
        return "gap";
    }
    // Reached only by a value outside the enumeration. Without a default label compilers can warn
    // when a new kind is not handled.
    return "?";
}

THistoryReference::TIntervals::TIntervals() : slots_(Kept) {}

void THistoryReference::TIntervals::push_back(const TInterval& interval) {
    // When full, the oldest slot is given up and size_ drops by one, so that back() lands on that
    // slot after the increment. With oldest_ at 0 it moves to 1, and the newest is then written to
    // slot 0.
    if (size_ == slots_.size()) {
        oldest_ = (oldest_ + 1) % slots_.size();
        --size_;
    }
    ++size_;
    back() = interval;
}

void THistoryReference::Push(std::uint64_t count) {
    // New intervals start as gaps. Pushing more than Kept of them would only overwrite gaps with
    // gaps, but appended_ takes the full count, because the hour groups are aligned by it.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(count, Kept); ++i) {
        intervals_.push_back({});
    }
    appended_ += count;
}

void THistoryReference::Gaps(std::uint64_t newIntervals) {
    Push(newIntervals);
    // These stay gaps unless a later Counted reaches back and fills them.
    trailingGaps_ += newIntervals;
}

void THistoryReference::Counted(std::uint64_t inOctets, std::uint64_t outOctets,
                                std::uint64_t newIntervals) {
    // The first count needs an interval to go into; without this the span would be 0 and back()
    // would be used on an empty ring.
    if (appended_ == 0 && newIntervals == 0) {
        newIntervals = 1;
    }
    Push(newIntervals);
    // Ten gaps followed by a count of 22,000 with one new interval give a span of 11, so each of
    // the eleven gets 2000 and is marked as spread.
    const std::uint64_t span = trailingGaps_ + newIntervals;
    trailingGaps_ = 0;
    const std::uint64_t limit = THistory::IntervalOctetsLimit;
    // No time has passed since the last count, so the octets join the newest interval. It cannot
    // be a gap here, as trailingGaps_ was 0, and it keeps its kind.
    if (span == 0) {
        TInterval& newest = intervals_.back();
        // The addend is cut to the limit before the sum, which therefore stays within twice the
        // limit whatever the caller passes.
        newest.in = std::min(newest.in + std::min(inOctets, limit), limit);
        newest.out = std::min(newest.out + std::min(outOctets, limit), limit);
        return;
    }
    // Shares, oldest first: octets / span each, the first (octets % span)
    // one more; kept at the limit.
    const auto share = [&](std::uint64_t octets, std::uint64_t i) {
        // 10 octets over a span of 3 become 4, 3 and 3. Below the limit the extra octet can at
        // most reach it, so no further check is needed.
        const std::uint64_t each = octets / span;
        if (each >= limit) {
            return limit;
        }
        return each + (i < octets % span ? 1 : 0);
    };
    // A span may be longer than the ring. The shares of dropped intervals are lost, but i still
    // counts from the start of the whole span, so the odd octets fall where they would have.
    const std::uint64_t kept = std::min<std::uint64_t>(span, intervals_.size());
    for (std::uint64_t age = 0; age < kept; ++age) {
        TInterval& interval = intervals_[intervals_.size() - 1 - age];
        const std::uint64_t i = span - 1 - age;
        interval = {share(inOctets, i), share(outOctets, i),
                    span > 1 ? THistoryKind::Spread : THistoryKind::Counted};
    }
}

// With appended_ back at 0 the hour groups start anew and the next count is treated as a first
// one.
void THistoryReference::Clear() {
    intervals_.clear();
    appended_ = 0;
    trailingGaps_ = 0;
}

std::uint64_t THistoryReference::OctetsOfNewest(std::uint64_t count) const {
    std::uint64_t sum = 0;
    // Asking for more than is kept sums what is there; gaps add 0.
    for (std::uint64_t age = 0; age < std::min<std::uint64_t>(count, intervals_.size()); ++age) {
        const TInterval& interval = intervals_[intervals_.size() - 1 - age];
        sum += interval.in + interval.out;
    }
    return sum;
}

void PrintTo(const THistoryPoint& point, std::ostream* os) {
    *os << Text(point);
}

std::vector<THistoryPoint> THistoryReference::HourPoints() const {
    // Hour points group the intervals ten by ten from the first one; the
    // newest group comes first.
    std::vector<THistoryPoint> points;
    std::vector<bool> spread;
    // The number, counted from the first interval ever appended, of the oldest one still kept.
    const std::uint64_t first = appended_ - intervals_.size();
    // On an empty history the subtraction wraps, but then the loop does not run and the value goes
    // unused.
    const std::uint64_t newestGroup = (appended_ - 1) / THistory::IntervalsPerHourPoint;
    for (std::size_t i = 0; i < intervals_.size(); ++i) {
        // With groups of ten and 23 intervals appended, newestGroup is 2: intervals 20 to 22 are 0
        // back, and 0 to 9 are 2 back.
        const std::uint64_t back = newestGroup - (first + i) / THistory::IntervalsPerHourPoint;
        if (back >= THistory::HourPoints) {
            continue;
        }
        // Done before the gap test, so a group of nothing but gaps still gets its point.
        if (points.size() <= back) {
            points.resize(back + 1);
            spread.resize(back + 1);
        }
        const TInterval& interval = intervals_[i];
        if (interval.kind == THistoryKind::Gap) {
            continue;
        }
        points[back].inOctets += interval.in;
        points[back].outOctets += interval.out;
        ++points[back].intervals;
        spread[back] = spread[back] || interval.kind == THistoryKind::Spread;
    }
    // The kind waits until whole groups are summed: a single spread interval marks its point as
    // spread, and a point is a gap only if nothing in it was counted.
    for (std::size_t back = 0; back < points.size(); ++back) {
        points[back].kind = points[back].intervals == 0 ? THistoryKind::Gap
                            : spread[back]              ? THistoryKind::Spread
                                                        : THistoryKind::Counted;
    }
    return points;
}

std::string THistoryReference::Compare(const THistory& history, TDepth depth) const {
    std::ostringstream out;
    if (history.Appended() != appended_) {
        out << "appended: expected " << appended_ << ", the rings have " << history.Appended()
            << '\n';
    }
    const std::uint64_t intervals = std::min<std::uint64_t>(appended_, THistory::IntervalPoints);
    if (history.IntervalCount() != intervals) {
        out << "interval points: expected " << intervals << ", the rings have "
            << history.IntervalCount() << '\n';
        // The loops below index the history by these counts, so a mismatch ends the comparison
        // here.
        return out.str();
    }
    if (history.PendingGaps() != trailingGaps_) {
        out << "pending gaps: expected " << trailingGaps_ << ", the rings have "
            << history.PendingGaps() << '\n';
    }
    // The minimum with 1 keeps an empty history from being asked for a newest interval.
    const std::size_t compared =
        depth == TDepth::Newest ? std::min<std::size_t>(intervals, 1) : intervals;
    for (std::size_t back = 0; back < compared; ++back) {
        const TInterval& interval = intervals_[intervals_.size() - 1 - back];
        const THistoryPoint expected{interval.in, interval.out,
                                     interval.kind == THistoryKind::Gap ? 0u : 1u, interval.kind};
        const THistoryPoint actual = history.Interval(back);
        if (!Same(expected, actual)) {
            out << "interval " << back << " back: expected " << Text(expected)
                << ", the rings have " << Text(actual) << '\n';
        }
    }
    if (depth != TDepth::Everything) {
        return out.str();
    }
    // Rounds up, as a partial group is a point too: 21 intervals in groups of ten make 3. Zero is
    // set apart because the subtraction would wrap.
    const std::uint64_t groups =
        appended_ == 0 ? 0 : (appended_ - 1) / THistory::IntervalsPerHourPoint + 1;
    const std::uint64_t hours = std::min<std::uint64_t>(groups, THistory::HourPoints);
    if (history.HourCount() != hours) {
        out << "hour points: expected " << hours << ", the rings have " << history.HourCount()
            << '\n';
        return out.str();
    }
    const std::vector<THistoryPoint> expectedPoints = HourPoints();
    for (std::size_t back = 0; back < hours; ++back) {
        const THistoryPoint& expected = expectedPoints[back];
        const THistoryPoint actual = history.Hour(back);
        if (!Same(expected, actual)) {
            out << "hour point " << back << " back: expected " << Text(expected)
                << ", the rings have " << Text(actual) << '\n';
        }
    }
    return out.str();
}
