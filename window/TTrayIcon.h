// Ostrel's icon in the system tray (the notification area, a panel's status
// icons) for as long as the object lives.
//
// On Linux a tray is a StatusNotifierItem on the session bus, shown by a
// panel that runs an org.kde.StatusNotifierWatcher. Qt 6.4's
// QSystemTrayIcon decides once per process whether such a watcher exists:
// the first QSystemTrayIcon made, or the first isSystemTrayAvailable()
// call, settles it, and an icon made or shown again after a panel started
// later never registers. It also asks the watcher with blocking calls, and
// on the offscreen platform it never uses D-Bus at all. So on Linux this
// class is an item of its own over QtDBus: it registers whenever a watcher
// appears, again when a panel restarts, never blocks on the bus, and
// exports the menu as com.canonical.dbusmenu. On Windows, where the
// notification area always exists, it is Qt's QSystemTrayIcon.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class TTrayIconPrivate;

class TTrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Whether an icon could ever be shown in this session: on Linux, whether
    // there is a session bus (a panel may start later); on Windows, always.
    static bool CanExist();

    // Whether a tray shows the icon now. False until a panel has taken it,
    // which on Linux happens after the constructor returns.
    bool IsAvailable() const;

    // The image as it is (its device pixel ratio tells panels its scale).
    void SetPicture(const QImage& picture);
    // Plain text; its first line is the title, the rest the body.
    void SetToolTip(const QString& text);
    // The menu a panel shows for the icon; not owned, may be null.
    void SetMenu(QMenu* menu);
    // A balloon message from the icon (Windows). On Linux notifications go
    // through TDesktopNotifier, and this does nothing.
    void ShowMessage(const QString& title, const QString& text);

signals:
    void AvailabilityChanged(bool available);
    // The user clicked the icon (its primary action).
    void Activated();

private:
    friend class TTrayIconPrivate;
    std::unique_ptr<TTrayIconPrivate> d_;
};
