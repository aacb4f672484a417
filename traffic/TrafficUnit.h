// The traffic record of one network interface and the texts of its figures.
//
// Per-update figures, peaks, octet counters, tick counts and the speed are
// unsigned 32-bit with modulo-2^32 arithmetic, as the interface rows carry
// them. Totals are 64-bit: a 32-bit total would wrap after 4 GiB. One update
// is one polling pass, nominally a second, so "per second" means per update.
#pragma once

#include "IPHLPAPI.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class TTraffic;

// A notification: unset (empty) or a bound call that receives the record.
using TTrafficEvent = std::function<void(TTraffic* Sender)>;

using TDateTime = std::chrono::system_clock::time_point;

// The clock that stamps StartedAt; tests put a fixed one in place. Returns
// the clock it replaces; an empty clock puts the system clock back.
using TTrafficClock = std::function<TDateTime()>;
TTrafficClock SetTrafficClock(TTrafficClock clock);

class TTraffic {
public:
    TTraffic(const MIB_IFROW& row, const TTrafficEvent& OnAdded);
    TTraffic(const TTraffic&) = delete;
    TTraffic& operator=(const TTraffic&) = delete;

    void Update(std::uint32_t inOctets, std::uint32_t outOctets, std::uint32_t speed);
    void ResetCounters();
    void Freeze();
    void Unfreeze();
    void MarkDisconnected();

    // "Connected, Running", "Connected, NOT running", "NOT connected, Running"
    // or "NOT connected, NOT running".
    std::string StateText() const;
    // Elapsed updates as "hh:mm:ss"; hours are not limited.
    std::string DurationText() const;

    // The IPv4 text of the first address of `interfaceIndex` in the sorted
    // address table, or "!not_found!".
    static std::string LookupIPAddress(std::uint32_t interfaceIndex);

    std::string IPAddress;
    std::string MACAddress;
    std::uint32_t InPerSec = 0;
    std::uint64_t TotalIn = 0;
    std::uint32_t PeakInPerSec = 0;
    std::uint32_t InterfaceIndex = 0;
    std::uint32_t InActiveTicks = 0;
    std::uint32_t ElapsedTicks = 0;
    std::uint32_t LastInOctets = 0;
    std::string Description;
    std::uint64_t TotalOut = 0;
    std::uint32_t PeakOutPerSec = 0;
    std::uint32_t OutPerSec = 0;
    std::uint32_t LastOutOctets = 0;
    std::uint32_t OutActiveTicks = 0;
    std::uint32_t AvgInPerSec = 0;
    std::uint32_t AvgOutPerSec = 0;
    TDateTime StartedAt;
    bool Running = true;
    TTrafficEvent OnFreeze;
    TTrafficEvent OnUnfreeze;
    bool Connected = true;
    bool Seen = false;
    std::uint32_t Speed = 0;
};

// The separators of the user's regional settings, as UTF-8 texts.
struct TNumberSeparators {
    std::string thousands = ",";
    std::string decimal = ".";
};

// Octets in B, KB, MB, GB or TB (powers of 1024), "#,##0.00 KB".
std::string FormatByteCount(std::uint64_t octets, const TNumberSeparators& separators);
// Bits per second in bps, Kbps, Mbps or Gbps (powers of 1000), "#,##0.00 Mbps".
std::string FormatBitRate(std::uint32_t bitsPerSecond, const TNumberSeparators& separators);
