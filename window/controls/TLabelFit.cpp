#include "TLabelFit.h"

#include <QEvent>
#include <QLabel>

namespace {

// Lives as the label's child, so it goes with the label.
class TLabelFitter : public QObject {
public:
    explicit TLabelFitter(QLabel* label)
        : QObject(label), label_(label), right_(label->x() + label->width()) {
        setObjectName(QStringLiteral("labelFitter"));
        label->installEventFilter(this);
    }

    void Fit() {
        label_->adjustSize();
        if (label_->alignment() & Qt::AlignRight) {
            label_->move(right_ - label_->width(), label_->y());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != label_) {
            return false;
        }
        if (event->type() == QEvent::FontChange) {
            // The label must see its new font before its size can follow;
            // the event is handled here, once.
            static_cast<QObject*>(label_)->event(event);
            Fit();
            return true;
        }
        if (event->type() == QEvent::Show) {
            Fit();
        }
        return false;
    }

private:
    QLabel* label_;
    int right_;
};

TLabelFitter* FitterOf(QLabel* label) {
    return label->findChild<TLabelFitter*>(QStringLiteral("labelFitter"),
                                           Qt::FindDirectChildrenOnly);
}

} // namespace

void FitToCaption(QLabel* label) {
    TLabelFitter* fitter = FitterOf(label);
    if (fitter == nullptr) {
        fitter = new TLabelFitter(label);
    }
    fitter->Fit();
}

void SetFittedCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    FitToCaption(label);
}
