// A stand-in for a desktop panel, for compare-tools.sh: the tray's
// StatusNotifierWatcher with a host registered on the session bus it is
// started on, which fetches an item's properties (picture, tool tip) each
// time the item says one changed, as a panel showing the item does. Prints
// how many fetches it made when it is ended by SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// Kept at file scope because a signal handler is passed no context. The handler writes to end 1
// and main's notifier watches end 0.
int terminationPipe[2] = {-1, -1};

// Runs in signal context, where write() is allowed but Qt calls are not, so it only leaves a byte
// that wakes the event loop.
void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(terminationPipe[1], &byte, 1);
}

} // namespace

class TPanelHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    QStringList RegisteredStatusNotifierItems() const { return items_; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    int Fetches() const { return fetches_; }

public Q_SLOTS:
    // Takes either a bus name or an object path. A path such as "/Item" sent by :1.42 is listed as
    // ":1.42/Item", the service being read from the call's sender; a bare name gets the path
    // /StatusNotifierItem. message() and connection() are valid only while a D-Bus call is being
    // handled.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        const bool isPath = serviceOrPath.startsWith(QLatin1Char('/'));
        const QString service = isPath ? message().service() : serviceOrPath;
        const QString path = isPath ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
        items_.append(service + path);
        QDBusConnection bus = connection();
        for (const char* changed : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus"}) {
            // A slot that takes the whole message can serve all four signals and learn the sender
            // and path from it.
            bus.connect(service, path, ItemInterface, QString::fromLatin1(changed), this,
                        SLOT(Changed(QDBusMessage)));
        }
        // Fetched only after subscribing, so a change in between still leads to another fetch.
        Fetch(service, path);
        emit StatusNotifierItemRegistered(service + path);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private Q_SLOTS:
    void Changed(const QDBusMessage& signal) { Fetch(signal.service(), signal.path()); }

private:
    void Fetch(const QString& service, const QString& path) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        call.setArguments({ItemInterface});
        // The reply is dropped unread, but the item still has to answer for its properties. The
        // fetch counts once sent, whether or not an answer comes.
        QDBusConnection::sessionBus().asyncCall(call);
        ++fetches_;
    }

    QStringList items_;
    int fetches_ = 0;
};

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) {
        return 1;
    }
    // Installed once the socket pair exists, so the handler has a valid end to write to. A signal
    // that arrives before exec() leaves its byte waiting, and the loop quits soon after it starts.
    std::signal(SIGTERM, OnTerminate);
    QSocketNotifier terminated(terminationPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminated, &QSocketNotifier::activated, &application,
                     &QCoreApplication::quit);

    TPanelHost host;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes up before the name, so a client that sees the name appear finds the object
    // in place.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &host,
                            QDBusConnection::ExportScriptableContents |
                                QDBusConnection::ExportScriptableProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "panel_host: no session bus to serve on\n");
        return 1;
    }
    const int status = QCoreApplication::exec();
    std::printf("%d fetches\n", host.Fetches());
    return status;
}

#include "panel_host.moc"
