#include "TrafficUnit.h"

#include "AddressCaptions.h"
#include "CounterDelta.h"
#include "IPHelper.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// `value` in decimal with a leading zero below 10, as "%.2llu" writes it.
void AppendTwoDigitsAtLeast(std::string& text, std::uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (count < 2) {
        digits[count++] = '0';
    }
    while (count > 0) {
        text += digits[--count];
    }
}

TDateTime SystemNow() {
    return std::chrono::system_clock::now();
}

TMonotonicTime SteadyNow() {
    return std::chrono::steady_clock::now();
}

TTrafficClock& ClockSlot() {
    static TTrafficClock clock = SystemNow;
    return clock;
}

TMonotonicClock& MonotonicSlot() {
    static TMonotonicClock clock = SteadyNow;
    return clock;
}

bool IsBlankOrControl(unsigned char byte) {
    return byte <= 32;
}

// The description ends at its terminating zero. dwDescrLen counts that zero
// on Windows, but not under Wine, so the bytes are taken up to the first zero
// within dwDescrLen; a length beyond the 256-byte field is a broken row and
// must not take us past it.
std::string DescriptionOf(const MIB_IFROW& row) {
    const std::size_t length = std::min<std::size_t>(row.dwDescrLen, MAXLEN_IFDESCR);
    const BYTE* first = row.bDescr;
    const BYTE* last = std::find(first, first + length, BYTE{0});
    while (first != last && IsBlankOrControl(*first)) {
        ++first;
    }
    while (last != first && IsBlankOrControl(*(last - 1))) {
        --last;
    }
    return std::string(reinterpret_cast<const char*>(first),
                       static_cast<std::size_t>(last - first));
}

// Sums that would pass 2^64 (16 EiB; only a broken counter gets there) stay
// at the largest value rather than start again from zero.
std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// a / b rounded to the nearest, halves up, as the quantity texts round.
std::uint64_t RoundedQuotient(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t rest = a % b;
    return a / b + (rest >= b - rest ? 1 : 0);
}

struct TDirection {
    std::uint64_t& lastOctets;
    std::uint64_t& perSec;
    std::uint64_t& total;
    std::uint64_t& activeTicks;
    std::uint64_t& peak;
    std::uint64_t& average;
};

// Returns the octets the update counted. Inlined: twice for every record in
// every pass, and a call would pass the six fields through memory.
[[gnu::always_inline]] inline std::uint64_t Account(TDirection d, std::uint64_t counter,
                                                    std::uint64_t intervals, std::uint64_t speed,
                                                    std::chrono::steady_clock::duration elapsed) {
    const std::uint64_t octets = CounterDelta(d.lastOctets, counter, speed, elapsed);
    d.lastOctets = counter;
    if (octets == 0) {
        // Neither the total nor the active count moves: the average stays.
        d.perSec = 0;
        return 0;
    }
    d.total = SaturatingSum(d.total, octets);
    d.perSec = intervals == 1 ? octets : RoundedQuotient(octets, intervals);
    d.activeTicks = SaturatingSum(d.activeTicks, intervals);
    d.peak = std::max(d.peak, d.perSec);
    d.average = d.total / d.activeTicks;
    return octets;
}

} // namespace

// An empty clock puts the system clock back, so the slot is always callable
// and so is every clock handed back.
TTrafficClock SetTrafficClock(TTrafficClock clock) {
    if (!clock) {
        clock = SystemNow;
    }
    return std::exchange(ClockSlot(), std::move(clock));
}

TMonotonicClock SetMonotonicClock(TMonotonicClock clock) {
    if (!clock) {
        clock = SteadyNow;
    }
    return std::exchange(MonotonicSlot(), std::move(clock));
}

TDateTime TrafficNow() {
    return ClockSlot()();
}

TMonotonicTime MonotonicNow() {
    return MonotonicSlot()();
}

std::uint64_t IntervalsIn(std::chrono::steady_clock::duration span) {
    if (span <= std::chrono::steady_clock::duration::zero()) {
        return 1;
    }
    const auto interval =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(PollingInterval);
    const auto intervals = RoundedQuotient(static_cast<std::uint64_t>(span.count()),
                                           static_cast<std::uint64_t>(interval.count()));
    return std::max<std::uint64_t>(intervals, 1);
}

TTraffic::TTraffic(const MIB_IFROW& row, const TTrafficEvent& OnAdded)
    : TTraffic(row, row.dwInOctets, row.dwOutOctets, row.dwSpeed, OnAdded) {}

TTraffic::TTraffic(const MIB_IFROW& row, std::uint64_t inOctets, std::uint64_t outOctets,
                   std::uint64_t speed, const TTrafficEvent& OnAdded) {
    Running = true;
    Connected = true;
    InterfaceIndex = row.dwIndex;
    IPAddress = LookupIPAddress(row.dwIndex);
    MACAddress = MacAddressText(row.bPhysAddr, row.dwPhysAddrLen);
    Description = DescriptionOf(row);
    LastInOctets = inOctets;
    LastOutOctets = outOctets;
    StartedAt = TrafficNow();
    LastUpdateAt = LastRunningAt = MonotonicNow();
    Speed = speed;
    InActiveTicks = OutActiveTicks = 0;
    TotalIn = TotalOut = 0;
    InPerSec = OutPerSec = 0;
    PeakInPerSec = PeakOutPerSec = 0;
    if (OnAdded) {
        OnAdded(this);
    }
}

void TTraffic::Update(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t speed) {
    Update(inOctets, outOctets, speed, LastUpdateAt + PollingInterval, 1);
}

void TTraffic::Update(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t speed,
                      TMonotonicTime at, std::uint64_t passIntervals) {
    ElapsedTicks = SaturatingSum(ElapsedTicks, std::max<std::uint64_t>(passIntervals, 1));
    // An index listed twice in one table updates its record twice in a pass;
    // the history's intervals are those of the pass.
    const std::uint64_t newIntervals =
        at == LastUpdateAt ? 0 : std::max<std::uint64_t>(passIntervals, 1);
    LastUpdateAt = at;
    // Frozen: the counters of the last running update stay, so the first
    // running update afterwards takes in the whole frozen span.
    if (!Running) {
        History.AppendGaps(newIntervals);
        return;
    }
    const auto elapsed = at - LastRunningAt;
    const std::uint64_t intervals = IntervalsIn(elapsed);
    LastRunningAt = at;
    // A counter that fell by more than a 32-bit wrap is judged against the
    // faster of the two speeds: the link may have renegotiated in between.
    const std::uint64_t fastest = std::max(Speed, speed);
    Speed = speed;
    const std::uint64_t in =
        Account({LastInOctets, InPerSec, TotalIn, InActiveTicks, PeakInPerSec, AvgInPerSec},
                inOctets, intervals, fastest, elapsed);
    const std::uint64_t out =
        Account({LastOutOctets, OutPerSec, TotalOut, OutActiveTicks, PeakOutPerSec, AvgOutPerSec},
                outOctets, intervals, fastest, elapsed);
    History.AppendCounted(in, out, newIntervals);
}

std::string TTraffic::LookupIPAddress(std::uint32_t interfaceIndex) {
    TMibIPAddrArray rows;
    ReadAddressTable(rows);
    return TAddressCaptions::Of(rows, interfaceIndex);
}

void TTraffic::ResetCounters() {
    // LastIn/OutOctets stay, so the next running update counts only the
    // octets since the last one.
    StartedAt = TrafficNow();
    ElapsedTicks = 0;
    InActiveTicks = OutActiveTicks = 0;
    TotalIn = TotalOut = 0;
    InPerSec = OutPerSec = 0;
    PeakInPerSec = PeakOutPerSec = 0;
    AvgInPerSec = AvgOutPerSec = 0;
    History.Clear();
}

void TTraffic::Freeze() {
    Running = false;
    if (OnFreeze) {
        OnFreeze(this);
    }
}

void TTraffic::Unfreeze() {
    Running = true;
    if (OnUnfreeze) {
        OnUnfreeze(this);
    }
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
    const std::uint64_t seconds = ElapsedTicks;
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = (seconds - 3600 * hours) / 60;
    const std::uint64_t rest = seconds - 3600 * hours - 60 * minutes;
    // Written by hand: the display asks for it every second, and snprintf
    // costs as much as the rest of a refresh.
    std::string text;
    text.reserve(24);
    AppendTwoDigitsAtLeast(text, hours);
    text += ':';
    AppendTwoDigitsAtLeast(text, minutes);
    text += ':';
    AppendTwoDigitsAtLeast(text, rest);
    return text;
}
