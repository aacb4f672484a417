// Start-up and the polling pass over scripted tables.
#include "FormFixture.h"

#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;

// The scripted row exists before the form does, so an empty tab strip here shows that creation
// starts the timer and leaves the reading of the table to the first pass.
TEST_F(FormTest, StartsEmptyAndPollsOnceASecond) {
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();

    EXPECT_EQ(MainForm, form.get());
    EXPECT_EQ(form->TrafficTabs->Count(), 0);
    // An index of -1 goes with a null CurrentTraffic: both mean that nothing is selected.
    EXPECT_EQ(form->TrafficTabs->TabIndex(), -1);
    EXPECT_EQ(CurrentTraffic, nullptr);
    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_EQ(form->Timer->interval(), 1000);
    EXPECT_EQ(tables.interfaceReads, 0) << "no pass may run during creation";
    EXPECT_FALSE(form->pnlBottom->isHidden());
    EXPECT_EQ(form->StatusText->text(), "");
    EXPECT_EQ(form->Label2->text(), "(Ver 2.8)");
}

TEST_F(FormTest, FirstPassMakesOneTabPerRowInTableOrder) {
    tables.interfaces = {ScriptedTables::Row(5, 100, 200), ScriptedTables::Row(2, 300, 400),
                         ScriptedTables::Row(9, 500, 600)};
    tables.addresses = {ScriptedTables::Address(2, "10.0.0.2"),
                        ScriptedTables::Address(9, "192.168.1.10")};
    CreateForm();
    Pass();

    EXPECT_THAT(Captions(), ElementsAre("!not_found!", " 10.  0.  0.  2", "192.168.  1. 10"));
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 0);
    EXPECT_EQ(CurrentTraffic, Tab(0));
    // Three tabs arrive but the selection changes once.
    EXPECT_EQ(tabChanges, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tab(i)->ElapsedTicks, 0) << "a record is not updated in the pass that makes it";
        EXPECT_TRUE(Tab(i)->Seen);
    }

    // The creating pass took 100 as the baseline, so the reading of 1600 gives 1500 octets over
    // one tick.
    tables.Find(5)->dwInOctets += 1500;
    Pass();
    EXPECT_EQ(Tab(0)->InPerSec, 1500u);
    EXPECT_EQ(Tab(0)->ElapsedTicks, 1u);
    EXPECT_EQ(form->TrafficTabs->Count(), 3);
}

TEST_F(FormTest, NewInterfaceWhileAnotherTabIsViewedSelectsTheFirstTab) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2), ScriptedTables::Row(3)};
    CreateForm();
    Pass();
    // Setting the index also moves CurrentTraffic; the assertion makes sure a later tab is really
    // being viewed before the new row arrives.
    form->TrafficTabs->SetTabIndex(2);
    ASSERT_EQ(CurrentTraffic, Tab(2));

    tables.interfaces.push_back(ScriptedTables::Row(4));
    Pass();

    ASSERT_EQ(form->TrafficTabs->Count(), 4);
    EXPECT_EQ(Tab(3)->InterfaceIndex, 4u);
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 0);
    EXPECT_EQ(CurrentTraffic, Tab(0));
}

// The counterpart of the test above: with the first tab viewed, a new row must not disturb the
// selection. Comparing the change count as well catches a pass that selects the same tab again,
// which the pointer alone would not show.
TEST_F(FormTest, NewInterfaceWhileTheFirstTabIsViewedKeepsTheSelection) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    CreateForm();
    Pass();
    TTraffic* viewed = CurrentTraffic;
    const int changesBefore = tabChanges;

    tables.interfaces.push_back(ScriptedTables::Row(3));
    Pass();

    EXPECT_EQ(form->TrafficTabs->Count(), 3);
    EXPECT_EQ(CurrentTraffic, viewed);
    EXPECT_EQ(tabChanges, changesBefore);
}

// Rows are matched against records made earlier in the same pass. That is why the record has one
// tick after a single pass, where an ordinary new one has none, and why its rate is 1600 - 1000 =
// 600.
TEST_F(FormTest, SameIndexTwiceInOneTableMakesOneRecord) {
    tables.interfaces = {ScriptedTables::Row(7, 1000, 0), ScriptedTables::Row(7, 1600, 0)};
    CreateForm();
    Pass();

    ASSERT_EQ(form->TrafficTabs->Count(), 1);
    EXPECT_EQ(Tab(0)->ElapsedTicks, 1u) << "the second row updates the record the first made";
    EXPECT_EQ(Tab(0)->InPerSec, 600u);
}

// The record is matched by index alone and keeps what it was made from; its
// caption follows the address, and the new adapter's counters, which start
// below the old ones, count nothing until they move.
TEST_F(FormTest, IndexTakenOverByAnotherAdapterKeepsTheRecord) {
    tables.interfaces = {ScriptedTables::Row(3, 0, 0, 1000, "first adapter")};
    // These counters are above 4,294,967,295, so they could not be held in the row's 32-bit
    // fields.
    tables.wide[3] = {6'000'000'000, 9'000'000'000, 1'000'000'000};
    tables.addresses = {ScriptedTables::Address(3, "10.0.0.3")};
    CreateForm();
    Pass();
    TTraffic* record = Tab(0);
    // Only the incoming counter moves, by 100,000, which gives the record a total that the
    // takeover must preserve.
    tables.wide[3] = {6'000'100'000, 9'000'000'000, 1'000'000'000};
    Pass();
    ASSERT_EQ(record->TotalIn, 100'000u);

    tables.interfaces = {ScriptedTables::Row(3, 700, 0, 1000, "second adapter")};
    // The changed first byte would make the address start with AA if the record took it over.
    tables.interfaces[0].bPhysAddr[0] = 0xAA;
    // Without wide counters the reading falls to the row's own 700, far below the last one of
    // 6,000,100,000.
    tables.wide.clear();
    tables.addresses = {ScriptedTables::Address(3, "10.9.9.9")};
    Pass();

    ASSERT_EQ(form->TrafficTabs->Count(), 1);
    EXPECT_EQ(Tab(0), record);
    EXPECT_THAT(Captions(), ElementsAre(" 10.  9.  9.  9"));
    EXPECT_EQ(record->IPAddress, " 10.  9.  9.  9");
    EXPECT_EQ(record->Description, "first adapter");
    EXPECT_EQ(record->MACAddress, "02-00-00-00-00-03");
    EXPECT_EQ(record->InPerSec, 0u) << "a restarted counter counts nothing";
    EXPECT_EQ(record->TotalIn, 100'000u);
    EXPECT_EQ(record->TotalOut, 0u);

    // The pass above took 700 as the new baseline although it counted nothing, so 1700 gives 1000
    // octets and the total goes from 100,000 to 101,000.
    tables.Find(3)->dwInOctets = 1700;
    Pass();
    EXPECT_EQ(record->InPerSec, 1000u);
    EXPECT_EQ(record->TotalIn, 101'000u);
}

TEST_F(FormTest, VanishedInterfaceStaysDisconnectedWhenItReturns) {
    tables.interfaces = {ScriptedTables::Row(1, 0), ScriptedTables::Row(2, 0)};
    CreateForm();
    Pass();
    tables.Find(2)->dwInOctets = 500;
    Pass();
    TTraffic* record = Tab(1);
    ASSERT_EQ(record->TotalIn, 500u);

    tables.Remove(2);
    Pass();
    EXPECT_FALSE(record->Connected);
    EXPECT_FALSE(record->Running);
    EXPECT_FALSE(record->Seen);

    // The row returns with a much higher counter, so a record that resumed counting would no
    // longer show a total of 500.
    tables.interfaces.push_back(ScriptedTables::Row(2, 9000));
    Pass();
    Pass();
    EXPECT_EQ(form->TrafficTabs->Count(), 2) << "a returned index matches its old record";
    EXPECT_FALSE(record->Connected);
    EXPECT_EQ(record->StateText(), "NOT connected, NOT running");
    EXPECT_EQ(record->TotalIn, 500u);
    // One tick came before the row vanished and two over the three passes since. Unlike after a
    // failed read, the missed interval is not made up.
    EXPECT_EQ(record->ElapsedTicks, 3u) << "the duration still advances";
}

// An empty or failed read must not mark every interface disconnected for
// good: such a pass changes no record.
TEST_F(FormTest, EmptyOrFailedReadChangesNoRecord) {
    tables.interfaces = {ScriptedTables::Row(1, 100), ScriptedTables::Row(2, 100)};
    CreateForm();
    Pass();

    // A copy is needed because the next line empties the table that the last pass restores.
    const std::vector<MIB_IFROW> listed = tables.interfaces;
    tables.interfaces.clear();
    Pass();
    tables.failInterfaceRead = true;
    Pass();

    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Tab(i)->Connected);
        EXPECT_TRUE(Tab(i)->Running);
        EXPECT_EQ(Tab(i)->ElapsedTicks, 0u);
    }
    EXPECT_EQ(form->StatusText->text(), QString::fromUtf8("连接, 运行"))
        << "the pass still refreshes";

    tables.failInterfaceRead = false;
    tables.interfaces = listed;
    tables.Find(1)->dwInOctets += 51;
    Pass();
    // The octets came over the three intervals since the last good pass.
    EXPECT_EQ(Tab(0)->TotalIn, 51u);
    // 51 octets over three intervals give exactly 17 a second; a record that forgot the missed
    // passes would show 51.
    EXPECT_EQ(Tab(0)->InPerSec, 17u);
    EXPECT_EQ(Tab(0)->ElapsedTicks, 3u);
    EXPECT_TRUE(Tab(1)->Connected);
}

TEST_F(FormTest, FailureInsideAPassKeepsThePollingAlive) {
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();
    tables.throwOnInterfaceRead = true;

    // The capture spans just the failing call, and is ended before any expectation can print.
    testing::internal::CaptureStderr();
    form->TimerTimer(form->Timer);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_NE(report.find("ostrel.window: polling pass failed: scripted interface table failure"),
              std::string::npos)
        << report;

    // The same form recovers on the next call, with no restart of the timer.
    tables.throwOnInterfaceRead = false;
    form->TimerTimer(form->Timer);
    EXPECT_EQ(form->TrafficTabs->Count(), 1);
}

// The reports go through Qt's logging, so that users can filter them.
TEST_F(FormTest, AFailedPassIsReportedInTheWindowsLoggingCategory) {
    tables.interfaces = {ScriptedTables::Row(1)};
    CreateForm();
    tables.throwOnInterfaceRead = true;
    // The handler must be a plain function pointer, so its lambda can capture nothing and reaches
    // the list through static storage. The list outlives the test, hence the clearing before use.
    static std::vector<std::pair<std::string, std::string>> messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            messages.emplace_back(context.category, message.toStdString());
        });
    form->TimerTimer(form->Timer);
    QLoggingCategory::setFilterRules(QStringLiteral("ostrel.window.warning=false"));
    form->TimerTimer(form->Timer);
    // Filter rules and message handler belong to the whole process. They are put back before the
    // assertions, since a failed ASSERT returns at once and would leave them set for later tests.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    ASSERT_EQ(messages.size(), 1u) << "the second report was filtered out";
    EXPECT_EQ(messages[0].first, "ostrel.window");
    EXPECT_EQ(messages[0].second, "polling pass failed: scripted interface table failure");
}

// A pass refreshes the display even when the table is empty, so the refresh has to cope with a
// null CurrentTraffic.
TEST_F(FormTest, MachineWithoutInterfacesShowsAnEmptyDisplay) {
    CreateForm();
    Pass();
    EXPECT_EQ(form->TrafficTabs->Count(), 0);
    EXPECT_EQ(CurrentTraffic, nullptr);
    EXPECT_EQ(form->StatusText->text(), "");
}

TEST_F(FormTest, ClosingStopsThePollingAndFreesEveryRecord) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    CreateForm();
    Pass();
    form.reset(); // AddressSanitizer reports a record freed twice or leaked
    // CurrentTraffic outlives the form and would otherwise point to a freed record.
    EXPECT_EQ(CurrentTraffic, nullptr);
}

// Where the platform watches its addresses, as Windows does, a steady pass
// asks it for the interface table alone, and for the address tables again
// only once it told of a change; where it cannot, every pass asks for all.
class AddressWatchPolling : public FormTest, public testing::WithParamInterface<bool> {};

TEST_P(AddressWatchPolling, AddressTablesAreReadOnTheFirstPassAndAfterAToldChange) {
    const bool watched = GetParam();
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    tables.addresses = {ScriptedTables::Address(1, "192.0.2.1")};
    tables.unicast = {ScriptedTables::Unicast(1, "192.0.2.1", 24)};
    if (watched) {
        tables.WatchAddresses();
    }
    CreateForm();
    Pass();
    // Later checks use differences from these counts, which leaves out whatever the first pass
    // read.
    const int interfaceReads = tables.interfaceReads;
    const int addressReads = tables.addressReads;
    const int unicastReads = tables.unicastReads;
    if (watched) {
        // The new records' captions included.
        EXPECT_EQ(addressReads, 1);
        EXPECT_EQ(unicastReads, 1);
    }
    // Nine passes, which make ten with the first.
    for (int i = 1; i < 10; ++i) {
        Pass();
    }
    const int steady = watched ? 0 : 9;
    EXPECT_EQ(tables.interfaceReads - interfaceReads, 9);
    EXPECT_EQ(tables.addressReads - addressReads, steady);
    EXPECT_EQ(tables.unicastReads - unicastReads, steady);

    tables.addresses.push_back(ScriptedTables::Address(2, "192.0.2.2"));
    tables.unicast.push_back(ScriptedTables::Unicast(2, "192.0.2.2", 24));
    // Both tables change before the notice, so the next pass finds the new entries together.
    // Without a watch the notice makes no difference to the counts.
    tables.NotifyAddressChange();
    Pass();
    EXPECT_THAT(Captions(), ElementsAre("192.  0.  2.  1", "192.  0.  2.  2"));
    // The caption shows the address alone; the prefix length in the hint comes from the unicast
    // table, so the two checks cover both tables.
    EXPECT_TRUE(form->TrafficTabs->TabHint(1).contains(QStringLiteral("192.0.2.2/24")))
        << form->TrafficTabs->TabHint(1).toStdString();
    EXPECT_EQ(tables.addressReads - addressReads, steady + 1);
    EXPECT_EQ(tables.unicastReads - unicastReads, steady + 1);

    // One more pass shows that a notice is used up by a single read: the watched count stays at 1,
    // while the unwatched one reaches 9 + 1 + 1 = 11.
    Pass();
    EXPECT_EQ(tables.interfaceReads - interfaceReads, 11);
    EXPECT_EQ(tables.addressReads - addressReads, watched ? 1 : 11);
    EXPECT_EQ(tables.unicastReads - unicastReads, watched ? 1 : 11);
}

INSTANTIATE_TEST_SUITE_P(Platforms, AddressWatchPolling, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& watch) {
                             // Names the two runs in the test output, where googletest would
                             // otherwise number them 0 and 1.
                             return watch.param ? "Watched" : "NotWatched";
                         });
