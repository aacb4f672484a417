/*
 * Runs CounterDelta over a table of reading pairs and compares the octets it counts with the
 * expected number. A row holds two successive counter values, the link speed and the time between
 * them. The rows cover plain advances, wraps of a 32-bit counter and restarts, which count as 0.
 * One parameterised test body serves the whole table, so a new case is a new row.
 */
#include "CounterDelta.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono;

namespace {
// A wrapped 32-bit counter has advanced by current + 2^32 - last: from 2^32 - 1000 to 99'999'000
// that is 100'000'000.
constexpr std::uint64_t Two32 = std::uint64_t{1} << 32;
constexpr std::uint64_t Two31 = std::uint64_t{1} << 31;
constexpr std::uint64_t Max64 = std::numeric_limits<std::uint64_t>::max();

struct TDeltaCase {
    const char* what;
    std::uint64_t last;
    std::uint64_t current;
    // 0 means the speed is unknown; a wrap is then believed up to 2^31 - 1 octets, however long
    // the elapsed time.
    std::uint64_t bitsPerSecond;
    steady_clock::duration elapsed;
    std::uint64_t expected;
};

// With a known speed the limit for a wrap is what the link carries in the elapsed time:
// 1'000'000'000 / 8 * 1 s = 125'000'000 octets, so that difference counts and 125'000'001 is a
// restart.
const TDeltaCase DeltaCases[] = {
    {"unchanged", 500, 500, 1'000'000'000, seconds(1), 0},
    {"advanced", 500, 1500, 1'000'000'000, seconds(1), 1000},
    {"advanced past 2^32 in 64 bits", Two32 - 10, Two32 + 10, 0, seconds(1), 20},
    {"advanced more than the link could carry still counts", 0, 1'000'000'000'000, 8, seconds(1),
     1'000'000'000'000},
    {"64-bit top", Max64 - 1, Max64, 0, seconds(1), 1},
    // 32-bit wraps: both below 2^32 and the modulo difference within reach.
    {"wrap by one octet", Two32 - 1, 0, 0, seconds(1), 1},
    {"wrap at 1 Gbps within a second", Two32 - 1000, 99'999'000, 1'000'000'000, seconds(1),
     100'000'000},
    {"wrap exactly the link's second", Two32 - 1000, 124'999'000, 1'000'000'000, seconds(1),
     125'000'000},
    {"wrap one octet beyond the link's second: restart", Two32 - 1000, 124'999'001, 1'000'000'000,
     seconds(1), 0},
    {"wrap within two seconds of a slow pass", Two32 - 1000, 249'999'000, 1'000'000'000, seconds(2),
     250'000'000},
    {"wrap within 500 ms", Two32 - 1000, 62'499'000, 1'000'000'000, milliseconds(500), 62'500'000},
    {"100 Gbps for ten minutes, far beyond 2^32 reach", Two32 - 1, 4'000'000'000, 100'000'000'000,
     minutes(10), 4'000'000'001},
    {"speed unknown: a wrap below 2^31", Two32 - 1000, Two31 - 1001, 0, seconds(1), Two31 - 1},
    {"speed unknown: 2^31 itself is a restart", Two32 - 1000, Two31 - 1000, 0, seconds(1), 0},
    {"speed unknown, an hour away: still a restart", Two32 - 1000, Two31, 0, hours(1), 0},
    // Restarts: the counter went down and no wrap explains it.
    {"driver reload to a small value", 5'000'000'000, 1000, 1'000'000'000, seconds(1), 0},
    {"64-bit counter down within 32 bits of headroom", Two32 + 5, Two32 + 1, 0, seconds(1), 0},
    {"from above 2^32 to below it", Two32 + 100, 50, 100'000'000'000, hours(1), 0},
    {"down a little on a slow link", 1'000'000, 999'000, 8000, seconds(1), 0},
    {"no time passed", Two32 - 10, 10, 1'000'000'000, seconds(0), 0},
    {"clock went backwards", Two32 - 10, 10, 1'000'000'000, seconds(-1), 0},
};

class CounterDeltaCases : public testing::TestWithParam<TDeltaCase> {};

TEST_P(CounterDeltaCases, CountsAdvanceAndWrapsAndNothingForRestarts) {
    const TDeltaCase& c = GetParam();
    // The rows share one assertion, so the text in what is what tells a failing one apart.
    EXPECT_EQ(CounterDelta(c.last, c.current, c.bitsPerSecond, c.elapsed), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, CounterDeltaCases, testing::ValuesIn(DeltaCases));
} // namespace
