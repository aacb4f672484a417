// A first pass over many interfaces: every tab reaches the strip, in the
// table's order, although the strip lays itself out only once.
#include "FormFixture.h"

#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <vector>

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

    TTabSet& tabs = *form->TrafficTabs;
    ASSERT_EQ(tabs.Count(), 300);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("tab " + std::to_string(i));
        EXPECT_EQ(Tab(i)->InterfaceIndex, 999u - static_cast<std::uint32_t>(i));
        EXPECT_EQ(tabs.Caption(i), QString::fromStdString(Tab(i)->IPAddress));
    }
    EXPECT_EQ(tabs.Caption(1), " 10.  1.  0.  2");
    EXPECT_EQ(tabs.Caption(0), "!not_found!");
    EXPECT_EQ(tabs.TabIndex(), 0);
    EXPECT_EQ(CurrentTraffic, Tab(0));

    // Stepping through the strip with its right arrow brings every tab into
    // sight, in the table's order, each under its own place.
    QToolButton* right = nullptr;
    for (QToolButton* arrow : tabs.findChildren<QToolButton*>()) {
        right = arrow->arrowType() == Qt::RightArrow ? arrow : right;
    }
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(right->isVisible());
    std::vector<bool> seen(300, false);
    for (int step = 0; step <= 300; ++step) {
        for (int i = tabs.FirstIndex(); i < tabs.Count(); ++i) {
            const QRect place = tabs.TabRect(i);
            if (place.right() >= tabs.TabsRight()) {
                break;
            }
            EXPECT_EQ(tabs.TabAt(place.center()), i);
            seen[static_cast<std::size_t>(i)] = true;
        }
        if (!right->isEnabled()) {
            break;
        }
        QTest::mouseClick(right, Qt::LeftButton);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 300);
    EXPECT_EQ(tabs.TabIndex(), 0) << "scrolling selects nothing";

    // One more interface later: appended after the others by itself.
    tables.interfaces.push_back(ScriptedTables::Row(5000));
    Pass();
    ASSERT_EQ(tabs.Count(), 301);
    EXPECT_EQ(tabs.TabRect(300).left(), tabs.TabRect(299).right() + 1);
    EXPECT_TRUE(right->isEnabled()) << "the new tab lies beyond the last one in sight";
}
