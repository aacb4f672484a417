// How many octets an interface counter moved between two readings.
//
// Counters are 64-bit and only grow, so a counter that went down was
// restarted (a driver reload, or its index taken over by another interface):
// the octets moved before the restart are unknown, and the reading counts as
// nothing. Some drivers keep a 32-bit counter inside the 64-bit field; one
// that wrapped looks the same, so a fall where both readings are below 2^32
// counts as one 32-bit wrap when the modulo-2^32 difference is no more than
// the link could carry in the time between the readings, or, with the speed
// unknown (0), below 2^31.
#pragma once

#include <chrono>
#include <cstdint>

std::uint64_t CounterDelta(std::uint64_t last, std::uint64_t current, std::uint64_t bitsPerSecond,
                           std::chrono::steady_clock::duration elapsed);
