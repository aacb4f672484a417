#include "TLabeledEdit.h"

#include "TLabelFit.h"
#include "WindowColours.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int LabelGap = 3;
} // namespace

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), label_(new QLabel(parent)) {
    setReadOnly(true);
    setFrame(false);
    // The border is drawn by hand; keep the text clear of it. QLineEdit's
    // own 2 px at each side already do that, and every pixel counts: a
    // physical address takes about 99 of the MAC edit's 103.
    setTextMargins(0, 1, 0, 1);
    SetPaletteColour(this, QPalette::Base, clCream);

    label_->setTextFormat(Qt::PlainText);
    label_->setBuddy(this);
    // Placed again whenever fitting it to its caption resizes it.
    label_->installEventFilter(this);
    FitToCaption(label_);
    // A text wider than the edit reads from its start, as the figures and
    // addresses are meant to be read; QLineEdit leaves the cursor at the end
    // of a new text and scrolls to show that end instead.
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { setCursorPosition(0); });
    // The parent deletes the label when it goes; forget it then.
    QObject::connect(label_, &QObject::destroyed, this, [this] { label_ = nullptr; });
    PlaceLabel();
}

TLabeledEdit::~TLabeledEdit() {
    // A lone edit takes its label with it.
    delete label_;
}

void TLabeledEdit::SetLabelCaption(const QString& caption) {
    SetFittedCaption(label_, caption);
    PlaceLabel();
    // Screen readers name the edit by its caption and read its text as the
    // value.
    setAccessibleName(caption);
}

void TLabeledEdit::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    if (label_) {
        label_->setVisible(visible);
    }
}

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceLabel();
}

void TLabeledEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && label_) {
        label_->setEnabled(isEnabled());
    }
}

void TLabeledEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // Filled edges rather than a stroked rectangle: a pen centred on the
    // edge comes out uneven at fractional and double scales.
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Shadow);
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, 1, line);
    painter.fillRect(0, h - 1, w, 1, line);
    painter.fillRect(0, 0, 1, h, line);
    painter.fillRect(w - 1, 0, 1, h, line);
}

bool TLabeledEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_ && event->type() == QEvent::Resize) {
        PlaceLabel();
    }
    return QLineEdit::eventFilter(watched, event);
}

void TLabeledEdit::PlaceLabel() {
    if (label_) {
        // Geometry, not pos(): a hidden widget gets its move event late.
        label_->move(geometry().x(), geometry().y() - label_->height() - LabelGap);
    }
}
