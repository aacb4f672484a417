// A read-only single-line edit with its caption label, which sits 3 px above
// the edit's top at the same left edge and sizes itself to its caption. The
// label is a sibling in the edit's parent (so it takes the parent's font),
// moved whenever the edit's bounds or the label's size change, and shown,
// hidden, enabled and disabled with the edit. The edit is cream with a flat
// one-pixel border.
#pragma once

#include <QLabel>
#include <QLineEdit>

class TLabeledEdit : public QLineEdit {
public:
    explicit TLabeledEdit(QWidget* parent);
    ~TLabeledEdit() override;

    QLabel* EditLabel() const { return label_; }
    // Sets the label's caption, sizes the label to it, and names the edit
    // after it for screen readers.
    void SetLabelCaption(const QString& caption);

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceLabel();
    QLabel* label_;
};
