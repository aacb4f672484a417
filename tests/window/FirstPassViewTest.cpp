// A first pass over many interfaces: every tab reaches the strip's view,
// shown and in the table's order, although the view is filled only once.
#include "FormFixture.h"

#include <QTabBar>
#include <QTest>

TEST_F(FormTest, AFirstPassOverManyInterfacesFillsTheViewInTableOrder) {
    for (std::uint32_t index = 1; index <= 300; ++index) {
        tables.interfaces.push_back(ScriptedTables::Row(1000 - index));
        if (index % 2 == 0) {
            tables.addresses.push_back(
                ScriptedTables::Address(1000 - index, "10.1." + std::to_string(index / 256) + "." +
                                                          std::to_string(index % 256)));
        }
    }
    CreateForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Pass();

    QTabBar* bar = form->TrafficTabs->TabBar();
    ASSERT_EQ(form->TrafficTabs->Count(), 300);
    ASSERT_EQ(bar->count(), 300);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("tab " + std::to_string(i));
        EXPECT_EQ(Tab(i)->InterfaceIndex, 999u - static_cast<std::uint32_t>(i));
        EXPECT_EQ(bar->tabText(i), QString::fromStdString(Tab(i)->IPAddress));
        EXPECT_TRUE(bar->isTabVisible(i));
    }
    EXPECT_EQ(bar->tabText(1), " 10.  1.  0.  2");
    EXPECT_EQ(bar->tabText(0), "!not_found!");
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(CurrentTraffic, Tab(0));

    // One more interface later: appended to the view by itself.
    tables.interfaces.push_back(ScriptedTables::Row(5000));
    Pass();
    ASSERT_EQ(bar->count(), 301);
    EXPECT_TRUE(bar->isTabVisible(300));
    EXPECT_EQ(bar->tabRect(300).left(), bar->tabRect(299).right() + 1);
}
