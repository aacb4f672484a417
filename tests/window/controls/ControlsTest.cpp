// The labelled edit, the glyph button, the link label and the page control.
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TRzURLLabel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// ---- TLabeledEdit -----------------------------------------------------------

class LabeledEditTest : public testing::Test {
protected:
    // The members are already built when this body runs, so edit is a child of parent before
    // parent is shown. The window has to be on screen because Qt holds back move and resize events
    // for hidden widgets and isVisible() needs a visible parent. The wait is checked with EXPECT
    // because gtest's ASSERT macros return from the function, which a constructor does not allow.
    LabeledEditTest() {
        parent.resize(400, 200);
        edit->setGeometry(8, 32, 85, 19);
        edit->SetLabelCaption(QStringLiteral("Traffic / second"));
        parent.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    QRect LabelRect() const { return edit->EditLabel()->geometry(); }
    // Where the label belongs: same left edge, bottom 3 px above the edit.
    QPoint Expected() const { return {edit->x(), edit->y() - edit->EditLabel()->height() - 3}; }

    // Declared before edit, whose initializer takes its address. It also owns edit as a child
    // widget, so the fixture deletes nothing itself.
    QWidget parent;
    TLabeledEdit* edit = new TLabeledEdit(&parent);
};

TEST_F(LabeledEditTest, LabelSitsAboveTheEditAfterEveryChangeOfBounds) {
    struct Step {
        const char* what;
        std::function<void(TLabeledEdit*)> apply;
    };
    // The steps run in order on one edit and add up: "resized" starts from the position that
    // "moved" left, and the font step meets the Chinese caption set just before it.
    const std::vector<Step> steps = {
        {"created", [](TLabeledEdit*) {}},
        {"moved", [](TLabeledEdit* e) { e->move(120, 90); }},
        {"resized", [](TLabeledEdit* e) { e->resize(200, 30); }},
        {"geometry", [](TLabeledEdit* e) { e->setGeometry(30, 140, 65, 20); }},
        {"caption", [](TLabeledEdit* e) { e->SetLabelCaption(QStringLiteral("当前流量/秒")); }},
        {"font",
         [](TLabeledEdit* e) {
             // The font is changed on the parent, which is where the label gets its own. A taller
             // label has to start higher to keep the gap: with the edit at y 140, a height of 13
             // gives a top of 124, a height of 28 gives 109.
             QFont big = e->parentWidget()->font();
             big.setPixelSize(24);
             e->parentWidget()->setFont(big);
         }},
    };
    for (const Step& step : steps) {
        step.apply(edit);
        EXPECT_EQ(LabelRect().topLeft(), Expected()) << step.what;
        // The position check uses the label's own height, so a label of the wrong size could still
        // pass it; the size is therefore held against the size hint.
        EXPECT_EQ(LabelRect().size(), edit->EditLabel()->sizeHint()) << step.what;
    }
}

TEST_F(LabeledEditTest, LabelSizesToItsCaptionKeepingItsLeftEdge) {
    const QRect before = LabelRect();
    edit->SetLabelCaption(QStringLiteral("TOTAL"));
    EXPECT_EQ(LabelRect().left(), before.left());
    EXPECT_LT(LabelRect().width(), before.width());
    // The parent's font measures the text because the label is drawn in it. Shrinking is not
    // enough for the label to be right: it must still be wide enough to show the whole word.
    const QFontMetrics metrics(parent.font());
    EXPECT_GE(LabelRect().width(), metrics.horizontalAdvance(QStringLiteral("TOTAL")));
}

TEST_F(LabeledEditTest, LabelTakesTheParentsFontNotTheEdits) {
    QFont own = edit->font();
    own.setPixelSize(30);
    edit->setFont(own);
    EXPECT_EQ(edit->EditLabel()->font().pixelSize(), parent.font().pixelSize());
    EXPECT_NE(edit->EditLabel()->font().pixelSize(), 30);
}

TEST_F(LabeledEditTest, LabelFollowsVisibilityAndEnabledState) {
    edit->hide();
    // isHidden() reports the widget's own hidden state, while isVisible() below also depends on
    // its ancestors being shown.
    EXPECT_TRUE(edit->EditLabel()->isHidden());
    edit->show();
    EXPECT_TRUE(edit->EditLabel()->isVisible());
    edit->setEnabled(false);
    EXPECT_FALSE(edit->EditLabel()->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(edit->EditLabel()->isEnabled());
    // Hiding the parent is no reason for the label to stay hidden after.
    parent.hide();
    // Hiding a parent sends hide events to its children too. A label that took such an event as a
    // request to hide itself would stay hidden here, with the edit visible beside it.
    parent.show();
    EXPECT_TRUE(edit->EditLabel()->isVisible());
}

TEST_F(LabeledEditTest, EditIsReadOnlyCreamAndPlainLabelled) {
    edit->setText(QStringLiteral("1.00 KB"));
    QTest::keyClicks(edit, QStringLiteral("typed"));
    QTest::keySequence(edit, QKeySequence(QKeySequence::Paste));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1.00 KB") << "nothing typed changes the text";
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xFF, 0xFB, 0xF0));
    EXPECT_EQ(edit->EditLabel()->textFormat(), Qt::PlainText);
    EXPECT_NE(edit->focusPolicy(), Qt::NoFocus);
    // The drawn border: one dark pixel at the edge, cream inside.
    const QImage image = edit->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(),
              edit->palette().color(QPalette::Shadow).rgb());
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(0xFF, 0xFB, 0xF0));
}

TEST(LabeledEditLifetime, LoneEditTakesItsLabelWith) {
    QWidget parent;
    auto* edit = new TLabeledEdit(&parent);
    // A QPointer turns null when its object is destroyed. The parent is still alive at the check,
    // so the label can only be gone because deleting the edit took it along.
    QPointer<QLabel> label = edit->EditLabel();
    delete edit;
    EXPECT_TRUE(label.isNull());
}

// ---- TRzURLLabel ------------------------------------------------------------

class URLLabelTest : public testing::Test {
protected:
    URLLabelTest() {
        label->resize(160, 13);
        parent.show();
    }

    QColor TextColour() const { return label->palette().color(QPalette::WindowText); }
    // The point lies within the 160 x 13 label, so press and release both count as inside.
    void Click() { QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

    QWidget parent;
    TRzURLLabel* label = new TRzURLLabel(&parent);
    std::vector<QUrl> opened;
    bool openResult = true;

private:
    // Receives the URLs the label wants opened, records them and answers with openResult, which
    // the label sees as success or failure. It is declared last so that it is destroyed first,
    // before the vector and the flag its callback uses.
    TUrlOpenerScope opener_{[this](const QUrl& url) {
        opened.push_back(url);
        return openResult;
    }};
};

TEST_F(URLLabelTest, VisitedColourOnlyAfterASuccessfulOpen) {
    label->setText(QStringLiteral("ostrel@example.org"));
    label->SetURL(QStringLiteral("mailto:ostrel@example.org"));
    openResult = false;
    Click();
    // Stops the test here if nothing was opened, since the next line reads the first element.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:ostrel@example.org")));
    EXPECT_FALSE(label->Visited());
    EXPECT_EQ(TextColour(), QColor(0x3C, 0x3C, 0x78));

    openResult = true;
    Click();
    EXPECT_TRUE(label->Visited());
    EXPECT_EQ(TextColour(), QColor(0x82, 0x5F, 0x46));

    // Visited for good: a later failure changes nothing, a click still opens.
    openResult = false;
    Click();
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(TextColour(), QColor(0x82, 0x5F, 0x46));
}

TEST_F(URLLabelTest, TargetIsTheURLOrElseTheCaption) {
    struct Row {
        QString caption;
        QString url;
        QString expected; // empty: nothing is opened
    };
    const std::vector<Row> rows = {
        {"https://example.org/a", "https://example.org/b", "https://example.org/b"},
        {"https://example.org/a", "", "https://example.org/a"},
        {"https://example.org/a", "   ", "https://example.org/a"},
        {"", "", ""},
        {"  ", " \t", ""},
        {"example.org", "", "http://example.org"},
    };
    for (const Row& row : rows) {
        // One label serves all rows, so the record is emptied before each; otherwise the count of
        // one would fail from the second opened row on.
        opened.clear();
        label->setText(row.caption);
        label->SetURL(row.url);
        label->Open();
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(opened.empty()) << row.caption.toStdString();
        } else {
            ASSERT_EQ(opened.size(), 1u) << row.caption.toStdString();
            EXPECT_EQ(opened[0], QUrl(row.expected)) << row.caption.toStdString();
        }
    }
}

TEST_F(URLLabelTest, OtherButtonsAndReleasesOutsideDoNotOpen) {
    label->setText(QStringLiteral("https://example.org"));
    QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // x 500 is far right of the 160-px label, so this release ends a press that began inside
    // without making a click of it.
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
    EXPECT_TRUE(opened.empty());
}

TEST_F(URLLabelTest, LooksLikeALink) {
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
}

// ---- TRzBitBtn --------------------------------------------------------------

// A glyph sheet whose halves are told apart by colour.
QPixmap TwoColourSheet(int size) {
    QPixmap sheet(2 * size, size);
    // Filling with a transparent colour gives the pixmap an alpha channel. That sets it apart from
    // the opaque sheet used further down, whose bottom-left colour is dropped; here that colour is
    // the blue the tests look for.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    // With size 16 the sheet is 32 x 16: columns 0 to 15 are blue, 16 to 31 grey.
    painter.fillRect(0, 0, size, size, QColor(0, 0, 255));
    painter.fillRect(size, 0, size, size, QColor(128, 128, 128));
    return sheet;
}

// Asks the icon for the mode that fits the button's state and reads the middle of the 16 x 16
// result, well away from scaled or blended edges.
QColor GlyphCentre(const TRzBitBtn& button) {
    const QIcon::Mode mode = button.isEnabled() ? QIcon::Normal : QIcon::Disabled;
    return button.icon().pixmap(QSize(16, 16), 1.0, mode).toImage().pixelColor(8, 8);
}

TEST(RzBitBtn, ShowsTheFirstImageEnabledAndTheSecondDisabled) {
    QWidget parent;
    TRzBitBtn button(&parent);
    button.SetGlyph(TwoColourSheet(16));
    EXPECT_EQ(GlyphCentre(button), QColor(0, 0, 255));
    button.setEnabled(false);
    EXPECT_EQ(GlyphCentre(button), QColor(128, 128, 128));
    button.setEnabled(true);
    EXPECT_EQ(GlyphCentre(button), QColor(0, 0, 255));
}

TEST(RzBitBtn, DenserGlyphServesDenserScreens) {
    QWidget parent;
    TRzBitBtn button(&parent);
    button.SetGlyph(TwoColourSheet(16), TwoColourSheet(32));
    // 16 logical pixels at a ratio of 2.0 need 32 device pixels, which is one half of the 64 x 32
    // second sheet. Pixel (16, 16) is then the centre of the grey half.
    const QPixmap sharp = button.icon().pixmap(QSize(16, 16), 2.0, QIcon::Disabled);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.toImage().pixelColor(16, 16), QColor(128, 128, 128));
}

TEST(RzBitBtn, BottomLeftColourIsTransparentInAnOpaqueSheet) {
    // RGB32 carries no alpha, so transparency can come only from the colour rule. The black bar at
    // row 8 differs from the bottom-left colour and has to survive.
    QImage sheet(32, 16, QImage::Format_RGB32);
    sheet.fill(QColor(0xEC, 0xE9, 0xD8));
    for (int x = 4; x < 12; ++x) {
        sheet.setPixelColor(x, 8, Qt::black);
    }
    QWidget parent;
    TRzBitBtn button(&parent);
    button.SetGlyph(QPixmap::fromImage(sheet));
    const QImage image = button.icon().pixmap(QSize(16, 16), 1.0).toImage();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(6, 8), QColor(Qt::black));
}

TEST(RzBitBtn, ClassicStyleDrawsAWhiteFaceFramedInCreamUnderTheMouse) {
    // setStyle() does not take ownership, so the test holds the style, declared ahead of the
    // button to outlive it.
    std::unique_ptr<QStyle> classic(QStyleFactory::create(QStringLiteral("windows")));
    ASSERT_NE(classic, nullptr);
    QWidget parent;
    parent.resize(200, 100);
    TRzBitBtn button(&parent);
    button.setGeometry(10, 10, 80, 32);
    button.setStyle(classic.get());
    button.SetGlyph(TwoColourSheet(16));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_TRUE(button.DrawsFlat());

    QImage image = button.grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 5), QColor(Qt::white));

    QTest::mouseMove(&button, QPoint(40, 16));
    // The hover state is set by hand as well as by moving the mouse, so the check does not hang on
    // the platform delivering a real pointer: the attribute is what underMouse() reads, the event
    // is what tells the button.
    QEvent enter(QEvent::HoverEnter);
    button.setAttribute(Qt::WA_UnderMouse, true);
    QApplication::sendEvent(&button, &enter);
    image = button.grab().toImage();
    EXPECT_TRUE(button.HotTracking());
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0xFF, 0xFB, 0xF0));

    // The glyph stands left of the caption.
    button.setText(QStringLiteral("Freeze"));
    image = button.grab().toImage();
    // Row 16 is the middle of the 32-px button, so the first pure blue pixel from the left is the
    // glyph's left edge. Its right end must fall short of 40, half the width. A glyph centred
    // alone would start at 32 and end at 48, which fails.
    int firstBlue = -1;
    for (int x = 0; x < image.width() && firstBlue < 0; ++x) {
        if (image.pixelColor(x, 16) == QColor(0, 0, 255)) {
            firstBlue = x;
        }
    }
    ASSERT_GE(firstBlue, 0);
    EXPECT_LT(firstBlue + 16, 40);
    button.setStyle(nullptr);
}

// ---- TPageControl -----------------------------------------------------------

class PageControlTest : public testing::Test {
protected:
    PageControlTest() {
        window.resize(491, 335);
        pc->setGeometry(5, 5, 481, 325);
        pc->AddPage(first, QStringLiteral("Traffic monitor"));
        pc->AddPage(second, QStringLiteral("About..."));
        // Set after the pages are added, so nothing that happens while adding them gets into
        // changes. Recording ActivePage() during the call shows whether the control had already
        // switched by then.
        pc->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, pc);
            changes.push_back(pc->ActivePage());
        };
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    TPageControl* pc = new TPageControl(&window);
    TTabSheet* first = new TTabSheet;
    TTabSheet* second = new TTabSheet;
    std::vector<TTabSheet*> changes;
};

TEST_F(PageControlTest, PagesHaveTheClientSizeOfTheLayout) {
    // The margins are 4 px left, right and below, and 25 px above: 481 - 8 = 473 wide and 325 - 25
    // - 4 = 296 high. At a height of 371 the same sum gives 342.
    EXPECT_EQ(first->geometry(), QRect(4, 25, 473, 296));
    EXPECT_EQ(second->geometry(), QRect(4, 25, 473, 296));
    pc->resize(481, 371);
    EXPECT_EQ(first->geometry(), QRect(4, 25, 473, 342));
}

TEST_F(PageControlTest, HiddenControlPlacesPagesWhenAsked) {
    // Qt delays the resize event of a hidden widget until it is shown, so the pages cannot rely on
    // it here and PlacePages() has to do the work at once.
    window.hide();
    pc->resize(481, 371);
    pc->PlacePages();
    EXPECT_EQ(second->geometry(), QRect(4, 25, 473, 342));
}

TEST_F(PageControlTest, FirstPageIsActiveAndOnlyTheActivePageShows) {
    EXPECT_EQ(pc->ActivePage(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->Caption(), "Traffic monitor");
}

TEST_F(PageControlTest, UserSwitchRaisesOnChangeAfterThePageIsInFront) {
    QTabBar* bar = pc->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    // The whole list is compared, so a second notification for the same switch would fail as well
    // as a missing one.
    EXPECT_EQ(changes, (std::vector<TTabSheet*>{second}));
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    // From the keyboard as well.
    bar->setFocus();
    // The second tab is current after the click, so Left goes back to the first.
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(changes, (std::vector<TTabSheet*>{second, first}));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(PageControlTest, ProgramSetPageRaisesNothing) {
    pc->SetActivePage(second);
    EXPECT_EQ(pc->ActivePage(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    pc->SetActivePage(first);
    // Checked after both calls, so it covers switching away from the first page and back.
    EXPECT_TRUE(changes.empty());
}

TEST_F(PageControlTest, CaptionChangeReachesTheTab) {
    pc->SetPageCaption(second, QStringLiteral("关于"));
    EXPECT_EQ(pc->TabBar()->tabText(1), QStringLiteral("关于"));
    EXPECT_EQ(second->Caption(), QStringLiteral("关于"));
    // A new caption may change the width of the tab but must not move the pages.
    EXPECT_EQ(first->geometry(), QRect(4, 25, 473, 296));
}

} // namespace
