// The mini meter: its texts, its window, its menu, dragging, and where it
// goes back to. Runs at scale factors 1 and 2 (OSTREL_EXPECTED_SCALE).
#include "TMiniMeter.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Handed to each call that formats figures, so that expected texts such as "1.50" do not depend on
// the machine's locale.
const TNumberSeparators English{",", "."};

// A separator has no text and appears as an empty string in the list; a submenu appears with its
// title.
QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

// The search is by accessible name because the text changes with the figures. Hidden labels are
// found too, which the tests of the today line need, and an unknown name gives nullptr.
QLabel* LabelNamed(const QWidget& meter, const QString& accessibleName) {
    for (QLabel* label : meter.findChildren<QLabel*>()) {
        if (label->accessibleName() == accessibleName) {
            return label;
        }
    }
    return nullptr;
}

// The search goes down into submenus, so the entries under the opacity menu are found by name as
// well.
QAction* Item(const TMiniMeter& meter, const char* name) {
    return meter.ContextMenu()->findChild<QAction*>(QLatin1String(name));
}

// At a point on the desktop, as the pointer is there whatever the window did.
void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    // A move has no button that caused it, so the button is NoButton there; whether one is held
    // down is told by the buttons argument alone.
    QMouseEvent event(type, local, QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct TTextsCase {
    TMiniMeterFigures figures;
    TRateUnit unit;
    TMiniMeterTexts texts;
};

TEST(MiniMeterTexts, RatesInEitherUnitAndTodayWhenKnown) {
    // Bytes step by 1024 and bits by 1000: 1536 / 1024 = 1.50 KB/s, but 1536 * 8 = 12288 bits give
    // 12.29 Kbps, and 125,000,000 * 8 is exactly 1.00 Gbps. Today's total stays in bytes in either
    // unit. An unknown total gives an empty text, while a known 0 is shown as "0.00 B".
    const TTextsCase cases[] = {
        {{0, 0, std::nullopt}, TRateUnit::Bytes, {"↓ 0.00 B/s", "↑ 0.00 B/s", ""}},
        {{1536, 1048576, 1073741824},
         TRateUnit::Bytes,
         {"↓ 1.50 KB/s", "↑ 1.00 MB/s", "今天 1.00 GB"}},
        {{1536, 125'000'000, 0}, TRateUnit::Bits, {"↓ 12.29 Kbps", "↑ 1.00 Gbps", "今天 0.00 B"}},
    };
    for (const TTextsCase& c : cases) {
        const TMiniMeterTexts texts = MiniMeterTexts(c.figures, c.unit, English);
        EXPECT_EQ(texts.down.toStdString(), c.texts.down.toStdString());
        EXPECT_EQ(texts.up.toStdString(), c.texts.up.toStdString());
        EXPECT_EQ(texts.today.toStdString(), c.texts.today.toStdString());
    }
}

TEST(MiniMeterSettings, OpacityOutsideTheOfferedOnesGivesTheDefault) {
    // A value that is not offered goes to 100 and not to the nearest one: 55 becomes 100, not 60.
    // The rule is checked both alone and as a part of validating the whole settings.
    for (const auto& [kept, valid] : std::initializer_list<std::pair<int, int>>{
             {100, 100}, {80, 80}, {60, 60}, {55, 100}, {0, 100}, {-80, 100}, {120, 100}}) {
        EXPECT_EQ(ValidOpacity(kept), valid) << kept;
        TMiniMeterSettings settings;
        settings.opacityPercent = kept;
        EXPECT_EQ(ValidMiniMeterSettings(settings).opacityPercent, valid) << kept;
    }
}

TEST(MiniMeterSettings, PlaceIsOnAScreenThatExists) {
    // The screens stand side by side: A covers x from 0 to 1919 and B from 1920 to 3199, with
    // different heights.
    const std::vector<TScreenArea> screens{{"A", QRect(0, 0, 1920, 1040)},
                                           {"B", QRect(1920, 0, 1280, 1024)}};
    const QSize size(120, 40);
    // The top-right corner of the first screen with a margin of 16: x = 1920 - 120 - 16 = 1784, y
    // = 16.
    const QPoint defaultPlace(1920 - 120 - 16, 16);
    struct TPlaceCase {
        const char* name;
        std::string screen;
        std::map<std::string, QPoint> places;
        QPoint expected;
    };
    // A kept place is moved only as far as needed to have the whole window on its screen: (3190,
    // 1000) on B becomes (3080, 984), and (1800, -30) becomes (1920, 0). When the last screen is
    // gone, its own place is ignored and the one kept for an existing screen is used.
    const TPlaceCase cases[] = {
        {"its place on the last screen", "B", {{"A", {10, 10}}, {"B", {2000, 100}}}, {2000, 100}},
        {"hanging off the screen's corner", "B", {{"B", {3190, 1000}}}, {3200 - 120, 1024 - 40}},
        {"left of and above its screen", "B", {{"B", {1800, -30}}}, {1920, 0}},
        {"the last screen is gone: a place on one that exists",
         "C",
         {{"C", {5000, 10}}, {"B", {2100, 50}}},
         {2100, 50}},
        {"the last screen is gone and no other has a place",
         "C",
         {{"C", {5000, 10}}},
         defaultPlace},
        {"never placed", "", {}, defaultPlace},
        {"a screen but no place on it", "A", {}, defaultPlace},
    };
    for (const TPlaceCase& c : cases) {
        TMiniMeterSettings settings;
        settings.screen = c.screen;
        settings.places = c.places;
        EXPECT_EQ(MiniMeterPlace(settings, screens, size), c.expected) << c.name;
    }
    // With no screen at all there is nothing to measure from, and the margins alone give the
    // place.
    EXPECT_EQ(MiniMeterPlace({}, {}, size), QPoint(16, 16));
}

class MiniMeterTest : public testing::Test {
protected:
    // Each test gets a new meter that is not shown yet; tests that need a visible or placed window
    // show it and wait until it is exposed.
    MiniMeterTest() { meter = std::make_unique<TMiniMeter>(); }
    std::unique_ptr<TMiniMeter> meter;
};

TEST_F(MiniMeterTest, IsAFramelessWindowOnTopNamedOstrelMini) {
    EXPECT_TRUE(meter->isWindow());
    EXPECT_EQ(meter->windowTitle().toStdString(), "Ostrel 迷你");
    EXPECT_EQ(meter->accessibleName().toStdString(), "Ostrel 迷你");
    const Qt::WindowFlags flags = meter->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
}

TEST_F(MiniMeterTest, RatesAreLabelsNamedDownloadAndUpload) {
    meter->ShowFigures({1536, 1048576, 1073741824}, TRateUnit::Bytes, English);
    QLabel* down = LabelNamed(*meter, QStringLiteral("下载"));
    QLabel* up = LabelNamed(*meter, QStringLiteral("上传"));
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(down->text().toStdString(), "↓ 1.50 KB/s");
    EXPECT_EQ(up->text().toStdString(), "↑ 1.00 MB/s");
    EXPECT_EQ(down->textFormat(), Qt::PlainText);
    // The system's fixed-width font; a system without one (a bare Wine
    // prefix) gives what it has, and the size test still holds the figures.
    const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(QFontInfo(down->font()).family().toStdString(), fixed.family().toStdString());
    EXPECT_EQ(QFontInfo(down->font()).fixedPitch(), fixed.fixedPitch());
}

// With the today line or without it, whatever the figures.
TEST_F(MiniMeterTest, FiguresNeverChangeItsSize) {
    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    const QLabel* down = LabelNamed(*meter, QStringLiteral("下载"));
    const QLabel* today = LabelNamed(*meter, QStringLiteral("今天"));
    for (const bool showToday : {false, true}) {
        meter->SetShowToday(showToday);
        meter->ShowFigures({0, 0, 0}, TRateUnit::Bytes, English);
        QApplication::processEvents();
        // The size with zero figures is the reference, taken again for each setting of the today
        // line, since that line may change the height.
        const QSize size = meter->size();
        // Many of these lie just below a step to the next unit, where the figures are long: 1023
        // before 1 KB, 1073741823 before 1 GB, and 124,999,999, which is 999,999,992 bits, before
        // 1 Gbps.
        for (const std::uint64_t rate : {1ull, 1023ull, 1048575ull, 999'999'999ull, 1073741823ull,
                                         124'999'999ull, 1'099'511'627'775ull}) {
            for (const TRateUnit unit : {TRateUnit::Bytes, TRateUnit::Bits}) {
                meter->ShowFigures({rate, rate, rate}, unit, English);
                // Layout changes may be posted as events; without this the old size could be read
                // and a change missed.
                QApplication::processEvents();
                EXPECT_EQ(meter->size(), size) << rate << ", today " << showToday;
                // And the texts are shown whole.
                for (const QLabel* line : {down, today}) {
                    // A hidden label is not laid out for its text, so its width says nothing.
                    if (line == today && !showToday) {
                        continue;
                    }
                    // A fixed window size alone could be had by cutting the text off, so the
                    // text's width is measured against the space the label has.
                    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()),
                              line->contentsRect().width())
                        << rate << ", today " << showToday;
                }
            }
        }
    }
}

TEST_F(MiniMeterTest, TodayLineOnlyWhenAskedForAndKnown) {
    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    QLabel* today = LabelNamed(*meter, QStringLiteral("今天"));
    ASSERT_NE(today, nullptr);
    meter->ShowFigures({1, 2, 1073741824}, TRateUnit::Bytes, English);
    EXPECT_FALSE(today->isVisible());
    const int oneLine = meter->sizeHint().height();

    meter->SetShowToday(true);
    EXPECT_TRUE(today->isVisible());
    // The total was given while the line was hidden, and no new figures are needed to show it once
    // the line is switched on.
    EXPECT_EQ(today->text().toStdString(), "今天 1.00 GB");
    EXPECT_GT(meter->sizeHint().height(), oneLine);

    // The line is still asked for, but without a known total it disappears instead of showing an
    // old or empty one.
    meter->ShowFigures({1, 2, std::nullopt}, TRateUnit::Bytes, English);
    EXPECT_FALSE(today->isVisible());
}

TEST_F(MiniMeterTest, MenuItemsAndWhatEachDoes) {
    EXPECT_EQ(ActionTexts(meter->ContextMenu()),
              QStringList({"显示窗口", "不透明度", "鼠标穿透", "", "关闭迷你窗口"}));
    const QMenu* opacity = meter->ContextMenu()->findChild<QMenu*>(QStringLiteral("pmOpacity"));
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(ActionTexts(opacity), QStringList({"100 %", "80 %", "60 %"}));

    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    QSignalSpy showWindow(meter.get(), &TMiniMeter::ShowWindowRequested);
    QSignalSpy changed(meter.get(), &TMiniMeter::SettingsChanged);
    QSignalSpy closed(meter.get(), &TMiniMeter::Closed);

    Item(*meter, "miShowWindow")->trigger();
    EXPECT_EQ(showWindow.count(), 1);

    Item(*meter, "miOpacity60")->trigger();
    EXPECT_DOUBLE_EQ(meter->windowOpacity(), 0.6);
    EXPECT_EQ(meter->Settings().opacityPercent, 60);
    EXPECT_TRUE(Item(*meter, "miOpacity60")->isChecked());
    EXPECT_FALSE(Item(*meter, "miOpacity100")->isChecked());
    // One choice in the menu gives one notification, although two entries change their check mark.
    EXPECT_EQ(changed.count(), 1);

    Item(*meter, "miClickThrough")->trigger();
    EXPECT_TRUE(meter->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // Qt hides a window when its flags are changed, so the meter has to be shown again after
    // click-through is switched, here and when it is switched off below.
    EXPECT_TRUE(meter->isVisible());
    EXPECT_TRUE(meter->Settings().clickThrough);
    // Another menu turns it off again.
    meter->SetClickThrough(false);
    EXPECT_FALSE(meter->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_FALSE(Item(*meter, "miClickThrough")->isChecked());
    EXPECT_TRUE(meter->isVisible());

    Item(*meter, "miCloseMiniMeter")->trigger();
    EXPECT_FALSE(meter->isVisible());
    EXPECT_FALSE(meter->Settings().shown);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MiniMeterTest, DoubleClickAsksForTheMainWindow) {
    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    QSignalSpy showWindow(meter.get(), &TMiniMeter::ShowWindowRequested);
    QTest::mouseDClick(meter.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(showWindow.count(), 1);
}

TEST_F(MiniMeterTest, DraggingAnywhereMovesItAndKeepsItsPlaceForItsScreen) {
    // Figures come before the placing, as the default place is worked out from the window's width.
    meter->ShowFigures({1, 2, std::nullopt}, TRateUnit::Bytes, English);
    // Empty settings hold no screen and no places, so the meter goes to its default place.
    meter->ApplySettings({});
    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    const QPoint start = meter->pos();
    // Never placed: near the primary screen's top-right corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Uses x() + width(), because QRect::right() is one pixel less for historical reasons. This is
    // the rule MiniMeterPlace() is tested for above, on the real screen.
    EXPECT_EQ(start, QPoint(area.x() + area.width() - meter->width() - 16, area.y() + 16));
    QSignalSpy changed(meter.get(), &TMiniMeter::SettingsChanged);

    // Pressed on a figure: the labels leave the drag to the window.
    QWidget* grabbed = LabelNamed(*meter, QStringLiteral("上传"));
    // Taken once, before the drag: the point stays where it is on the desktop while the window
    // moves under it.
    const QPoint at = grabbed->mapToGlobal(QPoint(4, 4));
    SendMouse(meter.get(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Both moves are measured from the point of the press, not from each other. The meter must end
    // at (-60, 50) from its start; adding the offsets up would take it to (-100, 80).
    SendMouse(meter.get(), QEvent::MouseMove, at + QPoint(-40, 30), Qt::LeftButton);
    SendMouse(meter.get(), QEvent::MouseMove, at + QPoint(-60, 50), Qt::LeftButton);
    SendMouse(meter.get(), QEvent::MouseButtonRelease, at + QPoint(-60, 50), Qt::NoButton);

    EXPECT_EQ(meter->pos(), start + QPoint(-60, 50));
    const TMiniMeterSettings settings = meter->Settings();
    const std::string screen = meter->screen()->name().toStdString();
    EXPECT_EQ(settings.screen, screen);
    // at() throws for a missing key, so the entry's presence is asserted before it is read.
    ASSERT_EQ(settings.places.count(screen), 1u);
    EXPECT_EQ(settings.places.at(screen), start + QPoint(-60, 50));
    EXPECT_GE(changed.count(), 1);

    // Moving the pointer without the button moves nothing.
    const QPoint moved = meter->pos();
    SendMouse(meter.get(), QEvent::MouseMove, meter->mapToGlobal(QPoint(30, 5)), Qt::NoButton);
    EXPECT_EQ(meter->pos(), moved);
}

TEST_F(MiniMeterTest, SettingsApplyAndComeBackValid) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    TMiniMeterSettings kept;
    // Not one of the offered values, so the meter has to show and report 100 instead.
    kept.opacityPercent = 55;
    kept.clickThrough = true;
    kept.showToday = true;
    kept.screen = screen->name().toStdString();
    kept.places[kept.screen] = area.topLeft() + QPoint(40, 30);
    meter->ApplySettings(kept);
    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));

    EXPECT_EQ(meter->pos(), area.topLeft() + QPoint(40, 30));
    EXPECT_DOUBLE_EQ(meter->windowOpacity(), 1.0);
    EXPECT_TRUE(meter->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // What comes back equals what was applied but for two fields: the meter has been shown since,
    // and the opacity has been made valid.
    TMiniMeterSettings expected = kept;
    expected.shown = true;
    expected.opacityPercent = 100;
    EXPECT_EQ(meter->Settings(), expected);

    // Far off every screen: clamped into the screen's corner.
    kept.places[kept.screen] = area.bottomRight() + QPoint(5000, 5000);
    // Applied while the window is visible, so the new place has to take effect at once, without
    // another show().
    meter->ApplySettings(kept);
    EXPECT_EQ(meter->frameGeometry().bottomRight(), area.bottomRight());
}

TEST_F(MiniMeterTest, CrispAtTheScreensScale) {
    meter->ShowFigures({1536, 1048576, std::nullopt}, TRateUnit::Bytes, English);
    meter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(meter.get()));
    const QImage picture = meter->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    // Without the variable only the comparison of the scale is left out; the border is checked at
    // whatever ratio the screen has.
    if (const QByteArray expected = qgetenv("OSTREL_EXPECTED_SCALE"); !expected.isEmpty()) {
        EXPECT_DOUBLE_EQ(ratio, expected.toDouble());
    }
    // The one-pixel border covers whole device pixels, and the inside
    // begins right after it, with no blended pixel between.
    const int border = static_cast<int>(ratio);
    // Taken at half the height, so that only the left and right borders are met and not the
    // corners.
    const QColor edge = picture.pixelColor(0, picture.height() / 2);
    const QColor inside = picture.pixelColor(border, picture.height() / 2);
    // Without this a meter with no border at all would pass, since the pixels compared below would
    // all have the same colour.
    EXPECT_NE(edge, inside);
    // At scale 2 this covers columns 0 and 1 on the left and the last two on the right. The third
    // column from either side then has to be the inside colour already.
    for (int x = 0; x < border; ++x) {
        EXPECT_EQ(picture.pixelColor(x, picture.height() / 2), edge) << x;
        EXPECT_EQ(picture.pixelColor(picture.width() - 1 - x, picture.height() / 2), edge) << x;
    }
    EXPECT_EQ(picture.pixelColor(picture.width() - 1 - border, picture.height() / 2), inside);
}

} // namespace
