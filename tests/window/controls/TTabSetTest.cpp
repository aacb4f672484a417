// The selection rules of the tab strip, seen through a recording OnChange
// handler, and mouse clicks on the drawn tabs.
#include "TTabSet.h"

#include <QTest>
#include <QToolButton>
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
    // Equality over all three fields lets a test compare the whole recorded vector at once, so a
    // missing, extra or reordered notification fails just as a wrong value does.
    bool operator==(const Change&) const = default;
};

// The colour the strip shows inside tab `index`, left of its caption.
QColor FillOf(TTabSet& tabs, int index) {
    const QImage image = tabs.grab().toImage();
    const QRect r = tabs.TabRect(index);
    // The grabbed image is in device pixels while TabRect is in widget coordinates, so the sample
    // point has to be scaled. With a ratio of 2 and a tab starting at 10, the pixel read is (34,
    // 6).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(qRound((r.left() + 7) * ratio), qRound(3 * ratio)));
}

// The handler installed here records each announcement and then answers with `allow`, so a test
// refuses changes by clearing that flag. Tests that assign their own OnChange lose the checks on
// the sender and on the initial value of allowChange.
class TabSetTest : public testing::Test {
protected:
    TabSetTest() {
        tabs.resize(300, 21);
        tabs.OnChange = [this](QObject* sender, int newTab, bool& allowChange) {
            EXPECT_EQ(sender, &tabs);
            EXPECT_TRUE(allowChange);
            // Recorded before the answer is given, so refused changes are counted too.
            changes.push_back({newTab, tabs.TabIndex(), tabs.Count()});
            allowChange = allow;
        };
    }

    // Caption and record both come from the count before the tab is added: captions start at 1 and
    // records at 0. Repeated calls carry on the numbering, so AddTabs(1) and then AddTabs(2) give
    // "1", "2", "3" with records 0 to 2.
    void AddTabs(int n) {
        for (int i = 0; i < n; ++i) {
            tabs.Add(QString::number(tabs.Count() + 1), Record(tabs.Count()));
        }
    }
    // Stand-ins for records: the strip only stores and returns the pointers.
    TTraffic* Record(int i) { return reinterpret_cast<TTraffic*>(&fakeRecords[i]); }

    // A click where the strip draws the tab.
    void Click(int index) {
        QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.TabRect(index).center());
    }

    TTabSet tabs;
    std::vector<Change> changes;
    bool allow = true;
    // Each element gives a distinct, suitably aligned address to pass off as a record. Record()
    // does no range check, so a test using it can add at most 16 tabs at a time.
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
    EXPECT_EQ(tabs.TabAt(tabs.TabRect(2).center()), 2) << "the new tab is drawn after the others";
    // QRect::right() is the last column inside the rectangle, so right() + 1 means that the tabs
    // touch without a gap or an overlap.
    EXPECT_EQ(tabs.TabRect(2).left(), tabs.TabRect(1).right() + 1);
}

TEST_F(TabSetTest, SettingThePresentIndexDoesNothing) {
    // On an empty strip -1 is already the present index, so this is the no-change case without a
    // selection.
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
    // The last row removes the selection: going to -1 is announced like a move to another tab.
    const Row rows[] = {{-1, 0}, {-1, 2}, {0, 2}, {2, 0}, {1, -1}};
    for (const Row& row : rows) {
        // The handler is detached while the starting state is built, so that setting `before` is
        // not recorded. It is attached again only for the one change under test.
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
    // One accepted change to tab 1 and three refused ones: the direct call, the click and the step
    // back. A refusal does not stop the handler from being asked.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(FillOf(tabs, 1), tabs.SelectedColor) << "the refused tabs are not drawn selected";
    EXPECT_NE(FillOf(tabs, 0), tabs.SelectedColor);
    EXPECT_NE(FillOf(tabs, 2), tabs.SelectedColor);
}

TEST_F(TabSetTest, IndexOutsideTheListIsIgnored) {
    AddTabs(2);
    // With two tabs, 2 is the first index past the end. Below, -2 is out of range as well, unlike
    // -1, which stands for no selection.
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
    EXPECT_EQ(FillOf(tabs, 2), tabs.SelectedColor);
    EXPECT_NE(FillOf(tabs, 0), tabs.SelectedColor);
}

TEST_F(TabSetTest, ClickWithNoSelectionSelectsTheTabClicked) {
    AddTabs(2);
    EXPECT_NE(FillOf(tabs, 0), tabs.SelectedColor) << "no tab is drawn selected";
    Click(0);
    EXPECT_EQ(changes, (std::vector<Change>{{0, -1, 2}}));
    EXPECT_EQ(tabs.TabIndex(), 0);
}

TEST_F(TabSetTest, ClickOnTheSelectedTabRaisesNothing) {
    AddTabs(3);
    tabs.SetTabIndex(1);
    changes.clear();
    Click(1);
    QTest::mouseDClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.TabRect(1).center());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
}

TEST_F(TabSetTest, WheelAndKeysDoNotMoveTheSelection) {
    AddTabs(3);
    tabs.SetTabIndex(1);
    changes.clear();
    const QPointF at = tabs.TabRect(1).center();
    // One wheel notch each way. The middle tab is selected, so a move in either direction would
    // have a tab to land on and would show up.
    for (int delta : {120, -120}) {
        QWheelEvent wheel(at, tabs.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&tabs, &wheel);
    }
    QTest::keyClick(&tabs, Qt::Key_Right);
    QTest::keyClick(&tabs, Qt::Key_Left);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(FillOf(tabs, 1), tabs.SelectedColor);
}

// Only the left button selects, and the places beside and below the tabs
// belong to no tab.
TEST_F(TabSetTest, OtherButtonsAndPlacesBesideTheTabsSelectNothing) {
    AddTabs(3);
    tabs.SetTabIndex(1);
    changes.clear();
    // These clicks go to tab 0 while tab 1 is selected. On the selected tab they would prove
    // nothing, since even a left click there raises no change.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(&tabs, button, Qt::NoModifier, tabs.TabRect(0).center());
    }
    const QPoint besideTheLast(tabs.TabRect(2).right() + 5, 8);
    // The bottom row of the strip, straight under the first tab's centre, so only the height can
    // make the point miss the tab.
    const QPoint belowTheTabs(tabs.TabRect(0).center().x(), tabs.height() - 1);
    EXPECT_EQ(tabs.TabAt(besideTheLast), -1);
    EXPECT_EQ(tabs.TabAt(belowTheTabs), -1);
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, besideTheLast);
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, belowTheTabs);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
}

TEST_F(TabSetTest, ClearEmptiesWithoutNotification) {
    AddTabs(3);
    tabs.SetTabIndex(2);
    changes.clear();
    tabs.Clear();
    EXPECT_EQ(tabs.Count(), 0);
    EXPECT_EQ(tabs.TabIndex(), -1);
    EXPECT_TRUE(tabs.TabRect(0).isNull());
    EXPECT_EQ(tabs.TabAt(QPoint(5, 8)), -1) << "no tab is drawn any more";
    EXPECT_TRUE(changes.empty());
}

TEST_F(TabSetTest, DeleteKeepsTheNumberWhileValidElseTakesTheLast) {
    struct Row {
        int count;
        int selected;
        int deleted;
        int selectedAfter;
    };
    // In {3, 1, 1, 1} number 1 stays valid and now means the former third tab. In {3, 2, 0, 1}
    // number 2 is past the end, so the last tab is taken, which here is the same tab as before. In
    // {2, 1, 5, 1} the index to delete does not exist and nothing changes.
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
        // Read before the delete, so the index is translated back: tabs at or after the deleted
        // place move down by one. For {3, 1, 1, 1} this reads caption 2, "3"; for {3, 2, 2, 1} it
        // reads caption 1, "2".
        const QString survivor = tabs.Caption(
            row.selectedAfter >= row.deleted ? row.selectedAfter + 1 : row.selectedAfter);
        tabs.Delete(row.deleted);
        EXPECT_EQ(tabs.TabIndex(), row.selectedAfter)
            << row.count << " tabs, " << row.selected << " selected, " << row.deleted << " deleted";
        EXPECT_TRUE(changes.empty());
        // The strip draws exactly the tabs that are left.
        const int last = tabs.Count() - 1;
        // Deleting the only tab leaves `last` at -1, and then the place where the first tab was
        // must belong to no tab.
        if (last >= 0) {
            EXPECT_EQ(tabs.TabAt(tabs.TabRect(last).center()), last);
            EXPECT_EQ(tabs.TabAt(QPoint(tabs.TabRect(last).right() + 2, 8)), -1);
        } else {
            EXPECT_EQ(tabs.TabAt(QPoint(5, 8)), -1);
        }
        // The caption is compared only when a selection remains and a tab was really removed; the
        // translation above does not hold for an ignored delete.
        if (row.selectedAfter >= 0 && row.deleted < row.count) {
            EXPECT_EQ(tabs.Caption(tabs.TabIndex()), survivor);
        }
    }
}

// What is drawn after a delete is what a strip made with the tabs left
// draws: captions, widths and the selection moved along.
TEST_F(TabSetTest, DeleteMovesTheDrawnTabs) {
    tabs.Add("1", nullptr);
    tabs.Add("10.0.0.2", nullptr);
    tabs.Add("!not_found!", nullptr);
    // The last of three is selected and the first deleted, so the selection becomes 1 and still
    // names "!not_found!". The captions differ in length, so widths left at their old places would
    // show in the picture.
    tabs.SetTabIndex(2);
    tabs.Delete(0);

    TTabSet fresh;
    // QImage equality includes the dimensions, so both strips must have the same size before their
    // pixels can match.
    fresh.resize(tabs.size());
    fresh.Add("10.0.0.2", nullptr);
    fresh.Add("!not_found!", nullptr);
    fresh.SetTabIndex(1);
    EXPECT_EQ(tabs.TabIndex(), 1);
    EXPECT_EQ(tabs.grab().toImage(), fresh.grab().toImage());
}

TEST_F(TabSetTest, SelectPreviousStepsBackAndWraps) {
    struct Row {
        int count;
        int selected;
        int expected;
        bool notified;
    };
    // With fewer than two tabs nothing moves and nothing is announced. {2, 0, 1} wraps from the
    // first tab to the last, and {3, -1, 2} shows that stepping back without a selection also
    // takes the last.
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
    // The list is emptied while SetTabIndex(2) is still waiting for the answer, and allowChange
    // stays true. Index 2 was valid when the call began but no longer is, so it must not be stored
    // afterwards.
    tabs.OnChange = [this](QObject*, int, bool&) { tabs.Clear(); };
    tabs.SetTabIndex(2);
    EXPECT_EQ(tabs.TabIndex(), -1);
}

TEST_F(TabSetTest, StripAndItsArrowsNeverTakeTheFocus) {
    EXPECT_EQ(tabs.focusPolicy(), Qt::NoFocus);
    // The scroll arrows are child widgets with a focus policy of their own, so the strip's policy
    // does not cover them.
    const auto arrows = tabs.findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    for (const QToolButton* arrow : arrows) {
        EXPECT_EQ(arrow->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(TabSetTest, OverflowScrollsWithoutChangingTheSelection) {
    for (int i = 0; i < 12; ++i) {
        tabs.Add(QStringLiteral("192.168.100.%1").arg(i), nullptr);
    }
    tabs.SetTabIndex(0);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    // Proves that the captions really overflow the strip; otherwise selecting the last tab would
    // need no scrolling and the checks below would be empty.
    EXPECT_GT(tabs.TabRect(11).right(), tabs.width());
    tabs.SetTabIndex(11);
    // Bringing the selection into view moves the tabs; the click still goes
    // to the tab under the pointer.
    EXPECT_LT(tabs.TabRect(11).right(), tabs.TabsRight());
    changes.clear();
    // Tabs touch, so a point 5 pixels left of the last tab lies in a neighbour that is in view
    // after the scroll. The index is asked of the strip because it depends on the scroll position.
    const int visible = tabs.TabAt(QPoint(tabs.TabRect(11).left() - 5, 8));
    ASSERT_GE(visible, 0);
    Click(visible);
    EXPECT_EQ(changes, (std::vector<Change>{{visible, 11, 12}}));
}

} // namespace
