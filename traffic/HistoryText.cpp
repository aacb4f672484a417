/*
 * Turns a history snapshot into two texts: CSV lines, and a description put together from caption
 * templates. Both read the snapshot's points, which lie newest first, so index 0 is the latest
 * point and the CSV walks the array backwards. Figures pass through RoundedPerSecond in both, but
 * only the description gives them units and separators.
 */
#include "HistoryText.h"

#include <cmath>

namespace {

std::string FigureText(double perSecond, const TNumberSeparators& separators) {
    return PerSecondFigureText(RoundedPerSecond(perSecond), separators);
}

} // namespace

// Adding a half and taking the floor rounds halves up: 2.5 becomes 3 and 2.4 becomes 2. The cast
// needs a figure that is not negative and fits 64 bits.
std::uint64_t RoundedPerSecond(double perSecond) {
    return static_cast<std::uint64_t>(std::floor(perSecond + 0.5));
}

std::string PerSecondFigureText(std::uint64_t octets, const TNumberSeparators& separators) {
    return FormatByteCount(octets, separators) + "/s";
}

std::string HistoryCsvText(const THistorySnapshot& snapshot, const THistoryTimeText& dateTime) {
    std::string csv;
    // `back` is unsigned, so it is tested before it is decremented: with 3 points the body sees 2,
    // 1, 0, and with none it does not run.
    for (std::size_t back = snapshot.count; back-- > 0;) {
        const THistorySnapshotPoint& point = snapshot.points[back];
        csv += dateTime(snapshot.PointTime(back));
        if (point.kind == THistoryKind::Gap) {
            csv += ",,\n";
            continue;
        }
        csv += ',' + std::to_string(RoundedPerSecond(point.inPerSecond)) + ',' +
               std::to_string(RoundedPerSecond(point.outPerSecond)) + '\n';
    }
    return csv;
}

std::string FilledText(const std::string& format, const std::vector<std::string>& values) {
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A % at the end gets a zero byte as `next`, fails the digit test and is copied as it is;
        // so is %3 when only two values are given.
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        const auto index = static_cast<std::size_t>(next - '1');
        if (format[i] == '%' && next >= '1' && next <= '9' && index < values.size()) {
            text += values[index];
            // Steps over the digit too, since the loop itself passes only the %.
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string HistoryDescription(const THistorySnapshot& snapshot, const THistoryCaptions& captions,
                               const TNumberSeparators& separators,
                               const THistoryTimeText& timeOfDay) {
    std::string text =
        FilledText(captions.span, {snapshot.span == THistorySpan::OneHour ? captions.oneHour
                                                                          : captions.fiveMinutes});
    if (snapshot.count == 0) {
        return text + captions.noData;
    }
    // Peak is empty both for a series of zeros and when all points are gaps; this tells the two
    // apart.
    const bool counted = snapshot.AnyCounted();
    std::string series[2];
    for (const THistorySeries which : {THistorySeries::Download, THistorySeries::Upload}) {
        const bool download = which == THistorySeries::Download;
        const std::string& caption = download ? captions.download : captions.upload;
        std::string& said = series[download ? 0 : 1];
        if (const std::optional<std::size_t> peak = snapshot.Peak(which)) {
            said = FilledText(captions.peak,
                              {caption,
                               FigureText(snapshot.points[*peak].PerSecond(which), separators),
                               timeOfDay(snapshot.PointTime(*peak))});
        } else if (counted) {
            said = FilledText(captions.noneAboveZero, {caption, FigureText(0, separators)});
        } else {
            said = FilledText(captions.notCounted, {caption});
        }
    }
    text += FilledText(captions.bothSeries, {series[0], series[1]});
    const THistorySnapshotPoint& latest = snapshot.points[0];
    if (latest.kind == THistoryKind::Gap) {
        return text + captions.latestNotCounted;
    }
    return text + FilledText(captions.latest,
                             {captions.download, FigureText(latest.inPerSecond, separators),
                              captions.upload, FigureText(latest.outPerSecond, separators)});
}
