// The unit in which the compact views (the tray's tool tip, the mini meter)
// show rates: the window's octet texts per second, or bits per second as the
// speed field writes them. The traffic page always shows octets.
#pragma once

#include "TrafficUnit.h"

#include <QString>

#include <cstdint>

enum class TRateUnit { Bytes, Bits };

// "1.50 KB/s" for Bytes; "12.29 Kbps" (octets × 8) for Bits.
QString RateText(std::uint64_t octetsPerSecond, TRateUnit unit,
                 const TNumberSeparators& separators);
