/*
 * Draws a line of read-only text with a border, lets it be selected and copied, and describes it
 * to screen readers. Setting a text or changing the font marks the layout stale; the next caller
 * of Layout, usually paintEvent, shapes the text again and refreshes the cached line height and
 * ascent. Mouse, keys and screen readers change the cursor and the selection's other end, and the
 * repaint that follows works out the scroll offset. Hit testing and character rectangles read that
 * offset, so they match the last painted picture. Events from the field and its label lead to
 * PlaceLabel, which keeps the two together.
 */
#include "TLabeledEdit.h"

#include "TLabelFit.h"
#include "WindowColours.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QTextOption>

#include <algorithm>
#include <bitset>
#include <functional>
#include <utility>
#include <vector>

namespace {
constexpr int LabelGap = 3;
// Where a line edit keeps its text: 1 px above and below, 2 px at the sides.
const QMargins TextMargins(0, 1, 0, 1);
constexpr int SideMargin = 2;

// A line edit shows control characters as blanks rather than as boxes.
QString ShownText(const QString& text) {
    // The replacement is one for one, so the length stays and a position in the shown text is the
    // same position in text_. Cursor, selection and copying rely on that. Tabs are left for the
    // layout to handle.
    QString shown = text;
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
            c = QLatin1Char(' ');
        }
    }
    return shown;
}

// The printable ASCII characters that the font draws itself, with their ink
// a pixel inside its ascent and descent: a text of only these is exactly as
// tall as the font, which spares shaping it a second time to find out.
std::bitset<128> MeasureFlatCharacters(const QFontMetrics& metrics) {
    std::bitset<128> flat;
    // Ink rectangles are measured from the baseline, with y negative above it. With an ascent of
    // 12 and a descent of 3 the limits are -11 and 2: ink from -9 with a height of 9 ends at 0 and
    // is flat, while ink from -6 with a height of 9 ends at 3 and is not.
    const int top = 1 - metrics.ascent();
    const int bottom = metrics.descent() - 1;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        const QChar character(c);
        const QRect ink = metrics.boundingRect(character);
        if (metrics.inFont(character) && ink.top() >= top && ink.top() + ink.height() <= bottom) {
            flat.set(c);
        }
    }
    return flat;
}

// The same for every field in one font, measured once.
std::bitset<128> FlatCharacters(const QFont& font) {
    // The list lives as long as the program and gains an entry for each new font key. It is
    // searched from the front, which suits a handful of fonts, and has no lock, so it belongs to
    // the GUI thread like the widgets that use it.
    static std::vector<std::pair<QString, std::bitset<128>>> measured;
    const QString key = font.key();
    for (const auto& [fontKey, flat] : measured) {
        if (fontKey == key) {
            return flat;
        }
    }
    measured.emplace_back(key, MeasureFlatCharacters(QFontMetrics(font)));
    return measured.back().second;
}

QString MenuText(const char* text, QKeySequence::StandardKey key) {
    // The context is QLineEdit so that Qt's own translations supply the words; the texts passed in
    // must therefore match Qt's source strings to the letter, ampersand included. A menu puts what
    // follows the tab in its shortcut column.
    QString shown = QCoreApplication::translate("QLineEdit", text);
    if (QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
        shown += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    }
    return shown;
}

} // namespace

// ---- Accessibility ------------------------------------------------------------

class TLabeledEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Holds no text or selection of its own: each answer is read from the field when asked, so
    // nothing here has to be kept in step with it.
    explicit TLabeledEditAccessible(TLabeledEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? Field()->text() : QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }
    // Qt finds the text functions through this call. The cast to the second base class must be
    // made here, since the void pointer returned carries no type from which the right address
    // could be worked out later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && Field()->hasSelectedText()) {
            *start = Field()->SelectionStart();
            *end = Field()->SelectionEnd();
        }
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    // The field has a single selection, number 0, so adding one replaces what was selected.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            Field()->deselect();
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            // The first call sets both ends to start, the second moves just the cursor. In the
            // other order the selection would collapse.
            Field()->MoveCursor(start, false);
            Field()->MoveCursor(end, true);
        }
    }
    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->MoveCursor(position, false); }
    QString text(int start, int end) const override {
        return Field()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Field()->text().size()); }
    // Works out a character's place on the screen from the layout and the last painted scroll
    // offset. With the area at x 0, a scroll of 31 and a character starting 40 px into the line,
    // its left edge is 0 + 2 - 31 + 40 = 11 in the field. The vertical centring repeats the sum in
    // paintEvent, and the two must change together.
    QRect characterRect(int offset) const override {
        const TLabeledEdit* field = Field();
        const QTextLine line = field->Layout().lineAt(0);
        const int left = qRound(line.cursorToX(offset));
        const int right = qRound(line.cursorToX(offset + 1));
        const QRect area = field->TextArea();
        const int top = area.y() + (area.height() - field->LineHeight() + 1) / 2;
        const QRect r(area.x() + SideMargin - field->scroll_ + left, top, right - left,
                      field->LineHeight());
        // A line taller than the field (some fonts' bounding boxes under
        // Windows) is drawn clipped; a screen reader gets what is shown.
        return r.intersected(area).translated(field->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Field()->mapFromGlobal(point);
        // A point outside the field gives -1; inside it, only x counts, so a point above or below
        // the line still finds a character.
        return Field()->rect().contains(local) ? Field()->XToPosition(local.x()) : -1;
    }
    // Moving the cursor is enough, because the next paint scrolls it into view. Any selection is
    // dropped on the way.
    void scrollToSubstring(int start, int /*end*/) override { Field()->MoveCursor(start, false); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    // The cast holds because the constructor accepts nothing but a TLabeledEdit.
    TLabeledEdit* Field() const { return static_cast<TLabeledEdit*>(widget()); }
};

namespace {

// Returning null for other objects leaves them to Qt's remaining factories. The interface made
// here is handed over to Qt, which keeps and deletes it.
QAccessibleInterface* AccessibleField(const QString& /*className*/, QObject* object) {
    if (auto* field = dynamic_cast<TLabeledEdit*>(object)) {
        return new TLabeledEditAccessible(field);
    }
    return nullptr;
}

} // namespace

// ---- The field ----------------------------------------------------------------

TLabeledEdit::TLabeledEdit(QWidget* parent) : QWidget(parent), label_(new QLabel(parent)) {
    // A static local is initialised once, so the first field made installs the factory for all of
    // them.
    static const bool accessible = [] {
        QAccessible::installFactory(AccessibleField);
        return true;
    }();
    (void)accessible;

    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted here; the parent need not paint under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetPaletteColour(this, QPalette::Base, clCream);
    // Keeps the shaped glyphs between paints, so a repaint with the same text and font does not
    // shape them again.
    layout_.setCacheEnabled(true);

    label_->setTextFormat(Qt::PlainText);
    // An ampersand in the caption thus makes a shortcut to the field. It arrives as
    // ShortcutFocusReason, for which focusInEvent selects the whole text.
    label_->setBuddy(this);
    // Placed again whenever fitting it to its caption resizes it.
    label_->installEventFilter(this);
    FitToCaption(label_);
    // The parent deletes the label when it goes; forget it then.
    QObject::connect(label_, &QObject::destroyed, this, [this] { label_ = nullptr; });
    PlaceLabel();
}

// Either of the two may go first. If the parent has already deleted the label, the destroyed
// handler has set label_ to null and the delete does nothing.
TLabeledEdit::~TLabeledEdit() {
    // A lone field takes its label with it.
    delete label_;
}

void TLabeledEdit::SetLabelCaption(const QString& caption) {
    SetFittedCaption(label_, caption);
    // Placed directly as well as through eventFilter, because a hidden label gets its resize event
    // only when it is about to be shown.
    PlaceLabel();
    // Screen readers name the field by its caption and read its text as the
    // value.
    setAccessibleName(caption);
}

void TLabeledEdit::setText(const QString& text) {
    // A null and an empty string compare equal, so setting an empty text on a new field ends here,
    // without a call to OnChange.
    if (text == text_) {
        return;
    }
    const QString previous = text_;
    text_ = text;
    // A new text reads from its start, as the figures and addresses are
    // meant to be read.
    cursor_ = anchor_ = 0;
    // Several texts set before the next paint cost one layout, that of the last. The scroll offset
    // is left as it is, since paintEvent adjusts it to the new cursor.
    layoutStale_ = true;
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, previous, text_);
        QAccessible::updateAccessibility(&changed);
    }
    if (OnChange) {
        // Called last, when text, cursor and stale mark already agree, so the handler can read the
        // field or set another text.
        OnChange(this);
    }
}

QString TLabeledEdit::selectedText() const {
    return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TLabeledEdit::selectAll() {
    anchor_ = 0;
    cursor_ = static_cast<int>(text_.size());
    update();
}

void TLabeledEdit::deselect() {
    if (hasSelectedText()) {
        // The cursor stays where it is and the other end joins it, so a later Shift selection
        // starts from there.
        anchor_ = cursor_;
        update();
    }
}

void TLabeledEdit::copy() const {
    // Without a selection the clipboard keeps what it had.
    if (hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

QSize TLabeledEdit::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // Room for 17 letters x and the side margins: at 6 px a letter, 102 + 4 = 106 px wide. A font
    // 16 px high gives 16 + 2 + 1 + 1 = 20 px, and one under 14 px counts as 14.
    return {metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * SideMargin,
            std::max(metrics.height(), 14) + 2 + TextMargins.top() + TextMargins.bottom()};
}

void TLabeledEdit::setVisible(bool visible) {
    // show() and hide() come through here too, so the label follows them. When the parent is shown
    // or hidden, the label follows by itself as its child.
    QWidget::setVisible(visible);
    if (label_) {
        label_->setVisible(visible);
    }
}

// Refreshes lineHeight_ and lineAscent_ along with the layout, so code that reads those members
// directly must call this first, as paintEvent does. It is const, and its caches mutable, because
// size questions and screen readers may need it before any paint.
const QTextLayout& TLabeledEdit::Layout() const {
    if (layoutStale_) {
        layoutStale_ = false;
        layout_.setFont(font());
        layout_.setText(ShownText(text_));
        QTextOption option = layout_.textOption();
        option.setTextDirection(Qt::LayoutDirectionAuto);
        // Trailing blanks count towards the text's width, so the cursor can be scrolled into view
        // behind them.
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
        layout_.clearLayout();
        layout_.beginLayout();
        // The line is given no width, so endLayout lets it run on unbroken. Its ascent can be read
        // only after that.
        const QTextLine line = layout_.createLine();
        layout_.endLayout();
        lineAscent_ = qRound(line.ascent());
        // The line is as tall as the font, or as the text's glyphs where
        // those reach further (other scripts, taller fallback fonts).
        const QFontMetrics metrics = fontMetrics();
        if (!flatCharacters_) {
            flatCharacters_ = FlatCharacters(font());
        }
        // The range check must come first, as test() throws for an index of 128 or more. Control
        // characters have no bit set, so a text with one is measured in full; an empty text counts
        // as flat and gets the font's height.
        const bool flat = std::all_of(text_.begin(), text_.end(), [this](QChar c) {
            return c.unicode() < 0x80 && flatCharacters_->test(c.unicode());
        });
        lineHeight_ = flat ? metrics.height()
                           : std::max(metrics.boundingRect(text_).height(), metrics.height());
    }
    return layout_;
}

int TLabeledEdit::ClientWidth() const {
    return TextArea().width() - 2 * SideMargin;
}

QRect TLabeledEdit::TextArea() const {
    return contentsRect().marginsRemoved(TextMargins);
}

int TLabeledEdit::LineHeight() const {
    Layout();
    return lineHeight_;
}

int TLabeledEdit::XToPosition(int x) const {
    // Turns a field coordinate into one along the line. With the area at x 0 and a scroll of 31, x
    // 42 becomes 42 - (0 - 31 + 2) = 71. The gap between characters nearest to that is the result.
    const int lineX = x - (TextArea().x() - scroll_ + SideMargin);
    return Layout().lineAt(0).xToCursor(lineX, QTextLine::CursorBetweenCharacters);
}

void TLabeledEdit::MoveCursor(int position, bool select) {
    // Screen readers may pass any number, and the clamp keeps both ends of the selection within
    // the text: in a text of 5 characters, position 9 becomes 5.
    position = std::clamp(position, 0, static_cast<int>(text_.size()));
    if (!select) {
        anchor_ = position;
    }
    cursor_ = position;
    update();
}

void TLabeledEdit::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.brush(QPalette::Base));

    const QTextLayout& layout = Layout();
    const QTextLine line = layout.lineAt(0);
    const QRect area = TextArea();
    // Centred, with an odd pixel going above the line: an area 19 px high and a line of 16 leave
    // (19 - 16 + 1) / 2 = 2 px on top.
    const QRect lineRect(area.x() + SideMargin, area.y() + (area.height() - lineHeight_ + 1) / 2,
                         area.width() - 2 * SideMargin, lineHeight_);

    // Scrolled as a line edit scrolls: a text that fits stands at its
    // leading edge; a wider one keeps the cursor in view.
    const bool rightToLeft = !text_.isEmpty() && text_.isRightToLeft();
    const int cursorX = qRound(line.cursorToX(cursor_));
    const int widthUsed = qRound(line.naturalTextWidth()) + 1;
    if (widthUsed <= lineRect.width()) {
        // A right-to-left text that fits gets a negative offset, which pushes it to the right: 60
        // px used of 100 gives -39.
        scroll_ = rightToLeft ? widthUsed - lineRect.width() + 1 : 0;
    } else if (cursorX - scroll_ >= lineRect.width()) {
        // Puts the cursor on the last visible pixel: at 130 in a width of 100 the offset becomes
        // 31, and 130 - 31 = 99.
        scroll_ = cursorX - lineRect.width() + 1;
    } else if (cursorX - scroll_ < 0 && scroll_ < widthUsed) {
        scroll_ = cursorX;
    } else if (widthUsed - scroll_ < lineRect.width()) {
        // The field has grown or the text has become shorter, leaving a gap behind its end; the
        // end is drawn back to the edge. With 151 px used and a width of 100 the offset is 52.
        scroll_ = widthUsed - lineRect.width() + 1;
    } else {
        // A negative offset may remain from a right-to-left text that fitted; a wider text must
        // not keep it.
        scroll_ = std::max(0, scroll_);
    }

    painter.setClipRect(area);
    painter.setPen(colours.text().color());
    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText()) {
        QTextLayout::FormatRange selected;
        selected.start = SelectionStart();
        selected.length = SelectionEnd() - SelectionStart();
        selected.format.setBackground(colours.brush(QPalette::Highlight));
        selected.format.setForeground(colours.brush(QPalette::HighlightedText));
        selections.append(selected);
    }
    // The baseline stays where the font's own ascent puts it, whatever
    // fallback font the text needs.
    const QPoint topLeft =
        lineRect.topLeft() - QPoint(scroll_, lineAscent_ - fontMetrics().ascent());
    // Should a fallback font raise the line's ascent to 15 where the field's font has 12, the line
    // is drawn 3 px higher and its baseline still lies 12 px below the top of lineRect.
    layout.draw(&painter, topLeft, selections, area);
    // The border is drawn last and unclipped: the text area leaves out the top and bottom rows but
    // takes in the side columns, where text could otherwise cover the edge.
    painter.setClipping(false);

    // Filled edges rather than a stroked rectangle: a pen centred on the
    // edge comes out uneven at fractional and double scales.
    const QColor edge = colours.color(QPalette::Shadow);
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, 1, edge);
    painter.fillRect(0, h - 1, w, 1, edge);
    painter.fillRect(0, 0, 1, h, edge);
    painter.fillRect(w - 1, 0, 1, h, edge);
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceLabel();
}

void TLabeledEdit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && label_) {
        label_->setEnabled(isEnabled());
    }
    if (event->type() == QEvent::FontChange) {
        layoutStale_ = true;
        // The flat characters belong to the old font. Layout looks them up again for the new one.
        flatCharacters_.reset();
        update();
    }
}

void TLabeledEdit::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // A click is not among these reasons, since the press itself places the cursor. A selection
    // that is already there is kept.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !hasSelectedText()) {
        selectAll();
    }
    QWidget::focusInEvent(event);
}

void TLabeledEdit::focusOutEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // The selection outlives a switch to another window and the opening of a popup; without the
    // latter, the field's own context menu would have nothing left to copy.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        deselect();
    }
    QWidget::focusOutEvent(event);
}

void TLabeledEdit::mousePressEvent(QMouseEvent* event) {
    // The right button leaves the cursor alone, so the selection is still there for the context
    // menu.
    if (event->button() == Qt::RightButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    pressedAt_ = at;
    // The third press of a triple click: soon after the double click and close to it. The timer
    // starts out expired, so a first press never counts as one.
    if (!tripleClick_.hasExpired() &&
        (at - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    MoveCursor(XToPosition(at.x()), event->modifiers() & Qt::ShiftModifier);
}

void TLabeledEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Well below or above where the drag began selects to the end or start.
    const QPoint at = event->position().toPoint();
    // With a threshold of 20 and a press at y 10, a pointer below y 30 selects to the end and one
    // above y -10 to the start. A threshold of 0 turns this off.
    const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
    if (threshold > 0 && at.y() > pressedAt_.y() + threshold) {
        MoveCursor(static_cast<int>(text_.size()), true);
    } else if (threshold > 0 && at.y() + threshold < pressedAt_.y()) {
        MoveCursor(0, true);
    } else {
        MoveCursor(XToPosition(at.x()), true);
    }
}

void TLabeledEdit::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton && hasSelectedText() && clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

void TLabeledEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The word under the pointer, without the blanks after it.
    const int position = XToPosition(event->position().toPoint().x());
    const QTextLayout& layout = Layout();
    // One step past the pointer, so that a click just before a word's first letter finds that word
    // and not the one before. In "ab cd", position 3 gives 4, whose word starts at 3. Position 0
    // gives the word from 0 to 3, and the loop trims the blank to leave "ab".
    const int next = std::min(position + 1, static_cast<int>(text_.size()));
    const int start = layout.previousCursorPosition(next, QTextLayout::SkipWords);
    int end = layout.nextCursorPosition(start, QTextLayout::SkipWords);
    while (end > position && text_[end - 1].isSpace()) {
        --end;
    }
    MoveCursor(start, false);
    MoveCursor(end, true);
    tripleClick_.setRemainingTime(QApplication::doubleClickInterval());
    tripleClickAt_ = event->position().toPoint();
}

void TLabeledEdit::keyPressEvent(QKeyEvent* event) {
    const QTextLayout& layout = Layout();
    const int end = static_cast<int>(text_.size());
    // The layout supplies the steps, so a surrogate pair or a letter with combining marks is
    // crossed in one move and the cursor never stops inside it.
    const int nextChar = layout.nextCursorPosition(cursor_);
    const int previousChar = layout.previousCursorPosition(cursor_);
    const int nextWord = layout.nextCursorPosition(cursor_, QTextLayout::SkipWords);
    const int previousWord = layout.previousCursorPosition(cursor_, QTextLayout::SkipWords);
    if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::MoveToNextChar) {
        MoveCursor(nextChar, false);
    } else if (event == QKeySequence::MoveToPreviousChar) {
        MoveCursor(previousChar, false);
    } else if (event == QKeySequence::SelectNextChar) {
        MoveCursor(nextChar, true);
    } else if (event == QKeySequence::SelectPreviousChar) {
        MoveCursor(previousChar, true);
    } else if (event == QKeySequence::MoveToNextWord) {
        MoveCursor(nextWord, false);
    } else if (event == QKeySequence::MoveToPreviousWord) {
        MoveCursor(previousWord, false);
    } else if (event == QKeySequence::SelectNextWord) {
        MoveCursor(nextWord, true);
    } else if (event == QKeySequence::SelectPreviousWord) {
        MoveCursor(previousWord, true);
    } else if (event == QKeySequence::MoveToStartOfLine ||
               event == QKeySequence::MoveToStartOfBlock) {
        MoveCursor(0, false);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock) {
        MoveCursor(end, false);
    } else if (event == QKeySequence::SelectStartOfLine ||
               event == QKeySequence::SelectStartOfBlock) {
        MoveCursor(0, true);
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock) {
        MoveCursor(end, true);
    } else {
        // Typing, pasting and deleting change nothing here.
        event->ignore();
        return;
    }
    event->accept();
}

void TLabeledEdit::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // popup() returns at once while the menu stays open, so the menu is on the heap and deletes
    // itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyText = menu->addAction(MenuText("&Copy", QKeySequence::Copy));
    copyText->setEnabled(hasSelectedText());
    QObject::connect(copyText, &QAction::triggered, this, [this] { copy(); });
    menu->addSeparator();
    QAction* selectEverything = menu->addAction(MenuText("Select All", QKeySequence::SelectAll));
    selectEverything->setEnabled(!text_.isEmpty() &&
                                 !(SelectionStart() == 0 && SelectionEnd() == text_.size()));
    QObject::connect(selectEverything, &QAction::triggered, this, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

bool TLabeledEdit::eventFilter(QObject* watched, QEvent* event) {
    // The fitter's filter was installed later and so runs first. It swallows the label's font
    // change, but the resize it causes by fitting the label does arrive here.
    if (watched == label_ && event->type() == QEvent::Resize) {
        PlaceLabel();
    }
    return QWidget::eventFilter(watched, event);
}

void TLabeledEdit::PlaceLabel() {
    if (label_) {
        // Geometry, not pos(): a hidden widget gets its move event late.
        label_->move(geometry().x(), geometry().y() - label_->height() - LabelGap);
    }
}
