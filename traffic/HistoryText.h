// The texts of a history snapshot that are not drawn: its points as CSV and
// what a screen reader is told of them. Figures are whole octets per second
// (rounded to the nearest), in the quantity texts of FormatByteCount.
//
// Times depend on the user's time zone and locale, which this layer does not
// know: the caller passes the functions that write them.
#pragma once

#include "HistorySnapshot.h"
#include "TrafficUnit.h"

#include <cstdint>
#include <functional>
#include <string>

// UTF-8 captions of the two series and of the two spans.
struct THistoryCaptions {
    std::string download;
    std::string upload;
    std::string fiveMinutes;
    std::string oneHour;
};

// A wall-clock time as text.
using THistoryTimeText = std::function<std::string(TDateTime)>;

// The whole octets nearest to a figure per second.
std::uint64_t RoundedPerSecond(double perSecond);

// "1.50 MB/s".
std::string PerSecondFigureText(std::uint64_t octets, const TNumberSeparators& separators);

// One line per point in view, oldest first: "<time>,<download>,<upload>\n",
// the time as `dateTime` writes it; a gap's figures are empty.
std::string HistoryCsvText(const THistorySnapshot& snapshot, const THistoryTimeText& dateTime);

// The span, each series' highest point and when it was (`timeOfDay`), and
// the newest point; a series with no point above zero has the highest 0 B/s
// when anything was counted.
std::string HistoryDescription(const THistorySnapshot& snapshot, const THistoryCaptions& captions,
                               const TNumberSeparators& separators,
                               const THistoryTimeText& timeOfDay);
