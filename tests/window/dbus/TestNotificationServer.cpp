/*
 * Serves notification calls over D-Bus from the service thread and lets a test inspect what came
 * in. The public class forwards to a QObject living on that thread: appearing, vanishing and
 * deletion run there through blocking calls, while the recorded data is read directly under a
 * mutex. The service thread must therefore run until the last server is destroyed, and the
 * blocking calls would deadlock if made from it.
 */
#include "TestNotificationServer.h"

#include "TestBusCalls.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>

namespace {

QAtomicInt connectionCount;

} // namespace

class TNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    TNotificationService() { moveToThread(ServiceThread()); }

    // Both run on the service thread.
    bool Appear(const QStringList& capabilities) {
        Vanish();
        {
            const QMutexLocker lock(&mutex_);
            capabilities_ = capabilities;
            received_.clear();
            capabilityQueries_ = 0;
        }
        // Qt hands back the existing connection for a name in use, so each start takes a new
        // number: the first gets ostrel-test-notifications-1.
        connectionName_ = QStringLiteral("ostrel-test-notifications-%1").arg(++connectionCount);
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
        // The object is exported before the name is claimed, so a client that sees the name can
        // call at once. After a failed step connectionName_ stays set, and Vanish still drops the
        // connection.
        return bus.isConnected() &&
               bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportScriptableSlots |
                                      QDBusConnection::ExportScriptableSignals) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    void Vanish() {
        if (!connectionName_.isEmpty()) {
            // The name and the object go with the connection; the recorded calls stay readable
            // until the next Appear.
            QDBusConnection::disconnectFromBus(connectionName_);
            connectionName_.clear();
        }
    }

    void SetAnswering(bool answering) {
        const QMutexLocker lock(&mutex_);
        answering_ = answering;
    }

    std::vector<TReceivedNotification> Received() const {
        const QMutexLocker lock(&mutex_);
        return received_;
    }

    int CapabilityQueries() const {
        const QMutexLocker lock(&mutex_);
        return capabilityQueries_;
    }

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() {
        const QMutexLocker lock(&mutex_);
        ++capabilityQueries_;
        if (!answering_) {
            // Qt then ignores the returned value and sends no reply. Switching answers back on
            // does not answer this call later.
            setDelayedReply(true);
        }
        return capabilities_;
    }

    Q_SCRIPTABLE uint Notify(const QString& applicationName, uint replacesId, const QString& icon,
                             const QString& summary, const QString& body,
                             const QStringList& actions, const QVariantMap& hints, int timeoutMs) {
        const QMutexLocker lock(&mutex_);
        received_.push_back(
            {applicationName, replacesId, icon, summary, body, actions, hints, timeoutMs});
        if (!answering_) {
            setDelayedReply(true);
        }
        // The id is the count so far: the first call after a start gets 1, the third 3.
        return static_cast<uint>(received_.size());
    }

    Q_SCRIPTABLE void CloseNotification(uint /*id*/) {}

    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version,
                                              QString& specVersion) {
        vendor = QStringLiteral("Ostrel tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        // On the bus the returned name comes first, then the reference parameters in their order.
        return QStringLiteral("ostrel-test-notifications");
    }

signals:
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);

private:
    // Guards the fields below except connectionName_, which only the service thread touches.
    mutable QMutex mutex_;
    QString connectionName_;
    QStringList capabilities_;
    bool answering_ = true;
    std::vector<TReceivedNotification> received_;
    int capabilityQueries_ = 0;
};

TTestNotificationServer::TTestNotificationServer()
    : service_(std::make_unique<TNotificationService>()) {}

TTestNotificationServer::~TTestNotificationServer() {
    TNotificationService* service = service_.release();
    // A QObject has to be deleted on the thread it lives on, so the lambda takes over the raw
    // pointer.
    QMetaObject::invokeMethod(
        service,
        [service] {
            service->Vanish();
            delete service;
        },
        Qt::BlockingQueuedConnection);
}

bool TTestNotificationServer::Start(const QStringList& capabilities) {
    bool started = false;
    // Blocking keeps the captured references valid until the lambda is done.
    QMetaObject::invokeMethod(
        service_.get(), [&] { started = service_->Appear(capabilities); },
        Qt::BlockingQueuedConnection);
    return started;
}

void TTestNotificationServer::Stop() {
    QMetaObject::invokeMethod(
        service_.get(), [this] { service_->Vanish(); }, Qt::BlockingQueuedConnection);
}

void TTestNotificationServer::SetAnswering(bool answering) {
    service_->SetAnswering(answering);
}

std::vector<TReceivedNotification> TTestNotificationServer::Received() const {
    return service_->Received();
}

int TTestNotificationServer::CapabilityQueries() const {
    return service_->CapabilityQueries();
}

#include "TestNotificationServer.moc"
