// The window's control tree as built: places and sizes, docking when the
// bottom panel goes, keyboard order, fonts, colours, and that every caption
// fits its control and has glyphs in the font that draws it. Run at device
// pixel ratios 1, 1.25 and 2 (QT_SCALE_FACTOR); places are device-independent.
#include "Language.h"
#include "MainFormUnit.h"
#include "THistoryGraph.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"
#include "TTabSet.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One expected row of a layout table: the control's object name, its parent's object name, and its
// rectangle in the parent's coordinates. The word "form" as parent stands for the window itself.
// The rectangle is x, y, width, height, so {8, 32, 272, 20} covers the columns 8 to 279.
struct Place {
    const char* name;
    const char* parent;
    QRect geometry;
};

// Typing, deleting and pasting into the field leave its text as it was.
void ExpectReadOnly(TLabeledEdit* edit) {
    // The text is compared with itself, so the helper works on a field with whatever content it
    // has. It overwrites the clipboard and does not put the old content back.
    const QString before = edit->text();
    // Filled before the keys go out, so that Paste has something to insert; with nothing on the
    // clipboard that step would prove nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClicks(edit, QStringLiteral("typed"));
    // A standard key resolves to the platform's own binding, so no shortcut such as Ctrl+V is
    // spelled out here.
    for (QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Delete, QKeySequence::Undo}) {
        QTest::keySequence(edit, QKeySequence(key));
    }
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), before) << edit->objectName().toStdString();
}

// Rectangles are compared as text so that a failed expectation prints both in readable form: {8,
// 32, 272, 20} becomes "8,32 272x20". Each arg() fills the lowest marker still open, so the order
// of the calls matters.
std::string Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// GoogleTest constructs the fixture anew for every test, so each one starts with its own window,
// and a page change or a hidden button in one test does not reach the next.
class MainFormLayoutTest : public testing::Test {
protected:
    // The window is built but not shown. Tests that depend on visibility, focus or real clicks
    // call ShowForm() first; the others rely on the hidden state.
    MainFormLayoutTest() : form(std::make_unique<TMainForm>()) {
        // No polling pass here: these tests look at the layout only.
        form->Timer->stop();
    }

    // Searches the whole object tree below the window by object name. A missing control is
    // recorded as a failure and returned as null, so callers must check before using it. ASSERT_NE
    // cannot stand here, because it returns without a value.
    QWidget* Control(const char* name) const {
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Waits until the window system has exposed the window, so that visibility and geometry are
    // settled before they are read. A failed assertion leaves just this helper; the test that
    // called it goes on.
    void ShowForm() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Checks parent and rectangle of every row. The parent matters as much as the numbers, since
    // geometry() is relative to it and docked controls can move from one page to another.
    void ExpectPlaces(const std::vector<Place>& places) const {
        for (const Place& place : places) {
            QWidget* widget = Control(place.name);
            // Control() has already reported the name; this stops the walk through the table
            // before the null pointer is used.
            ASSERT_NE(widget, nullptr);
            const QWidget* parent = widget->parentWidget();
            // The window is recognised by its pointer, not by its object name. Both branches yield
            // a std::string, so the comparison with the table's name is by content.
            EXPECT_EQ(parent == form.get() ? "form" : parent->objectName().toStdString(),
                      place.parent)
                << place.name;
            EXPECT_EQ(Describe(widget->geometry()), Describe(place.geometry)) << place.name;
        }
    }

    // Changes the page with a real mouse click on the tab, so the path a user takes, with its
    // handlers, is what runs. The tab is found by its caption and not by a fixed index; if no
    // caption matches, nothing is clicked and the last assertion fails unless the page was already
    // active.
    void ClickPage(TTabSheet* page) {
        QTabBar* bar = form->pc->TabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == page->Caption()) {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            }
        }
        ASSERT_EQ(form->pc->ActivePage(), page);
    }

    std::unique_ptr<TMainForm> form;
};

// Places that do not depend on the bottom panel.
const std::vector<Place> FixedPlaces = {
    {"ledAdapterDescription", "GroupBox", {8, 32, 272, 20}},
    {"ledMACAddress", "GroupBox", {286, 32, 103, 20}},
    {"ledSpeed", "GroupBox", {393, 32, 73, 19}},
    {"gbTime", "GroupBox", {8, 60, 457, 61}},
    {"gbIN", "GroupBox", {8, 124, 457, 61}},
    {"gbOUT", "GroupBox", {8, 188, 457, 61}},
    {"ledStartedAt", "gbTime", {8, 32, 141, 19}},
    {"ledActiveFor", "gbTime", {156, 32, 113, 19}},
    {"ledOctInSec", "gbIN", {8, 32, 85, 19}},
    {"ledPeakINSec", "gbIN", {96, 32, 85, 19}},
    {"ledAvgINSec", "gbIN", {184, 32, 85, 19}},
    {"ledTotalIN", "gbIN", {276, 32, 65, 19}},
    {"ledOctOUTSec", "gbOUT", {8, 32, 85, 19}},
    {"ledPeakOUTSec", "gbOUT", {96, 32, 85, 19}},
    {"ledAvgOUTSec", "gbOUT", {184, 32, 85, 19}},
    {"ledTotalOUT", "gbOUT", {276, 32, 65, 19}},
    {"BTNFreeze", "pnlBottom", {9, 6, 80, 32}},
    {"BTNUnFreeze", "pnlBottom", {97, 6, 88, 32}},
    {"BTNExit", "pnlBottom", {404, 6, 81, 32}},
    {"ClearCountersButton", "pnlBottom", {193, 6, 89, 32}},
    {"RemoveInactiveButton", "pnlBottom", {193, 6, 89, 32}},
    {"cbOnTop", "pnlBottom", {290, 8, 110, 30}},
    {"Image1", "tsAbout", {216, 32, 32, 32}},
    {"Label6", "tsAbout", {88, 138, 88, 13}},
};

// The rectangles nest and add up. The panels share the window's height, 335 + 46 = 381; pc sits 5
// pixels inside pnlMain, 491 - 10 = 481 and 335 - 10 = 325; the strip takes the last 21 of the
// page's 296 pixels and leaves 275 to GroupBox. A change to one row usually means a change to its
// neighbours.
const std::vector<Place> DockedWithBottomPanel = {
    {"pnlMain", "form", {0, 0, 491, 335}},       {"pnlBottom", "form", {0, 335, 491, 46}},
    {"pc", "pnlMain", {5, 5, 481, 325}},         {"tsTraffic", "pc", {4, 25, 473, 296}},
    {"tsAbout", "pc", {4, 25, 473, 296}},        {"TrafficTabs", "tsTraffic", {0, 275, 473, 21}},
    {"GroupBox", "tsTraffic", {0, 0, 473, 275}}, {"StatusText", "GroupBox", {2, 255, 469, 18}},
};

// The same tree after the panel's 46 pixels have gone to pnlMain. Heights grow by 46, as pc does
// from 325 to 371, while the strip and the status line keep their heights and move down by 46,
// from 275 to 321 and from 255 to 301.
const std::vector<Place> DockedWithoutBottomPanel = {
    {"pnlMain", "form", {0, 0, 491, 381}},           {"pc", "pnlMain", {5, 5, 481, 371}},
    {"tsTraffic", "pc", {4, 25, 473, 342}},          {"tsAbout", "pc", {4, 25, 473, 342}},
    {"TrafficTabs", "tsTraffic", {0, 321, 473, 21}}, {"GroupBox", "tsTraffic", {0, 0, 473, 321}},
    {"StatusText", "GroupBox", {2, 301, 469, 18}},
};

TEST_F(MainFormLayoutTest, EveryComponentExistsUnderItsName) {
    const char* names[] = {
        "pnlMain",
        "pnlBottom",
        "pc",
        "tsAbout",
        "tsTraffic",
        "TrafficTabs",
        "GroupBox",
        "ledAdapterDescription",
        "ClearCountersButton",
        "ledMACAddress",
        "gbIN",
        "ledOctInSec",
        "ledAvgINSec",
        "ledPeakINSec",
        "ledTotalIN",
        "gbOUT",
        "ledOctOUTSec",
        "ledAvgOUTSec",
        "ledPeakOUTSec",
        "ledTotalOUT",
        "Timer",
        "gbTime",
        "ledStartedAt",
        "ledActiveFor",
        "RemoveInactiveButton",
        "StatusText",
        "cbOnTop",
        "ledSpeed",
        "Label5",
        "RzURLLabel4",
        "Label6",
        "RzURLLabel1",
        "Image1",
        "Label1",
        "Label2",
        "XPManifest1",
        "BTNFreeze",
        "BTNExit",
        "BTNUnFreeze",
    };
    // Pins the length of the list itself, so a name cannot be dropped from it or added to it
    // unnoticed.
    EXPECT_EQ(std::size(names), 39u);
    for (const char* name : names) {
        // Searching for QObject and not QWidget also finds components that are not widgets.
        EXPECT_NE(form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // The fixture's stop() leaves the interval as it was set, so it can still be read here.
    EXPECT_EQ(form->Timer->interval(), 1000);
}

// The scaled runs ask for their ratio through QT_SCALE_FACTOR, and say which
// one in OSTREL_EXPECTED_SCALE; a platform that drops the request (under Wine
// only WINEQT_ variables arrive) would pass every other test at 1.
TEST_F(MainFormLayoutTest, RunsAtTheDevicePixelRatioAskedFor) {
    // An unset variable gives an empty array, which means the plain run at ratio 1. A value such
    // as "1.25" must be met as a number; text that is no number converts to 0 and fails the
    // comparison.
    const QByteArray asked = qgetenv("OSTREL_EXPECTED_SCALE");
    ShowForm();
    EXPECT_DOUBLE_EQ(form->devicePixelRatioF(), asked.isEmpty() ? 1.0 : asked.toDouble());
}

// Docking has to be complete when the constructor returns, without the help of show or resize
// events.
TEST_F(MainFormLayoutTest, PlacesAtConstructionBeforeTheWindowIsShown) {
    ExpectPlaces(FixedPlaces);
    ExpectPlaces(DockedWithBottomPanel);
}

TEST_F(MainFormLayoutTest, PlacesWhenShown) {
    ShowForm();
    EXPECT_EQ(form->size(), QSize(491, 381));
    ExpectPlaces(FixedPlaces);
    ExpectPlaces(DockedWithBottomPanel);
}

// Goes to the About page and back, since the panel's space must be taken and also returned.
TEST_F(MainFormLayoutTest, AboutPageGivesTheBottomPanelsSpaceToThePages) {
    ShowForm();
    ClickPage(form->tsAbout);
    EXPECT_FALSE(form->pnlBottom->isVisible());
    ExpectPlaces(DockedWithoutBottomPanel);
    // These controls are mostly on the hidden page now, but their rectangles are relative to their
    // parents and so must not have changed.
    ExpectPlaces(FixedPlaces);
    ClickPage(form->tsTraffic);
    EXPECT_TRUE(form->pnlBottom->isVisible());
    ExpectPlaces(DockedWithBottomPanel);
}

// The third page keeps the bottom panel, and the tab strip comes along to
// its bottom, in the same place on screen; the traffic page gets it back.
const std::vector<Place> HistoryPagePlaces = {
    {"pnlMain", "form", {0, 0, 491, 335}},
    {"pnlBottom", "form", {0, 335, 491, 46}},
    {"tsHistory", "pc", {4, 25, 473, 296}},
    {"TrafficTabs", "tsHistory", {0, 275, 473, 21}},
    {"sbFiveMinutes", "tsHistory", {8, 4, 64, 20}},
    {"sbOneHour", "tsHistory", {76, 4, 64, 20}},
    {"HistoryGraph", "tsHistory", {0, 28, 473, 247}},
};

TEST_F(MainFormLayoutTest, HistoryPageComponentsExistUnderTheirNames) {
    for (const char* name : {"tsHistory", "sbFiveMinutes", "sbOneHour", "HistoryGraph"}) {
        EXPECT_NE(form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // Fatal, because the next line reads the tab at index 1.
    ASSERT_EQ(form->pc->TabBar()->count(), 4);
    EXPECT_EQ(form->pc->TabBar()->tabText(1), form->tsHistory->Caption());
}

// Walks through the page changes in several orders, because the strip changes its parent on the
// way: HistoryPagePlaces expects it under tsHistory, the docked tables under tsTraffic.
TEST_F(MainFormLayoutTest, HistoryPageKeepsTheBottomPanelAndTakesTheTabStrip) {
    ShowForm();
    ClickPage(form->tsHistory);
    EXPECT_TRUE(form->pnlBottom->isVisible());
    EXPECT_TRUE(form->TrafficTabs->isVisible());
    ExpectPlaces(HistoryPagePlaces);
    ClickPage(form->tsTraffic);
    ExpectPlaces(DockedWithBottomPanel);
    ExpectPlaces(FixedPlaces);
    // From the history page straight to About, without the traffic page between. The table checked
    // next lists TrafficTabs under tsTraffic, so leaving the history page must already have given
    // the strip back.
    ClickPage(form->tsHistory);
    ClickPage(form->tsAbout);
    ExpectPlaces(DockedWithoutBottomPanel);
    ClickPage(form->tsHistory);
    ExpectPlaces(HistoryPagePlaces);
}

// The window is never shown here, so isVisible() is false for the panel before and after each
// call. Docking therefore has to follow the panel's own hidden state, not its visibility on
// screen.
TEST_F(MainFormLayoutTest, HidingTheBottomPanelRedocksAlsoWhileTheWindowIsHidden) {
    form->pnlBottom->hide();
    ExpectPlaces(DockedWithoutBottomPanel);
    form->pnlBottom->show();
    ExpectPlaces(DockedWithBottomPanel);
}

TEST_F(MainFormLayoutTest, LabelsOfTheEditsSitThreePixelsAbove) {
    ShowForm();
    // Every line edit of the traffic page is a labelled one.
    for (TLabeledEdit* edit : form->tsTraffic->findChildren<TLabeledEdit*>()) {
        // The label is a sibling of its edit, not a child, so both positions are in the same
        // coordinates and can be compared directly.
        const QLabel* label = edit->EditLabel();
        EXPECT_EQ(label->parentWidget(), edit->parentWidget());
        EXPECT_EQ(label->x(), edit->x()) << edit->objectName().toStdString();
        // For an edit at y 32 the label's lower edge must be at 29, whatever height the font gives
        // it.
        EXPECT_EQ(label->y() + label->height() + 3, edit->y()) << edit->objectName().toStdString();
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->font(), edit->parentWidget()->font());
    }
}

// The captions differ in width by language, so each label is checked at the edge that must stay:
// the left one for most, the right one for Label5.
TEST_F(MainFormLayoutTest, AboutPageLabelsKeepTheirEdges) {
    // Localised captions and the version have replaced the layout's by now.
    ShowForm();
    ClickPage(form->tsAbout);
    EXPECT_EQ(form->Label1->pos(), QPoint(152, 74));
    EXPECT_EQ(form->Label2->pos(), QPoint(207, 94));
    // QRect::right() is x + width - 1, hence the + 1 for the true edge. Label6 ends at the same
    // 176 in FixedPlaces, 88 + 88, so the two right-aligned labels line up.
    EXPECT_EQ(form->Label5->geometry().right() + 1, 176);
    EXPECT_EQ(form->Label5->y(), 114);
    EXPECT_EQ(form->RzURLLabel4->pos(), QPoint(181, 113));
    EXPECT_EQ(form->RzURLLabel1->pos(), QPoint(180, 137));
    EXPECT_TRUE(form->Label5->alignment() & Qt::AlignRight);
    EXPECT_TRUE(form->Label6->alignment() & Qt::AlignRight);
    for (QLabel* label : std::initializer_list<QLabel*>{form->Label1, form->Label2, form->Label5,
                                                        form->RzURLLabel4, form->RzURLLabel1}) {
        // These labels shrink or grow with their text. Label6 is not in the list, because it keeps
        // the fixed size given in FixedPlaces.
        EXPECT_EQ(label->size(), label->sizeHint()) << label->objectName().toStdString();
    }
}

// Compares the address each label holds with the text it shows; no link is opened.
TEST_F(MainFormLayoutTest, LinksOpenTheirAddresses) {
    EXPECT_EQ(form->RzURLLabel4->URL(), form->RzURLLabel4->text());
    EXPECT_FALSE(form->RzURLLabel4->text().isEmpty());
    EXPECT_EQ(form->RzURLLabel1->URL(), QStringLiteral("mailto:") + form->RzURLLabel1->text());
    EXPECT_TRUE(form->RzURLLabel1->text().contains(QLatin1Char('@')));
}

TEST_F(MainFormLayoutTest, WindowIsAFixedToolWindowWithACloseBoxOnly) {
    ShowForm();
    EXPECT_EQ(form->size(), QSize(491, 381));
    // Equal limits are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // This flag switches off the default title bar hints, so the close button has to be asked for
    // by its own flag.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // windowType() leaves out the hint bits; what remains must be an ordinary window, not
    // Qt::Tool.
    EXPECT_EQ(form->windowType(), Qt::Window);
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    const QPoint centre = form->screen()->availableGeometry().center();
    // Centred with its frame, not just its client area. Two pixels of slack cover the rounding of
    // centres to whole pixels.
    EXPECT_LE((form->frameGeometry().center() - centre).manhattanLength(), 2);
}

// The widgets that take the focus, Tab after Tab from the page tabs.
std::vector<QWidget*> WalkTabs(TMainForm& form, int steps) {
    std::vector<QWidget*> seen;
    // The starting point is set here, so the walk does not depend on where the focus was before.
    form.pc->TabBar()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) {
        QWidget* focus = form.focusWidget();
        // Recorded before the key is sent: the first entry is the page tab bar, and where the last
        // Tab leads is not recorded.
        seen.push_back(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return seen;
}

// Joins the object names so that a failed comparison prints two readable orders instead of
// pointers. A null entry shows as "null".
std::string Names(const std::vector<QWidget*>& widgets) {
    std::string text;
    for (const QWidget* w : widgets) {
        text += (w ? w->objectName().toStdString() : "null") + " ";
    }
    return text;
}

TEST_F(MainFormLayoutTest, KeyboardOrderFollowsTheLayoutAndSkipsHiddenButtons) {
    ShowForm();
    form->activateWindow();
    // Keyboard focus belongs to the active window, so the walk must not start before activation
    // has arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const auto walk = [this](int steps) { return WalkTabs(*form, steps); };
    const auto names = Names;
    TMainForm& f = *form;
    // The tab bar stands at both ends, which shows that the chain closes into a circle. The order
    // is not simply left to right: ledAvgINSec comes before ledPeakINSec although it lies to its
    // right, and ledSpeed comes last among the edits.
    std::vector<QWidget*> expected = {
        f.pc->TabBar(),        f.ledAdapterDescription,
        f.ledMACAddress,       f.ledOctInSec,
        f.ledAvgINSec,         f.ledPeakINSec,
        f.ledTotalIN,          f.ledOctOUTSec,
        f.ledAvgOUTSec,        f.ledPeakOUTSec,
        f.ledTotalOUT,         f.ledStartedAt,
        f.ledActiveFor,        f.ledSpeed,
        f.ClearCountersButton, f.cbOnTop,
        f.BTNFreeze,           f.BTNExit,
        f.BTNUnFreeze,         f.pc->TabBar(),
    };
    std::vector<QWidget*> seen = walk(static_cast<int>(expected.size()));
    EXPECT_EQ(names(seen), names(expected));

    // The other of the two buttons in their shared place, and a disabled one.
    f.ClearCountersButton->hide();
    f.RemoveInactiveButton->show();
    f.BTNFreeze->setEnabled(false);
    // Index 14 is ClearCountersButton and index 16 is BTNFreeze in the list above. The first is
    // replaced in place, so 16 is still right when the disabled button is erased, and the next
    // walk is one step shorter.
    expected[14] = f.RemoveInactiveButton;
    expected.erase(expected.begin() + 16);
    seen = walk(static_cast<int>(expected.size()));
    EXPECT_EQ(names(seen), names(expected));
}

// The two span toggles are one stop, at the ticked one, as a group of
// radio buttons is; the arrow keys move between them.
TEST_F(MainFormLayoutTest, KeyboardOrderOnTheHistoryPage) {
    ShowForm();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ClickPage(form->tsHistory);
    TMainForm& f = *form;
    // sbFiveMinutes is the ticked toggle at the start, so it stands for both; sbOneHour must not
    // appear.
    std::vector<QWidget*> expected = {
        f.pc->TabBar(), f.sbFiveMinutes, f.HistoryGraph, f.ClearCountersButton, f.cbOnTop,
        f.BTNFreeze,    f.BTNExit,       f.BTNUnFreeze,  f.pc->TabBar(),
    };
    EXPECT_EQ(Names(WalkTabs(f, static_cast<int>(expected.size()))), Names(expected));

    f.sbFiveMinutes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.sbFiveMinutes, Qt::Key_Right);
    EXPECT_EQ(f.focusWidget(), f.sbOneHour);
    // With the tick on sbOneHour, the group's single stop must move there too.
    f.sbOneHour->click();
    expected[1] = f.sbOneHour;
    EXPECT_EQ(Names(WalkTabs(f, static_cast<int>(expected.size()))), Names(expected));
}

TEST_F(MainFormLayoutTest, OnlyTheListedControlsTakeTheFocus) {
    std::vector<QWidget*> unfocused = {form->TrafficTabs, form->StatusText};
    // The strip's inner tool buttons have to refuse the focus themselves; the policy of their
    // parent does not apply to them.
    for (QToolButton* arrow : form->TrafficTabs->findChildren<QToolButton*>()) {
        unfocused.push_back(arrow);
    }
    for (QWidget* widget : unfocused) {
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->objectName().toStdString();
    }
    for (QWidget* widget : form->tsAbout->findChildren<QWidget*>()) {
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->objectName().toStdString();
    }
}

// The two buttons share one place, {193, 6, 89, 32}, and take turns. Both states are checked
// against the panel and the rest of the row; the shared place ends at 282, short of cbOnTop at
// 290.
TEST_F(MainFormLayoutTest, MendedButtonsAreSeenOnTheButtonRowOverlappingNothing) {
    ShowForm();
    const QRect panel = form->pnlBottom->contentsRect();
    for (bool connected : {true, false}) {
        form->ClearCountersButton->setVisible(connected);
        form->RemoveInactiveButton->setVisible(!connected);
        QPushButton* shown = connected ? form->ClearCountersButton : form->RemoveInactiveButton;
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(panel.contains(shown->geometry())) << Describe(shown->geometry());
        for (QWidget* other : form->pnlBottom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The hidden one of the pair is passed over, since it has the same rectangle and would
            // always intersect.
            if (other != shown && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(shown->geometry()))
                    << other->objectName().toStdString();
            }
        }
    }
}

// No two visible controls of one parent overlap, and each lies within its
// parent; the labels of the edits count, with their localised captions.
TEST_F(MainFormLayoutTest, NoControlsOverlap) {
    ShowForm();
    // tsHistory must stay last. Its click hides the traffic page, and the controls of the parents
    // listed before it would then be invisible and go unchecked.
    for (QWidget* parent :
         std::initializer_list<QWidget*>{form->GroupBox, form->gbTime, form->gbIN, form->gbOUT,
                                         form->pnlBottom, form->tsTraffic, form->tsHistory}) {
        if (parent == form->tsHistory) {
            ClickPage(form->tsHistory);
        }
        std::vector<QWidget*> children;
        // Direct children only, because rectangles can be compared only within one parent's
        // coordinates.
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                children.push_back(child);
                EXPECT_TRUE(parent->rect().contains(child->geometry()))
                    << child->objectName().toStdString() << " " << Describe(child->geometry());
            }
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                // Touching is allowed: GroupBox covers the rows 0 to 274 and TrafficTabs starts at
                // 275, which does not count as intersecting.
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << parent->objectName().toStdString() << ": "
                    << Describe(children[i]->geometry()) << " "
                    << children[i]->objectName().toStdString() << " / "
                    << Describe(children[j]->geometry()) << " "
                    << children[j]->objectName().toStdString();
            }
        }
    }
}

// Every text on screen has room in its control, in the font that draws it.
void ExpectCaptionsFit(const TMainForm* form) {
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << label->objectName().toStdString() << " " << label->text().toStdString();
            // One pixel of height may be missing; the width above has no such slack.
            EXPECT_LE(label->sizeHint().height(), label->height() + 1)
                << label->objectName().toStdString() << " " << label->text().toStdString();
        }
    }
    for (QPushButton* button : form->pnlBottom->findChildren<QPushButton*>()) {
        // An icon costs its width plus a 4 pixel gap. With a 16 pixel icon, an 80 pixel button
        // leaves 80 - 20 - 8 = 52 pixels for its text.
        const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_LE(glyph + text + 8, button->width()) << button->objectName().toStdString();
    }
    EXPECT_LE(form->cbOnTop->sizeHint().width(), form->cbOnTop->width());
    for (QToolButton* toggle : {form->sbFiveMinutes, form->sbOneHour}) {
        EXPECT_LE(toggle->sizeHint().width(), toggle->width()) << toggle->text().toStdString();
    }
    for (QGroupBox* box : {form->gbTime, form->gbIN, form->gbOUT}) {
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()) + 16, box->width());
    }
    QTabBar* pages = form->pc->TabBar();
    EXPECT_LE(pages->geometry().right(), form->pc->width());
    for (int i = 0; i < pages->count(); ++i) {
        // The bar sizes its tabs itself, so the check is that no tab is narrower than its caption.
        EXPECT_GE(pages->tabRect(i).width(),
                  pages->fontMetrics().horizontalAdvance(pages->tabText(i)));
    }
}

TEST_F(MainFormLayoutTest, CaptionsFitTheirControls) {
    ShowForm();
    ExpectCaptionsFit(form.get());
}

TEST_F(MainFormLayoutTest, EnglishCaptionsFitTheirControls) {
    // The next tests find Chinese in force and in the settings they share,
    // whatever happens here.
    struct TBackToChinese {
        // The guard is a local of the test body, so its destructor also runs when an assertion
        // returns early, and it runs before the fixture gives up the form this refers to.
        TMainForm& form;
        ~TBackToChinese() {
            form.ChooseLanguage(TLanguage::Chinese);
            form.SaveSettings();
        }
    } backToChinese{*form};
    ShowForm();
    form->ChooseLanguage(TLanguage::English);
    // Delivers events posted by the change of language, such as layout requests, before anything
    // is measured.
    QCoreApplication::processEvents();
    // Proves that the switch took effect; otherwise the Chinese captions would just be measured a
    // second time.
    ASSERT_EQ(form->BTNFreeze->text(), "Freeze");
    ExpectCaptionsFit(form.get());
}

// Draws `text` in `font` and reports the characters that came out as the
// missing-glyph box.
QString MissingGlyphs(const QString& text, const QFont& font) {
    // Lays the text out as a single line and looks at the glyph indexes, where 0 is the font's
    // missing-glyph box. A character that a fallback font supplies comes with an index of that
    // font and counts as present.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            missing += glyph == 0 ? 1 : 0;
        }
    }
    // One missing glyph is enough to return the entire text; an empty result means that all were
    // found.
    return missing == 0 ? QString() : text;
}

TEST_F(MainFormLayoutTest, EveryCaptionHasGlyphsInItsFont) {
    // Collects each text with the font of the control that draws it, since the fonts differ
    // between controls and one may have glyphs that another lacks.
    std::vector<std::pair<QString, QFont>> texts;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        texts.emplace_back(label->text(), label->font());
    }
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        texts.emplace_back(button->text(), button->font());
    }
    for (QGroupBox* box : form->findChildren<QGroupBox*>()) {
        texts.emplace_back(box->title(), box->font());
    }
    QTabBar* pages = form->pc->TabBar();
    for (int i = 0; i < pages->count(); ++i) {
        texts.emplace_back(pages->tabText(i), pages->font());
    }
    for (int i = 0; i < form->TrafficTabs->Count(); ++i) {
        texts.emplace_back(form->TrafficTabs->Caption(i), form->TrafficTabs->font());
    }
    texts.emplace_back(form->windowTitle(), form->font());
    // The status line's texts are written later, in the window's font.
    for (const char* status : {"连接, 运行", "连接, 不运行", "不连接, 运行", "不连接, 不运行"}) {
        texts.emplace_back(QString::fromUtf8(status), form->StatusText->font());
    }
    // The four status texts alone hold 4 + 5 + 5 + 6 = 20 Han characters, so a count above 20
    // needs at least one from the window's own captions. Commas and spaces are not of the Han
    // script and do not count.
    int chinese = 0;
    for (const auto& [text, font] : texts) {
        EXPECT_EQ(MissingGlyphs(text, font).toStdString(), "")
            << QFontInfo(font).family().toStdString();
        for (QChar c : text) {
            chinese += c.script() == QChar::Script_Han ? 1 : 0;
        }
    }
    // The localised captions are in place, so the check covered Chinese.
    EXPECT_GT(chinese, 20);
}

// Dark pixels inside the tab's outline, where only its caption draws: the
// slanted sides and the bottom edge stay out.
int CaptionInk(const QImage& strip, const QRect& tab) {
    constexpr int SideClearance = 6; // the slant of the sides, and their antialiasing
    int ink = 0;
    // Works in image pixels. For a tab at 0,0 of 60x21 the rows run from 1 to 18 and the columns
    // from 6 to 53.
    for (int y = tab.top() + 1; y < tab.bottom() - 1; ++y) {
        for (int x = tab.left() + SideClearance; x <= tab.right() - SideClearance; ++x) {
            // The grey value is split at the middle of its range, so faint antialiasing on a light
            // ground does not count as ink.
            ink += qGray(strip.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return ink;
}

// The strip as the user sees it: every character of a caption leaves ink,
// also the thin ones that a renderer hinting small text may lose (under
// Wine, GDI drew "!not_found!" as " not_found ").
TEST_F(MainFormLayoutTest, EveryCharacterOfTheTabCaptionsIsDrawn) {
    ShowForm();
    TTabSet* strip = form->TrafficTabs;
    // Empties the strip and adds the one caption, so its tab is always at index 0, then counts the
    // ink in a grab of the whole strip.
    const auto inkOf = [strip](const QString& caption) {
        strip->Clear();
        strip->Add(caption, nullptr);
        const QImage image = strip->grab().toImage();
        // The grab has device pixels while TabRect() is device-independent. At ratio 2 a tab of
        // 60x21 covers 120x42 pixels of the image.
        const qreal ratio = image.devicePixelRatio();
        const QRect tab = strip->TabRect(0);
        return CaptionInk(image, QRect((tab.topLeft() * ratio), tab.size() * ratio));
    };
    for (const char* caption : {"!not_found!", "127.  0.  0.  1", "192.168.100.200"}) {
        const QString whole = QString::fromLatin1(caption);
        const int wholeInk = inkOf(whole);
        for (qsizetype i = 0; i < whole.size(); ++i) {
            // A space leaves no ink; blanking it would compare a caption with itself, and the
            // strict comparison below would fail.
            if (whole[i] == u' ') {
                continue;
            }
            QString without = whole;
            // Blanked and not removed, so the caption keeps its length and the drop in ink is owed
            // to this character.
            without[i] = u' ';
            EXPECT_GT(wholeInk, inkOf(without))
                << caption << ": '" << whole[i].toLatin1() << "' at " << i << " left no ink";
        }
    }
}

// Looks at fonts from both sides: QFontInfo tells which font was really matched, while
// font().family() further down still gives the name that was asked for.
TEST_F(MainFormLayoutTest, WindowsFontsResolveToMetricCompatibleFonts) {
    struct Row {
        QWidget* widget;
        const char* family;
        int pixelSize;
    };
    const Row rows[] = {
        {form.get(), "Liberation Sans", 11},
        {form->ledAdapterDescription, "Liberation Sans", 11},
        {form->ledTotalIN, "Liberation Sans", 11},
        {form->TrafficTabs, "Liberation Sans", 11},
        {form->RzURLLabel4, "DejaVu Sans", 11},
        {form->Label1, "Liberation Sans", 13},
    };
    for (const Row& row : rows) {
        const QFontInfo info(row.widget->font());
        EXPECT_EQ(info.family().toStdString(), row.family)
            << row.widget->objectName().toStdString();
        EXPECT_EQ(info.pixelSize(), row.pixelSize) << row.widget->objectName().toStdString();
    }
    // The requested names must survive the substitution: Arial and MS Sans Serif are both drawn
    // with Liberation Sans but stay distinct here.
    EXPECT_EQ(form->font().family(), "Arial");
    EXPECT_EQ(form->ledTotalIN->font().family(), "MS Sans Serif");
    EXPECT_EQ(form->ledAdapterDescription->font().family(), "Arial");
    EXPECT_EQ(form->TrafficTabs->font().family(), "MS Sans Serif");
    EXPECT_EQ(form->RzURLLabel1->font().family(), "Verdana");
    EXPECT_TRUE(form->RzURLLabel1->font().underline());
    EXPECT_TRUE(form->Label1->font().bold());
}

TEST_F(MainFormLayoutTest, EditColours) {
    // The background shared by the edits and the status line.
    const QColor cream(0xFF, 0xFB, 0xF0);
    const struct {
        TLabeledEdit* edit;
        QColor text;
    } rows[] = {
        {form->ledAdapterDescription, form->palette().color(QPalette::Text)},
        {form->ledMACAddress, form->palette().color(QPalette::Text)},
        {form->ledSpeed, form->palette().color(QPalette::Text)},
        {form->ledStartedAt, QColor(0x00, 0x80, 0x00)},
        {form->ledActiveFor, QColor(0x00, 0x80, 0x00)},
        {form->ledOctInSec, QColor(0xFF, 0x00, 0x00)},
        {form->ledPeakINSec, QColor(0xFF, 0x00, 0x00)},
        {form->ledAvgINSec, QColor(0xFF, 0x00, 0x00)},
        {form->ledTotalIN, QColor(0xFF, 0x00, 0x00)},
        {form->ledOctOUTSec, QColor(0x00, 0x00, 0xFF)},
        {form->ledPeakOUTSec, QColor(0x00, 0x00, 0xFF)},
        {form->ledAvgOUTSec, QColor(0x00, 0x00, 0xFF)},
        {form->ledTotalOUT, QColor(0x00, 0x00, 0xFF)},
    };
    // Ties the table to the page: 13 rows for 13 labelled edits, so a new edit fails here until it
    // has a row.
    EXPECT_EQ(std::size(rows), form->tsTraffic->findChildren<TLabeledEdit*>().size());
    for (const auto& row : rows) {
        EXPECT_EQ(row.edit->palette().color(QPalette::Text), row.text)
            << row.edit->objectName().toStdString();
        EXPECT_EQ(row.edit->palette().color(QPalette::Base), cream);
        ExpectReadOnly(row.edit);
    }
    EXPECT_EQ(form->StatusText->palette().color(QPalette::Window), cream);
    // A label does not paint its background by itself; without this flag the cream set in the
    // palette would not show.
    EXPECT_TRUE(form->StatusText->autoFillBackground());
    EXPECT_EQ(form->TrafficTabs->SelectedColor, QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(form->RzURLLabel4->palette().color(QPalette::WindowText), QColor(0x3C, 0x3C, 0x78));
}

TEST_F(MainFormLayoutTest, StartsOnTheTrafficPageWithAnEmptyStripAndUntickedBox) {
    EXPECT_EQ(form->pc->ActivePage(), form->tsTraffic);
    EXPECT_EQ(form->TrafficTabs->Count(), 0);
    // With no tabs in the strip there is no selection, which the index reports as -1.
    EXPECT_EQ(form->TrafficTabs->TabIndex(), -1);
    EXPECT_FALSE(form->cbOnTop->isChecked());
    for (QWidget* button : std::initializer_list<QWidget*>{
             form->BTNFreeze, form->BTNUnFreeze, form->BTNExit, form->ClearCountersButton}) {
        // isHidden() and not isVisible(), because the window is not shown in this test and nothing
        // in it counts as visible.
        EXPECT_FALSE(button->isHidden()) << button->objectName().toStdString();
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
    EXPECT_TRUE(form->RemoveInactiveButton->isHidden());
    EXPECT_FALSE(form->Image1->pixmap().isNull());
}

TEST_F(MainFormLayoutTest, EventsReachTheirHandlers) {
    ShowForm();
    // cbOnTop: the window's stacking follows every change of the tick.
    form->cbOnTop->click();
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // Unlike click(), setChecked() emits no clicked signal, so the handler has to listen to the
    // change of state for this to work.
    form->cbOnTop->setChecked(false);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The description's hint follows its text.
    form->ledAdapterDescription->setText(QString(200, QLatin1Char('W')));
    // Two hundred wide letters go far beyond the field's 272 pixels, so the hint is the way to
    // read the whole text.
    EXPECT_FALSE(form->ledAdapterDescription->toolTip().isEmpty());
    // Page change, by the user.
    ClickPage(form->tsAbout);
    EXPECT_TRUE(form->pnlBottom->isHidden());
    // Back to the traffic page, because the Exit button sits on the bottom panel, which the About
    // page hides.
    ClickPage(form->tsTraffic);
    // Exit closes the window.
    ASSERT_TRUE(form->isVisible());
    QTest::mouseClick(form->BTNExit, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    // An unset handler converts to false, so these two lines check that the form has connected
    // both change events.
    ASSERT_TRUE(static_cast<bool>(form->TrafficTabs->OnChange));
    ASSERT_TRUE(static_cast<bool>(form->pc->OnChange));
}

} // namespace
