/*
 * Hands each notification to the tray icon as a balloon message and reports by signal what became
 * of it: Delivered once the icon has been asked to show it, Dropped when no tray shows the icon.
 */
#include "TDesktopNotifier.h"

#include "TTrayIcon.h"
#include "WindowLog.h"

#include <QPointer>

class TDesktopNotifierPrivate {
public:
    QPointer<TTrayIcon> tray_;
};

TDesktopNotifier::TDesktopNotifier(TTrayIcon* tray, QObject* parent)
    : QObject(parent), d_(std::make_unique<TDesktopNotifierPrivate>()) {
    d_->tray_ = tray;
}

TDesktopNotifier::~TDesktopNotifier() = default;

void TDesktopNotifier::Send(const QString& summary, const QString& body) {
    if (d_->tray_ == nullptr || !d_->tray_->IsAvailable()) {
        qCWarning(lcDesktop).noquote() << "no tray icon to show the notification" << summary;
        emit Dropped();
        return;
    }
    d_->tray_->ShowMessage(summary, body);
    emit Delivered();
}
