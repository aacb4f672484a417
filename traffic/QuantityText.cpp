// Octet counts and bit rates as "#,##0.00 UNIT" texts.
//
// The rounding is that of the exact decimal quotient, done in integers: a
// double would turn 1.005 into 1.00, and cannot even hold every 64-bit count.
#include "QuantityText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct TUnit {
    std::uint64_t threshold; // the argument is below this to take the unit
    std::uint64_t divisor;
    std::string_view name;
};

// The last unit takes everything, so its threshold is never compared.
constexpr std::array<TUnit, 5> ByteUnits{{
    {std::uint64_t{1} << 10, 1, "B"},
    {std::uint64_t{1} << 20, std::uint64_t{1} << 10, "KB"},
    {std::uint64_t{1} << 30, std::uint64_t{1} << 20, "MB"},
    {std::uint64_t{1} << 40, std::uint64_t{1} << 30, "GB"},
    {0, std::uint64_t{1} << 40, "TB"},
}};

constexpr std::array<TUnit, 4> BitRateUnits{{
    {1'000, 1, "bps"},
    {1'000'000, 1'000, "Kbps"},
    {1'000'000'000, 1'000'000, "Mbps"},
    {0, 1'000'000'000, "Gbps"},
}};

// value / divisor in hundredths, halves rounded up (away from zero, as all
// values are unsigned). Splitting into quotient and remainder keeps every
// intermediate in 64 bits: the remainder is below 2^40, so remainder * 200
// stays below 2^48, and the quotient times 100 stays below 2^42 for every
// unit (2^64 / 10^9 < 2^35 for the largest bit rate).
std::uint64_t RoundedHundredths(std::uint64_t value, std::uint64_t divisor) {
    const std::uint64_t whole = value / divisor;
    const std::uint64_t rest = value % divisor;
    const std::uint64_t cents = (rest * 200 + divisor) / (2 * divisor);
    return whole * 100 + cents;
}

std::string Compose(std::uint64_t hundredths, std::string_view unit,
                    const TNumberSeparators& separators) {
    char digits[24];
    int count = 0;
    std::uint64_t integral = hundredths / 100;
    do {
        digits[count++] = static_cast<char>('0' + integral % 10);
        integral /= 10;
    } while (integral != 0);

    std::string text;
    text.reserve(static_cast<std::size_t>(count) * (1 + separators.thousands.size()) +
                 separators.decimal.size() + 3 + unit.size());
    for (int i = count - 1; i >= 0; --i) {
        text += digits[i];
        if (i != 0 && i % 3 == 0) {
            text += separators.thousands;
        }
    }
    const auto fraction = static_cast<unsigned>(hundredths % 100);
    text += separators.decimal;
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    text += ' ';
    text += unit;
    return text;
}

template <std::size_t N>
std::string Format(std::uint64_t value, const std::array<TUnit, N>& units,
                   const TNumberSeparators& separators) {
    // The unit is chosen on the raw value, before rounding, so a value just
    // below a threshold can read "1,024.00" of the smaller unit.
    std::size_t chosen = 0;
    while (chosen + 1 < N && value >= units[chosen].threshold) {
        ++chosen;
    }
    const TUnit& unit = units[chosen];
    return Compose(RoundedHundredths(value, unit.divisor), unit.name, separators);
}

} // namespace

std::string FormatByteCount(std::uint64_t octets, const TNumberSeparators& separators) {
    return Format(octets, ByteUnits, separators);
}

std::string FormatBitRate(std::uint64_t bitsPerSecond, const TNumberSeparators& separators) {
    return Format(bitsPerSecond, BitRateUnits, separators);
}
