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
        const std::uint64_t oldest = span_ - 1 - last;
        const std::uint64_t end = std::min(span_ - first, extra_);
        return (last - first + 1) * each_ + (end > oldest ? end - oldest : 0);
    }

private:
    std::uint64_t span_;
    std::uint64_t each_;
    std::uint64_t extra_;
};

} // namespace

void TPackedPair::Set(std::uint64_t first, std::uint64_t second, bool flag) {
    first &= Limit;
    second &= Limit;
    const std::uint64_t low = first | (second << 47);
    words_[0] = static_cast<std::uint32_t>(low);
    words_[1] = static_cast<std::uint32_t>(low >> 32);
    words_[2] = static_cast<std::uint32_t>(second >> 17) | (flag ? 0x8000'0000u : 0u);
}

std::uint64_t TPackedPair::First() const {
    return ((std::uint64_t{words_[1]} << 32) | words_[0]) & Limit;
}

std::uint64_t TPackedPair::Second() const {
    return (std::uint64_t{words_[1]} >> 15) | (std::uint64_t{words_[2] & 0x3FFF'FFFFu} << 17);
}

void THistory::AppendGaps(std::uint64_t intervals) {
    if (intervals == 0) {
        return;
    }
    Advance(intervals);
    pendingGaps_ = SaturatingSum(pendingGaps_, intervals);
}

void THistory::AppendCounted(std::uint64_t inOctets, std::uint64_t outOctets,
                             std::uint64_t newIntervals) {
    // A record made in this pass and updated again in it: its octets need an
    // interval to live in.
    if (appended_ == 0 && newIntervals == 0) {
        newIntervals = 1;
    }
    if (newIntervals == 1 && pendingGaps_ == 0) {
        // The usual pass, once a second for every record: kept short.
        const std::uint64_t in = Capped(inOctets);
        const std::uint64_t out = Capped(outOctets);
        intervalHead_ =
            static_cast<std::uint16_t>(intervalHead_ + 1 == IntervalPoints ? 0 : intervalHead_ + 1);
        intervals_[intervalHead_].Set(in, out, false);
        if (intervalCount_ < IntervalPoints) {
            ++intervalCount_;
        }
        if (hourFill_ == 0 || hourFill_ == IntervalsPerHourPoint) {
            hourHead_ = static_cast<std::uint16_t>(hourHead_ + 1 == HourPoints ? 0 : hourHead_ + 1);
            hours_[hourHead_].Set(in, out, false);
            hourFill_ = 1;
            if (hourCount_ < HourPoints) {
                ++hourCount_;
            }
        } else {
            TPackedPair& point = hours_[hourHead_];
            point.Set(point.First() + in, point.Second() + out, point.Flag());
            ++hourFill_;
        }
        appended_ = SaturatingSum(appended_, 1);
        return;
    }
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
    *this = THistory();
}

THistoryPoint THistory::Interval(std::size_t back) const {
    if (back < pendingGaps_) {
        return {};
    }
    const TPackedPair& point = intervals_[IntervalSlot(back)];
    return {point.First(), point.Second(), 1,
            point.Flag() ? THistoryKind::Spread : THistoryKind::Counted};
}

THistoryPoint THistory::Hour(std::size_t back) const {
    const std::uint64_t age = HourPointAge(back);
    const std::uint32_t size = HourPointSize(back);
    const std::uint64_t gaps =
        pendingGaps_ > age ? std::min<std::uint64_t>(pendingGaps_ - age, size) : 0;
    const auto counted = static_cast<std::uint32_t>(size - gaps);
    const TPackedPair& point = hours_[HourSlot(back)];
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
        intervalHead_ =
            static_cast<std::uint16_t>(intervalHead_ + 1 == IntervalPoints ? 0 : intervalHead_ + 1);
        intervals_[intervalHead_] = TPackedPair();
    }
    intervalCount_ = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(intervalCount_ + freshIntervals, IntervalPoints));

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
            hourHead_ = static_cast<std::uint16_t>(hourHead_ + 1 == HourPoints ? 0 : hourHead_ + 1);
            hours_[hourHead_] = TPackedPair();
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
        intervals_[IntervalSlot(age)].Set(in.At(age), out.At(age), spread);
    }
    for (std::size_t back = 0; back < hourCount_; ++back) {
        const std::uint64_t first = HourPointAge(back);
        if (first >= span) {
            break;
        }
        const std::uint64_t last =
            std::min<std::uint64_t>(first + HourPointSize(back) - 1, span - 1);
        TPackedPair& point = hours_[HourSlot(back)];
        point.Set(point.First() + in.Sum(first, last), point.Second() + out.Sum(first, last),
                  point.Flag() || spread);
    }
}

void THistory::AddToNewest(std::uint64_t inOctets, std::uint64_t outOctets) {
    TPackedPair& interval = intervals_[intervalHead_];
    const std::uint64_t in = std::min(interval.First() + Capped(inOctets), IntervalOctetsLimit);
    const std::uint64_t out = std::min(interval.Second() + Capped(outOctets), IntervalOctetsLimit);
    TPackedPair& hour = hours_[hourHead_];
    hour.Set(hour.First() + (in - interval.First()), hour.Second() + (out - interval.Second()),
             hour.Flag());
    interval.Set(in, out, interval.Flag());
}

std::size_t THistory::IntervalSlot(std::size_t back) const {
    return (intervalHead_ + IntervalPoints - back) % IntervalPoints;
}

std::size_t THistory::HourSlot(std::size_t back) const {
    return (hourHead_ + HourPoints - back) % HourPoints;
}

std::uint32_t THistory::HourPointSize(std::size_t back) const {
    return back == 0 ? hourFill_ : IntervalsPerHourPoint;
}
