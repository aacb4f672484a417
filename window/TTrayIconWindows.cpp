// The tray icon as Qt's QSystemTrayIcon: Windows always has a notification
// area, and Qt puts the icon back when Explorer restarts.
#include "TTrayIcon.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

class TTrayIconPrivate {
public:
    explicit TTrayIconPrivate(TTrayIcon* owner) {
        QObject::connect(&icon_, &QSystemTrayIcon::activated, owner,
                         [owner](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) {
                                 emit owner->Activated();
                             }
                         });
    }

    QSystemTrayIcon icon_;
    bool shown_ = false;
};

TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent), d_(std::make_unique<TTrayIconPrivate>(this)) {}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::CanExist() {
    return true;
}

bool TTrayIcon::IsAvailable() const {
    return d_->shown_ && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetPicture(const QImage& picture) {
    d_->icon_.setIcon(QIcon(QPixmap::fromImage(picture)));
    if (!d_->shown_) {
        // Shown with its first picture: an icon without one would be blank.
        d_->icon_.show();
        d_->shown_ = true;
        if (IsAvailable()) {
            emit AvailabilityChanged(true);
        }
    }
}

void TTrayIcon::SetToolTip(const QString& text) {
    d_->icon_.setToolTip(text);
}

void TTrayIcon::SetMenu(QMenu* menu) {
    d_->icon_.setContextMenu(menu);
}

void TTrayIcon::ShowMessage(const QString& title, const QString& text) {
    d_->icon_.showMessage(title, text, QSystemTrayIcon::Information);
}
