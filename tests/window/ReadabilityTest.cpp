// What people and screen readers read from the window: a name for every
// control, tabs told apart by the interface's description, and texts wider
// than their edit read from the start.
#include "FormFixture.h"

#include "THistoryGraph.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <set>

namespace {

QString AccessibleText(QObject* object, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(kind) : QString();
}

QString Name(QObject* object) {
    return AccessibleText(object, QAccessible::Name);
}

// Readable failure messages.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The text a tool tip shows: Qt draws one that might be rich text as markup.
QString ShownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

TEST_F(FormTest, EveryControlIsNamedByItsCaptionOrWhatItShows) {
    tables.interfaces = {ScriptedTables::Row(1, 100, 200, 100000000, "eth0")};
    tables.addresses = {ScriptedTables::Address(1, "10.0.0.1")};
    CreateForm();
    Pass();
    const auto u = [](const char* text) { return QString::fromUtf8(text); };

    const struct {
        QWidget* control;
        QString name;
    } named[] = {
        {form->tsTraffic, u("流量监控")},
        {form->tsUsage, u("用量")},
        {form->tsAbout, u("关于")},
        {form->gbTime, u("时间")},
        {form->gbIN, u("下载")},
        {form->gbOUT, u("上传")},
        {form->StatusText, u("连接, 运行")},
        {form->BTNFreeze, u("暂停")},
        {form->BTNUnFreeze, u("继续")},
        {form->BTNExit, u("退出")},
        {form->cbOnTop, u("总在最前")},
        {form->ClearCountersButton, u("Clear counters")},
        {form->RemoveInactiveButton, u("Remove")},
        {form->Image1, u("Ostrel")},
        {form->Label1, u("Ostrel")},
        {form->Label2, u("(Ver 2.8)")},
        {form->Label5, u("主页:")},
        {form->Label6, u("邮箱:")},
        {form->RzURLLabel4, form->RzURLLabel4->text()},
        {form->RzURLLabel1, form->RzURLLabel1->text()},
        {form->tsHistory, u("历史")},
        {form->sbFiveMinutes, u("5 分钟")},
        {form->sbOneHour, u("1 小时")},
        {form->HistoryGraph, u("历史图表")},
    };
    std::set<QWidget*> checked;
    for (const auto& c : named) {
        EXPECT_EQ(Utf8(Name(c.control)), Utf8(c.name)) << c.control->objectName().toStdString();
        checked.insert(c.control);
    }

    // An edit is named by its label's caption and reads its figure as value.
    for (TLabeledEdit* edit : form->tsTraffic->findChildren<TLabeledEdit*>()) {
        SCOPED_TRACE(edit->objectName().toStdString());
        EXPECT_FALSE(edit->EditLabel()->text().isEmpty());
        EXPECT_EQ(Utf8(Name(edit)), Utf8(edit->EditLabel()->text()));
        EXPECT_EQ(Utf8(AccessibleText(edit, QAccessible::Value)), Utf8(edit->text()));
        checked.insert(edit);
    }
    EXPECT_EQ(Utf8(form->ledSpeed->accessibleName()), "速度")
        << "the Chinese caption, not the layout's";

    // Frames and strips that only hold other controls need no name of their
    // own: the controls and tabs inside them carry the names.
    const std::set<QWidget*> holders = {form->pnlMain, form->pnlBottom, form->pc, form->GroupBox,
                                        form->TrafficTabs};
    EXPECT_EQ(checked.size() + holders.size(), 42u) << "every control of the window, listed once";
    // A control added later, or one of Qt's own parts, needs a name as well.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty() && checked.count(widget) == 0 &&
            holders.count(widget) == 0) {
            EXPECT_FALSE(Name(widget).isEmpty()) << widget->objectName().toStdString();
        }
    }

    QAccessibleInterface* pageTabs = QAccessible::queryAccessibleInterface(form->pc->TabBar());
    ASSERT_NE(pageTabs, nullptr);
    // The tabs come first, then the bar's two scroll buttons.
    const std::vector<std::string> pages = {"流量监控", "历史", "用量", "关于"};
    ASSERT_EQ(pageTabs->childCount(), static_cast<int>(pages.size()) + 2);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(Utf8(pageTabs->child(static_cast<int>(i))->text(QAccessible::Name)), pages[i]);
    }
}

TEST(AccessibleNames, FollowTheCaptionOfALabelledEditAndOfAPage) {
    QWidget parent;
    auto* edit = new TLabeledEdit(&parent);
    for (const char* caption : {"Speed", "速度", "MAC地址"}) {
        edit->SetLabelCaption(QString::fromUtf8(caption));
        EXPECT_EQ(Utf8(Name(edit)), caption);
    }

    TPageControl pages(&parent);
    auto* page = new TTabSheet;
    pages.AddPage(page, QStringLiteral("About..."));
    EXPECT_EQ(Utf8(Name(page)), "About...");
    pages.SetPageCaption(page, QString::fromUtf8("关于"));
    EXPECT_EQ(Utf8(Name(page)), "关于");
}

// Interfaces without an IPv4 address share the caption "!not_found!"; the
// description, the tool tip's first line, tells them apart, shown as it
// stands even when it looks like markup.
TEST_F(FormTest, TabsCarryTheInterfaceDescriptionAsPlainToolTip) {
    const char* descriptions[] = {
        "eth0", "<b>wlan0</b>", "Intel(R) <Ethernet> Adapter & Co", "bond0 &amp; <i>slave</i>", "",
    };
    tables.interfaces.clear();
    for (std::uint32_t i = 0; i < std::size(descriptions); ++i) {
        tables.interfaces.push_back(ScriptedTables::Row(10 + i, 0, 0, 10, descriptions[i]));
    }
    tables.addresses = {ScriptedTables::Address(12, "10.0.0.12")};
    CreateForm();
    Pass();

    TTabSet& tabs = *form->TrafficTabs;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(accessible, nullptr);
    const auto expectDescriptions = [&] {
        ASSERT_EQ(accessible->childCount(), tabs.Count() + 2) << "the tabs and two scroll buttons";
        for (int i = 0; i < tabs.Count(); ++i) {
            const QString description = QString::fromStdString(Tab(i)->Description);
            SCOPED_TRACE(description.toStdString());
            EXPECT_EQ(Utf8(ShownToolTip(tabs.TabHint(i)).section(QLatin1Char('\n'), 0, 0)),
                      Utf8(description));
            EXPECT_EQ(accessible->child(i)->role(), QAccessible::PageTab);
            EXPECT_EQ(Utf8(accessible->child(i)->text(QAccessible::Name)), Utf8(tabs.Caption(i)));
            EXPECT_EQ(Utf8(accessible->child(i)->text(QAccessible::Description)),
                      Utf8(tabs.TabHint(i)));
        }
    };
    expectDescriptions();
    EXPECT_EQ(tabs.Caption(0), "!not_found!");
    EXPECT_EQ(tabs.Caption(1), "!not_found!");
    EXPECT_NE(Utf8(tabs.TabHint(0)), Utf8(tabs.TabHint(1)));

    // The descriptions move with their tabs when one is removed.
    tabs.SetTabIndex(1);
    tables.Remove(11);
    Pass();
    form->RemoveInactiveButtonClick(form->RemoveInactiveButton);
    ASSERT_EQ(tabs.Count(), 4);
    EXPECT_EQ(Tab(1)->Description, descriptions[2]);
    expectDescriptions();
}

// A full physical address is a little wider than its edit with some fonts,
// and a description can be much wider: both show their beginning, also when
// the text changes while the window is shown.
TEST_F(FormTest, TextsWiderThanTheirEditShowTheirStart) {
    const std::string longDescription(120, 'W');
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 10, longDescription),
                         ScriptedTables::Row(2, 0, 0, 10, "eth1")};
    CreateForm();
    form->show();
    Pass();
    for (int tab : {0, 1, 0}) {
        form->TrafficTabs->SetTabIndex(tab);
        for (TLabeledEdit* edit : {form->ledAdapterDescription, form->ledMACAddress}) {
            SCOPED_TRACE(edit->objectName().toStdString());
            ASSERT_FALSE(edit->text().isEmpty());
            EXPECT_EQ(edit->cursorPosition(), 0);
        }
    }
    EXPECT_GT(QFontMetrics(form->ledAdapterDescription->font())
                  .horizontalAdvance(form->ledAdapterDescription->text()),
              form->ledAdapterDescription->width())
        << "the case needs a text wider than the edit";
}
