/*
 * Decides whether the growth between two counter marks may be counted. CatchUp compares the boots
 * and hands over to CatchUpWithinBoot, which runs its checks in a fixed order and returns the
 * verdict of the first that fails, with an empty growth. The last check compares exact 128-bit
 * products in integers, so that neither rounding nor overflow of the products can tip it. Nothing
 * here keeps state.
 */
#include "UsageCatchUp.h"

#include <utility>

using namespace std::chrono;

namespace {
// A product of two 64-bit numbers, whole, as (high, low) words.
std::pair<std::uint64_t, std::uint64_t> Product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t Low = 0xFFFFFFFFu;
    const std::uint64_t lowLow = (a & Low) * (b & Low);
    const std::uint64_t lowHigh = (a & Low) * (b >> 32);
    const std::uint64_t highLow = (a >> 32) * (b & Low);
    const std::uint64_t highHigh = (a >> 32) * (b >> 32);
    // Three values below 2^32 add up to less than 2^34, so the sum cannot overflow; its upper half
    // is the carry into the high word.
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & Low) + (highLow & Low);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & Low)};
}

// Whether `growth` octets fit `elapsed` milliseconds of the link.
bool LinkCouldCarry(std::uint64_t growth, std::uint64_t bitsPerSecond, std::uint64_t elapsed) {
    // Pairs compare high word first, so <= orders the products as 128-bit numbers. With no time
    // elapsed the right side is 0 and only a growth of 0 fits.
    if (bitsPerSecond == 0) {
        // growth <= 2^31 * seconds
        return Product(growth, 1000) <= Product(std::uint64_t{1} << 31, elapsed);
    }
    // growth <= bits / 8 * seconds * 1.02, that is
    // growth * 8 * 1000 * 100 <= bits * 102 * milliseconds.
    // Beyond 180 Pb/s the speed saturates: no link comes near.
    constexpr std::uint64_t Margin = 102;
    const std::uint64_t bits =
        bitsPerSecond > UINT64_MAX / Margin ? UINT64_MAX : bitsPerSecond * Margin;
    // At 1 Gbit/s over 1000 ms the right side is 102 * 10^12, so up to 127,500,000 octets pass.
    return Product(growth, 800'000) <= Product(bits, elapsed);
}
} // namespace

TCatchUp CatchUpWithinBoot(const TCounterMark& before, const TCounterMark& now,
                           std::uint64_t bitsPerSecond) {
    if (now.InterfaceIndex != before.InterfaceIndex) {
        return {TCatchUpVerdict::OtherIndex, {}};
    }
    if (now.At < before.At) {
        return {TCatchUpVerdict::ClockBack, {}};
    }
    if (now.At - before.At > MaxAway) {
        return {TCatchUpVerdict::AwayTooLong, {}};
    }
    if (now.In < before.In || now.Out < before.Out) {
        return {TCatchUpVerdict::CounterDown, {}};
    }
    // The counter check above has to come first: unsigned subtraction would otherwise wrap to a
    // huge growth.
    const TUsageTotals growth{now.In - before.In, now.Out - before.Out};
    const auto elapsed =
        static_cast<std::uint64_t>(duration_cast<milliseconds>(now.At - before.At).count());
    if (!LinkCouldCarry(growth.In, bitsPerSecond, elapsed) ||
        !LinkCouldCarry(growth.Out, bitsPerSecond, elapsed)) {
        return {TCatchUpVerdict::BeyondLink, {}};
    }
    return {TCatchUpVerdict::Counted, growth};
}

TCatchUp CatchUp(const TCounterMark& before, const TCounterMark& now, std::uint64_t bitsPerSecond) {
    // Two unknown boots compare equal, so the empty text is tested first.
    if (before.BootIdentity.empty() || before.BootIdentity != now.BootIdentity) {
        return {TCatchUpVerdict::OtherBoot, {}};
    }
    return CatchUpWithinBoot(before, now, bitsPerSecond);
}

const char* CatchUpReason(TCatchUpVerdict verdict) {
    switch (verdict) {
    case TCatchUpVerdict::Counted:
        return "counted what it carried meanwhile";
    case TCatchUpVerdict::OtherBoot:
        return "the counters belong to another boot";
    case TCatchUpVerdict::OtherIndex:
        return "another interface has the identity now (a new index)";
    case TCatchUpVerdict::ClockBack:
        return "the wall clock went back";
    case TCatchUpVerdict::AwayTooLong:
        return "the wall clock moved more than a year";
    case TCatchUpVerdict::CounterDown:
        return "a counter went down (restarted)";
    case TCatchUpVerdict::BeyondLink:
        return "the growth is more than the link could carry";
    }
    return "";
}
