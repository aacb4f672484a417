// Living with many interfaces: the strip's menu hides and shows them, the
// keyboard moves between tabs, and each tab's tool tip tells its interface
// apart.
#include "FormFixture.h"

#include "DisplayText.h"
#include "HistorySnapshot.h"
#include "HistorySnapshotTables.h"
#include "THistoryGraph.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// A menu of the window, deleted with the window or here, whichever comes
// first.
class TMenu {
public:
    explicit TMenu(QMenu* menu = nullptr) : menu_(menu) {}
    // The QPointer turns null once the window has deleted the menu, and deleting null does
    // nothing, so the menu is never deleted twice.
    ~TMenu() { delete menu_; }
    // The source is left empty; otherwise its destructor would delete the menu that the new owner
    // has just taken over.
    TMenu(TMenu&& other) noexcept : menu_(other.menu_) { other.menu_ = nullptr; }
    // Swapping hands the old menu to the right-hand side. In "menu = Menu(0)" that is a temporary,
    // which deletes the old menu at the end of the statement, after the new one was built.
    TMenu& operator=(TMenu&& other) noexcept {
        std::swap(menu_, other.menu_);
        return *this;
    }
    QMenu& operator*() const { return *menu_; }

private:
    QPointer<QMenu> menu_;
};

// Works the strip's menu through the object names and texts of its actions, then reads the outcome
// back from the tabs and CurrentTraffic. Most tests build the menu directly and so need no window
// on the screen.
class InterfacesTest : public FormTest {
protected:
    // Interfaces 1..n, "eth1".. with an address each, every one hardware
    // Ethernet unless told otherwise; one pass made their records.
    void Start(std::uint32_t count) {
        // The tables outlive each form, so a test that calls Start in a loop would otherwise pile
        // its rows on those of the round before.
        tables.interfaces.clear();
        tables.addresses.clear();
        for (std::uint32_t i = 1; i <= count; ++i) {
            tables.interfaces.push_back(
                ScriptedTables::Row(i, 1000 * i, 100 * i, 100000000, "eth" + std::to_string(i)));
            tables.addresses.push_back(ScriptedTables::Address(i, "10.0.0." + std::to_string(i)));
        }
        CreateForm();
        Pass();
    }

    TMenu Menu(int tab) { return TMenu(form->BuildInterfaceMenu(tab)); }

    // Looks an action up by object name, so that the tests depend neither on its wording nor on
    // its place in the menu.
    static QAction* Action(QMenu& menu, const char* name) {
        QAction* action = menu.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // The menu's interfaces, "*" before the checked one.
    static std::vector<std::string> Items(QMenu& menu) {
        std::vector<std::string> items;
        for (QAction* action : menu.actions()) {
            // The interface entries all carry this one object name, which tells them from the
            // menu's other actions.
            if (action->objectName() == QLatin1String("miInterface")) {
                // Optimising, GCC 12 sees an overlap that cannot be in
                // prepending to a std::string (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
                items.push_back((action->isChecked() ? "*" : "") + action->text().toStdString());
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
            }
        }
        return items;
    }

    // Takes the bare text of the entry, without the "*" that Items puts before a checked one. Only
    // the first match is triggered; a text that matches nothing fails the test.
    static void Trigger(QMenu& menu, const std::string& item) {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == QLatin1String("miInterface") &&
                action->text().toStdString() == item) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no item " << item;
    }

    // The interface indexes of the tabs, in order.
    std::vector<std::uint32_t> TabIndexes() const {
        std::vector<std::uint32_t> indexes;
        for (int i = 0; i < form->TrafficTabs->Count(); ++i) {
            indexes.push_back(Tab(i)->InterfaceIndex);
        }
        return indexes;
    }

    // 0 stands for no selection; the tests number their interfaces from 1, so it cannot be
    // mistaken for one of them.
    std::uint32_t SelectedIndex() const {
        return CurrentTraffic != nullptr ? CurrentTraffic->InterfaceIndex : 0;
    }

    // The selection is held twice, as a tab position in the strip and as a record in
    // CurrentTraffic. Comparing the pointers shows that the two have not drifted apart.
    void ExpectCurrentIsSelected() const {
        EXPECT_EQ(CurrentTraffic, form->TrafficTabs->Object(form->TrafficTabs->TabIndex()));
    }
};

using Indexes = std::vector<std::uint32_t>;

// Hiding a tab moves the later ones down, so the selection has to follow its record and not its
// position. With tab 2 (interface 3) selected, hiding tab 0 leaves interfaces 2, 3 and 4, and
// interface 3 stays selected, now as tab 1.
TEST_F(InterfacesTest, HidingATabDropsItsRecordAndLeavesTheSelectionOnARecord) {
    // The fields selected and hidden are tab positions, counted from 0; tabs and selectedAfter
    // hold interface indexes, counted from 1.
    struct TCase {
        const char* name;
        int selected;
        int hidden;
        Indexes tabs;
        std::uint32_t selectedAfter;
    };
    const TCase cases[] = {
        {"a tab before the selected one", 2, 0, {2, 3, 4}, 3},
        {"a tab after the selected one", 1, 3, {1, 2, 3}, 2},
        {"the selected tab: the next one takes its place", 1, 1, {1, 3, 4}, 3},
        {"the selected last tab: the one before it", 3, 3, {1, 2, 3}, 3},
        {"the selected first tab", 0, 0, {2, 3, 4}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden interfaces are kept in the settings, which every form of the test shares. Without
        // this, the interface hidden in one case would be missing from the four tabs of the next.
        QFile::remove(SettingsPath());
        Start(4);
        form->TrafficTabs->SetTabIndex(c.selected);
        const TMenu menu = Menu(c.hidden);
        Action(*menu, "miHideInterface")->trigger();
        EXPECT_EQ(TabIndexes(), c.tabs);
        EXPECT_EQ(SelectedIndex(), c.selectedAfter);
        ExpectCurrentIsSelected();
        // Start names interface i "eth" and its number, so this text shows that the fields of the
        // page moved on with the selection.
        EXPECT_EQ(form->ledAdapterDescription->text().toStdString(),
                  "eth" + std::to_string(c.selectedAfter));

        // A hidden interface gets no record again.
        Pass();
        Pass();
        EXPECT_EQ(TabIndexes(), c.tabs);
        EXPECT_EQ(SelectedIndex(), c.selectedAfter);
        // The old window goes before the next round; CreateForm would otherwise construct the new
        // one while the old one still stood.
        form.reset();
    }
}

// The history graph draws the selected record; hiding it must leave the graph
// on a record that still exists, or on none.
TEST_F(InterfacesTest, HidingTheRecordOfTheHistoryGraphMovesTheGraphOn) {
    // The order matters: the first round hides interface 2 and the settings remember it, but the
    // second has interface 1 alone. The other way round, interface 1 would already be hidden when
    // two tabs are expected.
    for (const std::uint32_t count : {2u, 1u}) {
        SCOPED_TRACE(std::to_string(count) + " tabs");
        Start(count);
        form->pc->SetActivePage(form->tsHistory);
        form->pcChange(form->pc);
        form->TrafficTabs->SetTabIndex(static_cast<int>(count) - 1);
        ASSERT_EQ(form->HistoryGraph->Snapshot().interfaceIndex, CurrentTraffic->InterfaceIndex);
        form->HideInterface(form->TrafficTabs->TabIndex());
        EXPECT_EQ(form->HistoryGraph->Snapshot(),
                  CurrentTraffic != nullptr
                      ? TakeHistorySnapshot(*CurrentTraffic, form->HistorySpan(), now, monotonic)
                      : EmptyHistorySnapshot(form->HistorySpan()));
        EXPECT_EQ(CurrentTraffic == nullptr, count == 1);
        // grab() paints the graph at once, so drawing is tried after the record it showed has
        // gone.
        EXPECT_FALSE(form->HistoryGraph->grab().isNull());
        form.reset();
    }
}

TEST_F(InterfacesTest, HidingVirtualInterfacesGoesByKindNotByType) {
    tables.interfaces = {
        ScriptedTables::Row(1, 0, 0, 0, "ethernet"), ScriptedTables::Row(2, 0, 0, 0, "veth"),
        ScriptedTables::Row(3, 0, 0, 0, "lo"),       ScriptedTables::Row(4, 0, 0, 0, "wifi"),
        ScriptedTables::Row(5, 0, 0, 0, "wg0"),
    };
    tables.interfaces[2].dwType = IfTypeLoopback;
    tables.interfaces[3].dwType = IfTypeWireless;
    tables.interfaces[4].dwType = IfTypeTunnel;
    // Interfaces 1 and 2 are built alike but for index and name, and only 2 is listed here, so a
    // filter that went by dwType could not part them.
    tables.virtualIndexes = {2, 3, 5};
    CreateForm();
    Pass();
    // Tab 1 is veth, which is about to be hidden together with lo right after it; the selection
    // has to pass over both and land on wifi.
    form->TrafficTabs->SetTabIndex(1);

    TMenu menu = Menu(1);
    EXPECT_FALSE(Action(*menu, "miHideVirtual")->isChecked());
    EXPECT_FALSE(Action(*menu, "miShowAll")->isEnabled()) << "nothing is hidden";
    Action(*menu, "miHideVirtual")->trigger();
    EXPECT_EQ(TabIndexes(), (Indexes{1, 4}));
    EXPECT_EQ(SelectedIndex(), 4u) << "the tab that took the selected one's place";
    ExpectCurrentIsSelected();
    Pass();
    EXPECT_EQ(TabIndexes(), (Indexes{1, 4}));

    // A virtual interface chosen from the menu comes back alone, selected
    // once the next pass has made its record.
    menu = Menu(0);
    EXPECT_TRUE(Action(*menu, "miHideVirtual")->isChecked());
    EXPECT_TRUE(Action(*menu, "miShowAll")->isEnabled());
    // The tabs come first in the strip's order, then the hidden interfaces in the table's order,
    // each marked as hidden. No addresses are scripted here, hence the same caption for all.
    EXPECT_EQ(Items(*menu),
              (std::vector<std::string>{"!not_found!  ethernet", "*!not_found!  wifi",
                                        "!not_found!  veth（已隐藏）", "!not_found!  lo（已隐藏）",
                                        "!not_found!  wg0（已隐藏）"}));
    Trigger(*menu, "!not_found!  veth（已隐藏）");
    EXPECT_EQ(TabIndexes(), (Indexes{1, 4})) << "the next pass makes the record";
    Pass();
    // A new record is appended, so veth comes last although the table has it second.
    EXPECT_EQ(TabIndexes(), (Indexes{1, 4, 2}));
    EXPECT_EQ(SelectedIndex(), 2u);
    ExpectCurrentIsSelected();

    // Hidden again with the others when the toggle is set anew.
    menu = Menu(0);
    Action(*menu, "miHideVirtual")->trigger(); // off
    Pass();
    // Only lo and wg0 are added, since veth already has its tab; they line up behind it.
    EXPECT_EQ(TabIndexes(), (Indexes{1, 4, 2, 3, 5}));
    menu = Menu(0);
    Action(*menu, "miHideVirtual")->trigger(); // on
    EXPECT_EQ(TabIndexes(), (Indexes{1, 4}));
}

TEST_F(InterfacesTest, ShowingAllMakesNewRecords) {
    Start(3);
    // Moving the counter gives the record a total above zero, which the new record must not
    // inherit.
    tables.interfaces[1].dwInOctets = 5000;
    Pass();
    // Used only before the hiding below, which drops the record it points to.
    const TTraffic* before = Tab(1);
    EXPECT_GT(before->TotalIn, 0u);
    TMenu menu = Menu(1);
    Action(*menu, "miHideInterface")->trigger();
    menu = Menu(0);
    // None of these interfaces is virtual, so no tab goes; the toggle is set so that showing all
    // has both a hidden interface and this setting to undo.
    Action(*menu, "miHideVirtual")->trigger();
    EXPECT_EQ(TabIndexes(), (Indexes{1, 3}));
    // Away from the first tab, so that the jump back to it at the end can be noticed.
    form->TrafficTabs->SetTabIndex(1);

    menu = Menu(0);
    Action(*menu, "miShowAll")->trigger();
    EXPECT_FALSE(form->Settings().hideVirtual);
    EXPECT_TRUE(form->Settings().hidden.empty());
    Pass();
    EXPECT_EQ(TabIndexes(), (Indexes{1, 3, 2}));
    EXPECT_EQ(Tab(2)->TotalIn, 0u) << "counting starts over";
    EXPECT_EQ(Tab(2)->StartedAt, now);
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 0) << "a new record selects the first tab";
}

TEST_F(InterfacesTest, HidingEveryTabSaysSoAndTheMenuBringsThemBack) {
    Start(2);
    form->TrafficTabs->SetTabIndex(1);
    TMenu menu = Menu(1);
    Action(*menu, "miHideInterface")->trigger();
    menu = Menu(0);
    Action(*menu, "miHideInterface")->trigger();
    EXPECT_EQ(form->TrafficTabs->Count(), 0);
    EXPECT_EQ(CurrentTraffic, nullptr);
    EXPECT_EQ(form->StatusText->text(), AllHiddenText());
    EXPECT_EQ(form->ledAdapterDescription->text(), "");
    // Both interfaces are still in the tables; the pass must neither make their tabs again nor
    // replace the message.
    Pass();
    EXPECT_EQ(form->TrafficTabs->Count(), 0);
    EXPECT_EQ(form->StatusText->text(), AllHiddenText());

    // The empty strip's menu: nothing to hide, both to show again.
    menu = Menu(form->TrafficTabs->TabAt(QPoint(5, 5)));
    EXPECT_FALSE(Action(*menu, "miHideInterface")->isEnabled());
    EXPECT_TRUE(Action(*menu, "miShowAll")->isEnabled());
    EXPECT_EQ(Items(*menu), (std::vector<std::string>{" 10.  0.  0.  1  eth1（已隐藏）",
                                                      " 10.  0.  0.  2  eth2（已隐藏）"}));
    Trigger(*menu, " 10.  0.  0.  1  eth1（已隐藏）");
    Pass();
    EXPECT_EQ(TabIndexes(), (Indexes{1}));
    EXPECT_EQ(SelectedIndex(), 1u);
    // With a record selected again, its own state takes the place of the message that all are
    // hidden.
    EXPECT_EQ(form->StatusText->text().toStdString(), "连接, 运行");
}

TEST_F(InterfacesTest, TheMenuListsEveryInterfaceAndChoosingOneSelectsIt) {
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 0, "eth1"),
                         ScriptedTables::Row(2, 0, 0, 0, "eth2"),
                         ScriptedTables::Row(3, 0, 0, 0, "A & B\twith tab")};
    tables.addresses = {ScriptedTables::Address(1, "10.0.0.1"),
                        ScriptedTables::Address(2, "10.0.0.2")};
    CreateForm();
    Pass();
    tables.Remove(2);
    Pass(); // interface 2 vanished: its tab stays
    form->TrafficTabs->SetTabIndex(1);
    // Opened on tab 2 while tab 1 is selected: the check mark belongs to the selected tab, not to
    // the one the menu was opened on.
    TMenu menu = Menu(2);
    // Each with its caption and description; "&" stands as it is, and a tab
    // stop would start a shortcut's column.
    EXPECT_EQ(Items(*menu),
              (std::vector<std::string>{" 10.  0.  0.  1  eth1", "* 10.  0.  0.  2  eth2",
                                        "!not_found!  A && B with tab"}));
    // Creating the form, the passes and SetTabIndex may have counted changes already, so only the
    // difference from here tells what the menu did.
    const int changes = tabChanges;
    // The text is matched as the action stores it. Qt takes a single "&" in it as the mark of a
    // mnemonic, so a literal one is doubled.
    Trigger(*menu, "!not_found!  A && B with tab");
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 2);
    EXPECT_EQ(tabChanges, changes + 1);
    // The settings remember the choice by the interface's identity and not by its tab position,
    // which changes as tabs come and go.
    EXPECT_EQ(form->Settings().selected, tables.Identity(*tables.Find(3)));
    ExpectCurrentIsSelected();
}

TEST_F(InterfacesTest, ARightClickOrTheMenuKeyOpensTheStripsMenuWithoutSelecting) {
    Start(3);
    form->show();
    form->activateWindow();
    // Widgets get the keyboard focus only in an active window, which the second half of the test
    // relies on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TTabSet* strip = form->TrafficTabs;

    // The press, then the request the window system makes of it.
    const QPoint onThird = strip->TabRect(2).center();
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, onThird);
    QContextMenuEvent right(QContextMenuEvent::Mouse, onThird, strip->mapToGlobal(onThird));
    QApplication::sendEvent(strip, &right);
    QMenu* menu = form->findChild<QMenu*>(QStringLiteral("pmInterfaces"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 0) << "a right click selects nothing";
    Action(*menu, "miHideInterface")->trigger();
    menu->close();
    EXPECT_EQ(TabIndexes(), (Indexes{1, 2})) << "the clicked tab was hidden";
    // No event loop runs here to carry out deferred deletions, so they are delivered by hand.
    // Otherwise the search by name below could find the menu just closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // From the keyboard, wherever the focus is: the selected tab's menu.
    form->TrafficTabs->SetTabIndex(1);
    for (QWidget* focus : std::initializer_list<QWidget*>{form->ledTotalIN, form->BTNExit}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        focus->setFocus();
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              focus->mapToGlobal(QPoint(1, 1)));
        // The event goes to the focused widget and its point lies there, not on the strip, so the
        // tab has to come from the selection.
        QApplication::sendEvent(focus, &key);
        menu = form->findChild<QMenu*>(QStringLiteral("pmInterfaces"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Items(*menu)[1], "* 10.  0.  0.  2  eth2");
        // Hiding is disabled in a menu opened over no tab, so its being enabled shows that this
        // menu belongs to one.
        EXPECT_TRUE(Action(*menu, "miHideInterface")->isEnabled());
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 1);
}

TEST_F(InterfacesTest, CtrlPageKeysStepThroughTheTabsAndWrapAtBothEnds) {
    struct TCase {
        int tabs;
        int from;
        Qt::Key key;
        int to;
    };
    // With three tabs, down from 2 wraps to 0 and up from 0 wraps to 2; a single tab steps onto
    // itself.
    const TCase cases[] = {
        {3, 0, Qt::Key_PageDown, 1}, {3, 2, Qt::Key_PageDown, 0}, {3, 0, Qt::Key_PageUp, 2},
        {3, 1, Qt::Key_PageUp, 0},   {1, 0, Qt::Key_PageDown, 0}, {1, 0, Qt::Key_PageUp, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.tabs) + " tabs, from " + std::to_string(c.from) +
                     (c.key == Qt::Key_PageDown ? " down" : " up"));
        Start(static_cast<std::uint32_t>(c.tabs));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->TrafficTabs->SetTabIndex(c.from);
        // From a field of the page and from the bottom panel alike.
        for (QWidget* focus : std::initializer_list<QWidget*>{form->ledOctInSec, form->BTNFreeze}) {
            // Set again for each widget, because the key pressed in the other one has moved the
            // selection.
            form->TrafficTabs->SetTabIndex(c.from);
            focus->setFocus();
            QTest::keyClick(focus, c.key, Qt::ControlModifier);
            EXPECT_EQ(form->TrafficTabs->TabIndex(), c.to) << focus->objectName().toStdString();
            ExpectCurrentIsSelected();
        }
        form.reset();
    }
    // With no tab there is nothing to step to.
    tables.interfaces.clear();
    CreateForm();
    // No pass has run and the table is empty, so the strip stands at -1, and neither step may move
    // it from there.
    form->SelectNextTab();
    form->SelectPreviousTab();
    EXPECT_EQ(form->TrafficTabs->TabIndex(), -1);
}

// Gives a tool tip as the user reads it. Qt draws a tool tip as rich text only when
// mightBeRichText accepts it, so the same check decides here whether the string is taken as it is
// or rendered from HTML first.
QString Shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST_F(InterfacesTest, ToolTipsGiveKindMacAndEveryAddress) {
    tables.interfaces = {
        ScriptedTables::Row(1, 0, 0, 0, "<b>Intel</b> & co"),
        ScriptedTables::Row(2, 0, 0, 0, "wlan0"),
        ScriptedTables::Row(3, 0, 0, 0, "lo"),
        ScriptedTables::Row(4, 0, 0, 0, "veth0"),
        ScriptedTables::Row(5, 0, 0, 0, "wg0"),
        ScriptedTables::Row(6, 0, 0, 0, "ppp0"),
    };
    tables.interfaces[1].dwType = IfTypeWireless;
    tables.interfaces[2].dwType = IfTypeLoopback;
    tables.interfaces[4].dwType = IfTypeTunnel;
    tables.interfaces[5].dwType = IfTypePpp;
    // Being virtual does not override a more telling type: 3 and 5 are listed here but still read
    // as loopback and tunnel, and only 4, with the type Row gave it, reads as virtual. Interface 6
    // is of a type without a name and shows its number, 23.
    tables.virtualIndexes = {3, 4, 5};
    tables.unicast = {
        ScriptedTables::Unicast(1, "2001:db8::1", 64), ScriptedTables::Unicast(1, "192.0.2.1", 24),
        ScriptedTables::Unicast(1, "fe80::1", 64),     ScriptedTables::Unicast(1, "192.0.2.7", 24),
        ScriptedTables::Unicast(3, "::1", 128),        ScriptedTables::Unicast(3, "127.0.0.1", 8),
    };
    CreateForm();
    Pass();
    const auto tip = [this](int tab) {
        return Shown(form->TrafficTabs->TabHint(tab)).toStdString();
    };
    // IPv4 addresses come before IPv6 ones, although the table has 2001:db8::1 ahead of 192.0.2.1.
    // An interface without rows, such as wlan0, gets no address line at all.
    EXPECT_EQ(tip(0), "<b>Intel</b> & co\n类型: 以太网\nMAC地址: 02-00-00-00-00-01\n"
                      "地址: 192.0.2.1/24\n地址: 192.0.2.7/24\n地址: 2001:db8::1/64\n"
                      "地址: fe80::1/64");
    EXPECT_EQ(tip(1), "wlan0\n类型: 无线\nMAC地址: 02-00-00-00-00-02");
    EXPECT_EQ(tip(2),
              "lo\n类型: 回环\nMAC地址: 02-00-00-00-00-03\n地址: 127.0.0.1/8\n地址: ::1/128");
    EXPECT_EQ(tip(3), "veth0\n类型: 虚拟\nMAC地址: 02-00-00-00-00-04");
    EXPECT_EQ(tip(4), "wg0\n类型: 隧道\nMAC地址: 02-00-00-00-00-05");
    EXPECT_EQ(tip(5), "ppp0\n类型: 23\nMAC地址: 02-00-00-00-00-06");
    EXPECT_TRUE(Qt::mightBeRichText(form->TrafficTabs->TabHint(0)))
        << "markup-like text is shown escaped, not drawn";

    // The tool tips follow the addresses.
    tables.unicast.push_back(ScriptedTables::Unicast(2, "2001:db8:2::2", 48));
    // The first row is 2001:db8::1 of interface 1, so tab 0 loses a line in the same pass in which
    // tab 1 gains its first.
    tables.unicast.erase(tables.unicast.begin());
    Pass();
    EXPECT_EQ(tip(1), "wlan0\n类型: 无线\nMAC地址: 02-00-00-00-00-02\n地址: 2001:db8:2::2/48");
    EXPECT_EQ(tip(0), "<b>Intel</b> & co\n类型: 以太网\nMAC地址: 02-00-00-00-00-01\n"
                      "地址: 192.0.2.1/24\n地址: 192.0.2.7/24\n地址: fe80::1/64");
    // A failed read (no rows) leaves them as they are.
    const std::vector<MIB_UNICASTIPADDRESS_ROW> kept = tables.unicast;
    tables.unicast.clear();
    Pass();
    // Unlike the single row erased above, which took its line with it, a table without rows takes
    // none away.
    EXPECT_EQ(tip(1), "wlan0\n类型: 无线\nMAC地址: 02-00-00-00-00-02\n地址: 2001:db8:2::2/48");
}

TEST_F(InterfacesTest, ASteadyPassBuildsNoToolTip) {
    Start(3);
    tables.unicast = {ScriptedTables::Unicast(1, "192.0.2.1", 24)};
    // This pass builds the tool tip with the new address; only the passes after it are steady.
    Pass();
    const QString first = form->TrafficTabs->TabHint(0);
    // Unchanged addresses leave the strip's tool tips alone: the same
    // string, not an equal one built anew.
    Pass();
    Pass();
    // Copies of a QString share one buffer, while a string built anew has its own even when the
    // text is equal. Holding the first copy also keeps its buffer from being freed and used again.
    EXPECT_TRUE(form->TrafficTabs->TabHint(0).isSharedWith(first));
}

} // namespace
