#include "CounterDelta.h"

std::uint64_t CounterDelta(std::uint64_t last, std::uint64_t current, std::uint64_t bitsPerSecond,
                           std::chrono::steady_clock::duration elapsed) {
    if (current >= last) {
        return current - last;
    }
    constexpr std::uint64_t Wrap32 = std::uint64_t{1} << 32;
    if (last >= Wrap32 || current >= Wrap32) {
        return 0;
    }
    const std::uint64_t wrapped = Wrap32 - last + current;
    if (bitsPerSecond == 0) {
        return wrapped < (std::uint64_t{1} << 31) ? wrapped : 0;
    }
    // In floating point: bits per second times nanoseconds overflows 64 bits
    // for a 100 Gbps link after three minutes.
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double capacity = static_cast<double>(bitsPerSecond) / 8.0 * seconds;
    return static_cast<double>(wrapped) <= capacity ? wrapped : 0;
}
