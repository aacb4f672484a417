// The octets between two counter readings: growth, restarts and 32-bit
// counters that wrapped inside the 64-bit field.
#include "CounterDelta.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One past the largest 32-bit value: a reading at or above it cannot come from a 32-bit counter,
// so a fall from there is expected to give 0.
constexpr std::uint64_t TwoTo32 = std::uint64_t{1} << 32;
// The bound when the speed is unknown: a wrapped delta of 2^31 - 1 is expected back, one of 2^31
// gives 0.
constexpr std::uint64_t TwoTo31 = std::uint64_t{1} << 31;
constexpr std::uint64_t Gigabit = 1'000'000'000; // 125,000,000 octets a second

// One call and the octets it must return. A bitsPerSecond of 0 means the speed is unknown.
struct TDeltaCase {
    const char* name;
    std::uint64_t last;
    std::uint64_t current;
    std::uint64_t bitsPerSecond;
    std::chrono::steady_clock::duration elapsed;
    std::uint64_t expected;
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const TDeltaCase& c, std::ostream* os) {
    *os << c.name;
}

// For a wrap the expected delta is 2^32 - last + current, if the link could carry it in the time.
// From 2^32 - 100 to 124,999,900 that is 125,000,000, just what a gigabit link moves in one
// second; one octet more gives 0. From 3,000,000,000 to 100 it would be 1,294,967,396, far above
// the 1,250,000 of a 10 Mbit link.
const std::vector<TDeltaCase> DeltaCases = {
    {"Unchanged", 500, 500, Gigabit, 1s, 0},
    {"Grows", 500, 1500, Gigabit, 1s, 1000},
    {"GrowsPastThirtyTwoBits", TwoTo32 - 10, TwoTo32 + 10, Gigabit, 1s, 20},
    {"GrowsByMoreThanALinkCould", 0, 50'000'000'000, Gigabit, 1s, 50'000'000'000},
    {"FullRange", 0, ~std::uint64_t{0}, 0, 1s, ~std::uint64_t{0}},
    {"FallAbove32BitsIsRestart", 9'000'000'000, 8'000'000'000, Gigabit, 1s, 0},
    {"FallFromAbove32BitsIsRestart", TwoTo32, 10, Gigabit, 1s, 0},
    {"WrapWithinSpeed", TwoTo32 - 100, 24'999'900, Gigabit, 1s, 25'000'000},
    {"WrapExactlyAtCapacity", TwoTo32 - 100, 124'999'900, Gigabit, 1s, 125'000'000},
    {"WrapJustBeyondCapacity", TwoTo32 - 100, 124'999'901, Gigabit, 1s, 0},
    {"WrapNeedsTheTimeItTook", TwoTo32 - 100, 249'999'900, Gigabit, 2s, 250'000'000},
    {"WrapWithinHalfASecond", TwoTo32 - 100, 62'499'900, Gigabit, 500ms, 62'500'000},
    {"WrapOverASlowLinkIsRestart", 3'000'000'000, 100, 10'000'000, 1s, 0},
    {"WrapSpeedUnknownBelowHalf", TwoTo32 - 100, TwoTo31 - 101, 0, 1s, TwoTo31 - 1},
    {"WrapSpeedUnknownAtHalfIsRestart", TwoTo32 - 100, TwoTo31 - 100, 0, 1s, 0},
    {"SpeedUnknownIgnoresTheTimeItTook", TwoTo32 - 100, TwoTo31, 0, 1h, 0},
    {"SmallFallSpeedUnknownIsRestart", 1000, 999, 0, 1s, 0},
    {"NoTimeNothingPlausible", TwoTo32 - 100, 100, Gigabit, 0s, 0},
    {"TimeWentBackNothingPlausible", TwoTo32 - 100, 100, Gigabit, -1s, 0},
    // Speed times time no longer fits 64 bits; the check must not overflow.
    {"HugeSpeedAndSpan", TwoTo32 - 100, 100, ~std::uint64_t{0}, 24h * 365 * 100, 200},
};

class CounterDeltaCases : public ::testing::TestWithParam<TDeltaCase> {};

TEST_P(CounterDeltaCases, Octets) {
    const TDeltaCase& c = GetParam();
    EXPECT_EQ(CounterDelta(c.last, c.current, c.bitsPerSecond, c.elapsed), c.expected);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CounterDeltaCases, ::testing::ValuesIn(DeltaCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
