// A read-only single-line edit with its caption label, which sits 3 px above
// the edit's top at the same left edge and sizes itself to its caption. The
// label is a sibling in the edit's parent, moved whenever the edit's bounds
// or the label's size change.
#pragma once

#include <QLabel>
#include <QLineEdit>

class TLabeledEdit : public QLineEdit {
public:
    explicit TLabeledEdit(QWidget* parent);

    QLabel* EditLabel() const { return label_; }
    // Sets the label's caption and sizes the label to it.
    void SetLabelCaption(const QString& caption);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PlaceLabel();
    QLabel* label_;
};
