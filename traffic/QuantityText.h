// Octet counts and bit rates as the texts the window shows, with the
// separators of the user's regional settings.
#pragma once

#include <cstdint>
#include <string>

// The separators of the user's regional settings, as UTF-8 texts.
struct TNumberSeparators {
    std::string thousands = ",";
    std::string decimal = ".";
};

// Octets in B, KB, MB, GB or TB (powers of 1024), "#,##0.00 KB".
std::string FormatByteCount(std::uint64_t octets, const TNumberSeparators& separators);
// Bits per second in bps, Kbps, Mbps or Gbps (powers of 1000), "#,##0.00 Mbps".
std::string FormatBitRate(std::uint64_t bitsPerSecond, const TNumberSeparators& separators);
