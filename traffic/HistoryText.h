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
#include <vector>

// UTF-8 captions of the two series and of the two spans, and the sentences
// of the description in the caller's language (Chinese unless it says
// otherwise); %1, %2, ... stand for what each comment names.
struct THistoryCaptions {
    std::string download;
    std::string upload;
    std::string fiveMinutes;
    std::string oneHour;
    std::string span = "最近 %1："; // the span
    std::string noData = "尚无数据。";
    std::string peak = "%1最高 %2，于 %3";       // series, figure, time
    std::string noneAboveZero = "%1最高 %2";     // series, zero figure
    std::string notCounted = "%1未计数";         // series
    std::string bothSeries = "%1；%2。";         // download's, upload's
    std::string latest = "最新：%1 %2，%3 %4。"; // series, figure, series, figure
    std::string latestNotCounted = "最新：未计数。";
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

// `format` with %1 .. %9 replaced by `values` in one pass: an inserted
// value is not searched again.
std::string FilledText(const std::string& format, const std::vector<std::string>& values);

// The span, each series' highest point and when it was (`timeOfDay`), and
// the newest point; a series with no point above zero has the highest 0 B/s
// when anything was counted.
std::string HistoryDescription(const THistorySnapshot& snapshot, const THistoryCaptions& captions,
                               const TNumberSeparators& separators,
                               const THistoryTimeText& timeOfDay);
