// Batched changes of the tab strip: the list changes at once, the view once
// at the end, and a view filled in one go looks and answers clicks as one
// filled tab by tab.
#include "TTabSet.h"

#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

class TabSetUpdateTest : public testing::Test {
protected:
    TabSetUpdateTest() {
        tabs.resize(300, 21);
        tabs.OnChange = [this](QObject*, int newTab, bool&) { changes.push_back(newTab); };
    }

    void Add(int n) {
        for (int i = 0; i < n; ++i) {
            tabs.Add(QString::number(tabs.Count() + 1), nullptr);
        }
    }

    // Every tab of the view: its text, shown, and laid out left to right.
    void ExpectViewMatches() {
        QTabBar* bar = tabs.TabBar();
        ASSERT_EQ(bar->count(), tabs.Count());
        int right = -1;
        for (int i = 0; i < tabs.Count(); ++i) {
            SCOPED_TRACE("tab " + std::to_string(i));
            EXPECT_EQ(bar->tabText(i), tabs.Caption(i));
            EXPECT_EQ(bar->tabToolTip(i), tabs.TabHint(i));
            EXPECT_TRUE(bar->isTabVisible(i));
            const QRect rect = bar->tabRect(i);
            EXPECT_FALSE(rect.isEmpty());
            EXPECT_GT(rect.left(), right);
            right = rect.right();
        }
        if (tabs.TabIndex() >= 0) {
            EXPECT_EQ(bar->currentIndex(), tabs.TabIndex());
        }
    }

    TTabSet tabs;
    std::vector<int> changes;
};

TEST_F(TabSetUpdateTest, TheListChangesAtOnceTheViewAtTheEnd) {
    Add(2);
    tabs.BeginUpdate();
    Add(3);
    tabs.SetTabHint(4, "fifth");
    EXPECT_EQ(tabs.Count(), 5);
    EXPECT_EQ(tabs.TabBar()->count(), 2) << "the view waits for the end of the update";

    // Selection rules hold inside an update: the notification comes at once.
    tabs.SetTabIndex(3);
    EXPECT_EQ(changes, std::vector<int>{3});
    EXPECT_EQ(tabs.TabIndex(), 3);

    tabs.EndUpdate();
    ExpectViewMatches();
    EXPECT_EQ(tabs.TabBar()->tabToolTip(4), "fifth");
}

TEST_F(TabSetUpdateTest, OnlyTheOutermostEndUpdateBringsTheViewUpToDate) {
    tabs.BeginUpdate();
    tabs.BeginUpdate();
    Add(4);
    tabs.EndUpdate();
    EXPECT_EQ(tabs.TabBar()->count(), 0);
    tabs.EndUpdate();
    ExpectViewMatches();

    // An EndUpdate without a BeginUpdate is ignored; later changes show at once.
    tabs.EndUpdate();
    Add(1);
    EXPECT_EQ(tabs.TabBar()->count(), 5);
}

TEST_F(TabSetUpdateTest, ManyTabsAtOnceOnAShownStrip) {
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    // As the first polling pass over many interfaces adds them.
    for (const int count : {1, 2, 400}) {
        SCOPED_TRACE(std::to_string(count) + " tabs");
        tabs.Clear();
        tabs.BeginUpdate();
        Add(count);
        tabs.SetTabIndex(0);
        tabs.EndUpdate();
        ExpectViewMatches();
        EXPECT_TRUE(tabs.TabBar()->isVisible());
    }

    // A click still selects the tab under the mouse.
    changes.clear();
    QTabBar* bar = tabs.TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(tabs.TabIndex(), 2);

    // And emptying a shown strip of many tabs empties the view.
    tabs.Clear();
    EXPECT_EQ(bar->count(), 0);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(TabSetUpdateTest, TabsGrowWithTheFont) {
    Add(1);
    QTabBar* bar = tabs.TabBar();
    const int narrow = bar->tabRect(0).width();
    QFont font = bar->font();
    font.setPointSize(font.pointSize() * 3);
    bar->setFont(font);
    EXPECT_GT(bar->tabRect(0).width(), narrow) << "widths measured in the old font were kept";
}

} // namespace
