// What an interface carried while Ostrel was not watching it: between two
// runs within one boot, or while the interface was away during a run.
//
// The kernel keeps counting while Ostrel is closed. The last counters seen
// are kept with the wall-clock time, the boot and the interface index; when
// the interface is seen again, its growth since then is counted only when
// nothing says the counters started over or belong to another interface:
//   - the same boot (an unknown boot, on either side, is never the same),
//   - the same interface index (a deleted and re-made interface gets a new
//     one within a boot),
//   - the wall clock has not gone back, and moved at most MaxAway,
//   - neither counter went down,
//   - neither direction grew more than the link could carry in the time
//     since: its speed / 8 x seconds x 1.02 (the fastest direction's speed;
//     unknown speed: 2^31 octets a second).
// Anything else is a new baseline and nothing is counted.
#pragma once

#include "UsageStore.h"

#include <chrono>
#include <cstdint>
#include <string>

enum class TCatchUpVerdict {
    Counted,
    OtherBoot,
    OtherIndex,
    ClockBack,
    AwayTooLong,
    CounterDown,
    BeyondLink,
};

struct TCatchUp {
    TCatchUpVerdict Verdict = TCatchUpVerdict::Counted;
    // What is counted: nothing unless Counted.
    TUsageTotals Growth;
};

// A boot keeps an interface's counters longer, but a wall clock that moved
// more than this is more likely set than run.
inline constexpr std::chrono::hours MaxAway{24 * 366};

// All the rules above.
TCatchUp CatchUp(const TCounterMark& before, const TCounterMark& now, std::uint64_t bitsPerSecond);
// The same within one run, where the boot cannot have changed.
TCatchUp CatchUpWithinBoot(const TCounterMark& before, const TCounterMark& now,
                           std::uint64_t bitsPerSecond);

// Why, in a few words for the log: "counted", "another boot", ...
const char* CatchUpReason(TCatchUpVerdict verdict);
