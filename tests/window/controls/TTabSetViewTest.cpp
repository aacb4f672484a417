// What the tab strip shows and answers: the sheet-tab look, tabs as wide as
// their captions, the arrows, a strip of thousands of tabs, tool tips,
// context-menu requests and what screen readers see.
#include "TTabSet.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Samples the strip as drawn, at logical coordinates.
class TShot {
public:
    explicit TShot(QWidget& widget)
        : image_(widget.grab().toImage()), ratio_(image_.devicePixelRatio()) {}
    QColor At(qreal x, qreal y) const {
        return image_.pixelColor(
            QPoint(static_cast<int>((x + 0.5) * ratio_), static_cast<int>((y + 0.5) * ratio_)));
    }

private:
    QImage image_;
    qreal ratio_;
};

QToolButton* Arrow(TTabSet& tabs, Qt::ArrowType type) {
    for (QToolButton* arrow : tabs.findChildren<QToolButton*>()) {
        if (arrow->arrowType() == type) {
            return arrow;
        }
    }
    return nullptr;
}

class TabStripTest : public testing::Test {
protected:
    TabStripTest() {
        tabs.resize(473, 21);
        tabs.OnChange = [this](QObject*, int newTab, bool&) { changes.push_back(newTab); };
    }

    void Show() {
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }
    bool InSight(int index) const {
        const QRect r = tabs.TabRect(index);
        return r.left() >= 0 && r.right() < tabs.TabsRight();
    }
    void Click(int index) {
        QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.TabRect(index).center());
    }

    TTabSet tabs;
    std::vector<int> changes;
};

// A green selected tab, button-face others, no dark line along the top, and
// tabs that hang from the top edge: full width there, narrower at the bottom.
TEST_F(TabStripTest, TabsLookLikeSheetTabs) {
    tabs.Add("10.0.0.1", nullptr);
    tabs.Add("10.0.0.2", nullptr);
    tabs.SetTabIndex(0);
    const QColor face = tabs.palette().color(QPalette::Button);
    const TShot shot(tabs);
    const QRect selected = tabs.TabRect(0);
    const QRect other = tabs.TabRect(1);

    EXPECT_EQ(shot.At(selected.left() + 7, 3), tabs.SelectedColor);
    EXPECT_EQ(shot.At(other.left() + 7, 3), face);
    // The top of the tabs and of the strip: filled, not framed.
    EXPECT_EQ(shot.At(selected.left() + 7, 0), tabs.SelectedColor);
    EXPECT_EQ(shot.At(other.left() + 7, 0), face);
    EXPECT_EQ(shot.At(selected.left() + 3, 1), tabs.SelectedColor);
    EXPECT_EQ(shot.At(selected.left() + 1, selected.bottom() - 1), face) << "slanted side";
    // A dark bottom edge, and the strip's face below the tabs.
    EXPECT_LT(qGray(shot.At(selected.center().x(), selected.bottom()).rgb()),
              qGray(face.rgb()) - 40);
    EXPECT_LT(qGray(shot.At(other.center().x(), other.bottom()).rgb()), qGray(face.rgb()) - 40);
    EXPECT_EQ(shot.At(selected.center().x(), tabs.height() - 1), face);
    // The caption is drawn inside the tab.
    int ink = 0;
    for (int x = selected.left() + 9; x < selected.right() - 9; ++x) {
        ink += qGray(shot.At(x, selected.center().y()).rgb()) < 60 ? 1 : 0;
    }
    EXPECT_GT(ink, 3);
}

TEST_F(TabStripTest, EachTabIsAsWideAsItsCaption) {
    const QString captions[] = {"1", "10.0.0.1", "!not_found!", " 10.  1.  0.  2",
                                QString::fromUtf8("连接")};
    for (const QString& caption : captions) {
        tabs.Add(caption, nullptr);
    }
    const QFontMetrics metrics(tabs.font());
    const int padding = tabs.TabRect(0).width() - metrics.horizontalAdvance(captions[0]);
    EXPECT_GT(padding, 0);
    for (int i = 0; i < tabs.Count(); ++i) {
        SCOPED_TRACE(captions[i].toStdString());
        EXPECT_EQ(tabs.TabRect(i).width(), metrics.horizontalAdvance(captions[i]) + padding);
        if (i > 0) {
            EXPECT_EQ(tabs.TabRect(i).left(), tabs.TabRect(i - 1).right() + 1);
        }
    }
}

// Captions follow the interface's address: the tabs after a changed one
// move along, those before stay, and it looks as a strip made so.
TEST_F(TabStripTest, ACaptionThatChangesMovesTheTabsAfterIt) {
    for (const char* caption : {"10.0.0.1", "!not_found!", "10.0.0.3", "10.0.0.4"}) {
        tabs.Add(caption, nullptr);
    }
    tabs.SetTabIndex(3);
    const QRect first = tabs.TabRect(0);
    const QRect second = tabs.TabRect(1);
    const QRect last = tabs.TabRect(3);
    tabs.SetCaption(1, "192.168.100.200");
    EXPECT_EQ(tabs.Caption(1), "192.168.100.200");
    EXPECT_EQ(tabs.TabRect(0), first);
    const int grown = tabs.TabRect(1).width() - second.width();
    EXPECT_GT(grown, 0);
    EXPECT_EQ(tabs.TabRect(3), last.translated(grown, 0));
    EXPECT_TRUE(changes.size() == 1 && tabs.TabIndex() == 3) << "the selection stays";

    TTabSet made;
    made.resize(tabs.size());
    for (const char* caption : {"10.0.0.1", "192.168.100.200", "10.0.0.3", "10.0.0.4"}) {
        made.Add(caption, nullptr);
    }
    made.SetTabIndex(3);
    EXPECT_EQ(tabs.grab().toImage(), made.grab().toImage());

    // Indexes outside the list change nothing.
    tabs.SetCaption(4, "x");
    tabs.SetCaption(-1, "x");
    EXPECT_EQ(tabs.Count(), 4);
    EXPECT_EQ(tabs.grab().toImage(), made.grab().toImage());
}

TEST_F(TabStripTest, TheSelectedTabStaysInSightWhenACaptionBeforeItWidens) {
    for (int i = 0; i < 12; ++i) {
        tabs.Add(QStringLiteral("10.0.0.%1").arg(i), nullptr);
    }
    tabs.SetTabIndex(11);
    ASSERT_TRUE(InSight(11));
    tabs.SetCaption(tabs.FirstIndex(), QStringLiteral("192.168.200.200 and more"));
    EXPECT_TRUE(InSight(11));
}

// The arrows appear when the tabs no longer fit, step one tab, stop at both
// ends and never move the selection.
TEST_F(TabStripTest, ArrowsStepOneTabAndStopAtTheEnds) {
    Show();
    QToolButton* left = Arrow(tabs, Qt::LeftArrow);
    QToolButton* right = Arrow(tabs, Qt::RightArrow);
    ASSERT_TRUE(left && right);
    tabs.Add("10.0.0.1", nullptr);
    tabs.SetTabIndex(0);
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(tabs.TabsRight(), tabs.width());
    while (tabs.TabRect(tabs.Count() - 1).right() < tabs.width()) {
        tabs.Add(QStringLiteral("10.0.0.%1").arg(tabs.Count() + 1), nullptr);
    }
    tabs.Add("10.0.0.250", nullptr);
    ASSERT_TRUE(left->isVisible() && right->isVisible());
    // A pair at the right end.
    EXPECT_EQ(right->geometry().right(), tabs.width() - 1);
    EXPECT_LT(left->x(), right->x());
    EXPECT_EQ(tabs.TabsRight(), left->x());
    EXPECT_FALSE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());

    changes.clear();
    int steps = 0;
    while (right->isEnabled() && steps < 100) {
        const int first = tabs.FirstIndex();
        QTest::mouseClick(right, Qt::LeftButton);
        EXPECT_EQ(tabs.FirstIndex(), first + 1);
        ++steps;
    }
    EXPECT_TRUE(InSight(tabs.Count() - 1)) << "at the end the last tab is in sight";
    EXPECT_TRUE(left->isEnabled());
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(tabs.FirstIndex(), steps);
    while (left->isEnabled()) {
        QTest::mouseClick(left, Qt::LeftButton);
    }
    EXPECT_EQ(tabs.FirstIndex(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 0);

    tabs.Clear();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
}

// A machine with thousands of interfaces: the strip selects, scrolls to the
// selected tab and takes clicks on far tabs as with a few.
TEST_F(TabStripTest, AStripOfFourThousandTabs) {
    Show();
    tabs.BeginUpdate();
    for (int i = 0; i < 4000; ++i) {
        tabs.Add(i % 2 == 0 ? QStringLiteral("10.201.%1.%2").arg(i >> 8).arg(i & 255)
                            : QStringLiteral("!not_found!"),
                 nullptr);
    }
    tabs.SetTabIndex(0);
    tabs.EndUpdate();
    EXPECT_EQ(changes, std::vector<int>{0});
    EXPECT_EQ(tabs.FirstIndex(), 0);
    EXPECT_TRUE(InSight(0));
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->childCount(), 4002);
    EXPECT_TRUE(strip->child(3999)->state().offscreen);

    tabs.SetTabIndex(3999);
    EXPECT_TRUE(InSight(3999));
    EXPECT_GT(tabs.FirstIndex(), 3990);
    EXPECT_FALSE(Arrow(tabs, Qt::RightArrow)->isEnabled());
    EXPECT_FALSE(strip->child(3999)->state().offscreen);
    EXPECT_TRUE(strip->child(3999)->state().selected);

    tabs.SetTabIndex(2000);
    EXPECT_TRUE(InSight(2000));
    EXPECT_EQ(tabs.FirstIndex(), 2000) << "a tab to the left comes in at the left edge";
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(Arrow(tabs, Qt::LeftArrow), Qt::LeftButton);
    }
    EXPECT_EQ(tabs.FirstIndex(), 1997);
    EXPECT_EQ(tabs.TabIndex(), 2000);

    changes.clear();
    Click(1997);
    EXPECT_EQ(changes, std::vector<int>{1997});
    EXPECT_EQ(tabs.TabIndex(), 1997);
    EXPECT_EQ(TShot(tabs).At(tabs.TabRect(1997).left() + 7, 3), tabs.SelectedColor);
    Click(1999);
    EXPECT_EQ(tabs.TabIndex(), 1999);

    // One more interface: its tab goes after the last and the view stays.
    tabs.Add("10.201.99.99", nullptr);
    EXPECT_EQ(tabs.TabRect(4000).left(), tabs.TabRect(3999).right() + 1);
    EXPECT_EQ(tabs.FirstIndex(), 1997);
    EXPECT_TRUE(Arrow(tabs, Qt::RightArrow)->isEnabled());
}

TEST_F(TabStripTest, ToolTipIsTheHintOfTheTabUnderThePointer) {
    tabs.Add("!not_found!", nullptr);
    tabs.Add("!not_found!", nullptr);
    tabs.SetTabHint(1, "veth0 <peer>");
    Show();
    const QPoint onSecond = tabs.TabRect(1).center();
    QHelpEvent second(QEvent::ToolTip, onSecond, tabs.mapToGlobal(onSecond));
    QApplication::sendEvent(&tabs, &second);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "veth0 <peer>");

    const QPoint onFirst = tabs.TabRect(0).center();
    QHelpEvent first(QEvent::ToolTip, onFirst, tabs.mapToGlobal(onFirst));
    QApplication::sendEvent(&tabs, &first);
    QTRY_VERIFY(!QToolTip::isVisible());
}

// Right clicks (as the platform delivers them, through the window) and a
// request from the keyboard become Qt's context-menu request; TabAt names
// the tab, and the selection stays.
TEST_F(TabStripTest, ContextMenuRequestsNameTheTabAndKeepTheSelection) {
    for (const char* caption : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        tabs.Add(caption, nullptr);
    }
    tabs.SetTabIndex(1);
    Show();
    tabs.setContextMenuPolicy(Qt::CustomContextMenu);
    std::vector<int> asked;
    QObject::connect(&tabs, &QWidget::customContextMenuRequested, &tabs,
                     [&](const QPoint& at) { asked.push_back(tabs.TabAt(at)); });
    changes.clear();

    QTest::mouseClick(tabs.windowHandle(), Qt::RightButton, Qt::NoModifier,
                      tabs.TabRect(2).center());
    QTest::mouseClick(tabs.windowHandle(), Qt::RightButton, Qt::NoModifier,
                      QPoint(tabs.TabRect(2).right() + 10, 8));
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                   tabs.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&tabs, &fromKeyboard);

    EXPECT_EQ(asked, (std::vector<int>{2, -1, 1}));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabs.TabIndex(), 1);
}

// With the default policy the request goes on to the strip's parent, as any
// widget's does.
TEST(TabStripInAWindow, ContextMenuRequestReachesTheParent) {
    QWidget window;
    window.resize(500, 100);
    auto* tabs = new TTabSet(&window);
    tabs->setGeometry(10, 60, 473, 21);
    tabs->Add("10.0.0.1", nullptr);
    tabs->Add("10.0.0.2", nullptr);
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    std::vector<int> asked;
    QObject::connect(&window, &QWidget::customContextMenuRequested, &window, [&](const QPoint& at) {
        asked.push_back(tabs->TabAt(tabs->mapFrom(&window, at)));
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier,
                      tabs->mapTo(&window, tabs->TabRect(1).center()));
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(tabs->TabIndex(), -1);
}

TEST_F(TabStripTest, ScreenReadersSeeEachTabAsAPageTab) {
    const char* captions[] = {"10.0.0.1", "!not_found!", "!not_found!"};
    const char* hints[] = {"eth0", "veth1", ""};
    for (int i = 0; i < 3; ++i) {
        tabs.Add(captions[i], nullptr);
        tabs.SetTabHint(i, hints[i]);
    }
    tabs.SetTabIndex(1);
    Show();
    changes.clear();

    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::PageTabList);
    ASSERT_EQ(strip->childCount(), 3 + 2) << "the tabs, then the two arrows";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("tab " + std::to_string(i));
        QAccessibleInterface* tab = strip->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), captions[i]);
        EXPECT_EQ(tab->text(QAccessible::Description), hints[i]);
        EXPECT_EQ(tab->state().selected, i == 1);
        const QRect drawn = tabs.TabRect(i);
        EXPECT_EQ(tab->rect(), QRect(tabs.mapToGlobal(drawn.topLeft()), drawn.size()));
        EXPECT_EQ(strip->indexOfChild(tab), i);
        EXPECT_EQ(tab->parent(), strip);
        const QPoint centre = tabs.mapToGlobal(drawn.center());
        EXPECT_EQ(strip->childAt(centre.x(), centre.y()), tab);
    }
    for (int i : {3, 4}) {
        QAccessibleInterface* arrow = strip->child(i);
        ASSERT_NE(arrow, nullptr);
        EXPECT_NE(dynamic_cast<QToolButton*>(arrow->object()), nullptr);
        EXPECT_FALSE(arrow->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(strip->indexOfChild(arrow), i);
    }

    // Pressing a tab selects it through the notification.
    QAccessibleActionInterface* press = strip->child(2)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(tabs.TabIndex(), 2);

    // A tab's interface outlives the tab only as invalid.
    QAccessibleInterface* last = strip->child(2);
    tabs.Delete(2);
    EXPECT_FALSE(last->isValid());
    EXPECT_EQ(strip->childCount(), 2 + 2);
}

} // namespace
