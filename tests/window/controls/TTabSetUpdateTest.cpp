// Batched changes of the tab strip: the list changes at once, the strip
// scrolls and repaints once at the end, and a strip filled in one go looks
// and answers clicks as one filled tab by tab.
#include "TTabSet.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts the strip's paint events.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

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

    void Show() {
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }

    bool InSight(int index) const {
        const QRect r = tabs.TabRect(index);
        return r.left() >= 0 && r.right() < tabs.TabsRight();
    }

    // Every tab laid out left to right, one after the other; those in sight
    // answer for their place; the arrows are shown exactly when the tabs do
    // not all fit.
    void ExpectLayoutMatches() {
        int right = tabs.TabRect(0).left() - 1;
        bool overflow = false;
        for (int i = 0; i < tabs.Count(); ++i) {
            SCOPED_TRACE("tab " + std::to_string(i));
            const QRect rect = tabs.TabRect(i);
            EXPECT_FALSE(rect.isEmpty());
            EXPECT_EQ(rect.left(), right + 1);
            right = rect.right();
            overflow = overflow || rect.right() >= tabs.width() || rect.left() < 0;
            if (InSight(i)) {
                EXPECT_EQ(tabs.TabAt(rect.center()), i);
            }
        }
        for (const QToolButton* arrow : tabs.findChildren<QToolButton*>()) {
            EXPECT_EQ(!arrow->isHidden(), overflow);
        }
        if (tabs.TabIndex() >= 0) {
            EXPECT_TRUE(InSight(tabs.TabIndex()));
        }
    }

    TTabSet tabs;
    std::vector<int> changes;
};

TEST_F(TabSetUpdateTest, TheListChangesAtOnceTheViewAtTheEnd) {
    Show();
    Add(2);
    QCoreApplication::processEvents();
    TPaintCounter counter(&tabs);
    tabs.BeginUpdate();
    Add(30);
    tabs.SetTabHint(4, "fifth");
    EXPECT_EQ(tabs.Count(), 32);
    EXPECT_EQ(tabs.TabHint(4), "fifth");

    // Selection rules hold inside an update: the notification comes at once.
    tabs.SetTabIndex(31);
    EXPECT_EQ(changes, std::vector<int>{31});
    EXPECT_EQ(tabs.TabIndex(), 31);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs.FirstIndex(), 0) << "the strip waits for the end of the update to scroll";
    EXPECT_EQ(counter.paints, 0) << "and to repaint";

    tabs.EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_GT(tabs.FirstIndex(), 0);
    EXPECT_GE(counter.paints, 1);
    ExpectLayoutMatches();
}

TEST_F(TabSetUpdateTest, OnlyTheOutermostEndUpdateBringsTheViewUpToDate) {
    tabs.BeginUpdate();
    tabs.BeginUpdate();
    Add(40);
    tabs.SetTabIndex(39);
    tabs.EndUpdate();
    EXPECT_EQ(tabs.FirstIndex(), 0);
    tabs.EndUpdate();
    EXPECT_TRUE(InSight(39));
    ExpectLayoutMatches();

    // An EndUpdate without a BeginUpdate is ignored; later changes show at once.
    tabs.EndUpdate();
    tabs.SetTabIndex(0);
    EXPECT_EQ(tabs.FirstIndex(), 0);
    EXPECT_TRUE(InSight(0));
}

TEST_F(TabSetUpdateTest, ManyTabsAtOnceOnAShownStrip) {
    Show();
    // As the first polling pass over many interfaces adds them.
    for (const int count : {1, 2, 400}) {
        SCOPED_TRACE(std::to_string(count) + " tabs");
        tabs.Clear();
        tabs.BeginUpdate();
        Add(count);
        tabs.SetTabIndex(0);
        tabs.EndUpdate();
        ExpectLayoutMatches();
        EXPECT_EQ(tabs.FirstIndex(), 0);
    }

    // A click still selects the tab under the mouse.
    changes.clear();
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.TabRect(2).center());
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(tabs.TabIndex(), 2);

    // And emptying a shown strip of many tabs empties it.
    tabs.Clear();
    EXPECT_EQ(tabs.TabAt(QPoint(5, 8)), -1);
    for (const QToolButton* arrow : tabs.findChildren<QToolButton*>()) {
        EXPECT_TRUE(arrow->isHidden());
    }
}

TEST_F(TabSetUpdateTest, TabsGrowWithTheFont) {
    Add(1);
    const int narrow = tabs.TabRect(0).width();
    QFont font = tabs.font();
    font.setPointSize(font.pointSize() * 3);
    tabs.setFont(font);
    EXPECT_GT(tabs.TabRect(0).width(), narrow) << "widths measured in the old font were kept";
}

} // namespace
