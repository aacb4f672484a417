// What the window keeps for its user across restarts: round trips through a
// settings folder of the test's own, files that are damaged or not Ostrel's,
// and nothing written until the user changes something.
#include "FormFixture.h"

#include "WindowSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Collects what the window reports through "ostrel.settings".
class TSettingsMessages {
public:
    TSettingsMessages() {
        // Qt's message handler is a plain function without a context argument, so it finds the
        // collector through this static pointer. Only one collector may exist at a time: a second
        // would take over the pointer and clear it when destroyed.
        active_ = this;
        previous_ = qInstallMessageHandler(&Handle);
    }
    ~TSettingsMessages() {
        qInstallMessageHandler(previous_);
        active_ = nullptr;
    }
    // A copy's destructor would put the handler back a second time and clear active_ while the
    // first object still collects.
    TSettingsMessages(const TSettingsMessages&) = delete;
    TSettingsMessages& operator=(const TSettingsMessages&) = delete;

    std::string Text() const { return text_; }
    bool Contains(const std::string& part) const { return text_.find(part) != std::string::npos; }

private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        // Messages of other categories are dropped, not passed on to the previous handler. The
        // null check must precede the string_view, which cannot be built from a null pointer.
        if (active_ != nullptr && context.category != nullptr &&
            std::string_view(context.category) == "ostrel.settings") {
            active_->text_ += message.toStdString() + '\n';
        }
    }
    static inline TSettingsMessages* active_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::string text_;
};

// A file that is missing or cannot be opened gives the same empty result as an empty file.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    // ASSERT_TRUE returns from this function only; the calling test goes on, though marked as
    // failed. The file is closed on return, so a window created next reads the complete contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

class SettingsTest : public FormTest {
protected:
    SettingsTest() {
        for (std::uint32_t i = 1; i <= 4; ++i) {
            tables.interfaces.push_back(
                ScriptedTables::Row(i, 0, 0, 100000000, "eth" + std::to_string(i)));
        }
        tables.virtualIndexes = {4};
    }

    // A new window, as after a restart, with its first pass.
    void Restart() {
        // The old window has to be gone before the new one is created, since closing is where its
        // last changes must have reached the file that the new one loads.
        form.reset();
        CreateForm();
        Pass();
    }

    // The caller owns the menu, and its actions die with it. A menu reflects the state at the time
    // it was built, so tests build a new one after a change.
    std::unique_ptr<QMenu> Menu(int tab) {
        return std::unique_ptr<QMenu>(form->BuildInterfaceMenu(tab));
    }

    // Looks the row up in the tables, so the interface must be present at the time of the call;
    // compute the identity before removing it.
    std::string Identity(std::uint32_t index) { return tables.Identity(*tables.Find(index)); }

    std::vector<std::uint32_t> TabIndexes() const {
        std::vector<std::uint32_t> indexes;
        for (int i = 0; i < form->TrafficTabs->Count(); ++i) {
            indexes.push_back(Tab(i)->InterfaceIndex);
        }
        return indexes;
    }
};

TEST_F(SettingsTest, WhatTheUserSetsSurvivesARestart) {
    Restart();
    form->cbOnTop->click();
    // Tabs count from 0 and interfaces from 1: tab 2 is interface 3. Hiding interface 2 later
    // moves it to tab 1, so the restart can only find it by identity, not by position.
    form->TrafficTabs->SetTabIndex(2);
    {
        std::unique_ptr<QMenu> menu = Menu(1);
        menu->findChild<QAction*>("miHideInterface")->trigger();
        menu = Menu(0);
        menu->findChild<QAction*>("miHideVirtual")->trigger();
    }
    form->sbOneHour->click();
    EXPECT_EQ(TabIndexes(), (std::vector<std::uint32_t>{1, 3}));

    Restart();
    EXPECT_TRUE(form->cbOnTop->isChecked());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(TabIndexes(), (std::vector<std::uint32_t>{1, 3})) << "2 and the virtual 4 hidden";
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, 3u) << "the selected interface again";
    EXPECT_EQ(form->HistorySpan(), THistorySpan::OneHour);
    EXPECT_TRUE(form->sbOneHour->isChecked());

    // A file a user can read, by name.
    QSettings file(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(file.value("window/stayOnTop").toString(), "true");
    EXPECT_EQ(file.value("interfaces/hidden").toString().toStdString(), Identity(2));
    EXPECT_EQ(file.value("interfaces/selected").toString().toStdString(), Identity(3));
    EXPECT_EQ(file.value("interfaces/hideVirtual").toString(), "true");
    EXPECT_EQ(file.value("history/span").toString(), "1h");

    // Chosen from the menu while virtual ones are hidden: shown on its own,
    // and so after a restart.
    std::unique_ptr<QMenu> menu = Menu(0);
    // The entry is found by the identity in its data, not by its caption. If none matched, nothing
    // would be triggered and the tab list after the restart would lack interface 4.
    for (QAction* action : menu->actions()) {
        if (action->data().toString().toStdString() == Identity(4)) {
            action->trigger();
        }
    }
    // The menu is freed while the window that built it still exists, because Restart destroys that
    // window.
    menu.reset();
    Pass();
    Restart();
    EXPECT_EQ(TabIndexes(), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, 4u);
}

TEST_F(SettingsTest, NothingIsWrittenUntilTheUserChangesSomething) {
    Restart();
    Pass();
    form.reset();
    EXPECT_FALSE(QFile::exists(SettingsPath())) << "passes select tabs, the user did nothing";

    const QByteArray kept = "[window]\nstayOnTop=true\n\n[interfaces]\nselected=" +
                            QByteArray::fromStdString(Identity(2)) + "\n";
    Write(SettingsPath(), kept);
    Restart();
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, 2u);
    // Closing gives the window its last chance to write, so the file is compared only afterwards.
    form.reset();
    EXPECT_EQ(Contents(SettingsPath()), kept) << "applying the settings is no change";

    Restart();
    // Tab 0 is interface 1, while the file selects interface 2, so this is a real change. The
    // stayOnTop key, which the user did not touch, must come through the rewrite.
    form->TrafficTabs->SetTabIndex(0);
    form.reset();
    EXPECT_NE(Contents(SettingsPath()), kept);
    EXPECT_TRUE(Contents(SettingsPath()).contains("stayOnTop=true"));
}

TEST_F(SettingsTest, TheRememberedInterfaceIsSelectedWhenItAppearsUntilTheUserChoosesAnother) {
    Write(SettingsPath(),
          "[interfaces]\nselected=" + QByteArray::fromStdString(Identity(4)) + "\n");
    // Copied before Remove takes the row away, so that the very same interface can be added again
    // later.
    const MIB_IFROW late = *tables.Find(4);
    tables.Remove(4);
    Restart();
    EXPECT_EQ(form->TrafficTabs->TabIndex(), 0);
    tables.interfaces.push_back(late);
    Pass();
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, 4u) << "selected once it appears";

    // The user has changed nothing so far, so the file still remembers interface 4. Choosing tab 1
    // ends the wait for it, and its arrival then selects interface 1 instead.
    tables.Remove(4);
    Restart();
    form->TrafficTabs->SetTabIndex(1);
    tables.interfaces.push_back(late);
    Pass();
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, 1u)
        << "the user chose another: a new interface selects the first tab, as always";
}

TEST_F(SettingsTest, DamagedOrForeignFilesGiveDefaultsAndAreKept) {
    struct TCase {
        const char* name;
        // A QByteArray and not a C string, because the binary case has a zero byte in the middle;
        // its length of 7 is given explicitly.
        QByteArray contents;
        bool directory;
        std::string message;
        bool stayOnTop;
        bool hideVirtual;
    };
    const TCase cases[] = {
        {"malformed", "[window\nstayOnTop=true\n", false, "not a settings file", false, false},
        {"binary", QByteArray("\xff\xfe\x00\x01\x02[\n", 7), false, "not a settings file", false,
         false},
        {"a folder in its place", {}, true, "cannot be read", false, false},
        {"values of another kind",
         "[window]\nstayOnTop=banana\nleft=abc\ntop=5\n[interfaces]\nhidden=@Point(1 2)\n"
         "hideVirtual=true\n[history]\nspan=2h\n[other]\nkey=value\n",
         false, "stayOnTop=banana is not a value of that key", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a file or a folder under either name, so both ways of
        // removal are tried on both.
        QFile::remove(SettingsPath() + ".bad");
        QDir(SettingsPath() + ".bad").removeRecursively();
        QDir(SettingsPath()).removeRecursively();
        QFile::remove(SettingsPath());
        if (c.directory) {
            ASSERT_TRUE(QDir().mkpath(SettingsPath()));
        } else {
            Write(SettingsPath(), c.contents);
        }
        // Installed before Restart, since the file is judged while the new window loads it.
        TSettingsMessages messages;
        Restart();
        EXPECT_TRUE(messages.Contains(c.message)) << messages.Text();
        EXPECT_EQ(form->cbOnTop->isChecked(), c.stayOnTop);
        EXPECT_EQ(form->Settings().hideVirtual, c.hideVirtual);
        // left=abc is no number, and top=5 alone does not make a position. A bad value costs only
        // its own key: hideVirtual from the same file is still taken.
        EXPECT_FALSE(form->Settings().position.has_value());
        EXPECT_TRUE(form->Settings().hidden.empty());
        EXPECT_EQ(form->HistorySpan(), THistorySpan::FiveMinutes);
        form.reset();
        if (!c.directory) {
            EXPECT_EQ(Contents(SettingsPath()), c.contents) << "not overwritten without a change";
        }

        // The user's first change writes a whole new file; one that could
        // not be read is set aside first.
        Restart();
        form->cbOnTop->click();
        form.reset();
        QSettings written(SettingsPath(), QSettings::IniFormat);
        EXPECT_EQ(written.status(), QSettings::NoError);
        EXPECT_EQ(written.value("window/stayOnTop").toString(), c.stayOnTop ? "false" : "true");
        // Only the last case is a readable settings file with odd values; the other three, the
        // folder included, must be moved to the .bad name.
        const bool unreadable = c.message != "stayOnTop=banana is not a value of that key";
        EXPECT_EQ(QFileInfo::exists(SettingsPath() + ".bad"), unreadable);
        if (!unreadable) {
            EXPECT_EQ(written.value("other/key").toString(), "value") << "keys of others stay";
        } else if (!c.directory) {
            EXPECT_EQ(Contents(SettingsPath() + ".bad"), c.contents);
        }
    }
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenIsReportedNotFatal) {
    // The settings folder's place is taken by a file.
    Write(SettingsPath() + ".folder", "x");
    // Must come before Restart, so that the new window looks for its folder at a path where a file
    // stands and none can be made.
    qputenv("OSTREL_CONFIG_DIR", (SettingsPath() + ".folder").toLocal8Bit());
    TSettingsMessages messages;
    Restart();
    form->cbOnTop->click();
    form.reset();
    EXPECT_TRUE(messages.Contains("cannot be written")) << messages.Text();
}

TEST_F(SettingsTest, ThePositionIsKeptOnAScreenThatStillExists) {
    Restart();
    form->show();
    // Moves made while the window is still being placed by the system would make the later checks
    // depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint target = screen.topLeft() + QPoint(37, 23);

    // The window system places a window just shown: not the user's doing.
    form->move(target);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Settings().position.has_value());

    // Moves the test's own clock forward, without waiting, past the time in which a move is put
    // down to the window system. The same kind of move now counts as the user's.
    monotonic += std::chrono::seconds(2);
    form->move(target + QPoint(5, 6));
    QTest::qWait(10);
    ASSERT_EQ(form->Settings().position, target + QPoint(5, 6));
    Restart();
    EXPECT_EQ(form->pos(), target + QPoint(5, 6));

    // Kept for a screen that is gone: the window system places it.
    Write(SettingsPath(), "[window]\nleft=" + QByteArray::number(screen.right() + 5000) +
                              "\ntop=" + QByteArray::number(screen.top() + 10) + "\n");
    Restart();
    // Only the unreachable position is ruled out; where the window system puts the window instead
    // is left open.
    EXPECT_NE(form->pos().x(), screen.right() + 5000);
}

TEST(PlaceOnAScreen, TheTitleBarMustBeWithinReach) {
    const std::vector<QRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const QSize size(491, 381);
    struct TCase {
        QPoint position;
        bool placed;
    };
    // At -40 the window keeps 451 of its 491 columns on the screen and is accepted; at -200 it
    // keeps 291 and is not. At 1060 there are 20 rows left above the bottom at 1080, at 1075 only
    // 5. The point 2500, 1030 is below the second screen, which ends at 1024, although the first
    // reaches further down: each screen is judged by itself.
    const TCase cases[] = {
        {{100, 100}, true},    {{1900, 100}, true},  // straddles the two
        {{3100, 900}, true},   {{-40, 500}, true},   // partly off the left edge
        {{-200, 500}, false},  {{3300, 100}, false}, // the second screen's right
        {{500, 1060}, true},   {{500, 1075}, false}, // the first screen's bottom
        {{2500, 1030}, false}, {{100, -20}, false},  // above every screen
        {{-100000, 0}, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(PlaceOnAScreen(c.position, size, screens), c.placed)
            << c.position.x() << ", " << c.position.y();
    }
    EXPECT_FALSE(PlaceOnAScreen({100, 100}, size, {})) << "no screen at all";
}

TEST(IsHiddenInterface, ByIdentityOrAsVirtual) {
    TWindowSettings settings;
    settings.hidden = {"mac:A"};
    EXPECT_TRUE(IsHiddenInterface(settings, "mac:A", false));
    // Being virtual does not hide an interface as long as hideVirtual is off.
    EXPECT_FALSE(IsHiddenInterface(settings, "mac:B", true));
    settings.hideVirtual = true;
    settings.shownVirtual = {"name:veth1"};
    EXPECT_TRUE(IsHiddenInterface(settings, "name:veth0", true));
    EXPECT_FALSE(IsHiddenInterface(settings, "name:veth1", true)) << "chosen to be seen";
    EXPECT_FALSE(IsHiddenInterface(settings, "mac:B", false));
    // The identity is now in both sets, and hidden takes precedence over shownVirtual.
    settings.hidden.insert("name:veth1");
    EXPECT_TRUE(IsHiddenInterface(settings, "name:veth1", true)) << "hidden by name wins";
}

} // namespace

// The compact views' keys: a round trip of every value, and values read
// from a file that they cannot take give the defaults.
TEST(DesktopSettings, RoundTripAndOddValues) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ostrel.ini"));
    TWindowSettings settings;
    settings.rateUnit = TRateUnit::Bits;
    settings.closeToTray = true;
    settings.miniMeter.shown = true;
    settings.miniMeter.opacityPercent = 60;
    settings.miniMeter.clickThrough = true;
    settings.miniMeter.showToday = true;
    settings.miniMeter.screen = "HDMI-1";
    // One place has a negative coordinate and one screen name contains a comma, the character that
    // also separates the parts of a stored place. Both must come back unchanged.
    settings.miniMeter.places = {{"HDMI-1", QPoint(-20, 40)}, {"Dell, left", QPoint(5, 6)}};
    ASSERT_TRUE(SaveWindowSettings(path, settings, false));
    EXPECT_EQ(LoadWindowSettings(path).settings, settings);

    // Each entry of places is x, y and screen name. "x,3,VGA" has no numeric x and "4" lacks two
    // parts, so these are dropped one by one and the valid entry stays. An opacity of 55 is a
    // number but not an accepted value, and gives 100.
    Write(path, "[desktop]\nrateUnit=nibbles\ncloseToTray=maybe\n"
                "[miniMeter]\nshown=true\nopacity=55\nplaces=\"1,2,eDP-1\", \"x,3,VGA\", 4\n");
    const TWindowSettings odd = LoadWindowSettings(path).settings;
    EXPECT_EQ(odd.rateUnit, TRateUnit::Bytes);
    EXPECT_FALSE(odd.closeToTray);
    EXPECT_TRUE(odd.miniMeter.shown);
    EXPECT_EQ(odd.miniMeter.opacityPercent, 100);
    EXPECT_EQ(odd.miniMeter.places, (std::map<std::string, QPoint>{{"eDP-1", QPoint(1, 2)}}));
}
