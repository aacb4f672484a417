// The history page in the window: it keeps the buttons (About alone hides
// them), takes the tab strip along, shows the selected record's history
// from its first pass whether or not the page was open, follows freezing,
// clearing and removal (in sight or not), keeps the span in one place, and
// paints only while it is in front.
#include "FormFixture.h"

#include "HistorySnapshot.h"
#include "HistorySnapshotTables.h"
#include "THistoryGraph.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"

#include <QFrame>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>

namespace {

class HistoryPageTest : public FormTest {
protected:
    void ShowPage(TTabSheet* page) {
        QTabBar* bar = form->pc->TabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == page->Caption()) {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            }
        }
        ASSERT_EQ(form->pc->ActivePage(), page);
    }
    // What the graph shows of `traffic` now.
    THistorySnapshot HistoryOf(const TTraffic* traffic) const {
        return TakeHistorySnapshot(*traffic, form->HistorySpan(), now, monotonic);
    }
    // Both counters of interface `index` move by `octets`.
    void Move(std::uint32_t index, std::uint32_t octets) {
        tables.Find(index)->dwInOctets += octets;
        tables.Find(index)->dwOutOctets += octets / 2;
    }
};

TEST_F(HistoryPageTest, KeepsTheButtonsAndTheAboutPageStillHidesThem) {
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();
    Pass();
    form->BTNFreeze->click(); // a state of the buttons that must come through unchanged
    const struct {
        TTabSheet* TMainForm::*page;
        bool panelShown;
        TTabSheet* TMainForm::*stripOn;
    } steps[] = {
        {&TMainForm::tsHistory, true, &TMainForm::tsHistory},
        {&TMainForm::tsAbout, false, &TMainForm::tsTraffic},
        {&TMainForm::tsHistory, true, &TMainForm::tsHistory},
        {&TMainForm::tsTraffic, true, &TMainForm::tsTraffic},
        {&TMainForm::tsAbout, false, &TMainForm::tsTraffic},
        {&TMainForm::tsTraffic, true, &TMainForm::tsTraffic},
    };
    for (const auto& step : steps) {
        ShowPage((*form).*step.page);
        SCOPED_TRACE(((*form).*step.page)->objectName().toStdString());
        EXPECT_EQ(!form->pnlBottom->isHidden(), step.panelShown);
        EXPECT_EQ(form->TrafficTabs->parentWidget(), (*form).*step.stripOn);
        EXPECT_FALSE(form->BTNFreeze->isHidden());
        EXPECT_FALSE(form->BTNFreeze->isEnabled());
        EXPECT_TRUE(form->BTNUnFreeze->isEnabled());
        EXPECT_FALSE(form->ClearCountersButton->isHidden());
    }
}

TEST_F(HistoryPageTest, ShowsTheSelectedRecordAndFollowsTheTabStrip) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    CreateForm();
    Pass();
    for (int i = 0; i < 5; ++i) {
        Move(1, 1000);
        Move(2, 7000);
        Pass();
    }
    ShowPage(form->tsHistory);
    EXPECT_EQ(form->HistoryGraph->Snapshot(), HistoryOf(Tab(0)));

    // The other interface kept its history though it was never shown.
    ASSERT_EQ(form->TrafficTabs->parentWidget(), form->tsHistory);
    TTabSet* strip = form->TrafficTabs;
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->TabRect(1).center());
    ASSERT_EQ(CurrentTraffic, Tab(1));
    EXPECT_EQ(form->HistoryGraph->Snapshot(), HistoryOf(Tab(1)));
    EXPECT_EQ(form->HistoryGraph->CsvText().count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(form->HistoryGraph->CsvText().endsWith(QStringLiteral(",7000,3500\n")));
}

TEST_F(HistoryPageTest, FreezingFromThePageShowsGapsThenTheSpreadSpan) {
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();
    Pass();
    ShowPage(form->tsHistory);
    form->BTNFreeze->click();
    for (int i = 0; i < 3; ++i) {
        Move(1, 900);
        Pass();
    }
    EXPECT_TRUE(form->HistoryGraph->Description().endsWith(QStringLiteral("最新：未计数。")));
    form->BTNUnFreeze->click();
    Move(1, 900);
    Pass();
    // 3,600 octets over the three frozen intervals and this one.
    EXPECT_TRUE(form->HistoryGraph->CsvText().endsWith(QStringLiteral(",900,450\n")));
    const THistory& history = CurrentTraffic->History;
    ASSERT_EQ(history.IntervalCount(), 4u);
    for (std::size_t back = 0; back < 4; ++back) {
        EXPECT_EQ(history.Interval(back).kind, THistoryKind::Spread) << back;
    }
}

TEST_F(HistoryPageTest, ClearEmptiesTheHistoryAndRemoveDropsIt) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    CreateForm();
    Pass();
    Move(1, 100);
    Move(2, 200);
    Pass();
    ShowPage(form->tsHistory);
    form->ClearCountersButton->click();
    EXPECT_EQ(form->HistoryGraph->CsvText(), "");
    EXPECT_TRUE(form->HistoryGraph->Description().endsWith(QStringLiteral("尚无数据。")));

    // Interface 1 vanishes; the user removes it from the history page.
    tables.Remove(1);
    Pass();
    ASSERT_FALSE(Tab(0)->Connected);
    ASSERT_FALSE(form->RemoveInactiveButton->isHidden());
    form->RemoveInactiveButton->click();
    ASSERT_EQ(form->TrafficTabs->Count(), 1);
    EXPECT_EQ(form->HistoryGraph->Snapshot(), HistoryOf(Tab(0)));
    EXPECT_EQ(Tab(0)->InterfaceIndex, 2u);
    EXPECT_FALSE(form->HistoryGraph->CsvText().isEmpty());
    EXPECT_FALSE(form->HistoryGraph->grab().isNull());
}

// Out of sight the graph is not given each pass, but it keeps nothing of a
// record that went or is no longer selected; in front again, it shows the
// selected one.
TEST_F(HistoryPageTest, OutOfSightTheGraphKeepsNoOtherRecord) {
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"another selected", [this] { form->TrafficTabs->SetTabIndex(TabOf(*form, 2)); }},
        {"the record removed",
         [this] {
             tables.Remove(1);
             Pass();
             form->RemoveInactiveButton->click();
         }},
        // The forms of this test share their settings, where a hidden
        // interface stays hidden: last.
        {"the record hidden", [this] { form->HideInterface(TabOf(*form, 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
        CreateForm();
        Move(1, 100);
        Pass();
        form->TrafficTabs->SetTabIndex(TabOf(*form, 1));
        ShowPage(form->tsHistory);
        ASSERT_EQ(form->HistoryGraph->Snapshot().interfaceIndex, std::optional<std::uint32_t>(1));
        const THistorySnapshot shown = form->HistoryGraph->Snapshot();
        ShowPage(form->tsTraffic);
        Move(1, 100);
        Pass();
        EXPECT_EQ(form->HistoryGraph->Snapshot(), shown) << "kept, not given each pass";
        c.change();
        ASSERT_EQ(CurrentTraffic, Tab(TabOf(*form, 2)));
        EXPECT_EQ(form->HistoryGraph->Snapshot(), EmptyHistorySnapshot(form->HistorySpan()))
            << "no record, in the span shown";
        ShowPage(form->tsHistory);
        EXPECT_EQ(form->HistoryGraph->Snapshot(), HistoryOf(CurrentTraffic));
        form.reset();
    }
}

TEST_F(HistoryPageTest, TheSpanIsKeptInOnePlace) {
    CreateForm();
    EXPECT_EQ(form->HistorySpan(), THistorySpan::FiveMinutes);
    EXPECT_TRUE(form->sbFiveMinutes->isChecked());
    form->SetHistorySpan(THistorySpan::OneHour);
    EXPECT_EQ(form->HistoryGraph->Span(), THistorySpan::OneHour);
    EXPECT_TRUE(form->sbOneHour->isChecked());
    EXPECT_FALSE(form->sbFiveMinutes->isChecked());
    ShowPage(form->tsHistory);
    form->sbFiveMinutes->click();
    EXPECT_EQ(form->HistorySpan(), THistorySpan::FiveMinutes);
    EXPECT_EQ(form->HistoryGraph->Span(), THistorySpan::FiveMinutes);
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(HistoryPageTest, TheGraphPaintsOnlyWhileItsPageIsInFront) {
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();
    form->Timer->stop();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TPaintCounter counter;
    form->HistoryGraph->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        Move(1, 1000);
        Pass();
        QCoreApplication::processEvents();
    }
    ShowPage(form->tsAbout);
    Pass();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    ShowPage(form->tsHistory);
    QCoreApplication::processEvents();
    const int shown = counter.paints;
    EXPECT_GE(shown, 1);
    Move(1, 1000);
    Pass();
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, shown) << "each pass repaints the graph in front";
    form->HistoryGraph->removeEventFilter(&counter);
}

} // namespace
