#include "HistoryText.h"

#include <cmath>

namespace {

constexpr char RecentText[] = "最近 ";
constexpr char NoDataText[] = "尚无数据。";
constexpr char HighestText[] = "最高 ";
constexpr char AtText[] = "，于 ";
constexpr char NotCountedText[] = "未计数";
constexpr char LatestText[] = "最新：";

std::string FigureText(double perSecond, const TNumberSeparators& separators) {
    return PerSecondFigureText(RoundedPerSecond(perSecond), separators);
}

} // namespace

std::uint64_t RoundedPerSecond(double perSecond) {
    return static_cast<std::uint64_t>(std::floor(perSecond + 0.5));
}

std::string PerSecondFigureText(std::uint64_t octets, const TNumberSeparators& separators) {
    return FormatByteCount(octets, separators) + "/s";
}

std::string HistoryCsvText(const THistorySnapshot& snapshot, const THistoryTimeText& dateTime) {
    std::string csv;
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

std::string HistoryDescription(const THistorySnapshot& snapshot, const THistoryCaptions& captions,
                               const TNumberSeparators& separators,
                               const THistoryTimeText& timeOfDay) {
    std::string text =
        RecentText +
        (snapshot.span == THistorySpan::OneHour ? captions.oneHour : captions.fiveMinutes) + "：";
    if (snapshot.count == 0) {
        return text + NoDataText;
    }
    const bool counted = snapshot.AnyCounted();
    for (const THistorySeries series : {THistorySeries::Download, THistorySeries::Upload}) {
        const bool download = series == THistorySeries::Download;
        text += download ? captions.download : captions.upload;
        if (const std::optional<std::size_t> peak = snapshot.Peak(series)) {
            text += HighestText + FigureText(snapshot.points[*peak].PerSecond(series), separators) +
                    AtText + timeOfDay(snapshot.PointTime(*peak));
        } else if (counted) {
            text += HighestText + FigureText(0, separators);
        } else {
            text += NotCountedText;
        }
        text += download ? "；" : "。";
    }
    const THistorySnapshotPoint& latest = snapshot.points[0];
    text += LatestText;
    if (latest.kind == THistoryKind::Gap) {
        return text + NotCountedText + "。";
    }
    return text + captions.download + ' ' + FigureText(latest.inPerSecond, separators) + "，" +
           captions.upload + ' ' + FigureText(latest.outPerSecond, separators) + "。";
}
