// The labelled edit's field against Qt's read-only line edit, which it
// replaces: the same pixels for the same text, the same selection for the
// same clicks and keys; and what makes it light: repainting it repaints
// nothing behind it.
#include "TLabeledEdit.h"
#include "WindowColours.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The field as it was made before: a read-only, frameless line edit with a
// drawn border, showing a new text from its start.
class TReferenceEdit : public QLineEdit {
public:
    // With Qt's frame off, the line drawn in paintEvent() is the one border. setText() leaves the
    // cursor at the end, which would scroll a long text to its tail, so every change of text moves
    // it back to 0.
    explicit TReferenceEdit(QWidget* parent) : QLineEdit(parent) {
        setReadOnly(true);
        setFrame(false);
        setTextMargins(0, 1, 0, 1);
        SetPaletteColour(this, QPalette::Base, clCream);
        QObject::connect(this, &QLineEdit::textChanged, this, [this] { setCursorPosition(0); });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The line edit paints first because its background would otherwise cover the border
        // lines.
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        const QColor line = palette().color(QPalette::Shadow);
        painter.fillRect(0, 0, width(), 1, line);
        painter.fillRect(0, height() - 1, width(), 1, line);
        painter.fillRect(0, 0, 1, height(), line);
        painter.fillRect(width() - 1, 0, 1, height(), line);
    }
};

// What a widget shows, in one pixel format whatever its own.
QImage Pixels(QWidget* widget) {
    // QImage's comparison takes images of different formats as unequal, even where they look the
    // same.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The size is given in pixels, not points, so it does not change with the screen's resolution.
QFont PixelFont(const char* family, int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

// The two side by side in one window, alike in place, size, font and colour.
class FieldAndReference : public testing::Test {
protected:
    // The window must be active, not just visible: keyboard focus, and with it the selection and
    // the tabbing tests, depends on it. The two fields share x and size and sit 40 px apart, so
    // neither covers the other.
    FieldAndReference() {
        window.resize(400, 120);
        field->setGeometry(8, 32, 113, 19);
        reference->setGeometry(8, 72, 113, 19);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void Configure(const QFont& font, const QColor& text, const QSize& size) {
        // The casts give the list one element type; two different pointer types would not compile
        // here.
        for (QWidget* widget : {static_cast<QWidget*>(field), static_cast<QWidget*>(reference)}) {
            widget->setFont(font);
            // Starts from the widget's own palette and replaces the text colour alone, so the
            // cream background stays.
            QPalette colours = widget->palette();
            colours.setColor(QPalette::Text, text);
            widget->setPalette(colours);
            widget->resize(size);
        }
    }
    void SetText(const QString& text) {
        field->setText(text);
        reference->setText(text);
    }
    // Applies the same user action to both.
    void Both(const std::function<void(QWidget*)>& action) {
        action(field);
        action(reference);
    }

    QWidget window;
    TLabeledEdit* field = new TLabeledEdit(&window);
    TReferenceEdit* reference = new TReferenceEdit(&window);
};

TEST_F(FieldAndReference, DrawsTheSamePixels) {
    // The rows mix what can make two renderers differ: no text, a text wider than its field, a tab
    // and trailing spaces, Chinese beside Latin, accented letters, and a large font.
    const struct {
        const char* text;
        QFont font;
        QColor colour;
        QSize size;
    } rows[] = {
        {"", PixelFont("MS Sans Serif", 11), Qt::red, {85, 19}},
        {"1,234.56 KB", PixelFont("MS Sans Serif", 11), Qt::red, {85, 19}},
        {"00:00:59", PixelFont("MS Sans Serif", 11), QColor(0, 128, 0), {113, 19}},
        {"12/15/26 07:30:00", PixelFont("MS Sans Serif", 11), QColor(0, 128, 0), {141, 19}},
        {"00-00-5E-00-53-01", PixelFont("Arial", 11), Qt::black, {103, 20}},
        {"4.29 Gbps", PixelFont("MS Sans Serif", 11), Qt::black, {73, 19}},
        {"连接, 不运行 Ethernet", PixelFont("Arial", 11), Qt::black, {272, 20}},
        {"Intel(R) Ethernet Connection I219-LM with a name much wider than the field",
         PixelFont("Arial", 11),
         Qt::black,
         {272, 20}},
        {"bond0\tslave  ", PixelFont("Arial", 11), Qt::blue, {85, 19}},
        {"Verdana 24", PixelFont("Verdana", 24), Qt::blue, {150, 30}},
        {"ÅÉ Ünïcödé ÿ", PixelFont("Arial", 11), Qt::black, {103, 20}},
    };
    QString ascii;
    // Runs from the space to the tilde, 95 characters; 0x7F is a control character and stays out.
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        ascii += QChar(c);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Configure(row.font, row.colour, row.size);
        SetText(QString::fromUtf8(row.text));
        EXPECT_EQ(Pixels(field), Pixels(reference));
        // And selected, as after tabbing in.
        field->selectAll();
        reference->selectAll();
        EXPECT_EQ(Pixels(field), Pixels(reference)) << "selected";
    }
    // Every printable ASCII character, alone and together, in the fonts used.
    for (const QFont& font : {PixelFont("MS Sans Serif", 11), PixelFont("Arial", 11),
                              PixelFont("Verdana", 11), PixelFont("Arial", 17)}) {
        Configure(font, Qt::black, {60, 19});
        for (const QChar c : ascii) {
            SetText(QString(c));
            EXPECT_EQ(Pixels(field), Pixels(reference)) << QString(c).toStdString();
        }
        // The line of all the characters brings in the spacing between neighbours, which single
        // characters cannot show. The field is widened from 60 to 1200 px to give it room.
        Configure(font, Qt::black, {1200, 30});
        SetText(ascii);
        EXPECT_EQ(Pixels(field), Pixels(reference)) << font.family().toStdString();
    }
}

// Mouse and keys select the same text in both, and the view follows the
// cursor the same way.
TEST_F(FieldAndReference, SelectsAsALineEdit) {
    // The text is wider than 150 px, so moving to its end has to scroll the view and the pixel
    // comparison covers the scrolling too.
    Configure(PixelFont("Arial", 11), Qt::black, {150, 20});
    SetText(QStringLiteral("Intel(R) Ethernet Connection I219-LM on the board"));
    // Offsets are pixels within the widget, not character positions. Both fields have the same
    // height, so a point taken from one suits the other.
    const auto x = [this](int offset) { return QPoint(offset, field->height() / 2); };
    // Each step continues from the cursor and selection the one before it left, so their order
    // matters: the shift click extends from the first click, for example. The click after the
    // double click lies 48 px away from it, too far for a line edit to take it as a triple click,
    // which would select everything.
    const struct {
        const char* what;
        std::function<void(QWidget*)> action;
    } steps[] = {
        {"click", [&](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, x(30)); }},
        {"shift click",
         [&](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, x(90)); }},
        {"double click", [&](QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, x(60)); }},
        {"click", [&](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, x(12)); }},
        {"shift right x3",
         [](QWidget* w) {
             // Starts from the plain click before it, so the selection grows from that cursor
             // position by three characters.
             for (int i = 0; i < 3; ++i) {
                 QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
             }
         }},
        {"right", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }},
        {"shift ctrl right",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
         }},
        {"end", [](QWidget* w) { QTest::keyClick(w, Qt::Key_End); }},
        {"shift home", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Home, Qt::ShiftModifier); }},
        {"left", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left); }},
        {"ctrl right", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier); }},
        {"shift ctrl left",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
         }},
        {"select all", [](QWidget* w) { QTest::keySequence(w, QKeySequence::SelectAll); }},
        {"drag",
         [&](QWidget* w) {
             // The press fixes one end of the selection, the move with the button held carries the
             // other end along, and the release leaves it in place.
             QTest::mousePress(w, Qt::LeftButton, {}, x(20));
             QTest::mouseMove(w, x(70));
             QTest::mouseRelease(w, Qt::LeftButton, {}, x(70));
         }},
        {"end", [](QWidget* w) { QTest::keyClick(w, Qt::Key_End); }},
    };
    // One after the other, as each keeps its selection only while it has
    // the focus.
    struct Seen {
        QString selected;
        int cursor;
        QImage pixels;
    };
    std::vector<Seen> seenInField;
    field->setFocus();
    for (const auto& step : steps) {
        step.action(field);
        // Taken at once, because the next step changes all three.
        seenInField.push_back({field->selectedText(), field->cursorPosition(), Pixels(field)});
    }
    reference->setFocus();
    // The same steps in the same order, so entry i of the record belongs to step i.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        steps[i].action(reference);
        EXPECT_EQ(seenInField[i].selected, reference->selectedText());
        EXPECT_EQ(seenInField[i].cursor, reference->cursorPosition());
        EXPECT_EQ(seenInField[i].pixels, Pixels(reference));
    }
    // Two widgets that never selected anything would agree as well. Entry 2 is the double click on
    // a word, so it must hold some text; the last step, End, leaves the reference without a
    // selection.
    EXPECT_TRUE(reference->hasSelectedText() || !seenInField[2].selected.isEmpty())
        << "the steps select something";
}

TEST_F(FieldAndReference, CopiesTheSelection) {
    SetText(QStringLiteral("00-00-5E-00-53-01"));
    field->setFocus();
    QTest::keySequence(field, QKeySequence::SelectAll);
    // Emptied first, so the text found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(field, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "00-00-5E-00-53-01");
}

TEST_F(FieldAndReference, TabbingInSelectsAllAndLeavingDeselects) {
    SetText(QStringLiteral("1.00 KB"));
    reference->setFocus();
    // The field and the reference are the two stops in the window's tab order, so Tab from the
    // last one wraps round to the first.
    QTest::keyClick(reference, Qt::Key_Tab);
    // The checks that follow mean nothing if the focus went elsewhere, so the test ends here in
    // that case.
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->selectedText(), "1.00 KB");
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), reference);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(reference->selectedText(), "1.00 KB") << "as the line edit does";
}

TEST_F(FieldAndReference, ANewTextShowsFromItsStartUnselected) {
    SetText(QStringLiteral("Intel(R) Ethernet Connection I219-LM with a long name"));
    field->selectAll();
    int changes = 0;
    // Set after the first text, so the count starts with the change made below.
    field->OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, field);
        ++changes;
    };
    field->setText(QStringLiteral("Intel(R) Ethernet Connection I219-V with another long name"));
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 0);
    // Sets the text it already has: the count stays at the one change made above.
    field->setText(field->text());
    EXPECT_EQ(changes, 1) << "an equal text is no change";
    reference->setText(field->text());
    EXPECT_EQ(Pixels(field), Pixels(reference));
}

TEST_F(FieldAndReference, ContextMenuOffersCopyAndSelectAll) {
    SetText(QStringLiteral("10.0.0.1"));
    // Sent straight to the field, with the same point given in its own and in screen coordinates,
    // as a right click would supply it.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                              field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &request);
    // The menu has to open without waiting for a choice: sendEvent() must return while it is still
    // up, or the lines below would not run until someone closed it.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    std::vector<QAction*> actions;
    for (QAction* action : menu->actions()) {
        // Separators are actions too and would upset the count and the positions used below.
        if (!action->isSeparator()) {
            actions.push_back(action);
        }
    }
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_FALSE(actions[0]->isEnabled()) << "copy, with nothing selected";
    EXPECT_TRUE(actions[1]->isEnabled()) << "select all";
    actions[1]->trigger();
    // An open popup takes the mouse and keyboard input, so it is closed before the test goes on.
    menu->close();
    EXPECT_EQ(field->selectedText(), "10.0.0.1");
}

TEST_F(FieldAndReference, ScreenReadersReadAReadOnlyTextWithItsValue) {
    field->SetLabelCaption(QStringLiteral("MAC地址"));
    SetText(QStringLiteral("00-00-5E-00-53-01"));
    // Qt keeps and frees this interface itself, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().focusable);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("MAC地址"));
    EXPECT_EQ(accessible->text(QAccessible::Value), "00-00-5E-00-53-01");
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // Six pairs of digits and five dashes: 12 + 5 = 17.
    EXPECT_EQ(text->characterCount(), 17);
    EXPECT_EQ(text->text(0, 2), "00");
    // The end offset is exclusive. Counting from 0, "00-00-" fills 0 to 5, so 6 to 8 covers the
    // two characters "5E".
    text->setSelection(0, 6, 8);
    EXPECT_EQ(field->selectedText(), "5E");
    // -1 is no valid offset, so a call that leaves the variables alone cannot pass.
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
    const QRect first = text->characterRect(0);
    // Character rectangles are in screen coordinates, so the field's rectangle is moved there
    // before the two are compared.
    const QRect shown = field->rect().translated(field->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(shown.contains(first))
        << QString::asprintf("first character at %d,%d %dx%d, field at %d,%d %dx%d", first.x(),
                             first.y(), first.width(), first.height(), shown.x(), shown.y(),
                             shown.width(), shown.height())
               .toStdString();
    // The way back: the middle of the first character's rectangle must lead to offset 0 again.
    EXPECT_EQ(text->offsetAtPoint(first.center()), 0);
}

// Counts paint events of one widget.
class TPaintCounter : public QObject {
public:
    // As an event filter it sees the events sent to this one widget, not those of its children or
    // its parent.
    explicit TPaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Lets the event go on to the widget, so counting does not stop the painting.
        return false;
    }
};

// A figure that changes every second repaints its field and nothing more:
// not the box it sits in, not the window.
TEST_F(FieldAndReference, ANewTextRepaintsTheFieldAlone) {
    SetText(QStringLiteral("00:00:01"));
    // Works off the paints still due from showing the window and from the first text, before the
    // counters exist to see them.
    QCoreApplication::processEvents();
    TPaintCounter windowPaints(&window);
    TPaintCounter fieldPaints(field);
    TPaintCounter neighbourPaints(reference);
    field->setText(QStringLiteral("00:00:02"));
    // A repaint is requested by setText() and carried out by the event loop, so the counts are
    // read after this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(fieldPaints.paints, 1);
    // Qt paints the parent beneath a child that does not declare that it fills its whole area. A
    // count of 0 therefore holds as long as the field is opaque.
    EXPECT_EQ(windowPaints.paints, 0);
    EXPECT_EQ(neighbourPaints.paints, 0);
}

} // namespace
