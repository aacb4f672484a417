// The recent past of one traffic record: the octets of each of the last 300
// polling intervals, and the last hour as 360 points of 10 intervals each.
//
// Each point holds both directions' octets; the hour points hold the sum of
// their intervals, and the intervals they counted, so that a reader takes
// the mean. Intervals in which the record did not count (frozen, or not yet
// reached by a late update) are gaps. The first running update after gaps
// spreads its octets evenly over them and its own new intervals: integer
// shares whose sum is exactly its octets, the first (octets mod span)
// intervals one octet more; spread intervals are marked. So the octets the
// rings hold are what the record counted in their span, apart from an
// interval above IntervalOctetsLimit, which is kept at the limit.
//
// A pass writes only the record's own few lines: the newest hour point and
// the intervals of the newest ten stay beside the counts, and go to the rings
// ten intervals at a time. The rings (RingBytes) are allocated once, when the
// first ten intervals or hour point that are not all empty reach them (an
// idle interface needs none), so that records made together lie together;
// no operation fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

enum class THistoryKind : std::uint8_t { Counted, Spread, Gap };

struct THistoryPoint {
    std::uint64_t inOctets = 0;
    std::uint64_t outOctets = 0;
    // Intervals of the point that are not gaps: what its octets are spread
    // over. An interval point has 1, or 0 when it is a gap.
    std::uint32_t intervals = 0;
    THistoryKind kind = THistoryKind::Gap;
};

// Two counts of at most 47 bits and a flag, in 12 bytes.
class TPackedPair {
public:
    static constexpr std::uint64_t Limit = (std::uint64_t{1} << 47) - 1;

    void Set(std::uint64_t first, std::uint64_t second, bool flag) {
        first &= Limit;
        second &= Limit;
        const std::uint64_t low = first | (second << 47);
        words_[0] = static_cast<std::uint32_t>(low);
        words_[1] = static_cast<std::uint32_t>(low >> 32);
        words_[2] = static_cast<std::uint32_t>(second >> 17) | (flag ? 0x8000'0000u : 0u);
    }
    std::uint64_t First() const { return ((std::uint64_t{words_[1]} << 32) | words_[0]) & Limit; }
    std::uint64_t Second() const {
        return (std::uint64_t{words_[1]} >> 15) | (std::uint64_t{words_[2] & 0x3FFF'FFFFu} << 17);
    }
    bool Flag() const { return (words_[2] >> 31) != 0; }
    bool IsEmpty() const { return (words_[0] | words_[1] | words_[2]) == 0; }

private:
    std::uint32_t words_[3] = {0, 0, 0};
};

class THistory {
public:
    static constexpr std::size_t IntervalPoints = 300;
    static constexpr std::size_t HourPoints = 360;
    static constexpr std::uint32_t IntervalsPerHourPoint = 10;
    // So that ten of them fit an hour point: 14 TB in an interval, 112 Tb/s.
    static constexpr std::uint64_t IntervalOctetsLimit = TPackedPair::Limit / IntervalsPerHourPoint;
    static constexpr std::size_t RingBytes = sizeof(TPackedPair) * (IntervalPoints + HourPoints);

    // `intervals` new intervals in which nothing was counted.
    void AppendGaps(std::uint64_t intervals);
    // A running update that brings `newIntervals` intervals (0 for a further
    // update within the same pass) and the octets moved since the last
    // running one, which cover the gaps before as well.
    void AppendCounted(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t newIntervals);
    void Clear();

    // Points held: intervals since the record began or was cleared, at most
    // IntervalPoints; hour points begun, at most HourPoints.
    std::size_t IntervalCount() const { return intervalCount_; }
    std::size_t HourCount() const { return hourCount_; }
    // `back` counts from the newest, 0; below the count.
    THistoryPoint Interval(std::size_t back) const;
    THistoryPoint Hour(std::size_t back) const;
    // How many intervals the last interval of hour point `back` lies before
    // the newest interval. The newest hour point may be partly filled.
    std::uint64_t HourPointAge(std::size_t back) const;
    // Intervals since the record began or was cleared (saturating), and the
    // newest of them that are gaps.
    std::uint64_t Appended() const { return appended_; }
    std::uint64_t PendingGaps() const { return pendingGaps_; }

private:
    // The usual pass, once a second for every record: kept short.
    void AppendOne(std::uint64_t inOctets, std::uint64_t outOctets);
    void Advance(std::uint64_t intervals);
    void Spread(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t span);
    void AddToNewest(std::uint64_t inOctets, std::uint64_t outOctets);
    std::size_t IntervalSlot(std::size_t back) const {
        return (intervalHead_ + IntervalPoints - back) % IntervalPoints;
    }
    std::size_t HourSlot(std::size_t back) const;
    std::uint32_t HourPointSize(std::size_t back) const;

    struct TRings {
        std::array<TPackedPair, IntervalPoints> intervals;
        std::array<TPackedPair, HourPoints> hours;
    };
    static_assert(sizeof(TRings) == RingBytes);
    // Intervals kept beside the counts: the ring's block of them that holds
    // the head.
    static constexpr std::size_t StagedIntervals = IntervalsPerHourPoint;
    static_assert(IntervalPoints % StagedIntervals == 0);

    TPackedPair& IntervalAt(std::size_t back);
    const TPackedPair& IntervalAt(std::size_t back) const;
    TPackedPair& HourAt(std::size_t back);
    const TPackedPair& HourAt(std::size_t back) const;
    void StepIntervalHead() {
        const auto next =
            static_cast<std::uint16_t>(intervalHead_ + 1 == IntervalPoints ? 0 : intervalHead_ + 1);
        if (next % StagedIntervals == 0) {
            FlushStagedIntervals();
        }
        intervalHead_ = next;
    }
    void FlushStagedIntervals();
    void StepHourHead();
    TRings& Rings();

    std::uint64_t appended_ = 0;
    std::uint64_t pendingGaps_ = 0;
    std::uint16_t intervalHead_ = 0;
    std::uint16_t intervalCount_ = 0;
    std::uint16_t hourHead_ = 0;
    std::uint16_t hourCount_ = 0;
    // Intervals in the newest hour point, 1 to 10; 0 while empty.
    std::uint8_t hourFill_ = 0;
    TPackedPair newestHour_;
    std::array<TPackedPair, StagedIntervals> stagedIntervals_{};
    std::unique_ptr<TRings> rings_;
};

inline constexpr std::size_t HistoryBytes = sizeof(THistory) + THistory::RingBytes;
