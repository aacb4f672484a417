/*
 * Turns a left click, or a direct call of Open, into one call of an opener function that all
 * labels share, and recolours the label through its palette when that call returns true.
 */
#include "TRzURLLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include <utility>

namespace {
// Being a function-local static, the opener is created at first use, so SetOpener works however
// early it is called. An empty opener makes Open do nothing.
TRzURLLabel::TUrlOpener& Opener() {
    static TRzURLLabel::TUrlOpener opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}
} // namespace

TRzURLLabel::TRzURLLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    SetTextColour(UnvisitedColor);
}

TRzURLLabel::TUrlOpener TRzURLLabel::SetOpener(TUrlOpener opener) {
    return std::exchange(Opener(), std::move(opener));
}

void TRzURLLabel::Open() {
    const QString target = url_.trimmed().isEmpty() ? text() : url_;
    if (target.trimmed().isEmpty() || !Opener()) {
        return;
    }
    QUrl url(target, QUrl::TolerantMode);
    if (url.scheme().isEmpty()) {
        url = QUrl::fromUserInput(target);
    }
    if (Opener()(url)) {
        visited_ = true;
        SetTextColour(VisitedColor);
    }
}

void TRzURLLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Open();
    }
}

void TRzURLLabel::SetTextColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}
