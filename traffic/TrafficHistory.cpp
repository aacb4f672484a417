/*
 * Keeps the octets of recent polling intervals in two rings, one slot per interval and one per
 * ten, and moves both forward together. An update takes the short path of AppendOne, or goes
 * through Advance, which opens empty points, and Spread, which fills them; a further update in the
 * same pass can end in AddToNewest. Gaps are not marked in the points: pendingGaps_ counts those
 * at the newest end, and the next counted update covers them. The newest points live outside the
 * rings, so reads go through IntervalAt and HourAt.
 */
#include "TrafficHistory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t Capped(std::uint64_t octets) {
    return std::min(octets, THistory::IntervalOctetsLimit);
}

// `octets` shared by `span` intervals, oldest first; the first (octets mod
// span) get one octet more. Intervals are named by their age: 0 is the
// newest of the span.
class TShares {
public:
    // `span` must not be zero. 23 octets over 10 intervals give each 2 and the oldest three, ages
    // 9 to 7, one more. At the limit the extra octets are dropped, so no share passes it.
    TShares(std::uint64_t octets, std::uint64_t span) : span_(span) {
        each_ = octets / span;
        extra_ = octets % span;
        if (each_ >= THistory::IntervalOctetsLimit) {
            each_ = THistory::IntervalOctetsLimit;
            extra_ = 0;
        }
    }
    std::uint64_t At(std::uint64_t age) const { return each_ + (span_ - 1 - age < extra_ ? 1 : 0); }
    // The shares of ages `first` to `last`, both included.
    std::uint64_t Sum(std::uint64_t first, std::uint64_t last) const {
        // Places are counted from the oldest, where the extra octets lie. With 23 octets over 10,
        // ages 5 to 8 are places 1 to 4, of which 1 and 2 have an extra octet: 4 * 2 + 2 = 10.
        const std::uint64_t oldest = span_ - 1 - last;
        const std::uint64_t end = std::min(span_ - first, extra_);
        return (last - first + 1) * each_ + (end > oldest ? end - oldest : 0);
    }

private:
    std::uint64_t span_;
    std::uint64_t each_;
    std::uint64_t extra_;
};

const TPackedPair EmptyPoint;

} // namespace

void THistory::AppendGaps(std::uint64_t intervals) {
    if (intervals == 0) {
        return;
    }
    Advance(intervals);
    pendingGaps_ = SaturatingSum(pendingGaps_, intervals);
}

void THistory::AppendOne(std::uint64_t inOctets, std::uint64_t outOctets) {
    const std::uint64_t in = std::min(inOctets, IntervalOctetsLimit);
    const std::uint64_t out = std::min(outOctets, IntervalOctetsLimit);
    StepIntervalHead();
    stagedIntervals_[intervalHead_ % StagedIntervals].Set(in, out, false);
    if (intervalCount_ < IntervalPoints) {
        ++intervalCount_;
    }
    if (hourFill_ == 0 || hourFill_ == IntervalsPerHourPoint) {
        StepHourHead();
        newestHour_.Set(in, out, false);
        hourFill_ = 1;
        if (hourCount_ < HourPoints) {
            ++hourCount_;
        }
    } else {
        // Ten intervals at the limit still fit the 47 bits of a count, so the sum is not cut off.
        // The flag stays, as earlier intervals of the point may have been spread.
        newestHour_.Set(newestHour_.First() + in, newestHour_.Second() + out, newestHour_.Flag());
        ++hourFill_;
    }
    if (appended_ != std::numeric_limits<std::uint64_t>::max()) {
        ++appended_;
    }
}

void THistory::AppendCounted(std::uint64_t inOctets, std::uint64_t outOctets,
                             std::uint64_t newIntervals) {
    // A record made in this pass and updated again in it: its octets need an
    // interval to live in.
    if (appended_ == 0 && newIntervals == 0) {
        newIntervals = 1;
    }
    if (newIntervals == 1 && pendingGaps_ == 0) {
        AppendOne(inOctets, outOctets);
        return;
    }
    // After 3 gaps, an update with 1 new interval covers 4. A further update in the same pass
    // brings 0 and still fills gaps already there.
    const std::uint64_t span = SaturatingSum(pendingGaps_, newIntervals);
    if (span == 0) {
        AddToNewest(inOctets, outOctets);
        return;
    }
    Advance(newIntervals);
    Spread(inOctets, outOctets, span);
    pendingGaps_ = 0;
}

void THistory::Clear() {
    // Taken out first, as the assignment below would free them; they are emptied and used again.
    std::unique_ptr<TRings> rings = std::move(rings_);
    *this = THistory();
    if (rings) {
        *rings = TRings();
        rings_ = std::move(rings);
    }
}

THistoryPoint THistory::Interval(std::size_t back) const {
    if (back < pendingGaps_) {
        return {};
    }
    const TPackedPair& point = IntervalAt(back);
    return {point.First(), point.Second(), 1,
            point.Flag() ? THistoryKind::Spread : THistoryKind::Counted};
}

THistoryPoint THistory::Hour(std::size_t back) const {
    const std::uint64_t age = HourPointAge(back);
    const std::uint32_t size = HourPointSize(back);
    // Only the part of the gaps that reaches into this point counts: with 7 gaps and 4 intervals
    // in the newest point, that one is all gap, and the one before it has 3 gaps and 7 counted.
    const std::uint64_t gaps =
        pendingGaps_ > age ? std::min<std::uint64_t>(pendingGaps_ - age, size) : 0;
    const auto counted = static_cast<std::uint32_t>(size - gaps);
    const TPackedPair& point = HourAt(back);
    const THistoryKind kind = counted == 0   ? THistoryKind::Gap
                              : point.Flag() ? THistoryKind::Spread
                                             : THistoryKind::Counted;
    return {point.First(), point.Second(), counted, kind};
}

std::uint64_t THistory::HourPointAge(std::size_t back) const {
    return back == 0 ? 0 : hourFill_ + std::uint64_t{IntervalsPerHourPoint} * (back - 1);
}

void THistory::Advance(std::uint64_t intervals) {
    if (intervals == 0) {
        return;
    }
    // Beyond a ring's length only the last part is kept; where the head
    // stands in the ring does not matter, only the order behind it.
    const std::uint64_t freshIntervals = std::min<std::uint64_t>(intervals, IntervalPoints);
    for (std::uint64_t i = 0; i < freshIntervals; ++i) {
        StepIntervalHead();
        IntervalAt(0) = TPackedPair();
    }
    intervalCount_ = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(intervalCount_ + freshIntervals, IntervalPoints));

    // Intervals first fill up the newest hour point, then open new ones: with 7 in it, 25 more put
    // 3 there and 22 into three new points, the last holding 2.
    std::uint64_t rest = intervals;
    if (hourFill_ != 0 && hourFill_ < IntervalsPerHourPoint) {
        const std::uint64_t taken =
            std::min<std::uint64_t>(rest, IntervalsPerHourPoint - hourFill_);
        hourFill_ = static_cast<std::uint8_t>(hourFill_ + taken);
        rest -= taken;
    }
    if (rest != 0) {
        const std::uint64_t points = (rest - 1) / IntervalsPerHourPoint + 1;
        const std::uint64_t freshPoints = std::min<std::uint64_t>(points, HourPoints);
        for (std::uint64_t i = 0; i < freshPoints; ++i) {
            StepHourHead();
        }
        hourCount_ = static_cast<std::uint16_t>(
            std::min<std::uint64_t>(hourCount_ + freshPoints, HourPoints));
        hourFill_ = static_cast<std::uint8_t>(rest - IntervalsPerHourPoint * (points - 1));
    }
    appended_ = SaturatingSum(appended_, intervals);
}

void THistory::Spread(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t span) {
    const TShares in(inOctets, span);
    const TShares out(outOctets, span);
    const bool spread = span > 1;
    // The span's intervals are gaps, which hold nothing: their shares are
    // written, and added to the hour points that hold them.
    const std::uint64_t intervals = std::min<std::uint64_t>(span, intervalCount_);
    for (std::uint64_t age = 0; age < intervals; ++age) {
        IntervalAt(age).Set(in.At(age), out.At(age), spread);
    }
    for (std::size_t back = 0; back < hourCount_; ++back) {
        const std::uint64_t first = HourPointAge(back);
        if (first >= span) {
            break;
        }
        // The oldest point reached may also hold intervals from before the gaps. With a span of 12
        // and 4 intervals in the newest point, the second holds ages 4 to 13 but takes shares only
        // for 4 to 11.
        const std::uint64_t last =
            std::min<std::uint64_t>(first + HourPointSize(back) - 1, span - 1);
        TPackedPair& point = HourAt(back);
        point.Set(point.First() + in.Sum(first, last), point.Second() + out.Sum(first, last),
                  point.Flag() || spread);
    }
}

void THistory::AddToNewest(std::uint64_t inOctets, std::uint64_t outOctets) {
    TPackedPair& interval = IntervalAt(0);
    const std::uint64_t in = std::min(interval.First() + Capped(inOctets), IntervalOctetsLimit);
    const std::uint64_t out = std::min(interval.Second() + Capped(outOctets), IntervalOctetsLimit);
    TPackedPair& hour = newestHour_;
    // The hour point gets only what the interval took under its limit, so it stays the sum of its
    // intervals. The interval is written last because its old counts are needed here.
    hour.Set(hour.First() + (in - interval.First()), hour.Second() + (out - interval.Second()),
             hour.Flag());
    interval.Set(in, out, interval.Flag());
}

TPackedPair& THistory::IntervalAt(std::size_t back) {
    const std::size_t slot = IntervalSlot(back);
    // With the head at 23, places 0 to 3 back are the staged slots 23 to 20; from 4 back the ring
    // holds them. Staged places past the head may be left from the block before and are not read
    // as new.
    if (back <= intervalHead_ % StagedIntervals) {
        return stagedIntervals_[slot % StagedIntervals];
    }
    return Rings().intervals[slot];
}

const TPackedPair& THistory::IntervalAt(std::size_t back) const {
    const std::size_t slot = IntervalSlot(back);
    if (back <= intervalHead_ % StagedIntervals) {
        return stagedIntervals_[slot % StagedIntervals];
    }
    return rings_ ? rings_->intervals[slot] : EmptyPoint;
}

TPackedPair& THistory::HourAt(std::size_t back) {
    return back == 0 ? newestHour_ : Rings().hours[HourSlot(back)];
}

const TPackedPair& THistory::HourAt(std::size_t back) const {
    if (back == 0) {
        return newestHour_;
    }
    return rings_ ? rings_->hours[HourSlot(back)] : EmptyPoint;
}

void THistory::FlushStagedIntervals() {
    // Without rings every point is empty: an empty block changes nothing.
    if (!rings_ && std::all_of(stagedIntervals_.begin(), stagedIntervals_.end(),
                               [](const TPackedPair& point) { return point.IsEmpty(); })) {
        return;
    }
    // The head has not moved yet, so at 29 this gives 20 and the block fills slots 20 to 29.
    const std::size_t blockStart = intervalHead_ - intervalHead_ % StagedIntervals;
    std::copy(stagedIntervals_.begin(), stagedIntervals_.end(),
              Rings().intervals.begin() + static_cast<std::ptrdiff_t>(blockStart));
}

void THistory::StepHourHead() {
    // Before the first point the ring is as made; without rings an empty
    // point changes nothing.
    if (hourCount_ != 0 && (rings_ || !newestHour_.IsEmpty())) {
        // The finished point goes to its slot before the head moves on; until then the slot is out
        // of date, which is why HourAt answers 0 from newestHour_.
        Rings().hours[hourHead_] = newestHour_;
    }
    hourHead_ = static_cast<std::uint16_t>(hourHead_ + 1 == HourPoints ? 0 : hourHead_ + 1);
    newestHour_ = TPackedPair();
}

THistory::TRings& THistory::Rings() {
    if (!rings_) {
        rings_ = std::make_unique<TRings>();
    }
    return *rings_;
}

std::size_t THistory::HourSlot(std::size_t back) const {
    // HourPoints is added first so that the unsigned difference does not wrap: head 2, 5 back,
    // gives 357.
    return (hourHead_ + HourPoints - back) % HourPoints;
}

std::uint32_t THistory::HourPointSize(std::size_t back) const {
    return back == 0 ? hourFill_ : IntervalsPerHourPoint;
}
