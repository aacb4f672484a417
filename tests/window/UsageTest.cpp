// The usage page in the window: every pass feeds the recorder whatever the
// session records do, the page shows what the store holds for the selected
// interface, one window of two records, and a data folder that cannot be
// written leaves the window working and says so.
#include "DataFolder.h"
#include "DisplayText.h"
#include "FormFixture.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"
#include "TUsageView.h"
#include "UsageTestSupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>

#include <fstream>
#include <map>

namespace {

class UsageTest : public FormTest {
protected:
    void ShowUsagePage() {
        form->pc->SetActivePage(form->tsUsage);
        form->pcChange(form->pc);
    }
    std::filesystem::path Store() const {
        return std::filesystem::path(folder_.path().toStdU16String()) / "usage.sqlite";
    }
    QString Figure(TUsageView::TRow row, TUsageView::TColumn column) const {
        return form->UsageView->Figures[row][column]->text();
    }
    QString Bytes(std::uint64_t octets) const {
        return QString::fromStdString(FormatByteCount(octets, SystemNumberSeparators()));
    }

    QTemporaryDir folder_;
    TDataFolderScope scope_{folder_.path()};
};

TEST_F(UsageTest, CountsWhatTheInterfacesCarriedWhateverTheRecordsDo) {
    tables.interfaces = {ScriptedTables::Row(1, 1000, 500), ScriptedTables::Row(2, 0, 0)};
    CreateForm();
    Pass();
    const auto add = [this](std::uint32_t index, std::uint32_t in, std::uint32_t out) {
        tables.Find(index)->dwInOctets += in;
        tables.Find(index)->dwOutOctets += out;
    };
    add(1, 100, 10);
    add(2, 7, 0);
    Pass();
    form->BTNFreeze->click(); // the record of interface 1 stops counting
    add(1, 200, 20);
    Pass();
    form->ClearCountersButton->click();
    add(1, 300, 30);
    Pass();
    // Interface 2 vanishes, its tab is removed, and it comes back: a new
    // record, one usage.
    tables.Remove(2);
    Pass();
    form->TrafficTabs->SetTabIndex(1);
    form->RemoveInactiveButton->click();
    tables.interfaces.push_back(ScriptedTables::Row(2, 7, 0));
    Pass();
    tables.Find(2)->dwInOctets += 5;
    Pass();
    form.reset(); // writes what is in memory

    EXPECT_EQ(StoredTotal(Store(), tables.Identity(ScriptedTables::Row(1))),
              (TUsageTotals{600, 60}));
    EXPECT_EQ(StoredTotal(Store(), tables.Identity(ScriptedTables::Row(2))), (TUsageTotals{12, 0}));
}

// Hiding takes an interface's tab and record away, not its usage: hidden by
// the user, hidden as virtual, and shown again.
TEST_F(UsageTest, HiddenInterfacesAreStillCounted) {
    tables.interfaces = {ScriptedTables::Row(1, 1000, 500), ScriptedTables::Row(2, 50, 5),
                         ScriptedTables::Row(3, 0, 0)};
    tables.virtualIndexes = {3};
    CreateForm();
    Pass();
    const auto add = [this](std::uint32_t index, std::uint32_t in, std::uint32_t out) {
        tables.Find(index)->dwInOctets += in;
        tables.Find(index)->dwOutOctets += out;
    };
    form->HideInterface(1);
    form->SetHideVirtual(true);
    add(1, 100, 10);
    add(2, 40, 4);
    add(3, 9, 1);
    Pass();
    ASSERT_EQ(form->TrafficTabs->Count(), 1) << "interfaces 2 and 3 are hidden";
    add(2, 60, 6);
    add(3, 1, 9);
    Pass();
    form->ShowAllInterfaces();
    Pass();
    ASSERT_EQ(form->TrafficTabs->Count(), 3);
    add(2, 1, 0);
    Pass();
    form.reset();

    EXPECT_EQ(StoredTotal(Store(), tables.Identity(ScriptedTables::Row(1))),
              (TUsageTotals{100, 10}));
    EXPECT_EQ(StoredTotal(Store(), tables.Identity(ScriptedTables::Row(2))),
              (TUsageTotals{101, 10}));
    EXPECT_EQ(StoredTotal(Store(), tables.Identity(ScriptedTables::Row(3))),
              (TUsageTotals{10, 10}));
}

TEST_F(UsageTest, ThePageShowsWhatTheStoreHoldsForTheSelectedInterface) {
    {
        TUsageStore store(Store());
        ASSERT_EQ(store.Open().State, TStoreState::Writable);
        TInterfaceBatch batch;
        batch.Identity = tables.Identity(ScriptedTables::Row(1));
        const TDay today = LocalDay(now);
        batch.Days[today] = {3'000'000, 1'000};
        batch.Days[PreviousDay(today)] = {2'048, 4'096};
        store.Write({batch});
    }
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    CreateForm();
    Pass();
    ShowUsagePage();
    EXPECT_FALSE(form->pnlBottom->isHidden()) << "the usage page keeps the buttons";
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::In), Bytes(3'000'000));
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::Both), Bytes(3'001'000));
    EXPECT_EQ(Figure(TUsageView::Yesterday, TUsageView::Out), Bytes(4'096));

    // The page follows the tab strip.
    form->TrafficTabs->SetTabIndex(1);
    EXPECT_EQ(form->UsageView->Identity(), tables.Identity(ScriptedTables::Row(2)));
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::In), Bytes(0));
}

// The list holds every interface the store knows, present or not, hidden
// or not; a row chosen there is shown until the window selects another.
TEST_F(UsageTest, ThePageListsEveryInterfaceAndShowsTheOneChosen) {
    const TDay today = LocalDay(now);
    {
        TUsageStore store(Store());
        ASSERT_EQ(store.Open().State, TStoreState::Writable);
        TInterfaceBatch gone;
        gone.Identity = "gone-id";
        gone.Name = "gone0";
        gone.Description = "an adapter long gone";
        gone.Days[today] = {7'000, 0};
        gone.Hours[{today, 3}] = {7'000, 0};
        store.Write({gone});
    }
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2), ScriptedTables::Row(3)};
    CreateForm();
    Pass();
    form->HideInterface(1);
    Pass();
    ShowUsagePage();
    TUsageView& view = *form->UsageView;
    const QAbstractItemModel& list = *view.InterfaceList->model();
    ASSERT_EQ(list.rowCount(), 4);
    std::map<std::string, QString> names;
    for (int row = 0; row < list.rowCount(); ++row) {
        names[list.index(row, 0).data(Qt::UserRole + 1).toString().toStdString()] =
            list.index(row, 0).data().toString();
    }
    const std::string second = tables.Identity(ScriptedTables::Row(2));
    EXPECT_EQ(names["gone-id"], "gone0");
    EXPECT_TRUE(names[second].endsWith(QStringLiteral("（已隐藏）")))
        << names[second].toStdString();
    EXPECT_FALSE(names[tables.Identity(ScriptedTables::Row(1))].contains(QStringLiteral("已隐藏")));
    EXPECT_EQ(view.Identity(), tables.Identity(ScriptedTables::Row(1))) << "the window's selection";

    // Chosen in the list: shown with its hours, and kept across passes.
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.index(row, 0).data(Qt::UserRole + 1).toString() == "gone-id") {
            view.InterfaceList->setCurrentIndex(list.index(row, 0));
        }
    }
    Pass();
    EXPECT_EQ(view.Identity(), "gone-id");
    EXPECT_EQ(view.lblShown->text(), QStringLiteral("gone0 — an adapter long gone"));
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::In), Bytes(7'000));
    EXPECT_EQ(view.HoursDay(), today);
    const QRect hours = view.HourBarsRect().adjusted(2, 2, -2, -1);
    const QImage picture = view.grab().toImage();
    const double scale = picture.devicePixelRatio();
    const QPoint third(hours.left() + 7 * hours.width() / 48, hours.top() + 1);
    EXPECT_EQ(picture.pixelColor(static_cast<int>((third.x() + 0.5) * scale),
                                 static_cast<int>((third.y() + 0.5) * scale)),
              TUsageView::DayBarColor)
        << "the bar of 03:00, its largest hour";

    // The window selects another interface: the page follows it again.
    form->TrafficTabs->SetTabIndex(1);
    EXPECT_EQ(view.Identity(), tables.Identity(ScriptedTables::Row(3)));

    // Shown again: the mark goes with the next pass, not a minute later.
    form->ShowAllInterfaces();
    Pass();
    for (int row = 0; row < list.rowCount(); ++row) {
        EXPECT_FALSE(list.index(row, 0).data().toString().contains(QStringLiteral("已隐藏")));
    }
}

// The page's edits reach the store through the window, and the page shows
// the figures under the new settings at once.
TEST_F(UsageTest, EditsOnThePageAreKeptAndTheFiguresFollowThem) {
    const std::string identity = tables.Identity(ScriptedTables::Row(1));
    const TDay today = LocalDay(now);
    ASSERT_GE(static_cast<unsigned>(today.day()), 2u);
    {
        TUsageStore store(Store());
        ASSERT_EQ(store.Open().State, TStoreState::Writable);
        TInterfaceBatch batch;
        batch.Identity = identity;
        batch.Days[today] = {3'000, 0};
        batch.Days[today.year() / today.month() / 1] = {5'000, 0};
        store.Write({batch});
    }
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();
    Pass();
    ShowUsagePage();
    TUsageView& view = *form->UsageView;
    EXPECT_EQ(Figure(TUsageView::ThisMonth, TUsageView::In), Bytes(8'000));

    // From the 2nd on, the 1st belongs to the period before.
    view.spnBillingDay->setValue(2);
    EXPECT_EQ(Figure(TUsageView::ThisMonth, TUsageView::In), Bytes(3'000));
    EXPECT_EQ(Figure(TUsageView::LastMonth, TUsageView::In), Bytes(5'000));
    view.cbxAllowanceUnit->setCurrentIndex(view.cbxAllowanceUnit->findText("KB"));
    view.spnAllowance->setValue(3.0);
    emit view.spnAllowance->editingFinished();
    EXPECT_EQ(
        view.LevelColor(TAllowanceLevel::Warning),
        view.Figures[TUsageView::ThisMonth][TUsageView::In]->palette().color(QPalette::WindowText))
        << "3,000 octets of 3,072";
    form.reset();

    TUsageStore store(Store());
    ASSERT_EQ(store.Open().State, TStoreState::Writable);
    EXPECT_EQ(store.Settings(identity), (TInterfaceSettings{2, 3 * 1024}));
}

TEST_F(UsageTest, OneWindowRecordsTheOtherTakesOverWhenItCloses) {
    tables.interfaces = {ScriptedTables::Row(1, 0, 0)};
    CreateForm();
    std::unique_ptr<TMainForm> first = std::move(form);
    CreateForm();
    first->PollInterfaces();
    Pass();
    ShowUsagePage();
    EXPECT_FALSE(form->UsageView->StatusLine->text().isEmpty()) << "it says another one records";

    tables.Find(1)->dwInOctets += 4000;
    first->PollInterfaces();
    Pass();
    first.reset(); // flushes its 4000 octets and frees the lock
    tables.Find(1)->dwInOctets += 50;
    Pass(std::chrono::seconds(11)); // the lock is tried again
    tables.Find(1)->dwInOctets += 25;
    Pass();
    EXPECT_TRUE(form->UsageView->StatusLine->text().isEmpty())
        << form->UsageView->StatusLine->text().toStdString();
    form.reset();
    // Counted once: what the first window saw, then from the second's
    // takeover on.
    EXPECT_EQ(StoredTotal(Store(), tables.Identity(ScriptedTables::Row(1))).In, 4000u + 50u + 25u);
}

TEST_F(UsageTest, AFolderThatCannotHoldTheStoreLeavesTheWindowWorking) {
    // A file where the folder should be: nothing can be made in it.
    const QString file = folder_.path() + QStringLiteral("/not-a-folder");
    std::ofstream(file.toStdString()) << "x";
    const TDataFolderScope blocked(file);
    tables.interfaces = {ScriptedTables::Row(1, 0, 0)};
    testing::internal::CaptureStderr();
    CreateForm();
    Pass();
    tables.Find(1)->dwInOctets += 10;
    Pass();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Tab(0)->TotalIn, 10u) << "the traffic page counts on";
    ShowUsagePage();
    EXPECT_FALSE(form->UsageView->StatusLine->text().isEmpty());
    EXPECT_NE(report.find("ostrel.usage"), std::string::npos) << report;
}

} // namespace
