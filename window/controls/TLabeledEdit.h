// A read-only field of one line with its caption label, which sits 3 px
// above the field's top at the same left edge and sizes itself to its
// caption. The label is a sibling in the field's parent (so it takes the
// parent's font), moved whenever the field's bounds or the label's size
// change, and shown, hidden, enabled and disabled with the field. The field
// is cream with a flat one-pixel border.
//
// The field draws its text where Qt's read-only line edit draws it, pixel for
// pixel, but stays light for figures that change every second: setText only
// keeps the text and marks the field for repainting; the text is laid out
// when painted. The field paints every pixel of its own, so nothing behind it
// is repainted with it.
//
// What the line edit offered stays: the text can be selected (mouse, double
// click for a word, triple click for all; Shift with arrows, Home and End;
// Ctrl+A) and copied (Ctrl+C, the context menu); the field is a keyboard stop
// that selects its text when tabbed into; nothing typed changes it. A new
// text is shown from its start. Screen readers see a read-only editable text
// named by the label's caption, whose value is the text.
#pragma once

#include <QDeadlineTimer>
#include <QLabel>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <bitset>
#include <functional>
#include <optional>

class TLabeledEdit : public QWidget {
    Q_OBJECT

public:
    explicit TLabeledEdit(QWidget* parent);
    ~TLabeledEdit() override;

    QLabel* EditLabel() const { return label_; }
    // Sets the label's caption, sizes the label to it, and names the field
    // after it for screen readers.
    void SetLabelCaption(const QString& caption);

    const QString& text() const { return text_; }
    // An equal text changes nothing; another one calls OnChange.
    void setText(const QString& text);
    // Called after the text has changed, with the field as Sender.
    std::function<void(QObject* Sender)> OnChange;

    // Character positions: the cursor is where keyboard selection starts.
    int cursorPosition() const { return cursor_; }
    bool hasSelectedText() const { return cursor_ != anchor_; }
    QString selectedText() const;
    void selectAll();
    void deselect();
    // Puts the selected text on the clipboard.
    void copy() const;

    // The width of the area the text is drawn in.
    int ClientWidth() const;

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TLabeledEditAccessible;

    void PlaceLabel();
    // The text layout of the present text and font, made when first needed.
    const QTextLayout& Layout() const;
    // The area the text is drawn in, and the text line's place in it.
    QRect TextArea() const;
    int LineHeight() const;
    int XToPosition(int x) const;
    void MoveCursor(int position, bool select);
    int SelectionStart() const { return std::min(cursor_, anchor_); }
    int SelectionEnd() const { return std::max(cursor_, anchor_); }

    QLabel* label_;
    QString text_;
    int cursor_ = 0;
    // The other end of the selection; equal to cursor_ when none.
    int anchor_ = 0;
    // How far the text is scrolled to the left to keep the cursor in view.
    int scroll_ = 0;
    QPoint pressedAt_;
    QPoint tripleClickAt_;
    QDeadlineTimer tripleClick_;

    mutable QTextLayout layout_;
    mutable bool layoutStale_ = true;
    mutable int lineAscent_ = 0;
    mutable int lineHeight_ = 0;
    mutable std::optional<std::bitset<128>> flatCharacters_;
};
