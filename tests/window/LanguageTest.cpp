// The window's texts in Chinese and in English, the switch between them while
// the window runs, and where the choice is made and kept.
#include "FormFixture.h"

#include "Language.h"
#include "THistoryGraph.h"
#include "TLabeledEdit.h"
#include "TMiniMeter.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"
#include "TTabSet.h"
#include "TrayToolTip.h"
#include "WindowSettings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Drives the window over scripted interface tables and compares the texts it shows in each
// language. CollectTexts walks widgets and actions into a list of TShown, and HasCjk then tells
// Chinese texts from the rest. The LanguageTest fixture supplies the usual order: Start builds the
// window and makes a pass, Choose switches the language and lets posted events run, Texts takes a
// fresh list. The language in force belongs to the process and not to a window, so the fixture
// puts Chinese back after each of its tests. The last test runs the built program itself to check
// its command line.
bool HasCjk(const QString& text) {
    for (const QChar c : text) {
        // The test is by UTF-16 unit: 下 is U+4E0B and falls in the first range, the full-width
        // colon U+FF1A in the last. Ideographs outside the basic plane arrive as surrogates and
        // match none of them. An empty text gives false.
        const char16_t u = c.unicode();
        // CJK punctuation and ideographs, and the full-width forms.
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// `where` is the object's name and the kind of text, as in "miInterface.text", so a failure tells
// which control is meant. Names need not be unique.
struct TShown {
    QString where;
    QString text;
    bool operator==(const TShown&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows the place and the
// text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TShown& shown) {
    return out << shown.where.toStdString() << ": \"" << shown.text.toStdString() << '"';
}

// The language submenu names itself and each language in that language, in
// every language.
bool InLanguageMenu(const QObject* object) {
    // The walk starts at the object itself, so the submenu is left out along with everything under
    // it. Its title holds both languages and would otherwise fail the check that English shows no
    // Chinese.
    for (; object != nullptr; object = object->parent()) {
        if (object->objectName() == QLatin1String("pmLanguage")) {
            return true;
        }
    }
    return false;
}

// Every text that `root` and its descendants show or give screen readers.
void CollectTexts(const QWidget& root, std::vector<TShown>& texts) {
    // Each text passes through here, so empty ones never count as shown and the language submenu
    // is left out in one place.
    const auto add = [&texts](const QObject* object, const char* what, const QString& text) {
        if (!text.isEmpty() && !InLanguageMenu(object)) {
            texts.push_back({object->objectName() + QLatin1Char('.') + QLatin1String(what), text});
        }
    };
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren returns descendants only, so the root is added by hand. The cast just fits the
    // list's element type; the widgets are only read.
    widgets.prepend(const_cast<QWidget*>(&root));
    for (const QWidget* widget : widgets) {
        // Qt shows a window title only on top-level widgets; on a child it would be a text that
        // nobody sees.
        if (widget->isWindow()) {
            add(widget, "windowTitle", widget->windowTitle());
        }
        add(widget, "toolTip", widget->toolTip());
        add(widget, "accessibleName", widget->accessibleName());
        add(widget, "accessibleDescription", widget->accessibleDescription());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(widget, "text", label->text());
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(widget, "text", button->text());
        }
        if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            add(widget, "title", box->title());
        }
        if (const auto* box = qobject_cast<const QAbstractSpinBox*>(widget)) {
            add(widget, "specialValueText", box->specialValueText());
        }
        if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < box->count(); ++i) {
                add(widget, "item", box->itemText(i));
            }
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
            view != nullptr && view->model() != nullptr) {
            for (int i = 0; i < view->model()->columnCount(); ++i) {
                add(widget, "header",
                    view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
            }
        }
        if (const auto* page = dynamic_cast<const TTabSheet*>(widget)) {
            add(widget, "caption", page->Caption());
        }
        if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < bar->count(); ++i) {
                add(widget, "tab", bar->tabText(i));
                add(widget, "tabToolTip", bar->tabToolTip(i));
            }
        }
        if (const auto* tabs = qobject_cast<const TTabSet*>(widget)) {
            for (int i = 0; i < tabs->Count(); ++i) {
                add(widget, "tab", tabs->Caption(i));
                add(widget, "tabHint", tabs->TabHint(i));
            }
        }
    }
    // Actions are not widgets, so the search above misses them and the menu entries need a walk of
    // their own.
    for (const QAction* action : root.findChildren<QAction*>()) {
        add(action, "text", action->text());
    }
}

class LanguageTest : public FormTest {
protected:
    // The window goes first, so it does not see the language change back. Without the reset, a
    // test that ends in English would hand that language to the next one in the same process.
    ~LanguageTest() override {
        form.reset();
        UseLanguage(TLanguage::Chinese);
    }

    // One interface, its record made by a pass.
    void Start() {
        // Tests that need more in the tables, such as a unicast address, add it before calling
        // Start so that the first pass already reads it.
        tables.interfaces.push_back(ScriptedTables::Row(1, 1000, 100, 100000000, "eth1"));
        tables.addresses.push_back(ScriptedTables::Address(1, "10.0.0.1"));
        CreateForm();
        Pass();
    }

    void Choose(TLanguage language) {
        form->ChooseLanguage(language);
        // Controls other than the window follow the posted change.
        QCoreApplication::processEvents();
    }

    // What the window, its menus (the strip's built now) and the mini meter
    // show.
    std::vector<TShown> Texts() {
        // The menu must live until the texts are collected, since it is found by walking the
        // window. The list holds copies of the strings and stays valid once the menu is deleted on
        // return.
        const std::unique_ptr<QMenu> interfaceMenu(form->BuildInterfaceMenu(0));
        std::vector<TShown> texts;
        CollectTexts(*form, texts);
        // The mini meter gets a walk of its own, so its texts are there whether or not it is a
        // child of the window.
        CollectTexts(*form->MiniMeter(), texts);
        // What screen readers are told of the graph.
        texts.push_back(
            {QStringLiteral("HistoryGraph.description"), form->HistoryGraph->Description()});
        return texts;
    }
};

TEST(Language, CodesReadBackAndNothingElseIsALanguage) {
    for (const TLanguage language : {TLanguage::Chinese, TLanguage::English}) {
        EXPECT_EQ(ParseLanguage(LanguageCode(language)), language);
    }
    EXPECT_EQ(LanguageCode(TLanguage::Chinese), "zh_CN");
    EXPECT_EQ(LanguageCode(TLanguage::English), "en");
    // Matching is exact: case, a different region, and blanks before or after all make a code
    // unknown. The empty code gives no language either, rather than a default.
    for (const char* code : {"", "zh", "zh_TW", "EN", " en", "en_US", "zh_CN "}) {
        EXPECT_EQ(ParseLanguage(QString::fromUtf8(code)), std::nullopt) << code;
    }
}

TEST_F(LanguageTest, EnglishShowsNoChineseText) {
    Start();
    Choose(TLanguage::English);
    const std::vector<TShown> texts = Texts();
    for (const TShown& shown : texts) {
        EXPECT_FALSE(HasCjk(shown.text)) << shown;
    }
    // The walk reached the captions, the status line, the menus, the usage
    // page and the mini meter.
    const auto shows = [&texts](const char* text) {
        return std::any_of(texts.begin(), texts.end(), [text](const TShown& shown) {
            return shown.text == QLatin1String(text);
        });
    };
    for (const char* text : {"Freeze", "Traffic monitor", "Traffic / second", "IN (download)",
                             "Connected, Running", "Hide this interface", "Today download",
                             "Yesterday", "Ostrel mini", "Close mini meter", "Mini meter"}) {
        EXPECT_TRUE(shows(text)) << text;
    }
    // These two captions stay English in both languages; the next test lists them among the texts
    // allowed in the Chinese window.
    EXPECT_EQ(form->ClearCountersButton->text(), "Clear counters");
    EXPECT_EQ(form->RemoveInactiveButton->text(), "Remove");
}

TEST_F(LanguageTest, ChineseLeavesOnlyNamesAndTheTwoButtonsInEnglish) {
    Start();
    // Names, addresses, the version, the units and the interface's own
    // texts; the two buttons that stay English; Qt's own names of the page
    // tabs' scroll buttons.
    QStringList kept{QStringLiteral("Ostrel"),         QStringLiteral("(Ver 2.8)"),
                     QStringLiteral("Clear counters"), QStringLiteral("Remove"),
                     QStringLiteral("Scroll Left"),    QStringLiteral("Scroll Right"),
                     form->RzURLLabel4->text(),        form->RzURLLabel1->text()};
    for (const char* unit : {"KB", "MB", "GB", "TB"}) {
        kept << QString::fromLatin1(unit);
    }
    // Two Latin letters in a row count as a word, so a single "B" passes. The kept list is
    // compared with the whole text: "KB" alone is allowed, while "12 KB" would not be.
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    int checked = 0;
    for (const TShown& shown : Texts()) {
        // A text with any Chinese in it is taken as translated, even if it also holds a name. The
        // interface entries are skipped because they carry the system's own names, such as eth1.
        if (HasCjk(shown.text) || shown.where.startsWith(QLatin1String("miInterface."))) {
            continue;
        }
        ++checked;
        EXPECT_TRUE(!shown.text.contains(word) || kept.contains(shown.text)) << shown;
    }
    // Guards against a pass with nothing checked, as would happen if every text were skipped
    // above.
    EXPECT_GT(checked, 5) << "figures and names were looked at";
}

TEST_F(LanguageTest, SwitchingBackGivesEveryChineseTextAgain) {
    Start();
    // In the order of where they are: a change of language may reorder a
    // widget's children.
    const auto texts = [this] {
        std::vector<TShown> shown = Texts();
        // Ordering by place and then by text gives entries with the same place a fixed order too,
        // so the lists can be compared index by index.
        std::sort(shown.begin(), shown.end(), [](const TShown& a, const TShown& b) {
            return std::pair(a.where, a.text) < std::pair(b.where, b.text);
        });
        return shown;
    };
    const std::vector<TShown> chinese = texts();
    ASSERT_TRUE(std::any_of(chinese.begin(), chinese.end(),
                            [](const TShown& shown) { return HasCjk(shown.text); }));
    Choose(TLanguage::English);
    const std::vector<TShown> english = texts();
    // If the switch did nothing, the comparison after switching back would hold without proving
    // anything.
    EXPECT_NE(english, chinese);
    Choose(TLanguage::Chinese);
    const std::vector<TShown> again = texts();
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(again.size(), chinese.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i], chinese[i]);
    }
    EXPECT_EQ(form->BTNFreeze->text(), QString::fromUtf8("暂停"));
}

TEST_F(LanguageTest, AVanishedInterfacesTabTellsWhatItWasInTheNewLanguage) {
    tables.unicast.push_back(ScriptedTables::Unicast(1, "10.0.0.1", 24));
    Start();
    tables.interfaces.push_back(ScriptedTables::Row(2, 0, 0, 100000000, "eth2"));
    Pass();
    TTabSet& tabs = *form->TrafficTabs;
    // Finds the tab by interface index, so its position does not matter. With no such tab the
    // empty string fails the first assertion on its contents.
    const auto hintOfFirst = [&tabs] {
        for (int i = 0; i < tabs.Count(); ++i) {
            if (tabs.Object(i)->InterfaceIndex == 1) {
                return tabs.TabHint(i);
            }
        }
        return QString();
    };
    // Gone with its address: only the tab remembers them.
    tables.Remove(1);
    // With the row and the address both gone from the tables, the hint after this pass can come
    // only from what the tab kept.
    tables.unicast.clear();
    Pass();
    const QString chinese = hintOfFirst();
    ASSERT_TRUE(chinese.contains(QString::fromUtf8("以太网"))) << chinese.toStdString();
    ASSERT_TRUE(chinese.contains(QLatin1String("10.0.0.1/24"))) << chinese.toStdString();

    // No pass follows the switch, so the hint has to change by the switch alone. The type must
    // turn from 以太网 into Ethernet while the address stays as it was, which a hint stored as
    // finished text could not do.
    Choose(TLanguage::English);
    const QString english = hintOfFirst();
    EXPECT_FALSE(HasCjk(english)) << english.toStdString();
    EXPECT_TRUE(english.contains(QLatin1String("Ethernet"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QLatin1String("10.0.0.1/24"))) << english.toStdString();
    Choose(TLanguage::Chinese);
    EXPECT_EQ(hintOfFirst(), chinese);
}

TEST_F(LanguageTest, TheChoiceIsKeptForTheNextStart) {
    Start();
    Choose(TLanguage::English);
    form->SaveSettings();
    EXPECT_EQ(LoadWindowSettings(SettingsPath()).settings.language, TLanguage::English);

    form.reset();
    // Back to Chinese by hand, so that English after the next CreateForm can only have come from
    // the saved settings.
    UseLanguage(TLanguage::Chinese);
    CreateForm();
    EXPECT_EQ(LanguageInForce(), TLanguage::English);
    EXPECT_EQ(form->BTNFreeze->text(), "Freeze");
    // This window was built in English and never switched, so the check covers captions set during
    // construction, including the separate label of an edit.
    EXPECT_EQ(form->ledTotalIN->EditLabel()->text(), "TOTAL");
}

TEST_F(LanguageTest, TheLanguageMenuIsInTheStripsMenuAndSwitches) {
    Start();
    const std::unique_ptr<QMenu> menu(form->BuildInterfaceMenu(0));
    // The submenu and its actions are found by object name, which does not change with the
    // language as their texts could. They belong to the menu, so the menu is kept until the end of
    // the test.
    const auto* languages = menu->findChild<QMenu*>(QStringLiteral("pmLanguage"));
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->title(), QString::fromUtf8("语言 / Language"));
    auto* english = languages->findChild<QAction*>(QStringLiteral("miEnglish"));
    auto* chinese = languages->findChild<QAction*>(QStringLiteral("miChinese"));
    ASSERT_NE(english, nullptr);
    ASSERT_NE(chinese, nullptr);
    EXPECT_TRUE(chinese->isChecked());
    // Triggering the action takes the same path as a click and bypasses Choose, so the posted
    // events have to be processed here.
    english->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(LanguageInForce(), TLanguage::English);
    EXPECT_EQ(form->BTNExit->text(), "Exit");
    EXPECT_EQ(form->Settings().language, TLanguage::English);
}

// Needs no window: the text is made from the figures at the moment of the call, so the same
// figures are given twice with the language changed between. The fixture is used for its return to
// Chinese afterwards.
TEST_F(LanguageTest, TrayToolTipFollowsTheLanguage) {
    TTrayToolTipFigures figures;
    figures.caption = QStringLiteral("10.0.0.1");
    figures.todayOctets = 2048;
    const TNumberSeparators separators{",", "."};
    const QString chinese = TrayToolTipText(figures, TRateUnit::Bytes, separators);
    UseLanguage(TLanguage::English);
    const QString english = TrayToolTipText(figures, TRateUnit::Bytes, separators);
    // The line break in front makes sure the word begins a line of its own below the caption.
    EXPECT_TRUE(chinese.contains(QString::fromUtf8("\n下载 "))) << chinese.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("\nDownload "))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("\nToday "))) << english.toStdString();
    EXPECT_FALSE(HasCjk(english)) << english.toStdString();
}

TEST(LanguageCommandLine, AnUnknownLanguageIsAMistake) {
    QProcess program;
    program.setProgram(QStringLiteral(OSTREL_PROGRAM));
    program.setArguments({QStringLiteral("--language=fr")});
    program.start();
    // False if the program could not be started or is still running after 30 seconds, so the exit
    // code is read only from a finished run.
    ASSERT_TRUE(program.waitForFinished(30'000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("--language")) << "the message names it";

    // The same QProcess can be started again once its first run has finished; the new arguments
    // apply from the next start.
    program.setArguments({QStringLiteral("--help")});
    program.start();
    ASSERT_TRUE(program.waitForFinished(30'000));
    EXPECT_TRUE(program.readAllStandardOutput().contains("--language <language>"));
}

} // namespace
