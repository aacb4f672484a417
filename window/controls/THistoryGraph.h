// The graph of one record's recent past, drawn from the history snapshot it
// is given: download and upload per second over the last 5 minutes (a point
// per polling interval) or the last hour (a point per 10 intervals, their
// mean), drawn as steps so that the area under them is what was counted.
// Intervals that were not counted are hatched bands across the height;
// intervals that share the octets of a late update are drawn dashed over a
// hatched area. The scale has round steps, and each series' highest point is
// marked and labelled.
//
// Pointing at a point shows a cursor line, its local time and its figures
// (the arrow keys move it too); the cursor stays while snapshots of the same
// record and span follow. A right-click offers the points in view as CSV
// text. Screen readers see an image with the widget's accessible name and a
// description of what it shows, which each new snapshot updates.
//
// It holds no record and reads no clock. Nothing is allocated per snapshot:
// the points live in a fixed array, and texts are made again only when what
// they say changes, and only while the graph is shown.
#pragma once

#include "HistorySnapshot.h"
#include "TrafficUnit.h"

#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QMenu;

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

    // Shows `snapshot`: repaints, and tells screen readers that the
    // description changed.
    void SetSnapshot(const THistorySnapshot& snapshot);
    // Shows no record, in the same span: for when the record goes.
    void Clear();
    const THistorySnapshot& Snapshot() const { return snapshot_; }
    THistorySpan Span() const { return snapshot_.span; }
    void SetCaptions(const THistoryGraphCaptions& captions);

    // What the graph shows now, in words and as CSV (HistoryText.h), in the
    // system's number separators and local time.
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
    // A line of the readout, and the series whose figure it gives, if any.
    struct TReadoutLine {
        QString text;
        std::optional<THistorySeries> series;
    };

    std::vector<TReadoutLine> ReadoutLines() const;
    double SlotWidth() const;
    const QString& Caption(THistorySeries series) const;
    void PaintGaps(QPainter& painter) const;
    double FigureYOn(double perSecond, const THistoryScale& scale) const;
    void PaintSeries(QPainter& painter, THistorySeries series, const THistoryScale& scale);
    void PaintPeak(QPainter& painter, THistorySeries series, const THistoryScale& scale,
                   QRectF& taken);
    void PaintLegend(QPainter& painter) const;
    void PaintReadout(QPainter& painter) const;
    void Point(std::optional<std::size_t> back);

    THistorySnapshot snapshot_;
    THistoryGraphCaptions captions_{QStringLiteral("IN"), QStringLiteral("OUT"),
                                    QStringLiteral("5 min"), QStringLiteral("1 hour")};
    std::optional<std::size_t> pointed_;

    // Drawing buffers and texts kept from one paint to the next.
    QPolygonF line_;
    QPolygonF area_;
    THistoryScale labelledScale_{0, 0};
    std::array<QString, 6> scaleLabels_;
    std::array<std::uint64_t, 2> peakLabelled_{~std::uint64_t{0}, ~std::uint64_t{0}};
    std::array<QString, 2> peakLabels_;
};
