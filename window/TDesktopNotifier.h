// Desktop notifications with the texts the caller gives (plain text).
//
// On Linux through org.freedesktop.Notifications on the session bus, with
// or without a tray icon, and with asynchronous calls only: a notification
// service that is missing, or that never answers, never holds up the
// window. A notification that cannot be delivered is dropped with one line
// in the log (category "ostrel.desktop"). On Windows as the tray icon's
// balloon message; without a tray icon, the line in the log.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class TTrayIcon;
class TDesktopNotifierPrivate;

class TDesktopNotifier : public QObject {
    Q_OBJECT

public:
    // `tray` (not owned) carries the messages on Windows; Linux ignores it.
    explicit TDesktopNotifier(TTrayIcon* tray = nullptr, QObject* parent = nullptr);
    ~TDesktopNotifier() override;

    void Send(const QString& summary, const QString& body);

signals:
    // After each Send, once its fate is known.
    void Delivered();
    void Dropped();

private:
    friend class TDesktopNotifierPrivate;
    std::unique_ptr<TDesktopNotifierPrivate> d_;
};
