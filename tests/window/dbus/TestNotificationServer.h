// An org.freedesktop.Notifications server of the tests' own at
// /org/freedesktop/Notifications on the session bus: it records every
// Notify call, and can be told which capabilities to claim and to leave
// its callers without an answer, as a hung server would. It answers on
// ServiceThread(); Start() makes it appear and Stop() vanish.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class TNotificationService;

struct TReceivedNotification {
    QString applicationName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeoutMs = 0;
};

class TTestNotificationServer {
public:
    TTestNotificationServer();
    ~TTestNotificationServer();
    TTestNotificationServer(const TTestNotificationServer&) = delete;
    TTestNotificationServer& operator=(const TTestNotificationServer&) = delete;

    bool Start(const QStringList& capabilities = {QStringLiteral("body")});
    void Stop();
    // False: calls are taken and never answered.
    void SetAnswering(bool answering);

    std::vector<TReceivedNotification> Received() const;
    int CapabilityQueries() const;

private:
    std::unique_ptr<TNotificationService> service_;
};
