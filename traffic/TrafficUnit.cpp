#include "TrafficUnit.h"

#include "IPHelper.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

TDateTime SystemNow() {
    return std::chrono::system_clock::now();
}

TTrafficClock& ClockSlot() {
    static TTrafficClock clock = SystemNow;
    return clock;
}

TDateTime Now() {
    return ClockSlot()();
}

bool IsBlankOrControl(unsigned char byte) {
    return byte <= 32;
}

// bDescr holds at most 256 bytes with the terminator counted in dwDescrLen;
// a larger length from a broken row must not take us past the field.
std::string DescriptionOf(const MIB_IFROW& row) {
    const std::size_t length = std::min<std::size_t>(row.dwDescrLen, MAXLEN_IFDESCR);
    if (length <= 1)
        return {};
    const BYTE* first = row.bDescr;
    const BYTE* last = row.bDescr + (length - 1);
    while (first != last && IsBlankOrControl(*first))
        ++first;
    while (last != first && IsBlankOrControl(*(last - 1)))
        --last;
    return std::string(reinterpret_cast<const char*>(first),
                       static_cast<std::size_t>(last - first));
}

// Each active update adds at most 2^32 - 1 octets, so total / activeTicks
// fits 32 bits as long as the tick count has not wrapped; that takes 2^32
// active updates (136 years of polling), and then the mean saturates.
std::uint32_t Average(std::uint64_t total, std::uint32_t activeTicks) {
    if (activeTicks == 0)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total / activeTicks, std::numeric_limits<std::uint32_t>::max()));
}

void Account(std::uint32_t counter, std::uint32_t& lastOctets, std::uint32_t& perSec,
             std::uint64_t& total, std::uint32_t& activeTicks, std::uint32_t& peak,
             std::uint32_t& average) {
    // Unsigned subtraction is modulo 2^32: a counter that wrapped once since
    // the last update still gives the right difference.
    perSec = counter - lastOctets;
    total += perSec;
    if (perSec != 0)
        ++activeTicks;
    if (perSec > peak)
        peak = perSec;
    average = Average(total, activeTicks);
    lastOctets = counter;
}

} // namespace

// An empty clock puts the system clock back, so the slot is always callable
// and so is every clock handed back.
TTrafficClock SetTrafficClock(TTrafficClock clock) {
    if (!clock)
        clock = SystemNow;
    return std::exchange(ClockSlot(), std::move(clock));
}

TTraffic::TTraffic(const MIB_IFROW& row, const TTrafficEvent& OnAdded) {
    Running = true;
    Connected = true;
    InterfaceIndex = row.dwIndex;
    IPAddress = LookupIPAddress(row.dwIndex);
    MACAddress = MacAddressText(row.bPhysAddr, row.dwPhysAddrLen);
    Description = DescriptionOf(row);
    LastInOctets = row.dwInOctets;
    LastOutOctets = row.dwOutOctets;
    StartedAt = Now();
    Speed = row.dwSpeed;
    InActiveTicks = OutActiveTicks = 0;
    TotalIn = TotalOut = 0;
    InPerSec = OutPerSec = 0;
    PeakInPerSec = PeakOutPerSec = 0;
    if (OnAdded)
        OnAdded(this);
}

void TTraffic::Update(std::uint32_t inOctets, std::uint32_t outOctets, std::uint32_t speed) {
    ++ElapsedTicks;
    // Frozen: the counters of the last running update stay, so the first
    // running update afterwards takes in the whole frozen period.
    if (!Running)
        return;
    Speed = speed;
    Account(inOctets, LastInOctets, InPerSec, TotalIn, InActiveTicks, PeakInPerSec, AvgInPerSec);
    Account(outOctets, LastOutOctets, OutPerSec, TotalOut, OutActiveTicks, PeakOutPerSec,
            AvgOutPerSec);
}

std::string TTraffic::LookupIPAddress(std::uint32_t interfaceIndex) {
    TMibIPAddrArray rows;
    ReadAddressTable(rows);
    // The table comes sorted by address; the first one of the interface wins.
    for (const MIB_IPADDRROW& row : rows)
        if (row.dwIndex == interfaceIndex)
            return IPv4Text(row.dwAddr);
    return "!not_found!";
}

void TTraffic::ResetCounters() {
    // LastIn/OutOctets stay, so the next running update counts only the
    // octets since the last one; the averages are recomputed by it.
    StartedAt = Now();
    ElapsedTicks = 0;
    InActiveTicks = OutActiveTicks = 0;
    TotalIn = TotalOut = 0;
    InPerSec = OutPerSec = 0;
    PeakInPerSec = PeakOutPerSec = 0;
}

void TTraffic::Freeze() {
    Running = false;
    if (OnFreeze)
        OnFreeze(this);
}

void TTraffic::Unfreeze() {
    Running = true;
    if (OnUnfreeze)
        OnUnfreeze(this);
}

void TTraffic::MarkDisconnected() {
    Connected = false;
    Running = false;
}

std::string TTraffic::StateText() const {
    std::string text = Connected ? "Connected" : "NOT connected";
    text += Running ? ", Running" : ", NOT running";
    return text;
}

std::string TTraffic::DurationText() const {
    const std::uint32_t seconds = ElapsedTicks;
    const std::uint32_t hours = seconds / 3600;
    const std::uint32_t minutes = (seconds - 3600 * hours) / 60;
    const std::uint32_t rest = seconds - 3600 * hours - 60 * minutes;
    // Hours reach at most 1193046 (2^32 - 1 seconds), so every part fits an int.
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", static_cast<int>(hours),
                  static_cast<int>(minutes), static_cast<int>(rest));
    return text;
}
