// The graph of one traffic record's recent past: download and upload per
// second over the last 5 minutes (a point per polling interval) or the last
// hour (a point per 10 intervals, their mean), drawn as steps so that the
// area under them is what was counted. Intervals that were not counted are
// hatched bands across the height; intervals that share the octets of a late
// update are drawn dashed over a hatched area. The scale has round steps, and
// each series' highest point is marked and labelled.
//
// Pointing at a point shows a cursor line, its local time and its figures
// (the arrow keys move it too); a right-click offers the points in view as
// CSV text. Screen readers see an image with the widget's accessible name
// and a description of what it shows, updated by Refresh.
//
// The record is not owned: set none before it is freed. Nothing is
// allocated per pass: the points live in fixed arrays, and texts are made
// again only when what they say changes, and only while the graph is shown.
#pragma once

#include "TrafficUnit.h"

#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class QMenu;

enum class THistorySpan { FiveMinutes, OneHour };

// A vertical scale of `steps` steps of `step` octets per second each.
struct THistoryScale {
    std::uint64_t step = 1;
    int steps = 1;
    std::uint64_t Top() const { return step * static_cast<std::uint64_t>(steps); }
    bool operator==(const THistoryScale&) const = default;
};

// The scale for `highest` octets per second: steps of 1, 2 or 5 times a
// power of ten of a byte unit (B, KB, MB, GB, TB), at most five of them, in
// the smallest unit whose whole scale stays below 1024 of it, so that every
// label is a round figure of one unit. Nothing in view gives one step of 1 B.
THistoryScale HistoryScale(double highest);

// The quantity text of a figure per second: "1.50 MB/s".
QString PerSecondText(std::uint64_t octets, const TNumberSeparators& separators);

// The local time of day of `at` in the system's long time format, without
// the time zone.
QString HistoryTimeText(TDateTime at);

// The captions the graph shows: its series in the legend and readout, its
// spans in the description.
struct THistoryGraphCaptions {
    QString download;
    QString upload;
    QString fiveMinutes;
    QString oneHour;
};

class THistoryGraph : public QWidget {
public:
    explicit THistoryGraph(QWidget* parent = nullptr);

    void SetTraffic(const TTraffic* traffic);
    const TTraffic* Traffic() const { return traffic_; }
    void SetSpan(THistorySpan span);
    THistorySpan Span() const { return span_; }
    void SetCaptions(const THistoryGraphCaptions& captions);

    // Takes in a new pass of the record: repaints, and tells screen readers
    // that the description changed.
    void Refresh();

    // What the graph shows now, in words and as CSV: one line per point in
    // view, oldest first, "local time,download,upload" in octets per second
    // (gaps have no figures).
    QString Description() const;
    QString CsvText() const;
    void CopyCsv() const;
    // The readout of the point under the cursor; empty when there is none.
    QString ReadoutText() const;
    std::optional<std::size_t> Pointed() const { return pointed_; }

    // Where the points go: the plot area, the middle of the point `back`
    // points before the newest, and the height of a figure on the scale of
    // what is in view.
    QRectF PlotRect() const;
    double PointCentre(std::size_t back) const;
    double FigureY(double perSecond) const;
    THistoryScale Scale() const;
    // The menu a right-click opens; the caller owns it.
    QMenu* MakeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TPoint {
        double in = 0;
        double out = 0;
        THistoryKind kind = THistoryKind::Gap;
        // Intervals between the point's last one and the newest.
        std::uint64_t age = 0;
    };
    struct TPeak {
        std::size_t back = 0;
        double figure = 0;
    };

    // Reads the points in view from the record.
    void Collect() const;
    std::size_t Slots() const;
    double SlotWidth() const;
    std::optional<TPeak> Peak(bool download) const;
    TDateTime PointTime(std::size_t back) const;
    static QString FigureText(double perSecond, const TNumberSeparators& separators);
    void PaintGaps(QPainter& painter) const;
    double FigureYOn(double perSecond, const THistoryScale& scale) const;
    void PaintSeries(QPainter& painter, bool download, const THistoryScale& scale);
    void PaintPeak(QPainter& painter, bool download, const THistoryScale& scale, QRectF& taken);
    void PaintLegend(QPainter& painter) const;
    void PaintReadout(QPainter& painter) const;
    void Point(std::optional<std::size_t> back);

    const TTraffic* traffic_ = nullptr;
    THistorySpan span_ = THistorySpan::FiveMinutes;
    THistoryGraphCaptions captions_{QStringLiteral("IN"), QStringLiteral("OUT"),
                                    QStringLiteral("5 min"), QStringLiteral("1 hour")};
    std::optional<std::size_t> pointed_;

    // The points in view, newest first, as Collect last read them.
    mutable std::array<TPoint, THistory::HourPoints> points_{};
    mutable std::size_t count_ = 0;
    mutable TDateTime newestAt_{};

    // Drawing buffers and texts kept from one paint to the next.
    QPolygonF line_;
    QPolygonF area_;
    THistoryScale labelledScale_{0, 0};
    std::array<QString, 6> scaleLabels_;
    std::array<std::uint64_t, 2> peakLabelled_{~std::uint64_t{0}, ~std::uint64_t{0}};
    std::array<QString, 2> peakLabels_;
};
