/*
 * Draws a stored history snapshot as two stepped series and reads out the point the user has
 * picked in it. Points are indexed backwards from the newest, so index 0 sits at the right edge
 * and positions are found by counting slot widths leftwards. Mouse and keys change the picked
 * index and ask for a repaint; painting then works from back to front, ending with the readout.
 * Scale and peak labels are kept between paints together with the value they were made for. Screen
 * readers get a description built from the same snapshot, through a factory that the first graph
 * installs.
 */
#include "THistoryGraph.h"

#include "DisplayText.h"
#include "HistoryText.h"
#include "WindowColours.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

// The class's scaleLabels_ has six entries and is indexed from 1, so raising this needs a larger
// array too.
constexpr int MaxSteps = 5;
// B, KB, MB, GB and TB, as FormatByteCount names them.
constexpr double ByteUnits[] = {1.0, 1024.0, 1048576.0, 1073741824.0, 1099511627776.0};
// Room above the plot for the legend.
constexpr int LegendHeight = 16;
constexpr int Margin = 3;
constexpr int MarkerRadius = 3;

const QColor GridColour{0xDD, 0xDD, 0xDD};
const QColor GapBackground{0xEE, 0xEE, 0xEE};
const QColor GapHatch{0xA0, 0xA0, 0xA0};
const QColor LabelColour{0x55, 0x55, 0x55};
const QColor CursorColour{0x40, 0x40, 0x40};

// Translated where they are shown.
const char* const NotCountedText = QT_TRANSLATE_NOOP("THistoryGraph", "Not counted");
const char* const SpreadText = QT_TRANSLATE_NOOP("THistoryGraph", "Spread");
const char* const CopyAsCsvText = QT_TRANSLATE_NOOP("THistoryGraph", "Copy as CSV");

QString Translated(const char* text) {
    return QCoreApplication::translate("THistoryGraph", text);
}

const QColor& SeriesColour(THistorySeries series) {
    return series == THistorySeries::Download ? clRed : clBlue;
}

QString FigureText(double perSecond, const TNumberSeparators& separators) {
    return PerSecondText(RoundedPerSecond(perSecond), separators);
}

// The long time format less its time zone, which a time of day in a graph
// of this machine's traffic does not need ("HH:mm:ss t" in most locales).
QString WithoutZone(const QString& format) {
    QString kept;
    // A t between single quotes is literal text and stays; a doubled quote flips the flag twice
    // and changes nothing. "HH:mm:ss t" becomes "HH:mm:ss " here, and simplified() takes off the
    // space that is left.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        }
        if (quoted || c != QLatin1Char('t')) {
            kept += c;
        }
    }
    return kept.simplified();
}

QDateTime LocalDateTime(TDateTime at) {
    // The result is right as long as TDateTime's clock counts from the Unix epoch; anything finer
    // than a millisecond is cut off.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

class TGraphAccessible : public QAccessibleWidget {
public:
    explicit TGraphAccessible(THistoryGraph* graph)
        : QAccessibleWidget(graph, QAccessible::Graphic) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description) {
            return static_cast<const THistoryGraph*>(widget())->Description();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* GraphAccessible(const QString& /*key*/, QObject* object) {
    // The graph declares no Q_OBJECT, so its meta-object carries the name of its base class, and
    // the cast rather than the key tells a graph from other widgets.
    if (auto* graph = dynamic_cast<THistoryGraph*>(object)) {
        return new TGraphAccessible(graph);
    }
    return nullptr;
}

} // namespace

// Tries the units from the smallest up and takes the first whose full scale stays below 1024. For
// 700, steps of 100 would need seven, so it gives four steps of 200 B. For 1010, the best in bytes
// is three steps of 500, and 1500 is too much, so the answer is one step of 1 KB.
THistoryScale HistoryScale(double highest) {
    // The negated test also catches NaN. One step of 1 keeps Top() above zero, which FigureYOn
    // divides by.
    if (!(highest > 0)) {
        return {1, 1};
    }
    for (std::size_t unit = 0; unit < std::size(ByteUnits); ++unit) {
        const double inUnit = highest / ByteUnits[unit];
        const bool lastUnit = unit + 1 == std::size(ByteUnits);
        // The first round step that needs no more than MaxSteps.
        double step = 0;
        double steps = 0;
        // The break below leaves just the inner loop; this one ends because steps is then no
        // longer 0, as the ceiling of a positive figure is at least 1.
        for (double power = 1; steps == 0; power *= 10) {
            for (const int multiple : {1, 2, 5}) {
                const double needed = std::ceil(inUnit / (multiple * power));
                if (needed <= MaxSteps) {
                    step = multiple * power;
                    steps = needed;
                    break;
                }
            }
        }
        // The last unit is accepted whatever the size of its scale, so beyond 1024 TB the steps go
        // on growing in TB.
        if (steps * step < 1024 || lastUnit) {
            return {static_cast<std::uint64_t>(step * ByteUnits[unit]), static_cast<int>(steps)};
        }
    }
    return {1, 1};
}

QString PerSecondText(std::uint64_t octets, const TNumberSeparators& separators) {
    return QString::fromStdString(PerSecondFigureText(octets, separators));
}

QString HistoryTimeText(TDateTime at) {
    const QLocale locale = QLocale::system();
    return locale.toString(LocalDateTime(at).time(),
                           WithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

THistoryGraph::THistoryGraph(QWidget* parent) : QWidget(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(&GraphAccessible);
        return true;
    }();
    (void)accessible;
    // Without tracking, move events would arrive only while a button is held down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that painting covers the whole widget, which the fillRect at the start of
    // paintEvent does; without that fill, old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Room for an hour in one unbroken run: two corners a point, and for the area two more that
    // close it on the base line. PaintSeries clears the buffers, which keeps this capacity.
    line_.reserve(2 * THistory::HourPoints);
    area_.reserve(2 * THistory::HourPoints + 2);
}

void THistoryGraph::SetSnapshot(const THistorySnapshot& snapshot) {
    // Another record's points, or another span's, would be a different
    // point under the cursor.
    if (snapshot.interfaceIndex != snapshot_.interfaceIndex || snapshot.span != snapshot_.span) {
        // In other cases the index is kept, even if the new snapshot has fewer points;
        // ReadoutLines tests it against the count before using it.
        pointed_.reset();
    }
    snapshot_ = snapshot;
    update();
    // The description itself is made only when a reader asks for it.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void THistoryGraph::Clear() {
    SetSnapshot(EmptyHistorySnapshot(snapshot_.span));
}

void THistoryGraph::SetCaptions(const THistoryGraphCaptions& captions) {
    captions_ = captions;
    update();
}

QRectF THistoryGraph::PlotRect() const {
    return QRectF(rect()).adjusted(Margin, LegendHeight + Margin, -Margin, -Margin);
}

double THistoryGraph::SlotWidth() const {
    return PlotRect().width() / static_cast<double>(snapshot_.Slots());
}

double THistoryGraph::PointCentre(std::size_t back) const {
    // The half moves from the slot's right edge to its middle: with the plot ending at 300 and
    // slots 5 wide, point 0 lies at 297.5 and point 2 at 287.5.
    return PlotRect().right() - (static_cast<double>(back) + 0.5) * SlotWidth();
}

THistoryScale THistoryGraph::Scale() const {
    return HistoryScale(snapshot_.Highest());
}

double THistoryGraph::FigureY(double perSecond) const {
    return FigureYOn(perSecond, Scale());
}

// Takes the scale as an argument so that one paint works it out once and uses it throughout.
// Widget y grows downwards, so the figure's share of the height is taken off the bottom: with a
// top of 1000 and a plot 200 high, 250 lies 50 px above the base line.
double THistoryGraph::FigureYOn(double perSecond, const THistoryScale& scale) const {
    const QRectF plot = PlotRect();
    return plot.bottom() - perSecond / static_cast<double>(scale.Top()) * plot.height();
}

const QString& THistoryGraph::Caption(THistorySeries series) const {
    return series == THistorySeries::Download ? captions_.download : captions_.upload;
}

QString THistoryGraph::Description() const {
    // QT_TRANSLATE_NOOP merely marks a text for the translators; the lookup happens here. The %1
    // placeholders are still in the texts when HistoryDescription receives them.
    const auto words = [](const char* english) {
        return QCoreApplication::translate("THistoryGraph", english).toStdString();
    };
    THistoryCaptions captions;
    captions.download = captions_.download.toStdString();
    captions.upload = captions_.upload.toStdString();
    captions.fiveMinutes = captions_.fiveMinutes.toStdString();
    captions.oneHour = captions_.oneHour.toStdString();
    captions.span = words(QT_TRANSLATE_NOOP("THistoryGraph", "Last %1: "));
    captions.noData = words(QT_TRANSLATE_NOOP("THistoryGraph", "no data yet."));
    captions.peak = words(QT_TRANSLATE_NOOP("THistoryGraph", "%1 highest %2 at %3"));
    captions.noneAboveZero = words(QT_TRANSLATE_NOOP("THistoryGraph", "%1 highest %2"));
    captions.notCounted = words(QT_TRANSLATE_NOOP("THistoryGraph", "%1 not counted"));
    captions.bothSeries = words(QT_TRANSLATE_NOOP("THistoryGraph", "%1; %2. "));
    captions.latest = words(QT_TRANSLATE_NOOP("THistoryGraph", "Latest: %1 %2, %3 %4."));
    captions.latestNotCounted = words(QT_TRANSLATE_NOOP("THistoryGraph", "Latest: not counted."));
    return QString::fromStdString(
        HistoryDescription(snapshot_, captions, SystemNumberSeparators(),
                           [](TDateTime at) { return HistoryTimeText(at).toStdString(); }));
}

QString THistoryGraph::CsvText() const {
    return QString::fromStdString(HistoryCsvText(snapshot_, [](TDateTime at) {
        // A fixed pattern, unlike the readout's time, so the CSV's form does not change with the
        // user's locale.
        return LocalDateTime(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    }));
}

void THistoryGraph::CopyCsv() const {
    QGuiApplication::clipboard()->setText(CsvText());
}

// Puts together the time, then the figures of both series or, for a gap, the words for not
// counted, and a last line for a spread point. Lines without a series are painted in the ordinary
// text colour. The result is empty when nothing is pointed at or the index lies beyond the points
// now held.
std::vector<THistoryGraph::TReadoutLine> THistoryGraph::ReadoutLines() const {
    if (!pointed_ || *pointed_ >= snapshot_.count) {
        return {};
    }
    const THistorySnapshotPoint& point = snapshot_.points[*pointed_];
    std::vector<TReadoutLine> lines{{HistoryTimeText(snapshot_.PointTime(*pointed_)), {}}};
    if (point.kind == THistoryKind::Gap) {
        lines.push_back({Translated(NotCountedText), {}});
        return lines;
    }
    const TNumberSeparators separators = SystemNumberSeparators();
    for (const THistorySeries series : {THistorySeries::Download, THistorySeries::Upload}) {
        lines.push_back(
            {Caption(series) + QLatin1Char(' ') + FigureText(point.PerSecond(series), separators),
             series});
    }
    if (point.kind == THistoryKind::Spread) {
        lines.push_back({Translated(SpreadText), {}});
    }
    return lines;
}

QString THistoryGraph::ReadoutText() const {
    const std::vector<TReadoutLine> lines = ReadoutLines();
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? QString() : QStringLiteral("\n")) + lines[i].text;
    }
    return text;
}

QMenu* THistoryGraph::MakeContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(Translated(CopyAsCsvText));
    copy->setEnabled(snapshot_.count > 0);
    // The snapshot is read when the action is triggered, so what is copied is what the graph holds
    // then, which may be newer than when the menu opened.
    QObject::connect(copy, &QAction::triggered, this, [this] { CopyCsv(); });
    return menu;
}

void THistoryGraph::Point(std::optional<std::size_t> back) {
    // Two empty optionals compare equal, so moving within one slot or outside the plot causes no
    // repaint.
    if (back != pointed_) {
        pointed_ = back;
        update();
    }
}

void THistoryGraph::mouseMoveEvent(QMouseEvent* event) {
    const QRectF plot = PlotRect();
    const double x = event->position().x();
    if (x < plot.left() || x >= plot.right()) {
        Point(std::nullopt);
        return;
    }
    // Counts whole slots from the right edge: with the edge at 300 and slots 5 wide, x 288 gives
    // 2.4 and so point 2. The bounds test above keeps the quotient positive, as the unsigned cast
    // needs, and the next line turns away slots that have no point.
    const auto back = static_cast<std::size_t>((plot.right() - x) / SlotWidth());
    Point(back < snapshot_.count ? std::optional<std::size_t>(back) : std::nullopt);
}

void THistoryGraph::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    Point(std::nullopt);
}

void THistoryGraph::keyPressEvent(QKeyEvent* event) {
    // Leaving here also keeps count - 1 below from wrapping round to a huge index.
    if (snapshot_.count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::size_t oldest = snapshot_.count - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left goes to older points, so the index rises and stops at the oldest. With no point
        // picked, either arrow starts at the newest.
        Point(pointed_ ? std::min(*pointed_ + 1, oldest) : 0);
        break;
    case Qt::Key_Right:
        // The test for above 0 stops the unsigned index from wrapping at the newest point.
        Point(pointed_ && *pointed_ > 0 ? *pointed_ - 1 : 0);
        break;
    case Qt::Key_Home:
        Point(oldest);
        break;
    case Qt::Key_End:
        Point(std::size_t{0});
        break;
    case Qt::Key_Escape:
        Point(std::nullopt);
        break;
    default:
        // The base class ignores the event, which passes it on to the parent; the keys handled
        // above stay accepted and go no further.
        QWidget::keyPressEvent(event);
        return;
    }
}

void THistoryGraph::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is also a child of the graph, and would stay until the graph goes; the unique_ptr
    // deletes it as soon as exec returns.
    const std::unique_ptr<QMenu> menu(MakeContextMenu());
    menu->exec(event->globalPos());
}

void THistoryGraph::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const THistoryScale scale = Scale();
    const QRectF plot = PlotRect();
    painter.setRenderHint(QPainter::Antialiasing);
    PaintGaps(painter);

    // labelledScale_ starts as {0, 0}, which HistoryScale does not return, so the first paint
    // makes the labels. Entries above scale.steps can hold texts of an earlier scale; the loops
    // stop before them.
    if (!(scale == labelledScale_)) {
        labelledScale_ = scale;
        const TNumberSeparators separators = SystemNumberSeparators();
        for (int step = 1; step <= scale.steps; ++step) {
            scaleLabels_[static_cast<std::size_t>(step)] =
                PerSecondText(scale.step * static_cast<std::uint64_t>(step), separators);
        }
    }
    painter.setPen(QPen(GridColour, 1));
    for (int step = 1; step <= scale.steps; ++step) {
        const double y = FigureYOn(static_cast<double>(scale.step) * step, scale);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    PaintSeries(painter, THistorySeries::Download, scale);
    PaintSeries(painter, THistorySeries::Upload, scale);

    // The labels come after the series so that the filled areas do not cover them.
    painter.setPen(LabelColour);
    const QFontMetricsF metrics(font());
    for (int step = 1; step <= scale.steps; ++step) {
        const double y = FigureYOn(static_cast<double>(scale.step) * step, scale);
        // drawText takes the base line here, so adding the ascent hangs the label just under its
        // grid line.
        painter.drawText(QPointF(plot.left() + 2, y + metrics.ascent() + 1),
                         scaleLabels_[static_cast<std::size_t>(step)]);
    }

    // An empty rectangle intersects nothing, so the first peak label is placed freely; the second
    // is then kept off the first one's box.
    QRectF taken;
    PaintPeak(painter, THistorySeries::Download, scale, taken);
    PaintPeak(painter, THistorySeries::Upload, scale, taken);
    PaintLegend(painter);
    PaintReadout(painter);
}

void THistoryGraph::PaintGaps(QPainter& painter) const {
    const QRectF plot = PlotRect();
    const double width = SlotWidth();
    const std::span<const THistorySnapshotPoint> points = snapshot_.Points();
    for (std::size_t back = 0; back < points.size();) {
        if (points[back].kind != THistoryKind::Gap) {
            ++back;
            continue;
        }
        // Neighbouring gaps make one band, so the hatching has no seams at slot edges. With the
        // plot ending at 300 and slots 5 wide, gaps at points 3 to 5 leave `newest` at 3 and
        // `back` at 6: the band starts at 270 and is 15 wide.
        const std::size_t newest = back;
        while (back < points.size() && points[back].kind == THistoryKind::Gap) {
            ++back;
        }
        const QRectF band(plot.right() - static_cast<double>(back) * width, plot.top(),
                          static_cast<double>(back - newest) * width, plot.height());
        painter.fillRect(band, GapBackground);
        painter.fillRect(band, QBrush(GapHatch, Qt::DiagCrossPattern));
    }
}

void THistoryGraph::PaintSeries(QPainter& painter, THistorySeries series,
                                const THistoryScale& scale) {
    const QColor& colour = SeriesColour(series);
    const std::span<const THistorySnapshotPoint> points = snapshot_.Points();
    const QRectF plot = PlotRect();
    const double width = SlotWidth();
    const auto y = [&](double figure) { return FigureYOn(figure, scale); };
    // Runs of one kind, oldest first; a gap ends a run.
    for (std::size_t back = points.size(); back > 0;) {
        const THistoryKind kind = points[back - 1].kind;
        if (kind == THistoryKind::Gap) {
            --back;
            continue;
        }
        line_.clear();
        area_.clear();
        area_ << QPointF(plot.right() - static_cast<double>(back) * width, plot.bottom());
        for (; back > 0 && points[back - 1].kind == kind; --back) {
            const double height = y(points[back - 1].PerSecond(series));
            const double left = plot.right() - static_cast<double>(back) * width;
            // Two corners at one height make a level step; the polyline's own join to the next
            // point draws the upright between them.
            line_ << QPointF(left, height) << QPointF(left + width, height);
        }
        for (const QPointF& corner : line_) {
            area_ << corner;
        }
        // `back` has passed the run, so this is now its right edge: a run of points 4 to 2 starts
        // 5 widths from the right and closes 2 widths from it.
        area_ << QPointF(plot.right() - static_cast<double>(back) * width, plot.bottom());

        QColor fill = colour;
        // The area is filled without a pen, so its base and outer sides get no line; the polyline
        // below draws the tops and the uprights between steps.
        painter.setPen(Qt::NoPen);
        if (kind == THistoryKind::Spread) {
            fill.setAlpha(150);
            painter.setBrush(QBrush(fill, Qt::BDiagPattern));
        } else {
            fill.setAlpha(50);
            painter.setBrush(fill);
        }
        painter.drawPolygon(area_);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.5,
                            kind == THistoryKind::Spread ? Qt::DashLine : Qt::SolidLine,
                            Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(line_);
    }
}

void THistoryGraph::PaintPeak(QPainter& painter, THistorySeries series, const THistoryScale& scale,
                              QRectF& taken) {
    const std::optional<std::size_t> peak = snapshot_.Peak(series);
    if (!peak) {
        return;
    }
    const double figure = snapshot_.points[*peak].PerSecond(series);
    const std::size_t which = series == THistorySeries::Download ? 0 : 1;
    const std::uint64_t octets = RoundedPerSecond(figure);
    // Comparing the rounded figure keeps the text when a change is too small to show. The stored
    // value starts with all bits set, so a first figure of 0 still gets its label made.
    if (peakLabelled_[which] != octets) {
        peakLabelled_[which] = octets;
        peakLabels_[which] = PerSecondText(octets, SystemNumberSeparators());
    }
    const QColor& colour = SeriesColour(series);
    const QPointF marker(PointCentre(*peak), FigureYOn(figure, scale));
    painter.setPen(QPen(palette().color(QPalette::Base), 1));
    painter.setBrush(colour);
    painter.drawEllipse(marker, MarkerRadius, MarkerRadius);

    const QRectF plot = PlotRect();
    const QFontMetricsF metrics(font());
    const QString& label = peakLabels_[which];
    const QSizeF size(metrics.horizontalAdvance(label) + 4, metrics.height());
    // std::clamp needs its upper bound to be no less than the lower one; the inner max ensures
    // that when the label is wider than the plot, and the label then starts at the left edge.
    const double left = std::clamp(marker.x() - size.width() / 2, plot.left(),
                                   std::max(plot.left(), plot.right() - size.width()));
    QRectF box(QPointF(left, marker.y() - MarkerRadius - 2 - size.height()), size);
    // Above the marker is preferred. With the marker at y 30 and text 14 high the box would start
    // at 11, above the plot's top at 19, so it goes below the marker, to 35.
    if (box.top() < plot.top() || box.intersects(taken)) {
        box.moveTop(marker.y() + MarkerRadius + 2);
    }
    taken = box;
    QColor background = palette().color(QPalette::Base);
    background.setAlpha(200);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRect(box);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, label);
}

void THistoryGraph::PaintLegend(QPainter& painter) const {
    const QFontMetricsF metrics(font());
    const double middle = Margin + LegendHeight / 2.0;
    double right = width() - Margin;
    // Entries are laid out from the right edge leftwards, so upload comes first here and download
    // ends up to its left. With `right` at 297 and a text 30 wide, the square starts at 253, the
    // text's box runs from 265 to 297, and the next entry ends at 243.
    for (const THistorySeries series : {THistorySeries::Upload, THistorySeries::Download}) {
        const QString& caption = Caption(series);
        const double textWidth = metrics.horizontalAdvance(caption);
        const double left = right - textWidth - 14;
        painter.setPen(Qt::NoPen);
        painter.setBrush(SeriesColour(series));
        painter.drawRect(QRectF(left, middle - 4, 9, 9));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(
            QRectF(left + 12, middle - metrics.height() / 2, textWidth + 2, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, caption);
        right = left - 10;
    }
}

void THistoryGraph::PaintReadout(QPainter& painter) const {
    const std::vector<TReadoutLine> lines = ReadoutLines();
    if (lines.empty()) {
        return;
    }
    const QRectF plot = PlotRect();
    // Lines came back, so ReadoutLines has already found pointed_ set and within the snapshot;
    // keep this after the empty test.
    const double x = PointCentre(*pointed_);
    painter.setPen(QPen(CursorColour, 1, Qt::DotLine));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));

    const QFontMetricsF metrics(font());
    double textWidth = 0;
    for (const TReadoutLine& line : lines) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line.text));
    }
    QRectF box(x + 6, plot.top() + 4, textWidth + 8,
               metrics.height() * static_cast<qreal>(lines.size()) + 6);
    // The box stands 6 px to the right of the cursor line where it fits, and otherwise 6 px to its
    // left, so it does not cover the line.
    if (box.right() > plot.right()) {
        box.moveRight(x - 6);
    }
    QColor background = palette().color(QPalette::Base);
    background.setAlpha(235);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(background);
    painter.drawRect(box);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        painter.setPen(lines[i].series ? SeriesColour(*lines[i].series)
                                       : palette().color(QPalette::WindowText));
        // Starts 3 px inside the box and goes down one text height a line, which leaves the other
        // 3 of the 6 px added to the box's height below the last line.
        painter.drawText(QPointF(box.left() + 4, box.top() + 3 + metrics.ascent() +
                                                     metrics.height() * static_cast<double>(i)),
                         lines[i].text);
    }
}
