/*
 * Writes a rate as octets or bits per second, holding the bit count at the 64-bit maximum where
 * multiplying by eight would overflow.
 */
#include "RateUnit.h"

#include "THistoryGraph.h"

#include <limits>

QString RateText(std::uint64_t octetsPerSecond, TRateUnit unit,
                 const TNumberSeparators& separators) {
    if (unit == TRateUnit::Bytes) {
        return PerSecondText(octetsPerSecond, separators);
    }
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t bits = octetsPerSecond > most / 8 ? most : octetsPerSecond * 8;
    return QString::fromStdString(FormatBitRate(bits, separators));
}
