// FormatByteCount and FormatBitRate: units, rounding and separators.
#include "TrafficUnit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Gives integer counts to the two formatters and compares the complete text, which has two
// decimals in every unit. Byte counts change unit at powers of 1024 and bit rates at powers of
// 1000. The unit is chosen from the count itself, before rounding, so a value may read 1,024.00 KB
// or 1,000.00 Kbps. Each formatter has its own case type, printer, fixture and single test body;
// three instantiations then supply the rows for units, rounding and separators.
constexpr std::uint64_t KiB = std::uint64_t{1} << 10;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t TiB = std::uint64_t{1} << 40;

const TNumberSeparators English{",", "."};
const TNumberSeparators German{".", ","};
const TNumberSeparators Ungrouped{"", "."};
// U+202F NARROW NO-BREAK SPACE and a comma, as in French.
const TNumberSeparators French{"\u202F", ","};
// U+066C ARABIC THOUSANDS SEPARATOR and U+066B ARABIC DECIMAL SEPARATOR.
const TNumberSeparators Arabic{"\u066C", "\u066B"};

struct TByteCase {
    std::uint64_t octets;
    TNumberSeparators separators;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TByteCase; without it a failing row would be shown as raw bytes.
void PrintTo(const TByteCase& c, std::ostream* os) {
    *os << c.octets << " -> " << c.expected;
}

class ByteCountText : public ::testing::TestWithParam<TByteCase> {};

TEST_P(ByteCountText, Formats) {
    EXPECT_EQ(FormatByteCount(GetParam().octets, GetParam().separators), GetParam().expected);
}

// The rows sit on both sides of each unit's lower bound. TB is the largest unit, so bigger counts
// only gain digits: 2^64 - 1 octets is just short of 2^24 TB and rounds up to 16,777,216.00.
INSTANTIATE_TEST_SUITE_P(
    Units, ByteCountText,
    ::testing::Values(
        TByteCase{0, English, "0.00 B"}, TByteCase{1, English, "1.00 B"},
        TByteCase{999, English, "999.00 B"}, TByteCase{1000, English, "1,000.00 B"},
        TByteCase{KiB - 1, English, "1,023.00 B"}, TByteCase{KiB, English, "1.00 KB"},
        TByteCase{MiB - 1, English, "1,024.00 KB"}, TByteCase{MiB, English, "1.00 MB"},
        TByteCase{GiB - 1, English, "1,024.00 MB"}, TByteCase{GiB, English, "1.00 GB"},
        TByteCase{std::uint64_t{1} << 32, English, "4.00 GB"},
        TByteCase{TiB - 1, English, "1,024.00 GB"}, TByteCase{TiB, English, "1.00 TB"},
        TByteCase{123456 * TiB, English, "123,456.00 TB"},
        TByteCase{std::numeric_limits<std::uint64_t>::max(), English, "16,777,216.00 TB"}));

// An exact half goes up: 1152 octets are 112.5 hundredths of a KB and give 1.13, where rounding
// halves to even would give 1.12. In the last two rows half a hundredth of a TB is
// 5,497,558,138.88 octets, which lies between the two offsets; counts of that size times 100 no
// longer fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Rounding, ByteCountText,
    ::testing::Values(
        // 1.125 KB: the half goes up.
        TByteCase{1152, English, "1.13 KB"},
        // 2.375 KB and 1.125 MB, exact halves in other units.
        TByteCase{2432, English, "2.38 KB"}, TByteCase{1179648, English, "1.13 MB"},
        // 1.00488 and 1.00586 KB: either side of the half.
        TByteCase{1029, English, "1.00 KB"}, TByteCase{1030, English, "1.01 KB"},
        // 1023.99414 and 1023.99512 KB: the second rounds to "1,024.00" and
        // stays in the smaller unit.
        TByteCase{MiB - 6, English, "1,023.99 KB"}, TByteCase{MiB - 5, English, "1,024.00 KB"},
        // Just below and just above 1235314.005 TB. Counts this large lie
        // 256 apart as doubles, which gives "1235314.00" for both.
        TByteCase{1235314 * TiB + 5497558138u, English, "1,235,314.00 TB"},
        TByteCase{1235314 * TiB + 5497558139u, English, "1,235,314.01 TB"}));

// Separators are text and not single characters: in UTF-8, U+202F takes three bytes and U+066C
// two.
INSTANTIATE_TEST_SUITE_P(
    Separators, ByteCountText,
    ::testing::Values(
        TByteCase{1023, German, "1.023,00 B"}, TByteCase{1152, German, "1,13 KB"},
        TByteCase{std::numeric_limits<std::uint64_t>::max(), German, "16.777.216,00 TB"},
        TByteCase{MiB - 1, Ungrouped, "1024.00 KB"},
        TByteCase{std::numeric_limits<std::uint64_t>::max(), Ungrouped, "16777216.00 TB"},
        TByteCase{1023, French, "1\u202F023,00 B"},
        TByteCase{std::numeric_limits<std::uint64_t>::max(), French, "16\u202F777\u202F216,00 TB"},
        TByteCase{123456 * TiB, Arabic, "123\u066C456\u066B00 TB"}));

struct TRateCase {
    std::uint64_t bitsPerSecond;
    TNumberSeparators separators;
    std::string expected;
};

void PrintTo(const TRateCase& c, std::ostream* os) {
    *os << c.bitsPerSecond << " -> " << c.expected;
}

class BitRateText : public ::testing::TestWithParam<TRateCase> {};

TEST_P(BitRateText, Formats) {
    EXPECT_EQ(FormatBitRate(GetParam().bitsPerSecond, GetParam().separators), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, BitRateText,
    ::testing::Values(
        TRateCase{0, English, "0.00 bps"}, TRateCase{999, English, "999.00 bps"},
        TRateCase{1000, English, "1.00 Kbps"}, TRateCase{999999, English, "1,000.00 Kbps"},
        TRateCase{1000000, English, "1.00 Mbps"}, TRateCase{10000000, English, "10.00 Mbps"},
        TRateCase{100000000, English, "100.00 Mbps"},
        TRateCase{999999999, English, "1,000.00 Mbps"}, TRateCase{1000000000, English, "1.00 Gbps"},
        TRateCase{2500000000u, English, "2.50 Gbps"},
        TRateCase{std::numeric_limits<std::uint32_t>::max(), English, "4.29 Gbps"},
        TRateCase{10'000'000'000, English, "10.00 Gbps"},
        TRateCase{400'000'000'000, English, "400.00 Gbps"},
        TRateCase{std::numeric_limits<std::uint64_t>::max(), English, "18,446,744,073.71 Gbps"}));

// Worked in hundredths, 1005 is 100.5 and goes up to 101, or 1.01 Kbps; 1004 is 100.4 and goes
// down. The last pair meets at the unit's edge: 999,994 gives 999.99 and 999,995 gives 1,000.00,
// still in Kbps.
INSTANTIATE_TEST_SUITE_P(
    Rounding, BitRateText,
    ::testing::Values(
        // 1.005, 1.015 and 2.675 are below the half as doubles, so a
        // floating-point quotient would give 1.00, 1.01 and 2.67.
        TRateCase{1005, English, "1.01 Kbps"}, TRateCase{1015, English, "1.02 Kbps"},
        TRateCase{2675, English, "2.68 Kbps"}, TRateCase{1004, English, "1.00 Kbps"},
        TRateCase{1005000, English, "1.01 Mbps"}, TRateCase{1004999, English, "1.00 Mbps"},
        TRateCase{4005000000u, English, "4.01 Gbps"}, TRateCase{4004999999u, English, "4.00 Gbps"},
        TRateCase{999994, English, "999.99 Kbps"}, TRateCase{999995, English, "1,000.00 Kbps"}));

// 999,999,999 rounds to a four-digit figure in Mbps, so this one value needs both the group and
// the decimal separator.
INSTANTIATE_TEST_SUITE_P(Separators, BitRateText,
                         ::testing::Values(TRateCase{999999999, German, "1.000,00 Mbps"},
                                           TRateCase{999999999, Ungrouped, "1000.00 Mbps"},
                                           TRateCase{999999999, French, "1\u202F000,00 Mbps"},
                                           TRateCase{999999999, Arabic,
                                                     "1\u066C000\u066B00 Mbps"}));

} // namespace
