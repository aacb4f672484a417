// The traffic record of one network interface. The texts of its figures are
// QuantityText.h's, included here for the record's users.
//
// Octet counters, figures, totals, tick counts and the speed (bits per
// second) are unsigned 64-bit. Ticks are polling intervals, nominally a
// second each: an update that comes k intervals after the last running one
// (a late pass after sleep or a stopped process, or the first one after a
// freeze) stands for k intervals; its octets enter the total whole, and its
// per-second figure is their share of one interval. A counter that went down
// restarted and counts nothing (see CounterDelta.h). Each record keeps the
// history of its last hour (TrafficHistory.h), about 8 KB.
#pragma once

#include "IPHLPAPI.h"
#include "QuantityText.h"
#include "ScopedSeam.h"
#include "TrafficHistory.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class TTraffic;

// A notification: unset (empty) or a bound call that receives the record.
using TTrafficEvent = std::function<void(TTraffic* Sender)>;

using TDateTime = std::chrono::system_clock::time_point;
using TMonotonicTime = std::chrono::steady_clock::time_point;

// The clock that stamps StartedAt; tests put a fixed one in place. Returns
// the clock it replaces; an empty clock puts the system clock back.
using TTrafficClock = std::function<TDateTime()>;
TTrafficClock SetTrafficClock(TTrafficClock clock);
// The time on that clock.
TDateTime TrafficNow();

// The monotonic clock that times updates, likewise replaceable.
using TMonotonicClock = std::function<TMonotonicTime()>;
TMonotonicClock SetMonotonicClock(TMonotonicClock clock);
TMonotonicTime MonotonicNow();

using TTrafficClockScope = TScopedSeam<TTrafficClock, &SetTrafficClock>;
using TMonotonicClockScope = TScopedSeam<TMonotonicClock, &SetMonotonicClock>;

inline constexpr std::chrono::milliseconds PollingInterval{1000};

// The polling intervals a span of time stands for: rounded to the nearest,
// and at least one.
std::uint64_t IntervalsIn(std::chrono::steady_clock::duration span);

class TTraffic {
public:
    TTraffic(const MIB_IFROW& row, const TTrafficEvent& OnAdded);
    // Counts from the 64-bit counters and speed of the same interface instead
    // of the row's 32-bit ones.
    TTraffic(const MIB_IFROW& row, std::uint64_t inOctets, std::uint64_t outOctets,
             std::uint64_t speed, const TTrafficEvent& OnAdded);
    TTraffic(const TTraffic&) = delete;
    TTraffic& operator=(const TTraffic&) = delete;

    // An update at `at`, `passIntervals` polling intervals after the previous
    // pass (so many ticks of the duration, and so many intervals of the
    // history). A further update at the same `at` brings no new interval.
    void Update(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t speed,
                TMonotonicTime at, std::uint64_t passIntervals);
    // An update one polling interval after the previous one.
    void Update(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t speed);
    void ResetCounters();
    void Freeze();
    void Unfreeze();
    void MarkDisconnected();

    // "Connected, Running", "Connected, NOT running", "NOT connected, Running"
    // or "NOT connected, NOT running".
    std::string StateText() const;
    // Elapsed updates as "hh:mm:ss"; hours are not limited.
    std::string DurationText() const;

    // The caption of `interfaceIndex` (AddressCaptions.h) in the address
    // table as it is now.
    static std::string LookupIPAddress(std::uint32_t interfaceIndex);

    std::string IPAddress;
    std::string MACAddress;
    std::uint64_t InPerSec = 0;
    std::uint64_t TotalIn = 0;
    std::uint64_t PeakInPerSec = 0;
    std::uint32_t InterfaceIndex = 0;
    std::uint64_t InActiveTicks = 0;
    std::uint64_t ElapsedTicks = 0;
    std::uint64_t LastInOctets = 0;
    std::string Description;
    std::uint64_t TotalOut = 0;
    std::uint64_t PeakOutPerSec = 0;
    std::uint64_t OutPerSec = 0;
    std::uint64_t LastOutOctets = 0;
    std::uint64_t OutActiveTicks = 0;
    std::uint64_t AvgInPerSec = 0;
    std::uint64_t AvgOutPerSec = 0;
    TDateTime StartedAt;
    bool Running = true;
    TTrafficEvent OnFreeze;
    TTrafficEvent OnUnfreeze;
    bool Connected = true;
    bool Seen = false;
    std::uint64_t Speed = 0;
    // The interface's stable identity (InterfaceIdentity), as the window
    // found it when it made the record; empty when nobody told it.
    std::string Identity;
    // When the last update came, and the last running one (or construction).
    TMonotonicTime LastUpdateAt;
    TMonotonicTime LastRunningAt;
    // Its newest interval ends at LastUpdateAt; emptied with the counters.
    THistory History;
};
