// A record's history kept as plainly as it can be: every interval, oldest
// first, with its octets and kind, the hour points grouped from them on
// demand. Written from THistory's contract, not its code, so that the rings
// can be compared with it after any sequence of updates.
#pragma once

#include "TrafficHistory.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class THistoryReference {
public:
    void Gaps(std::uint64_t newIntervals);
    void Counted(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t newIntervals);
    void Clear();

    // Every difference from `history`, one per line; empty when they agree.
    // Every point, or only the newest interval and the counts, which cost
    // less to compare often.
    enum class TDepth { Everything, Intervals, Newest };
    std::string Compare(const THistory& history, TDepth depth = TDepth::Everything) const;

    // The last `count` intervals' octets, both directions summed.
    std::uint64_t OctetsOfNewest(std::uint64_t count) const;
    std::uint64_t Appended() const { return appended_; }

private:
    struct TInterval {
        std::uint64_t in = 0;
        std::uint64_t out = 0;
        THistoryKind kind = THistoryKind::Gap;
    };
    // The last intervals, oldest first, enough for every hour point the
    // rings can hold. Its room is taken once, so that a test measuring the
    // heap sees the same bytes however full the history is.
    class TIntervals {
    public:
        TIntervals();
        std::size_t size() const { return size_; }
        TInterval& operator[](std::size_t i) { return slots_[(oldest_ + i) % slots_.size()]; }
        const TInterval& operator[](std::size_t i) const {
            return slots_[(oldest_ + i) % slots_.size()];
        }
        TInterval& back() { return (*this)[size_ - 1]; }
        // Drops the oldest when full.
        void push_back(const TInterval& interval);
        void clear() { oldest_ = size_ = 0; }

    private:
        std::vector<TInterval> slots_;
        std::size_t oldest_ = 0;
        std::size_t size_ = 0;
    };

    std::vector<THistoryPoint> HourPoints() const;
    void Push(std::uint64_t count);

    TIntervals intervals_;
    std::uint64_t appended_ = 0;
    std::uint64_t trailingGaps_ = 0;
};

// "counted", "spread" or "gap".
const char* HistoryKindName(THistoryKind kind);

// How test failures print a point.
void PrintTo(const THistoryPoint& point, std::ostream* os);
