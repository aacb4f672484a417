// The selection rules of the tab strip, seen through a recording OnChange
// handler, and mouse clicks on the drawn tabs.
#include "TTabSet.h"

#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// What the handler saw: the index asked for, TabIndex at that moment and
// the number of tabs already in the list.
struct Change {
    int newTab;
    int tabIndexDuring;
    int countDuring;
    bool operator==(const Change&) const = default;
};

class TabSetTest : public testing::Test {
protected:
    TabSetTest() {
        tabs.resize(300, 21);
        tabs.OnChange = [this](QObject* sender, int newTab, bool& allowChange) {
            EXPECT_EQ(sender, &tabs);
            EXPECT_TRUE(allowChange);
            changes.push_back({newTab, tabs.TabIndex(), tabs.Count()});
            allowChange = allow;
        };
    }

    void AddTabs(int n) {
        for (int i = 0; i < n; ++i) {
            tabs.Add(QString::number(tabs.Count() + 1), Record(tabs.Count()));
        }
    }
    // Stand-ins for records: the strip only stores and returns the pointers.
    TTraffic* Record(int i) { return reinterpret_cast<TTraffic*>(&fakeRecords[i]); }

    void Click(int index) {
        QTabBar* bar = tabs.TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }

    TTabSet tabs;
    std::vector<Change> changes;
    bool allow = true;
    std::max_align_t fakeRecords[16] = {};
};

TEST_F(TabSetTest, AddAppendsWithoutSelectingOrNotifying) {
    AddTabs(1);
    EXPECT_EQ(tabs.Count(), 1);
    EXPECT_EQ(tabs.TabIndex(), -1);
    AddTabs(2);
    EXPECT_EQ(tabs.TabIndex(), -1);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.Caption(2), "3");
    EXPECT_EQ(tabs.Object(2), Record(2));
    EXPECT_EQ(tabs.TabBar()->count(), 3);
}

TEST_F(TabSetTest, SettingThePresentIndexDoesNothing) {
    tabs.SetTabIndex(-1);
    AddTabs(2);
    tabs.SetTabIndex(1);
    changes.clear();
    tabs.SetTabIndex(1);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
}

// Rule 3 from every starting point, the new tab appended just before included.
TEST_F(TabSetTest, ChangeIsAnnouncedBeforeTheSelectionMoves) {
    struct Row {
        int before;
        int target;
    };
    const Row rows[] = {{-1, 0}, {-1, 2}, {0, 2}, {2, 0}, {1, -1}};
    for (const Row& row : rows) {
        tabs.OnChange = nullptr;
        tabs.Clear();
        AddTabs(3);
        tabs.SetTabIndex(row.before);
        ASSERT_EQ(tabs.TabIndex(), row.before);
        changes.clear();
        tabs.OnChange = [this](QObject*, int newTab, bool& allowChange) {
            changes.push_back({newTab, tabs.TabIndex(), tabs.Count()});
            allowChange = allow;
        };
        tabs.SetTabIndex(row.target);
        EXPECT_EQ(changes, (std::vector<Change>{{row.target, row.before, 3}}))
            << row.before << " -> " << row.target;
        EXPECT_EQ(tabs.TabIndex(), row.target);
    }
}

TEST_F(TabSetTest, NewTabIsListedWhenTheFirstSelectionIsAnnounced) {
    AddTabs(1);
    tabs.SetTabIndex(0);
    EXPECT_EQ(changes, (std::vector<Change>{{0, -1, 1}}));
    EXPECT_EQ(tabs.TabIndex(), 0);
}

TEST_F(TabSetTest, RefusedChangeKeepsTheSelection) {
    AddTabs(3);
    tabs.SetTabIndex(1);
    allow = false;
    tabs.SetTabIndex(2);
    EXPECT_EQ(tabs.TabIndex(), 1);
    Click(0);
    EXPECT_EQ(tabs.TabIndex(), 1);
    tabs.SelectPrevious();
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(tabs.TabBar()->currentIndex(), 1);
}

TEST_F(TabSetTest, IndexOutsideTheListIsIgnored) {
    AddTabs(2);
    tabs.SetTabIndex(2);
    tabs.SetTabIndex(-2);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), -1);
}

TEST_F(TabSetTest, ClickOnAnotherTabSelectsItThroughTheNotification) {
    AddTabs(3);
    tabs.SetTabIndex(0);
    changes.clear();
    Click(2);
    EXPECT_EQ(changes, (std::vector<Change>{{2, 0, 3}}));
    EXPECT_EQ(tabs.TabIndex(), 2);
    EXPECT_EQ(tabs.TabBar()->currentIndex(), 2);
}

TEST_F(TabSetTest, ClickWithNoSelectionSelectsTheTabClicked) {
    // The view shows its first tab current, yet nothing is selected: a click
    // on that tab must still select it.
    AddTabs(2);
    Click(0);
    EXPECT_EQ(changes, (std::vector<Change>{{0, -1, 2}}));
    EXPECT_EQ(tabs.TabIndex(), 0);
}

TEST_F(TabSetTest, ClickOnTheSelectedTabRaisesNothing) {
    AddTabs(3);
    tabs.SetTabIndex(1);
    changes.clear();
    Click(1);
    QTest::mouseDClick(tabs.TabBar(), Qt::LeftButton, Qt::NoModifier,
                       tabs.TabBar()->tabRect(1).center());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
}

TEST_F(TabSetTest, WheelAndKeysDoNotMoveTheSelection) {
    AddTabs(3);
    tabs.SetTabIndex(1);
    changes.clear();
    QTabBar* bar = tabs.TabBar();
    const QPointF at = bar->tabRect(1).center();
    for (int delta : {120, -120}) {
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
    }
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(bar->currentIndex(), 1);
}

TEST_F(TabSetTest, ClearEmptiesWithoutNotification) {
    AddTabs(3);
    tabs.SetTabIndex(2);
    changes.clear();
    tabs.Clear();
    EXPECT_EQ(tabs.Count(), 0);
    EXPECT_EQ(tabs.TabIndex(), -1);
    EXPECT_EQ(tabs.TabBar()->count(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(TabSetTest, DeleteKeepsTheNumberWhileValidElseTakesTheLast) {
    struct Row {
        int count;
        int selected;
        int deleted;
        int selectedAfter;
    };
    const Row rows[] = {
        {3, 1, 1, 1}, {3, 0, 0, 0},  {3, 2, 2, 1},   {3, 2, 0, 1}, {4, 1, 3, 1},
        {3, 0, 2, 0}, {1, 0, 0, -1}, {3, -1, 1, -1}, {2, 1, 5, 1},
    };
    for (const Row& row : rows) {
        tabs.OnChange = nullptr;
        tabs.Clear();
        AddTabs(row.count);
        tabs.SetTabIndex(row.selected);
        tabs.OnChange = [this](QObject*, int newTab, bool&) {
            changes.push_back({newTab, tabs.TabIndex(), tabs.Count()});
        };
        changes.clear();
        const QString survivor = tabs.Caption(
            row.selectedAfter >= row.deleted ? row.selectedAfter + 1 : row.selectedAfter);
        tabs.Delete(row.deleted);
        EXPECT_EQ(tabs.TabIndex(), row.selectedAfter)
            << row.count << " tabs, " << row.selected << " selected, " << row.deleted << " deleted";
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(tabs.TabBar()->count(), tabs.Count());
        if (row.selectedAfter >= 0 && row.deleted < row.count) {
            EXPECT_EQ(tabs.Caption(tabs.TabIndex()), survivor);
        }
    }
}

TEST_F(TabSetTest, DeleteMovesTheCaptionsOfTheView) {
    AddTabs(3);
    tabs.Delete(0);
    ASSERT_EQ(tabs.TabBar()->count(), 2);
    EXPECT_EQ(tabs.TabBar()->tabText(0), "2");
    EXPECT_EQ(tabs.TabBar()->tabText(1), "3");
}

TEST_F(TabSetTest, SelectPreviousStepsBackAndWraps) {
    struct Row {
        int count;
        int selected;
        int expected;
        bool notified;
    };
    const Row rows[] = {
        {0, -1, -1, false}, {1, 0, 0, false}, {1, -1, -1, false}, {2, 0, 1, true},
        {3, 2, 1, true},    {3, 1, 0, true},  {3, -1, 2, true},
    };
    for (const Row& row : rows) {
        tabs.OnChange = nullptr;
        tabs.Clear();
        AddTabs(row.count);
        tabs.SetTabIndex(row.selected);
        tabs.OnChange = [this](QObject*, int newTab, bool&) {
            changes.push_back({newTab, tabs.TabIndex(), tabs.Count()});
        };
        changes.clear();
        tabs.SelectPrevious();
        EXPECT_EQ(tabs.TabIndex(), row.expected) << row.count << " tabs, " << row.selected;
        if (row.notified) {
            EXPECT_EQ(changes, (std::vector<Change>{{row.expected, row.selected, row.count}}));
        } else {
            EXPECT_TRUE(changes.empty());
        }
    }
}

TEST_F(TabSetTest, HandlerThatEmptiesTheListLeavesNoSelection) {
    AddTabs(3);
    tabs.OnChange = [this](QObject*, int, bool&) { tabs.Clear(); };
    tabs.SetTabIndex(2);
    EXPECT_EQ(tabs.TabIndex(), -1);
}

TEST_F(TabSetTest, StripNeverTakesTheFocus) {
    EXPECT_EQ(tabs.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tabs.TabBar()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tabs.TabBar()->shape(), QTabBar::TriangularSouth);
}

TEST_F(TabSetTest, OverflowScrollsWithoutChangingTheSelection) {
    for (int i = 0; i < 12; ++i) {
        tabs.Add(QStringLiteral("192.168.100.%1").arg(i), nullptr);
    }
    tabs.SetTabIndex(0);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QTabBar* bar = tabs.TabBar();
    EXPECT_GT(bar->tabRect(11).right(), bar->width());
    tabs.SetTabIndex(11);
    // Bringing the selection into view moves the tabs; the click still goes
    // to the tab under the pointer.
    EXPECT_LT(bar->tabRect(11).right(), bar->width());
    changes.clear();
    const int visible = bar->tabAt(QPoint(bar->tabRect(11).left() - 5, 8));
    ASSERT_GE(visible, 0);
    Click(visible);
    EXPECT_EQ(changes, (std::vector<Change>{{visible, 11, 12}}));
}

} // namespace
