// The user's commands on the selected record and on the window.
#include "FormFixture.h"

#include "DisplayText.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using testing::ElementsAreArray;

namespace {

// Drives the main form through the FormTest fixture: a test fills the scripted interface tables,
// creates the form, runs passes and then calls a button's handler or clicks it. The checks compare
// the tabs, the fields on the page and CurrentTraffic, the selected record the commands act on.
// Several of them run before the next pass, because they settle what a command changes at once and
// what waits for the refresh.
struct RemovalCase {
    int tabs;
    int removed;
    // Descriptions in tab order, so a changed order fails as well as a wrong set.
    std::vector<std::string> left;
    std::string selected;
};

// Turns 0 into "A" and 3 into "D"; it gives letters for 0 to 25 only.
std::string Name(int i) {
    return std::string(1, static_cast<char>('A' + i));
}

} // namespace

// Tabs named A, B, C... by their descriptions; the selected one vanishes and
// is removed.
TEST_F(FormTest, RemoveLeavesTheSelectionOnTheExpectedTab) {
    // Removing the first tab selects the last one left, and removing a middle tab selects the one
    // before it. Removing the last of three or more selects the tab two before it: of A, B, C and
    // D, removing D selects B, not C.
    const RemovalCase cases[] = {
        {3, 0, {"B", "C"}, "C"},      {3, 1, {"A", "C"}, "A"},      {3, 2, {"A", "B"}, "A"},
        {4, 0, {"B", "C", "D"}, "D"}, {4, 1, {"A", "C", "D"}, "A"}, {4, 2, {"A", "B", "D"}, "B"},
        {4, 3, {"A", "B", "C"}, "B"}, {2, 0, {"B"}, "B"},           {2, 1, {"A"}, "A"},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs, removing " << c.removed);
        tables.interfaces.clear();
        for (int i = 0; i < c.tabs; ++i) {
            // Interface indexes start at 10, so mistaking one for a tab number shows up.
            tables.interfaces.push_back(ScriptedTables::Row(10 + i, 0, 0, 10, Name(i)));
        }
        // The first pass makes the tabs; the one after Remove lets the form notice that the
        // interface is gone.
        CreateForm();
        Pass();
        form->TrafficTabs->SetTabIndex(c.removed);
        tables.Remove(10 + c.removed);
        Pass();
        // A record still connected would only be refreshed by the command, so the case would prove
        // nothing.
        ASSERT_FALSE(CurrentTraffic->Connected);

        form->RemoveInactiveButtonClick(form->RemoveInactiveButton);

        std::vector<std::string> left;
        for (int i = 0; i < form->TrafficTabs->Count(); ++i) {
            left.push_back(Tab(i)->Description);
        }
        EXPECT_THAT(left, ElementsAreArray(c.left));
        ASSERT_NE(CurrentTraffic, nullptr);
        EXPECT_EQ(CurrentTraffic, Tab(form->TrafficTabs->TabIndex()));
        EXPECT_EQ(CurrentTraffic->Description, c.selected);
        // No pass has run since the click, so the command itself must have filled the page for the
        // new selection.
        EXPECT_EQ(form->ledAdapterDescription->text().toStdString(), c.selected);
        form.reset();
    }
}

// With one tab left, that tab becomes current and keeps its counting.
TEST_F(FormTest, RemoveKeepsTheRecordOfTheOneRemainingTab) {
    tables.interfaces = {ScriptedTables::Row(1, 0), ScriptedTables::Row(2, 0)};
    CreateForm();
    Pass();
    tables.Find(2)->dwInOctets = 4096;
    Pass();
    // Kept as a pointer to show that the same record moves from tab 1 to tab 0 instead of being
    // made again with its total lost.
    TTraffic* remaining = Tab(1);
    tables.Remove(1);
    Pass();

    form->RemoveInactiveButtonClick(form->RemoveInactiveButton);

    ASSERT_EQ(form->TrafficTabs->Count(), 1);
    EXPECT_EQ(Tab(0), remaining);
    EXPECT_EQ(CurrentTraffic, remaining);
    EXPECT_EQ(remaining->TotalIn, 4096u);
    EXPECT_EQ(form->StatusText->text(), QString::fromUtf8("连接, 运行"));
}

TEST_F(FormTest, RemoveOfAConnectedRecordOnlyRefreshes) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    CreateForm();
    Pass();
    TTraffic* viewed = CurrentTraffic;
    // Text that no refresh would write: finding the real address there afterwards proves that the
    // click refreshed the page.
    form->ledMACAddress->setText("stale");

    form->RemoveInactiveButtonClick(form->RemoveInactiveButton);

    EXPECT_EQ(form->TrafficTabs->Count(), 2);
    EXPECT_EQ(CurrentTraffic, viewed);
    EXPECT_EQ(form->ledMACAddress->text(), "02-00-00-00-00-01");
}

TEST_F(FormTest, CommandsWithoutASelectedRecordDoNothing) {
    CreateForm();
    ASSERT_EQ(CurrentTraffic, nullptr);
    // The handlers are called directly, so they run whether or not the buttons are enabled.
    form->BTNFreezeClick(form->BTNFreeze);
    form->BTNUnFreezeClick(form->BTNUnFreeze);
    form->ClearCountersButtonClick(form->ClearCountersButton);
    form->RemoveInactiveButtonClick(form->RemoveInactiveButton);
    EXPECT_EQ(CurrentTraffic, nullptr);
    EXPECT_TRUE(form->BTNFreeze->isEnabled());
    EXPECT_TRUE(form->BTNUnFreeze->isEnabled());
    EXPECT_EQ(form->StatusText->text(), "");
}

TEST_F(FormTest, FreezeChangesTheButtonsAtOnceAndTheFiguresAtTheNextPass) {
    tables.interfaces = {ScriptedTables::Row(1, 0)};
    CreateForm();
    Pass();
    tables.Find(1)->dwInOctets = 100;
    Pass();

    form->BTNFreeze->click();
    EXPECT_FALSE(form->BTNFreeze->isEnabled());
    EXPECT_TRUE(form->BTNUnFreeze->isEnabled());
    EXPECT_EQ(form->StatusText->text(), QString::fromUtf8("连接, 运行")) << "no refresh yet";

    // 800 more octets arrive while the record is frozen. The page must go on showing 100.
    tables.Find(1)->dwInOctets = 900;
    Pass();
    EXPECT_EQ(form->StatusText->text(), QString::fromUtf8("连接, 不运行"));
    EXPECT_EQ(form->ledTotalIN->text().toStdString(),
              FormatByteCount(100, SystemNumberSeparators()));
    // The duration runs on while frozen: the first pass starts it at zero and two more have
    // followed.
    EXPECT_EQ(form->ledActiveFor->text(), "00:00:02");

    form->BTNUnFreeze->click();
    EXPECT_TRUE(form->BTNFreeze->isEnabled());
    EXPECT_FALSE(form->BTNUnFreeze->isEnabled());
    Pass();
    // 900 is the 100 counted before the freeze plus the 800 that arrived during it.
    EXPECT_EQ(CurrentTraffic->TotalIn, 900u) << "the frozen period's octets enter the total";
}

TEST_F(FormTest, ClearCountersShowsZerosAtOnce) {
    tables.interfaces = {ScriptedTables::Row(1, 0, 0)};
    CreateForm();
    Pass();
    tables.Find(1)->dwInOctets = 5000;
    tables.Find(1)->dwOutOctets = 7000;
    Pass();
    // Moves the clock without a pass, so the new start time must come from the clock at the click
    // and not from the last pass.
    now += std::chrono::minutes{5};

    form->ClearCountersButton->click();

    const QString zero = QString::fromStdString(FormatByteCount(0, SystemNumberSeparators()));
    for (TLabeledEdit* edit : {form->ledOctInSec, form->ledPeakINSec, form->ledTotalIN,
                               form->ledOctOUTSec, form->ledPeakOUTSec, form->ledTotalOUT}) {
        EXPECT_EQ(edit->text(), zero) << edit->objectName().toStdString();
    }
    EXPECT_EQ(form->ledActiveFor->text(), "00:00:00");
    EXPECT_EQ(CurrentTraffic->StartedAt, now);
}

TEST_F(FormTest, PageSwitchHidesAndShowsTheBottomPanel) {
    CreateForm();
    form->pc->SetActivePage(form->tsAbout);
    form->pcChange(form->pc);
    // Asks isHidden and not isVisible, because the form is never shown here and a child of an
    // unshown window is never visible.
    EXPECT_TRUE(form->pnlBottom->isHidden());
    form->pc->SetActivePage(form->tsTraffic);
    form->pcChange(form->pc);
    EXPECT_FALSE(form->pnlBottom->isHidden());
}

TEST_F(FormTest, StayOnTopFollowsTheCheckBox) {
    CreateForm();
    form->show();
    form->cbOnTop->click();
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->isVisible()) << "Qt hides a window whose flags change";
    form->cbOnTop->click();
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormTest, ExitClosesTheWindow) {
    CreateForm();
    // Shown first, or the check after the click would hold without any closing.
    form->show();
    form->BTNExit->click();
    EXPECT_FALSE(form->isVisible());
}
