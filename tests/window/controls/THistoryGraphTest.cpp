// The history graph from snapshots alone: its round-step scale, the pixels
// of a peak, a gap, a spread span and each series, the readout under the
// pointer and its colours, the cursor across snapshots, the CSV text, and
// what a screen reader is told. (The description is made when a reader
// asks; the platform's notification of a change needs an active
// accessibility bridge, which the offscreen platform does not have.)
#include "THistoryGraph.h"
#include "DisplayText.h"
#include "HistorySnapshot.h"
#include "HistorySnapshotTables.h"
#include "TrafficUnit.h"
#include "WindowColours.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const TNumberSeparators English{",", "."};
const TNumberSeparators German{".", ","};

struct TScaleCase {
    double highest;
    std::uint64_t step;
    int steps;
    // The top label with "," and "." and with "." and ",".
    const char* top;
    const char* topGerman;
};

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t MB = 1024 * KB;
constexpr std::uint64_t GB = 1024 * MB;
constexpr std::uint64_t TB = 1024 * GB;

TEST(HistoryScale, RoundStepsOfOneUnitBelow1024OfIt) {
    const TScaleCase cases[] = {
        {0, 1, 1, "1.00 B/s", "1,00 B/s"},
        {0.3, 1, 1, "1.00 B/s", "1,00 B/s"},
        {3, 1, 3, "3.00 B/s", "3,00 B/s"},
        {7, 2, 4, "8.00 B/s", "8,00 B/s"},
        {999, 200, 5, "1,000.00 B/s", "1.000,00 B/s"},
        {1000, 200, 5, "1,000.00 B/s", "1.000,00 B/s"},
        // Five steps of 200 do not reach it, and 500 B steps would end at
        // 1,500 B, which reads as KB: one step of a KB instead.
        {1001, KB, 1, "1.00 KB/s", "1,00 KB/s"},
        {1023, KB, 1, "1.00 KB/s", "1,00 KB/s"},
        {1024, KB, 1, "1.00 KB/s", "1,00 KB/s"},
        {1025, KB, 2, "2.00 KB/s", "2,00 KB/s"},
        {600 * KB, 200 * KB, 3, "600.00 KB/s", "600,00 KB/s"},
        {MB - 1, MB, 1, "1.00 MB/s", "1,00 MB/s"},
        {MB + 1, MB, 2, "2.00 MB/s", "2,00 MB/s"},
        {5.5 * MB, 2 * MB, 3, "6.00 MB/s", "6,00 MB/s"},
        {1023.5 * MB, GB, 1, "1.00 GB/s", "1,00 GB/s"},
        {GB + 1, GB, 2, "2.00 GB/s", "2,00 GB/s"},
        {TB, TB, 1, "1.00 TB/s", "1,00 TB/s"},
        // The last unit takes what no smaller one can.
        {5000.0 * TB, 1000 * TB, 5, "5,000.00 TB/s", "5.000,00 TB/s"},
    };
    for (const TScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "highest " << c.highest);
        const THistoryScale scale = HistoryScale(c.highest);
        EXPECT_EQ(scale.step, c.step);
        EXPECT_EQ(scale.steps, c.steps);
        EXPECT_GE(static_cast<double>(scale.Top()), c.highest) << "the scale holds what is in view";
        EXPECT_EQ(PerSecondText(scale.Top(), English).toStdString(), c.top);
        EXPECT_EQ(PerSecondText(scale.Top(), German).toStdString(), c.topGerman);
        // Every line of the scale reads as a whole number of one unit.
        for (int step = 1; step <= scale.steps; ++step) {
            const QString label =
                PerSecondText(scale.step * static_cast<std::uint64_t>(step), English);
            EXPECT_TRUE(label.contains(QStringLiteral(".00 "))) << label.toStdString();
        }
    }
}

TEST(HistoryTime, IsTheLocalTimeOfDayWithoutTheZone) {
    const TDateTime at =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 14h + 3min + 27s;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    const QString text = HistoryTimeText(at);
    EXPECT_TRUE(text.contains(local.time().toString(QStringLiteral("mm:ss"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(local.timeZoneAbbreviation())) << text.toStdString();
}

constexpr THistoryKind C = THistoryKind::Counted;
constexpr THistoryKind S = THistoryKind::Spread;
constexpr THistoryKind G = THistoryKind::Gap;

const TDateTime Now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 14h;

THistorySnapshot FiveMinutes(std::initializer_list<THistoryRun> runs) {
    return FiveMinuteSnapshot(Now, runs);
}
THistorySnapshot OneHour(std::initializer_list<THistorySnapshotPoint> points) {
    return HourSnapshot(Now, points);
}

// 150 intervals of 1000 B down and 500 B up, then a peak of 4000 B, ten
// frozen passes whose 22,000 B and 5,500 B the next pass spread over eleven
// intervals (2000 and 500 each), 100 intervals more as before, and 20 frozen
// passes up to now. Newest first: gaps at 0-19, counted 20-119, spread
// 120-130, the peak at 131, counted 132-281.
const THistorySnapshot Known = FiveMinutes({
    {20, 0, 0, G},
    {100, 1000, 500, C},
    {11, 2000, 500, S},
    {1, 4000, 500, C},
    {150, 1000, 500, C},
});
// The same after one more pass of 21,000 B and 210 B, spread over the 20
// gaps and its own interval.
const THistorySnapshot KnownAndOneMore = FiveMinutes({
    {21, 1000, 10, S},
    {100, 1000, 500, C},
    {11, 2000, 500, S},
    {1, 4000, 500, C},
    {150, 1000, 500, C},
});
// Ten intervals of 1000 B/s, and a newest hour point of one interval.
const THistorySnapshot HourOfTwoPoints = OneHour({{10'000, 0, C, 0}, {1000, 0, C, 1}});

class HistoryGraphTest : public testing::Test {
protected:
    HistoryGraphTest() {
        graph.resize(473, 247);
        graph.SetCaptions({QStringLiteral("下载"), QStringLiteral("上传"), QStringLiteral("5 分钟"),
                           QStringLiteral("1 小时")});
        graph.setAccessibleName(QStringLiteral("历史图表"));
    }

    QImage Render() {
        QImage image(graph.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        graph.render(&image);
        return image;
    }

    void Hover(std::size_t back) {
        const QPointF at(graph.PointCentre(back), graph.PlotRect().center().y());
        QMouseEvent move(QEvent::MouseMove, at, graph.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&graph, &move);
    }

    THistoryGraph graph;
};

QString TimeBefore(std::chrono::seconds ago) {
    return HistoryTimeText(Now - ago);
}

QString Rate(std::uint64_t octets) {
    return PerSecondText(octets, SystemNumberSeparators());
}

bool Reddish(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 140 && qBlue(pixel) < 140;
}
bool Bluish(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 140 && qGreen(pixel) < 140;
}

// The strongest colour of the series within a pixel of `y`: the line is
// 1.5 px wide and antialiased.
bool LineAt(const QImage& image, double x, double y, bool (*colour)(QRgb)) {
    for (int dy = -1; dy <= 1; ++dy) {
        if (colour(image.pixel(static_cast<int>(x), static_cast<int>(y) + dy))) {
            return true;
        }
    }
    return false;
}

std::set<QRgb> Colours(const QImage& image, double x0, double x1, double y0, double y1) {
    std::set<QRgb> colours;
    for (int x = static_cast<int>(x0); x <= static_cast<int>(x1); ++x) {
        for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

TEST_F(HistoryGraphTest, DrawsThePeakTheSeriesTheGapAndTheSpreadSpan) {
    graph.SetSnapshot(Known);
    EXPECT_EQ(graph.Scale(), (THistoryScale{KB, 4})) << "4000 B/s fits under 4 KB/s";
    const QImage image = Render();
    const QRectF plot = graph.PlotRect();

    // The peak's marker, at the height of 4000 B/s on that scale.
    const double peakY = graph.FigureY(4000);
    EXPECT_NEAR(peakY, plot.bottom() - 4000.0 / 4096 * plot.height(), 0.01);
    EXPECT_EQ(image.pixel(static_cast<int>(graph.PointCentre(131)), static_cast<int>(peakY)),
              clRed.rgb());

    // Both series where they were counted, in the traffic page's colours.
    EXPECT_TRUE(LineAt(image, graph.PointCentre(60), graph.FigureY(1000), Reddish));
    EXPECT_TRUE(LineAt(image, graph.PointCentre(60), graph.FigureY(500), Bluish));
    EXPECT_TRUE(LineAt(image, graph.PointCentre(125), graph.FigureY(2000), Reddish) ||
                LineAt(image, graph.PointCentre(126), graph.FigureY(2000), Reddish));
    // Under the download line and above the upload one: the download's
    // light fill alone.
    const QRgb fill =
        image.pixel(static_cast<int>(graph.PointCentre(60)), static_cast<int>(graph.FigureY(750)));
    EXPECT_EQ(qRed(fill), 255);
    EXPECT_GT(qGreen(fill), 180);
    EXPECT_EQ(qGreen(fill), qBlue(fill));
    // Nothing of download above its line next to the peak.
    EXPECT_FALSE(Reddish(image.pixel(static_cast<int>(graph.PointCentre(136)),
                                     static_cast<int>(graph.FigureY(2500)))));

    // The gap: hatched grey across the height, no series in it, no zero line
    // (only the label of the upload's peak, just left of it, may reach in).
    int grey = 0;
    const double labelFrom = graph.FigureY(500) - 2 * QFontMetricsF(graph.font()).height();
    for (int y = static_cast<int>(plot.top()) + 1; y < static_cast<int>(plot.bottom()); ++y) {
        if (y >= labelFrom && y <= graph.FigureY(500)) {
            continue;
        }
        const QRgb pixel = image.pixel(static_cast<int>(graph.PointCentre(10)), y);
        EXPECT_FALSE(Reddish(pixel) || Bluish(pixel)) << "y " << y;
        grey += qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) < 0xF0
                    ? 1
                    : 0;
    }
    EXPECT_GT(grey, 20);

    // The spread span is hatched, counted intervals are filled plainly: the
    // same rows under the download line, over nine intervals each.
    const double rowsFrom = graph.FigureY(900);
    const double rowsTo = graph.FigureY(600);
    const auto across = [&](std::size_t newest, std::size_t oldest) {
        return Colours(image, graph.PointCentre(oldest), graph.PointCentre(newest), rowsFrom,
                       rowsTo);
    };
    EXPECT_EQ(across(61, 69).size(), 1u);
    EXPECT_GE(across(121, 129).size(), 2u);

    // Before the record was made nothing is drawn: the plot's own colour.
    const double left = graph.PointCentre(296);
    const std::set<QRgb> empty =
        Colours(image, left, left + 4, graph.FigureY(3072) + 16, graph.FigureY(2048) - 2);
    EXPECT_EQ(empty, (std::set<QRgb>{graph.palette().color(QPalette::Base).rgb()}));
}

TEST_F(HistoryGraphTest, TheHourSpanShowsMeansOfTenIntervals) {
    graph.SetSnapshot(HourOfTwoPoints);
    EXPECT_EQ(graph.Span(), THistorySpan::OneHour);
    EXPECT_EQ(graph.Scale(), (THistoryScale{2 * KB, 5}));
    const QImage image = Render();
    EXPECT_NEAR(graph.PointCentre(0), graph.PlotRect().right() - graph.PlotRect().width() / 720,
                1e-9);
    EXPECT_TRUE(LineAt(image, graph.PointCentre(1), graph.FigureY(1000), Reddish));
    EXPECT_EQ(image.pixel(static_cast<int>(graph.PointCentre(0)),
                          static_cast<int>(graph.FigureY(10'000))),
              clRed.rgb());
}

TEST_F(HistoryGraphTest, ReadoutShowsThePointedIntervalsTimeAndFigures) {
    graph.SetSnapshot(Known);
    const QString down = QStringLiteral("下载 ");
    const QString up = QStringLiteral("\n上传 ");
    Hover(131);
    EXPECT_EQ(graph.ReadoutText(),
              TimeBefore(131s) + QLatin1Char('\n') + down + Rate(4000) + up + Rate(500));
    Hover(125);
    EXPECT_EQ(graph.ReadoutText(), TimeBefore(125s) + QLatin1Char('\n') + down + Rate(2000) + up +
                                       Rate(500) + QStringLiteral("\n均摊"));
    Hover(7);
    EXPECT_EQ(graph.ReadoutText(), TimeBefore(7s) + QStringLiteral("\n未计数"));
    Hover(290);
    EXPECT_EQ(graph.ReadoutText(), "") << "before the record was made";

    // The keyboard moves the same cursor.
    QTest::keyClick(&graph, Qt::Key_End);
    EXPECT_EQ(graph.Pointed(), std::size_t{0});
    QTest::keyClick(&graph, Qt::Key_Left);
    EXPECT_EQ(graph.Pointed(), std::size_t{1});
    QTest::keyClick(&graph, Qt::Key_Home);
    EXPECT_EQ(graph.Pointed(), std::size_t{281});
    QTest::keyClick(&graph, Qt::Key_Left);
    EXPECT_EQ(graph.Pointed(), std::size_t{281});
    QTest::keyClick(&graph, Qt::Key_Escape);
    EXPECT_FALSE(graph.Pointed().has_value());

    // The readout is drawn beside a cursor line.
    Hover(131);
    const QImage image = Render();
    const int x = static_cast<int>(graph.PointCentre(131));
    int dark = 0;
    for (int y = static_cast<int>(graph.FigureY(3500)); y < static_cast<int>(graph.FigureY(2500));
         ++y) {
        dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 3) << "a dotted line through the pointed interval";
}

// Each line of the readout in the colour of what it gives: the download's
// figure red, the upload's blue, the time and the notes in the text colour.
TEST_F(HistoryGraphTest, ReadoutLinesTakeTheColoursOfTheirSeries) {
    const struct {
        std::size_t back;
        std::vector<const char*> lines; // "down", "up" or "plain"
    } cases[] = {
        {250, {"plain", "down", "up"}},
        {125, {"plain", "down", "up", "plain"}},
        {220, {"plain", "plain"}},
    };
    // The same history with a gap where the readout of 220 lands.
    THistorySnapshot withGap = Known;
    withGap.points[220] = {0, 0, G, 220};
    const QFontMetricsF metrics(graph.font());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back);
        graph.SetSnapshot(c.back == 220 ? withGap : Known);
        Hover(c.back);
        const QStringList texts = graph.ReadoutText().split(QLatin1Char('\n'));
        ASSERT_EQ(static_cast<std::size_t>(texts.size()), c.lines.size());
        double textWidth = 0;
        for (const QString& text : texts) {
            textWidth = std::max(textWidth, metrics.horizontalAdvance(text));
        }
        // The box opens right of the cursor, its lines under each other.
        const double left = graph.PointCentre(c.back) + 6 + 4;
        const double top = graph.PlotRect().top() + 4 + 3;
        const QImage image = Render();
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            int red = 0;
            int blue = 0;
            for (int y = static_cast<int>(top + metrics.height() * static_cast<double>(i));
                 y < static_cast<int>(top + metrics.height() * static_cast<double>(i + 1)); ++y) {
                for (int x = static_cast<int>(left); x < static_cast<int>(left + textWidth); ++x) {
                    red += Reddish(image.pixel(x, y)) ? 1 : 0;
                    blue += Bluish(image.pixel(x, y)) ? 1 : 0;
                }
            }
            const std::string kind = c.lines[i];
            EXPECT_EQ(red > 0, kind == "down") << "line " << i << ": " << red << " red pixels";
            EXPECT_EQ(blue > 0, kind == "up") << "line " << i << ": " << blue << " blue pixels";
        }
    }
}

// The cursor stays on its place while snapshots of the same record and span
// follow, and goes when another record's or span's come.
TEST_F(HistoryGraphTest, TheCursorStaysWhileTheRecordAndSpanStay) {
    THistorySnapshot otherRecord = Known;
    otherRecord.interfaceIndex = 2;
    THistorySnapshot otherSpan = Known;
    otherSpan.span = THistorySpan::OneHour;
    THistorySnapshot cleared = Known;
    cleared.count = 0;
    const struct {
        const char* name;
        const THistorySnapshot* next;
        bool kept;
    } cases[] = {
        {"the same again", &Known, true},       {"one pass on", &KnownAndOneMore, true},
        {"the record cleared", &cleared, true}, {"another record", &otherRecord, false},
        {"the other span", &otherSpan, false},  {"none", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph.SetSnapshot(Known);
        Hover(40);
        ASSERT_EQ(graph.Pointed(), std::size_t{40});
        if (c.next != nullptr) {
            graph.SetSnapshot(*c.next);
        } else {
            graph.Clear();
        }
        EXPECT_EQ(graph.Pointed().has_value(), c.kept);
    }
}

QString CsvTime(TDateTime at) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TEST_F(HistoryGraphTest, CsvHasOneLinePerPointOldestFirst) {
    const struct {
        const char* name;
        THistorySnapshot snapshot;
        QString csv;
    } cases[] = {
        {"five minutes: a late update spread over two, then a gap",
         FiveMinutes({{1, 0, 0, G},
                      {1, 25, 3, S},
                      {1, 25, 4, S},
                      {1, 300, 30, C},
                      {1, 200, 20, C},
                      {1, 100, 10, C}}),
         CsvTime(Now - 5s) + ",100,10\n" + CsvTime(Now - 4s) + ",200,20\n" + CsvTime(Now - 3s) +
             ",300,30\n" + CsvTime(Now - 2s) + ",25,4\n" + CsvTime(Now - 1s) + ",25,3\n" +
             CsvTime(Now) + ",,\n"},
        // 1..10 has the mean 5.5, and 11 and 12 the mean 11.5; the older
        // point ends two intervals before the newest.
        {"one hour: rounded means", OneHour({{11.5, 0, C, 0}, {5.5, 0, C, 2}}),
         CsvTime(Now - 2s) + ",6,0\n" + CsvTime(Now) + ",12,0\n"},
        {"nothing yet", FiveMinutes({}), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph.SetSnapshot(c.snapshot);
        EXPECT_EQ(graph.CsvText(), c.csv);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        graph.CopyCsv();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.csv);
    }
}

TEST_F(HistoryGraphTest, RightClickOffersToCopyTheCsv) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const std::unique_ptr<QMenu> empty(graph.MakeContextMenu());
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_FALSE(empty->actions().front()->isEnabled()) << "nothing to copy yet";

    graph.SetSnapshot(FiveMinutes({{3, 1000, 100, C}}));
    const std::unique_ptr<QMenu> menu(graph.MakeContextMenu());
    QAction* copy = menu->actions().front();
    EXPECT_EQ(copy->text(), QStringLiteral("复制为 CSV"));
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), graph.CsvText());
    EXPECT_EQ(graph.CsvText().count(QLatin1Char('\n')), 3);
}

TEST_F(HistoryGraphTest, ScreenReadersGetANamedImageWithADescription) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&graph);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("历史图表"));

    const struct {
        const char* name;
        THistorySnapshot snapshot;
        QString description;
    } cases[] = {
        {"nothing yet", FiveMinutes({}), QStringLiteral("最近 5 分钟：尚无数据。")},
        // Of equal highest points, the newest is named.
        {"the newest a gap", Known,
         QStringLiteral("最近 5 分钟：下载最高 ") + Rate(4000) + QStringLiteral("，于 ") +
             TimeBefore(131s) + QStringLiteral("；上传最高 ") + Rate(500) +
             QStringLiteral("，于 ") + TimeBefore(20s) + QStringLiteral("。最新：未计数。")},
        {"the gap filled", KnownAndOneMore,
         QStringLiteral("最近 5 分钟：下载最高 ") + Rate(4000) + QStringLiteral("，于 ") +
             TimeBefore(132s) + QStringLiteral("；上传最高 ") + Rate(500) +
             QStringLiteral("，于 ") + TimeBefore(21s) + QStringLiteral("。最新：下载 ") +
             Rate(1000) + QStringLiteral("，上传 ") + Rate(10) + QStringLiteral("。")},
        {"an hour with no upload", HourOfTwoPoints,
         QStringLiteral("最近 1 小时：下载最高 ") + Rate(10'000) + QStringLiteral("，于 ") +
             TimeBefore(0s) + QStringLiteral("；上传最高 ") + Rate(0) +
             QStringLiteral("。最新：下载 ") + Rate(10'000) + QStringLiteral("，上传 ") + Rate(0) +
             QStringLiteral("。")},
        {"nothing counted", FiveMinutes({{5, 0, 0, G}}),
         QStringLiteral("最近 5 分钟：下载未计数；上传未计数。最新：未计数。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph.SetSnapshot(c.snapshot);
        EXPECT_EQ(accessible->text(QAccessible::Description), c.description);
    }
}

TEST_F(HistoryGraphTest, AnEmptySnapshotShowsNothing) {
    graph.SetSnapshot(HourOfTwoPoints);
    THistorySnapshot cleared = HourOfTwoPoints;
    cleared.count = 0;
    graph.SetSnapshot(cleared);
    EXPECT_EQ(graph.CsvText(), "");
    EXPECT_EQ(graph.Description(), QStringLiteral("最近 1 小时：尚无数据。"));

    // The record gone: no record, and still the span the user chose.
    graph.SetSnapshot(HourOfTwoPoints);
    graph.Clear();
    EXPECT_EQ(graph.Span(), THistorySpan::OneHour);
    EXPECT_FALSE(graph.Snapshot().interfaceIndex.has_value());
    EXPECT_EQ(graph.Description(), QStringLiteral("最近 1 小时：尚无数据。"));
    const QImage image = Render();
    const QRectF plot = graph.PlotRect();
    EXPECT_EQ(image.pixel(static_cast<int>(plot.center().x()), static_cast<int>(plot.center().y())),
              graph.palette().color(QPalette::Base).rgb());
}

} // namespace
