// The tray icon on a private session bus, against a panel's watcher of the
// tests' own: when it registers (the watcher there first, later, restarted,
// a panel that shows items later), what a panel reads from it (picture,
// tool tip, menu) and what a panel's clicks do.
#include "DBusMenuLinux.h"
#include "TTrayIcon.h"
#include "TestBusCalls.h"
#include "TestStatusNotifierWatcher.h"
#include "TrayPicture.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Long enough for a registration that would happen to have happened.
constexpr int SettleMs = 300;

// A property the panel was not sent gives an invalid QVariant, whose toString() is empty, so a
// missing label compares as "" and fails the expectation instead of stopping the test.
QString ItemLabel(const TSeenMenuItem& item) {
    return item.properties.value(QStringLiteral("label")).toString();
}

// The watcher is constructed but not started: each test starts it when its scenario needs it,
// before or after the icon. The tests own the icon themselves and the fixture keeps the spy on it.
class TrayIconTest : public testing::Test {
protected:
    // The spy is attached right after construction, before the event loop runs again, so the
    // availability changes that arrive later are all counted. A second call in one test would
    // replace the spy of the first.
    std::unique_ptr<TTrayIcon> MakeIcon() {
        auto icon = std::make_unique<TTrayIcon>();
        availability = std::make_unique<QSignalSpy>(icon.get(), &TTrayIcon::AvailabilityChanged);
        return icon;
    }

    // The one item the watcher has, once there is one.
    QString Item() {
        // EXPECT and not ASSERT, because ASSERT works only in functions returning void. After a
        // timeout the failure is recorded and value(0) still gives something harmless: an empty
        // string when there are no items.
        EXPECT_TRUE(WaitFor([this] { return watcher.Items().size() == 1; }));
        return watcher.Items().value(0);
    }

    TTestStatusNotifierWatcher watcher;
    std::unique_ptr<QSignalSpy> availability;
};

TEST_F(TrayIconTest, RegistersWithAWatcherThatIsThere) {
    ASSERT_TRUE(watcher.Start());
    const auto icon = MakeIcon();
    EXPECT_FALSE(icon->IsAvailable()); // the answer comes later
    ASSERT_TRUE(WaitFor([&] { return icon->IsAvailable(); }));
    const QString item = Item();
    // The service name carries this process's id, followed by a dash and a further part that is
    // not checked here.
    EXPECT_TRUE(item.startsWith(
        QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())))
        << item.toStdString();
    EXPECT_TRUE(item.endsWith(QStringLiteral("/StatusNotifierItem")));
    EXPECT_EQ(watcher.Registrations(), 1);
    ASSERT_EQ(availability->count(), 1);
    EXPECT_EQ(availability->at(0).at(0).toBool(), true);
}

TEST_F(TrayIconTest, RegistersWithAWatcherThatAppearsLater) {
    const auto icon = MakeIcon();
    // The wait gives the two checks below their meaning: read at once, they would pass even for an
    // icon that claims to be available a moment later.
    RunEventsFor(SettleMs);
    EXPECT_FALSE(icon->IsAvailable());
    EXPECT_EQ(availability->count(), 0);

    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(WaitFor([&] { return icon->IsAvailable(); }));
    EXPECT_EQ(watcher.Items().size(), 1);
    EXPECT_EQ(watcher.Registrations(), 1);
}

TEST_F(TrayIconTest, GoesWithItsWatcherAndComesBackWithTheNext) {
    ASSERT_TRUE(watcher.Start());
    const auto icon = MakeIcon();
    ASSERT_TRUE(WaitFor([&] { return icon->IsAvailable(); }));

    watcher.Stop();
    // The loss has to be seen before the next start; otherwise the wait after it could be
    // satisfied by the availability left over from the first watcher.
    ASSERT_TRUE(WaitFor([&] { return !icon->IsAvailable(); }));
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(WaitFor([&] { return icon->IsAvailable(); }));
    EXPECT_EQ(watcher.Items().size(), 1);
    // One registration is expected for the watcher's second run; a second one would mean that the
    // icon answered the restart twice.
    EXPECT_EQ(watcher.Registrations(), 1);

    // The values are collected in order, so an extra, repeated or missing notification fails the
    // comparison as much as a wrong one.
    QList<bool> changes;
    for (const QList<QVariant>& change : *availability) {
        changes << change.at(0).toBool();
    }
    EXPECT_EQ(changes, QList<bool>({true, false, true}));
}

TEST_F(TrayIconTest, AvailableOnlyWhileAPanelShowsItems) {
    ASSERT_TRUE(watcher.Start(false));
    const auto icon = MakeIcon();
    // The result is dropped; the call is here for its wait. Without it the icon could be
    // unavailable merely because it had not registered yet.
    Item(); // registered, but nobody shows it
    RunEventsFor(SettleMs);
    EXPECT_FALSE(icon->IsAvailable());

    watcher.SetHostRegistered(true);
    ASSERT_TRUE(WaitFor([&] { return icon->IsAvailable(); }));
    watcher.SetHostRegistered(false);
    ASSERT_TRUE(WaitFor([&] { return !icon->IsAvailable(); }));
}

TEST_F(TrayIconTest, TheWatcherDropsTheItemWhenTheIconGoes) {
    ASSERT_TRUE(watcher.Start());
    auto icon = MakeIcon();
    // Wait until the item is listed before destroying the icon, or the empty list below would be
    // true from the start and prove nothing.
    Item();
    icon.reset();
    EXPECT_TRUE(WaitFor([this] { return watcher.Items().isEmpty(); }));
}

TEST_F(TrayIconTest, PanelReadsTheItemsFacts) {
    ASSERT_TRUE(watcher.Start());
    const auto icon = MakeIcon();
    const QString item = Item();
    EXPECT_EQ(watcher.ItemProperty(item, QStringLiteral("Id")).toString().toStdString(),
              "org.example.Ostrel");
    EXPECT_EQ(watcher.ItemProperty(item, QStringLiteral("Title")).toString(), "Ostrel");
    EXPECT_EQ(watcher.ItemProperty(item, QStringLiteral("Status")).toString(), "Active");
    EXPECT_EQ(watcher.ItemProperty(item, QStringLiteral("Category")).toString(),
              "ApplicationStatus");
    const QVariant isMenu = watcher.ItemProperty(item, QStringLiteral("ItemIsMenu"));
    // An invalid QVariant also gives false from toBool(), so a property that is missing altogether
    // has to be ruled out first.
    ASSERT_TRUE(isMenu.isValid());
    EXPECT_FALSE(isMenu.toBool());
    // No menu has been set on this icon, so the property holds a placeholder path. TrayMenuTest,
    // which sets one, expects "/MenuBar" in its place.
    EXPECT_EQ(
        qvariant_cast<QDBusObjectPath>(watcher.ItemProperty(item, QStringLiteral("Menu"))).path(),
        "/NO_DBUSMENU");
}

TEST_F(TrayIconTest, PictureReachesThePanelPixelForPixelAndOnlyWhenItChanges) {
    ASSERT_TRUE(watcher.Start());
    const auto icon = MakeIcon();
    const QString item = Item();
    // Both rounds use the same icon, so the two ratios must give different pictures: an unchanged
    // picture is not announced, and the wait for NewIcon would time out.
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // The watcher's count runs on from one round to the next, so each round measures from its
        // own starting value.
        const int before = watcher.SignalCount(QStringLiteral("NewIcon"));
        const QImage picture = DrawTrayPicture(TrayPictureKey(600, 300, 1000, 16, ratio));
        icon->SetPicture(picture);
        ASSERT_TRUE(
            WaitFor([&] { return watcher.SignalCount(QStringLiteral("NewIcon")) == before + 1; }));

        const std::vector<TSeenPixmap> pixmaps = watcher.IconPixmaps(item);
        ASSERT_EQ(pixmaps.size(), 1u);
        EXPECT_EQ(pixmaps[0].width, picture.width());
        EXPECT_EQ(pixmaps[0].height, picture.height());
        // Byte order matters: red read as blue would still be a picture.
        const QImage seen = pixmaps[0].Image();
        // Both sides are compared as plain ARGB32, so any rounding from converting the drawn
        // picture is already in the expected pixels.
        const QImage sent = picture.convertToFormat(QImage::Format_ARGB32);
        // The sizes are in device pixels, whatever the picture's ratio. They have to agree before
        // the loops, because pixel() is only valid for coordinates inside the image.
        ASSERT_EQ(seen.size(), sent.size());
        for (int y = 0; y < seen.height(); ++y) {
            for (int x = 0; x < seen.width(); ++x) {
                // ASSERT ends the test at the first differing pixel and names it; EXPECT would
                // report a failure for each wrong pixel.
                ASSERT_EQ(seen.pixel(x, y), sent.pixel(x, y)) << x << "," << y;
            }
        }

        // The same picture again is no news for the panel.
        icon->SetPicture(picture);
        RunEventsFor(SettleMs);
        EXPECT_EQ(watcher.SignalCount(QStringLiteral("NewIcon")), before + 1);
    }
}

TEST_F(TrayIconTest, ToolTipTitleIsTheFirstLineAndTheBodyIsNeverMarkup) {
    ASSERT_TRUE(watcher.Start());
    const auto icon = MakeIcon();
    const QString item = Item();
    // The text is split at its first line break: "Ostrel" becomes the title and the two lines
    // after it the body. Panels may read the body as markup, so "<b>" has to arrive as "&lt;b&gt;"
    // and "&" as "&amp;", while the second line break stays.
    icon->SetToolTip(QStringLiteral("Ostrel\n192.168.001.005 · <b>eth0</b> & co\n下载 1.50 KB/s"));
    ASSERT_TRUE(WaitFor([&] { return watcher.SignalCount(QStringLiteral("NewToolTip")) == 1; }));
    const std::optional<TSeenToolTip> tip = watcher.ToolTip(item);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title.toStdString(), "Ostrel");
    EXPECT_EQ(tip->text.toStdString(),
              "192.168.001.005 · &lt;b&gt;eth0&lt;/b&gt; &amp; co\n下载 1.50 KB/s");

    icon->SetToolTip(QStringLiteral("Ostrel\n192.168.001.005 · <b>eth0</b> & co\n下载 1.50 KB/s"));
    // Setting the same text must cause no signal, and that can only be shown by waiting for one
    // that does not come.
    RunEventsFor(SettleMs);
    EXPECT_EQ(watcher.SignalCount(QStringLiteral("NewToolTip")), 1);
}

TEST_F(TrayIconTest, PanelClickActivates) {
    ASSERT_TRUE(watcher.Start());
    const auto icon = MakeIcon();
    const QString item = Item();
    QSignalSpy activated(icon.get(), &TTrayIcon::Activated);
    // The two numbers are the screen position the protocol passes with a click. The count is read
    // without a wait, as the icon has handled the call by the time the watcher has its answer.
    ASSERT_TRUE(watcher.CallItem(item, QStringLiteral("Activate"), {10, 20}));
    EXPECT_EQ(activated.count(), 1);
    // The middle button's action is not the click's.
    ASSERT_TRUE(watcher.CallItem(item, QStringLiteral("SecondaryActivate"), {10, 20}));
    EXPECT_EQ(activated.count(), 1);
}

// Adds a menu and a registered icon to the fixture, so each test starts with an item whose menu
// can be read over the bus.
class TrayMenuTest : public TrayIconTest {
protected:
    // Builds five top-level entries, which the tests address by position: 0 show window, 1 mini
    // window, 2 separator, 3 units with two children, 4 quit. A new entry in between shifts those
    // indexes. If an ASSERT fails here, GoogleTest does not run the test body.
    void SetUp() override {
        showWindow = menu.addAction(QStringLiteral("显示窗口"));
        miniMeter = menu.addAction(QStringLiteral("迷你窗口"));
        miniMeter->setCheckable(true);
        menu.addSeparator();
        QMenu* units = menu.addMenu(QStringLiteral("单位"));
        // The group belongs to the submenu and goes with it. QActionGroup is exclusive by default,
        // which is why the panel is to see these two as "radio" and the ungrouped mini window
        // entry as "checkmark".
        auto* group = new QActionGroup(units);
        for (const char* text : {"B/s", "bps"}) {
            QAction* unit = units->addAction(QLatin1String(text));
            unit->setCheckable(true);
            unit->setActionGroup(group);
        }
        units->actions().constFirst()->setChecked(true);
        // Holds both a mnemonic and a literal underscore, so the label on the bus must keep the
        // two apart: "_Quit__now".
        quit = menu.addAction(QStringLiteral("&Quit_now"));
        quit->setEnabled(false);

        ASSERT_TRUE(watcher.Start());
        icon = MakeIcon();
        // The menu is set before waiting for the item, so no test reads the item while it still
        // has the placeholder menu path.
        icon->SetMenu(&menu);
        item = Item();
    }

    // Each call asks for the layout again. The returned tree is a snapshot: after changing the
    // menu, call this again and do not reuse the old tree.
    std::optional<TSeenMenuItem> Layout() { return watcher.MenuLayout(item); }

    // Declared before the icon, and so destroyed after it: the icon holds a pointer to this menu.
    QMenu menu;
    QAction* showWindow = nullptr;
    QAction* miniMeter = nullptr;
    QAction* quit = nullptr;
    std::unique_ptr<TTrayIcon> icon;
    QString item;
};

TEST_F(TrayMenuTest, PanelSeesTheMenusItems) {
    EXPECT_EQ(
        qvariant_cast<QDBusObjectPath>(watcher.ItemProperty(item, QStringLiteral("Menu"))).path(),
        "/MenuBar");
    const std::optional<TSeenMenuItem> root = Layout();
    ASSERT_TRUE(root);
    // The protocol reserves id 0 for the root; the AboutToShow and "opened" calls below use it to
    // mean the whole menu.
    EXPECT_EQ(root->id, 0);
    ASSERT_EQ(root->children.size(), 5u);
    const auto& items = root->children;
    EXPECT_EQ(ItemLabel(items[0]).toStdString(), "显示窗口");
    EXPECT_FALSE(items[0].properties.contains(QStringLiteral("toggle-type")));
    EXPECT_EQ(ItemLabel(items[1]).toStdString(), "迷你窗口");
    EXPECT_EQ(items[1].properties.value(QStringLiteral("toggle-type")).toString(), "checkmark");
    EXPECT_EQ(items[1].properties.value(QStringLiteral("toggle-state")).toInt(), 0);
    EXPECT_EQ(items[2].properties.value(QStringLiteral("type")).toString(), "separator");
    EXPECT_EQ(ItemLabel(items[3]).toStdString(), "单位");
    EXPECT_EQ(items[3].properties.value(QStringLiteral("children-display")).toString(), "submenu");
    ASSERT_EQ(items[3].children.size(), 2u);
    EXPECT_EQ(items[3].children[0].properties.value(QStringLiteral("toggle-type")).toString(),
              "radio");
    EXPECT_EQ(items[3].children[0].properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    EXPECT_EQ(items[3].children[1].properties.value(QStringLiteral("toggle-state")).toInt(), 0);
    EXPECT_EQ(ItemLabel(items[4]).toStdString(), "_Quit__now");
    // The default of true matches the protocol, where an absent "enabled" means enabled. A
    // disabled entry sent without the property therefore fails here.
    EXPECT_EQ(items[4].properties.value(QStringLiteral("enabled"), true).toBool(), false);
    // Ids name distinct items.
    QSet<int> ids{root->id};
    for (const TSeenMenuItem& child : items) {
        ids.insert(child.id);
        for (const TSeenMenuItem& grandchild : child.children) {
            ids.insert(grandchild.id);
        }
    }
    // One root, five entries and two units make 8. An id used twice would be stored once in the
    // set and leave 7 or fewer.
    EXPECT_EQ(ids.size(), 8);
}

TEST_F(TrayMenuTest, PanelClicksTriggerAndTheMenuFollowsItsActions) {
    QSignalSpy shown(showWindow, &QAction::triggered);
    QSignalSpy quitting(quit, &QAction::triggered);
    std::optional<TSeenMenuItem> root = Layout();
    ASSERT_TRUE(root);
    ASSERT_TRUE(watcher.MenuEvent(item, root->children[0].id, QStringLiteral("clicked")));
    EXPECT_EQ(shown.count(), 1);
    // A disabled item does nothing.
    ASSERT_TRUE(watcher.MenuEvent(item, root->children[4].id, QStringLiteral("clicked")));
    EXPECT_EQ(quitting.count(), 0);
    // A check box clicked on the panel is checked here, and the panel
    // reads it back.
    ASSERT_TRUE(watcher.MenuEvent(item, root->children[1].id, QStringLiteral("clicked")));
    EXPECT_TRUE(miniMeter->isChecked());
    root = Layout();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children[1].properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    // Items come and go with the menu.
    showWindow->setText(QStringLiteral("隐藏窗口"));
    // removeAction() takes the action out of the menu without deleting it, so the pointer and the
    // spy on it stay valid.
    menu.removeAction(quit);
    // Lets the event loop turn, so that work queued by the two changes is done before the layout
    // is read.
    RunEventsFor(50);
    root = Layout();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 4u);
    EXPECT_EQ(ItemLabel(root->children[0]).toStdString(), "隐藏窗口");
    // An id that names nothing is an error, not a crash.
    EXPECT_FALSE(watcher.MenuEvent(item, 9999, QStringLiteral("clicked")));
}

TEST_F(TrayMenuTest, PanelOpeningTheMenuLetsItRefreshFirst) {
    // What the menu shows may be read from disk when it opens (登录时启动).
    int refreshed = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        ++refreshed;
        miniMeter->setChecked(true);
    });
    const QDBusMessage answer = watcher.CallMenu(item, QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(refreshed, 1);
    // It changed something: the panel is told to read the menu again.
    EXPECT_TRUE(answer.arguments().value(0).toBool());
    // The handler runs again, but the box is already checked, so setChecked(true) changes nothing
    // and the panel need not read the menu again.
    const QDBusMessage again = watcher.CallMenu(item, QStringLiteral("AboutToShow"), {0});
    EXPECT_FALSE(again.arguments().value(0).toBool());
    ASSERT_TRUE(watcher.MenuEvent(item, 0, QStringLiteral("opened")));
    // Two AboutToShow calls and one "opened" event: a panel that sends only the event gets a
    // refreshed menu as well.
    EXPECT_EQ(refreshed, 3);
}

TEST(DBusMenuLabel, MnemonicsInTheMenusOwnWay) {
    // On the bus "_" marks the mnemonic, so "&E" becomes "_E" and a literal "_" is doubled. "&&"
    // is Qt's way to write one "&" and comes out as that, and an "&" with nothing after it is
    // dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"退出", "退出"}, {"&Exit", "_Exit"},          {"Save && Quit", "Save & Quit"},
        {"a_b", "a__b"},  {"&Quit_now", "_Quit__now"}, {"trailing&", "trailing"},
    };
    for (const auto& [text, label] : cases) {
        EXPECT_EQ(DBusMenuLabel(QString::fromUtf8(text)).toStdString(), label) << text;
    }
}

} // namespace
