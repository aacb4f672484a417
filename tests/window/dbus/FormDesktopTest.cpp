// The window with its desktop companions on a private session bus: the
// tray icon it makes (registered with a watcher there first or later, its
// tool tip, its click, its menu), the window never hidden without a tray,
// --minimized, the mini meter from the menus, and allowance notifications
// once per level, also across a restart.
#include "FormFixture.h"
#include "RateUnit.h"
#include "TMiniMeter.h"
#include "TTrayIcon.h"
#include "TestBusCalls.h"
#include "TestNotificationServer.h"
#include "TestStatusNotifierWatcher.h"

#include "DataFolder.h"
#include "DisplayText.h"
#include "Language.h"
#include "TRzBitBtn.h"
#include "TUsageView.h"
#include "WindowSettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// A window is built against a test watcher that plays the panel's part: it reads the tray item's
// tool tip and menu over the bus and sends clicks back, and the tests then look at the form
// itself. StartWithTray brings up watcher and form and keeps the item's name, which MenuItem and
// Click use to find entries by their label. Settings and data go to temporary folders that last
// for one test, so form.reset() followed by CreateForm() acts as a restart. What arrives over the
// bus takes time, hence WaitFor for an expected change and RunEventsFor before checking that
// nothing happened.
QString Label(const TSeenMenuItem& item) {
    return item.properties.value(QStringLiteral("label")).toString();
}

bool Checked(const TSeenMenuItem& item) {
    // An entry without the property reads as 0, and so as unticked.
    return item.properties.value(QStringLiteral("toggle-state")).toInt() == 1;
}

class FormDesktopTest : public FormTest {
protected:
    // The old value is read in the initialiser, before the body overwrites the variable.
    FormDesktopTest() : configBefore_(qgetenv("XDG_CONFIG_HOME")) {
        // Start at login writes where this test looks, never into the user's.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }
    ~FormDesktopTest() override {
        // The form belongs to the base class and would otherwise outlive this class's members. It
        // goes first, while the watcher, the folders and the changed environment it works with are
        // still there.
        form.reset();
        // A test that switched to English must not leave it to the next, which looks for Chinese
        // labels.
        UseLanguage(TLanguage::Chinese);
        // If the variable was unset before, it is now empty, which the XDG base directory rules
        // treat the same way.
        qputenv("XDG_CONFIG_HOME", configBefore_);
    }

    // Returns void because the ASSERT macros leave the function with a plain return.
    void StartWithTray() {
        ASSERT_TRUE(watcher.Start());
        CreateForm();
        ASSERT_NE(form->TrayIcon(), nullptr);
        ASSERT_TRUE(WaitFor([this] { return form->HasTray(); }));
        // The form knowing of a tray and the watcher listing the item are two events, so each is
        // waited for before the item's name is read.
        ASSERT_TRUE(WaitFor([this] { return watcher.Items().size() == 1; }));
        item = watcher.Items().value(0);
    }

    // The item of the menu whose label is `label`, at the top level.
    std::optional<TSeenMenuItem> MenuItem(const QString& label) {
        // The layout is fetched anew on each call, so a changed label or tick is seen. The result
        // is empty when there is no layout or no such label; submenus are not searched.
        const std::optional<TSeenMenuItem> root = watcher.MenuLayout(item);
        if (!root) {
            return std::nullopt;
        }
        for (const TSeenMenuItem& child : root->children) {
            if (Label(child) == label) {
                return child;
            }
        }
        return std::nullopt;
    }

    // False when the entry is missing as well as when the event fails, so one ASSERT covers both.
    bool Click(const QString& label) {
        const std::optional<TSeenMenuItem> found = MenuItem(label);
        return found && watcher.MenuEvent(item, found->id, QStringLiteral("clicked"));
    }

    TTestStatusNotifierWatcher watcher;
    QString item;
    QTemporaryDir config_;
    QTemporaryDir data_;
    // Has to follow data_, whose path it takes; it is also undone before that folder is removed.
    TDataFolderScope dataScope_{data_.path()};

private:
    QByteArray configBefore_;
};

TEST_F(FormDesktopTest, IconRegistersWithAWatcherThereFirstOrLater) {
    for (const bool watcherFirst : {true, false}) {
        SCOPED_TRACE(watcherFirst);
        if (watcherFirst) {
            ASSERT_TRUE(watcher.Start());
        }
        CreateForm();
        ASSERT_NE(form->TrayIcon(), nullptr);
        if (!watcherFirst) {
            // Gives the form time to find that there is no watcher, so that the one started next
            // really comes later.
            RunEventsFor(200);
            EXPECT_FALSE(form->HasTray());
            ASSERT_TRUE(watcher.Start());
        }
        ASSERT_TRUE(WaitFor([this] { return form->HasTray(); }));
        ASSERT_TRUE(WaitFor([this] { return watcher.Items().size() == 1; }));
        // The panel has a picture to show from the start.
        EXPECT_TRUE(
            WaitFor([this] { return watcher.IconPixmaps(watcher.Items().value(0)).size() == 1; }));
        form.reset();
        // The item has to vanish with its form. The watcher is stopped only after that, so the
        // second round begins without leftovers.
        ASSERT_TRUE(WaitFor([this] { return watcher.Items().isEmpty(); }));
        watcher.Stop();
    }
}

TEST_F(FormDesktopTest, ToolTipCarriesTheSelectedInterfacesFigures) {
    tables.interfaces = {ScriptedTables::Row(1, 1000, 500)};
    StartWithTray();
    // The first pass only gives the counters a starting point; the rates come from the difference
    // to the next one.
    Pass();
    // The tip has to show the growth, 3000 and 700, not the totals of 4000 and 1200.
    tables.Find(1)->dwInOctets += 3000;
    tables.Find(1)->dwOutOctets += 700;
    Pass();
    const TNumberSeparators separators = SystemNumberSeparators();
    // Asks for the tip again until one reading has the title and both rates, since an earlier one
    // may still hold old figures.
    const auto tipSays = [&](TRateUnit unit) {
        return WaitFor([&] {
            const std::optional<TSeenToolTip> tip = watcher.ToolTip(item);
            return tip && tip->title == QStringLiteral("Ostrel") &&
                   tip->text.contains(QStringLiteral("下载 ") + RateText(3000, unit, separators)) &&
                   tip->text.contains(QStringLiteral("上传 ") + RateText(700, unit, separators));
        });
    };
    ASSERT_TRUE(tipSays(TRateUnit::Bytes))
        << watcher.ToolTip(item).value_or(TSeenToolTip{}).text.toStdString();
    const std::optional<TSeenToolTip> tip = watcher.ToolTip(item);
    const QStringList lines = tip->text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(form->TrafficTabs->Caption(0))) << lines[0].toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("今天 "))) << lines.last().toStdString();

    // Bits from the menu's unit, and kept.
    const std::optional<TSeenMenuItem> units = MenuItem(QStringLiteral("速率单位"));
    ASSERT_TRUE(units);
    // The entries are taken by position below: the second is bits.
    ASSERT_EQ(units->children.size(), 2u);
    ASSERT_TRUE(watcher.MenuEvent(item, units->children[1].id, QStringLiteral("clicked")));
    EXPECT_TRUE(tipSays(TRateUnit::Bits))
        << watcher.ToolTip(item).value_or(TSeenToolTip{}).text.toStdString();
    form->SaveSettings();
    EXPECT_EQ(LoadWindowSettings(SettingsPath()).settings.rateUnit, TRateUnit::Bits);
}

TEST_F(FormDesktopTest, ActivateTogglesTheWindow) {
    StartWithTray();
    form->ShowWindow();
    // Activate hides the window only if it is the active one, and activation comes from the window
    // system with a delay. Without this wait the first call could raise the window instead of
    // hiding it.
    ASSERT_TRUE(WaitFor([this] { return form->isActiveWindow(); }));
    // The two numbers are the click's screen position, which the protocol requires.
    ASSERT_TRUE(watcher.CallItem(item, QStringLiteral("Activate"), {0, 0}));
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(watcher.CallItem(item, QStringLiteral("Activate"), {0, 0}));
    EXPECT_TRUE(form->isVisible());

    // Shown behind another window: brought to the front, not hidden.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
    // Makes sure the case is the intended one: visible, but not active.
    ASSERT_FALSE(form->isActiveWindow());
    ASSERT_TRUE(watcher.CallItem(item, QStringLiteral("Activate"), {0, 0}));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormDesktopTest, MenuFollowsALanguageSwitch) {
    StartWithTray();
    form->ShowWindow();
    form->ChooseLanguage(TLanguage::English);
    // The entry reads "Hide window" because the window is showing. Once this label has changed,
    // the others are expected to have changed too and are checked without waiting.
    ASSERT_TRUE(WaitFor([this] { return MenuItem(QStringLiteral("Hide window")).has_value(); }));
    for (const char* label :
         {"Mini meter", "Click through", "Rate unit", "Start at login", "Close to tray", "Exit"}) {
        EXPECT_TRUE(MenuItem(QString::fromUtf8(label))) << label;
    }
    // This entry has the same label in both languages, so it can be found whichever is in use.
    EXPECT_TRUE(MenuItem(QString::fromUtf8("语言 / Language")));
    form->ChooseLanguage(TLanguage::Chinese);
    ASSERT_TRUE(WaitFor([this] { return MenuItem(QString::fromUtf8("隐藏窗口")).has_value(); }));
    EXPECT_TRUE(MenuItem(QString::fromUtf8("退出")));
}

TEST_F(FormDesktopTest, MenuListsItsItemsAndTheyAct) {
    StartWithTray();
    form->ShowWindow();
    const std::optional<TSeenMenuItem> root = watcher.MenuLayout(item);
    ASSERT_TRUE(root);
    QStringList labels;
    for (const TSeenMenuItem& child : root->children) {
        // Separators have no label of their own. Written as "-", they let one comparison cover the
        // entries, their order and their grouping.
        labels << (child.properties.value(QStringLiteral("type")).toString() == "separator"
                       ? QStringLiteral("-")
                       : Label(child));
    }
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(),
              "隐藏窗口|-|迷你窗口|鼠标穿透|速率单位|-|登录时启动|关闭时最小化到托盘|"
              "语言 / Language|-|退出");
    for (const char* check : {"迷你窗口", "鼠标穿透", "登录时启动", "关闭时最小化到托盘"}) {
        const std::optional<TSeenMenuItem> found = MenuItem(QString::fromUtf8(check));
        ASSERT_TRUE(found) << check;
        EXPECT_EQ(found->properties.value(QStringLiteral("toggle-type")).toString(), "checkmark")
            << check;
        EXPECT_FALSE(Checked(*found)) << check;
    }

    ASSERT_TRUE(Click(QStringLiteral("隐藏窗口")));
    EXPECT_FALSE(form->isVisible());
    // The same entry changes its label with the window's state, so it has to be looked up under
    // the new one.
    ASSERT_TRUE(WaitFor([this] { return MenuItem(QStringLiteral("显示窗口")).has_value(); }));
    ASSERT_TRUE(Click(QStringLiteral("显示窗口")));
    EXPECT_TRUE(form->isVisible());

    ASSERT_TRUE(Click(QStringLiteral("迷你窗口")));
    EXPECT_TRUE(form->MiniMeter()->isVisible());
    // The meter's double click brings a hidden window back.
    form->hide();
    // The signal is emitted directly; the mouse handling that leads to it is not tested here.
    emit form->MiniMeter()->ShowWindowRequested();
    EXPECT_TRUE(form->isVisible());

    ASSERT_TRUE(Click(QStringLiteral("登录时启动")));
    // The entry lands under config_ because the fixture pointed XDG_CONFIG_HOME there.
    const QString entry = QDir(config_.path()).filePath(QStringLiteral("autostart"));
    ASSERT_EQ(QDir(entry).entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(Checked(*MenuItem(QStringLiteral("登录时启动"))));
    // Removed outside Ostrel: unticked when the menu next opens.
    ASSERT_TRUE(
        QFile::remove(QDir(entry).filePath(QDir(entry).entryList(QDir::Files).constFirst())));
    // 0 is the id of the menu's root. This call is what a panel sends before opening the menu, and
    // it is when the tick is compared with the file again.
    watcher.CallMenu(item, QStringLiteral("AboutToShow"), {0});
    EXPECT_FALSE(Checked(*MenuItem(QStringLiteral("登录时启动"))));
}

TEST_F(FormDesktopTest, CloseBoxHidesIntoTheTrayOnlyWhenAskedAndATrayIsThere) {
    struct TCase {
        const char* name;
        bool watcher;
        bool closeToTray;
        // The value expected from close(): false means the close was refused and the window only
        // hidden.
        bool closes;
    };
    const TCase cases[] = {
        {"tray, default", true, false, true},
        {"tray, asked", true, true, false},
        {"no tray, asked", false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.watcher) {
            ASSERT_TRUE(watcher.Start());
        }
        CreateForm();
        if (c.watcher) {
            ASSERT_TRUE(WaitFor([this] { return form->HasTray(); }));
        } else {
            RunEventsFor(200);
            ASSERT_FALSE(form->HasTray());
        }
        form->SetCloseToTray(c.closeToTray);
        form->ShowWindow();
        // The window is out of sight in all three cases, so only the return value tells a real
        // close from hiding into the tray.
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_FALSE(form->isVisible());
        if (!c.closes) {
            // 退出 still ends it.
            form->BTNExit->click();
            EXPECT_TRUE(form->isHidden());
        }
        // The form goes before the watcher, because losing the tray would make it bring a hidden
        // window back.
        form.reset();
        watcher.Stop();
    }
}

TEST_F(FormDesktopTest, WithoutATrayTheWindowIsNeverHidden) {
    CreateForm();
    form->ShowWindow();
    RunEventsFor(200);
    ASSERT_FALSE(form->HasTray());
    // Both ways of hiding are tried in turn; if either worked, the window would be gone with no
    // icon to bring it back.
    form->ToggleWindow();
    form->HideWindow();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormDesktopTest, HiddenWindowComesBackWhenTheTrayGoes) {
    StartWithTray();
    form->ShowWindow();
    form->HideWindow();
    ASSERT_FALSE(form->isVisible());
    watcher.Stop();
    EXPECT_TRUE(WaitFor([this] { return form->isVisible(); }));
}

TEST_F(FormDesktopTest, MinimizedStartsHiddenOnlyWithATray) {
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        if (tray) {
            ASSERT_TRUE(watcher.Start());
        }
        CreateForm();
        // The second argument limits how long the form waits for a tray. Running events for 1500
        // afterwards goes past that limit of 1000.
        form->ShowAtStart(true, std::chrono::milliseconds(1000));
        EXPECT_FALSE(form->isVisible()); // waits for the tray's answer
        RunEventsFor(1500);
        // With a tray the window stays hidden; without one it appears once the wait is over.
        EXPECT_EQ(form->isVisible(), !tray);
        form.reset();
        watcher.Stop();
    }
}

TEST_F(FormDesktopTest, MiniMeterFromTheStripsMenuIsFedAndRemembered) {
    tables.interfaces = {ScriptedTables::Row(1, 1000, 500)};
    CreateForm();
    Pass();
    // Builds the menu afresh for each action, as a right click would, and finds the action by
    // object name, so the language does not matter. The menu belongs to the caller, who deletes it
    // after the trigger.
    const auto act = [this](const char* name) {
        QMenu* menu = form->BuildInterfaceMenu(0);
        QAction* action = menu->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        delete menu;
    };
    act("miMiniMeter");
    TMiniMeter* meter = form->MiniMeter();
    ASSERT_TRUE(meter->isVisible());
    act("miClickThrough");
    EXPECT_TRUE(meter->ClickThrough());
    // The pass before the meter was opened set the starting point, so the next one yields a rate
    // of 4096.
    tables.Find(1)->dwInOctets += 4096;
    Pass();
    const QLabel* down = meter->findChild<QLabel*>(QStringLiteral("lblDown"));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->text(),
              QStringLiteral("↓ ") + RateText(4096, TRateUnit::Bytes, SystemNumberSeparators()));

    form.reset(); // writes the settings
    const TMiniMeterSettings kept = LoadWindowSettings(SettingsPath()).settings.miniMeter;
    EXPECT_TRUE(kept.shown);
    EXPECT_TRUE(kept.clickThrough);
    // The new form gets the meter's state from the settings file alone.
    CreateForm();
    EXPECT_TRUE(form->MiniMeter()->isVisible());
    EXPECT_TRUE(form->MiniMeter()->ClickThrough());
}

// No watcher is started here, so these notifications are also shown not to depend on a tray.
class AllowanceNotificationTest : public FormDesktopTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    // Settings are filed under this identity, so it has to be made from the same row number as the
    // interface in the tables.
    std::string Identity() { return tables.Identity(ScriptedTables::Row(1)); }

    // Adds `octets` downloaded and runs a pass a minute later, when the
    // allowances are looked at again.
    void Carry(std::uint32_t octets) {
        tables.Find(1)->dwInOctets += octets;
        Pass(std::chrono::minutes(1));
    }

    TTestNotificationServer server;
};

TEST_F(AllowanceNotificationTest, OncePerLevelAndNotAgainAfterARestart) {
    tables.interfaces = {ScriptedTables::Row(1, 0, 0)};
    CreateForm();
    // Sets the starting point for the counters, so that what Carry adds afterwards counts as
    // usage.
    Pass();
    TInterfaceSettings settings;
    settings.Allowance = 100'000;
    // Stands for the user's edit in the usage view, which reaches the form through this signal.
    emit form->UsageView->SettingsEdited(Identity(), settings);

    // Against an allowance of 100 000 the total goes 89 000, 90 000, 95 000, 100 000 and 100 001.
    // The first notification comes at 90 000, as the lower level counts once reached; the second
    // comes only at 100 001, as the upper one has to be exceeded.
    Carry(89'000);
    RunEventsFor(200);
    EXPECT_TRUE(server.Received().empty());
    Carry(1'000); // 90 %
    ASSERT_TRUE(WaitFor([this] { return server.Received().size() == 1; }));
    Carry(5'000);
    Carry(5'000); // 100 %: reached, not passed
    RunEventsFor(200);
    EXPECT_EQ(server.Received().size(), 1u);
    Carry(1); // past it
    ASSERT_TRUE(WaitFor([this] { return server.Received().size() == 2; }));

    const std::vector<TReceivedNotification> received = server.Received();
    const QString name = QStringLiteral("if1");
    for (const TReceivedNotification& notification : received) {
        EXPECT_EQ(notification.summary.toStdString(), "Ostrel：用量提醒");
        EXPECT_TRUE(notification.body.startsWith(name + QLatin1Char('\n')))
            << notification.body.toStdString();
    }
    const TNumberSeparators separators = SystemNumberSeparators();
    const QString allowance = QString::fromStdString(FormatByteCount(100'000, separators));
    EXPECT_TRUE(received[0].body.contains(allowance)) << received[0].body.toStdString();
    EXPECT_TRUE(received[0].body.contains(QStringLiteral("90.0 %")))
        << received[0].body.toStdString();
    // 100 001 of 100 000 is 100.001 %, which one decimal place shows as 100.0 %.
    EXPECT_TRUE(received[1].body.contains(QStringLiteral("100.0 %")))
        << received[1].body.toStdString();

    // The store remembers: a restart in the same period says nothing again.
    form.reset();
    CreateForm();
    Pass();
    // Usage is still past both levels and grows twice more, so a form that had forgotten what it
    // announced would notify again.
    Carry(10);
    Carry(10);
    RunEventsFor(300);
    EXPECT_EQ(server.Received().size(), 2u);
}

} // namespace
