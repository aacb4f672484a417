// The octets a 64-bit interface counter advanced between two samples.
//
// A counter that went down restarted (driver reload, an index taken over):
// the update adds nothing and counting goes on from the new value. The one
// exception is a 32-bit counter that wrapped: both values below 2^32 and the
// modulo-2^32 difference no more than the link could carry in `elapsed`
// (speed unknown, 0: below 2^31); that counts as the difference.
#pragma once

#include <chrono>
#include <cstdint>

std::uint64_t CounterDelta(std::uint64_t last, std::uint64_t current, std::uint64_t bitsPerSecond,
                           std::chrono::steady_clock::duration elapsed);
