/*
 * Subtracts the two readings directly when the counter did not fall, and consults speed and
 * elapsed time only to tell a 32-bit wrap from a restart.
 */
#include "CounterDelta.h"

namespace {

constexpr std::uint64_t TwoTo31 = std::uint64_t{1} << 31;
constexpr std::uint64_t TwoTo32 = std::uint64_t{1} << 32;

bool CouldCarry(std::uint64_t octets, std::uint64_t bitsPerSecond,
                std::chrono::steady_clock::duration elapsed) {
    if (bitsPerSecond == 0) {
        return octets < TwoTo31;
    }
    // In floating point: speed times time overflows 64 bits for long spans.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return static_cast<double>(octets) <= static_cast<double>(bitsPerSecond) / 8.0 * seconds;
}

} // namespace

std::uint64_t CounterDelta(std::uint64_t last, std::uint64_t current, std::uint64_t bitsPerSecond,
                           std::chrono::steady_clock::duration elapsed) {
    if (current >= last) {
        return current - last;
    }
    if (last < TwoTo32 && current < TwoTo32) {
        // With last 4294967290 and current 10 this gives 6 + 10 = 16, which a 100 Mbit/s link
        // carries easily in one second (12500000 octets).
        const std::uint64_t wrapped = TwoTo32 - last + current;
        if (CouldCarry(wrapped, bitsPerSecond, elapsed)) {
            return wrapped;
        }
    }
    return 0;
}
