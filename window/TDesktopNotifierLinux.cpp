// Notifications through org.freedesktop.Notifications. The body is escaped
// for servers that read it as markup (they say so with the capability
// "body-markup"), so a text from the system shows as it is; the
// capabilities are asked for once, before the first notification.
#include "TDesktopNotifier.h"

#include "OstrelBuildFacts.h"
#include "WindowLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// A call left unanswered this long ends in an error, so its notification is dropped rather than
// kept waiting.
constexpr int CallTimeoutMs = 10000;

} // namespace

// Holds notifications back until the server's capabilities are known. At first bodyMarkup_ is
// empty; Send then queues in waiting_ and asks, with asking_ true until the answer comes. Once
// bodyMarkup_ has a value, Send goes straight to Notify. An error from Notify empties it again, so
// the next Send starts over.
class TDesktopNotifierPrivate {
public:
    explicit TDesktopNotifierPrivate(TDesktopNotifier* owner) : owner_(owner) {}

    void Send(const QString& summary, const QString& body);

private:
    void AskCapabilities();
    void Notify(const QString& summary, const QString& body);
    void Drop(const QString& summary, const QString& why);

    // Not owned. It is the parent of the call watchers and the context of their handlers, which
    // use this object, so no handler runs once it is destroyed.
    TDesktopNotifier* owner_;
    // Empty means not known, which is different from false, a server that takes the body as plain
    // text.
    std::optional<bool> bodyMarkup_;
    bool asking_ = false;
    std::vector<std::pair<QString, QString>> waiting_;
};

void TDesktopNotifierPrivate::Send(const QString& summary, const QString& body) {
    if (bodyMarkup_) {
        Notify(summary, body);
        return;
    }
    waiting_.emplace_back(summary, body);
    // One question serves the whole queue; a Send made meanwhile only joins it.
    if (!asking_) {
        AskCapabilities();
    }
}

void TDesktopNotifierPrivate::AskCapabilities() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // The queue is taken out first because Drop emits a signal: a slot that calls Send would
        // otherwise append to the list being walked. asking_ stays false, so a later Send tries
        // the bus again.
        for (const auto& [summary, body] : std::exchange(waiting_, {})) {
            Drop(summary, QStringLiteral("no session bus"));
        }
        return;
    }
    asking_ = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), owner_);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, owner_,
                     [this](QDBusPendingCallWatcher* finished) {
                         // Deleted later, as the watcher is still emitting the signal that led
                         // here.
                         finished->deleteLater();
                         // Cleared before anything is dropped, so that a Send from a slot can ask
                         // again.
                         asking_ = false;
                         const QDBusPendingReply<QStringList> reply = *finished;
                         const auto waiting = std::exchange(waiting_, {});
                         // bodyMarkup_ stays empty here, and the next Send repeats the question.
                         if (reply.isError()) {
                             for (const auto& [summary, body] : waiting) {
                                 Drop(summary, reply.error().message());
                             }
                             return;
                         }
                         // Set before the loop, since Notify reads it to choose whether to escape.
                         bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
                         for (const auto& [summary, body] : waiting) {
                             Notify(summary, body);
                         }
                     });
}

void TDesktopNotifierPrivate::Notify(const QString& summary, const QString& body) {
    const QString applicationId = QString::fromUtf8(OstrelApplicationId);
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), applicationId}};
    // The order and types are those of the Notify method: 0u, an unsigned number, replaces no
    // earlier notification, the empty list offers no actions, and -1 leaves the display time to
    // the server.
    call.setArguments({QStringLiteral("Ostrel"), 0u, applicationId, summary,
                       bodyMarkup_.value_or(false) ? body.toHtmlEscaped() : body, QStringList(),
                       hints, -1});
    auto* answer = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, CallTimeoutMs), owner_);
    // The summary is captured by copy, as the caller's string may be gone when the reply comes.
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, owner_,
                     [this, summary](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError()) {
                             // The server may have gone; ask again next time.
                             bodyMarkup_.reset();
                             Drop(summary, reply.error().message());
                             return;
                         }
                         emit owner_->Delivered();
                     });
}

void TDesktopNotifierPrivate::Drop(const QString& summary, const QString& why) {
    qCWarning(lcDesktop).noquote()
        << QStringLiteral("notification \"%1\" not shown: %2").arg(summary, why);
    emit owner_->Dropped();
}

TDesktopNotifier::TDesktopNotifier(TTrayIcon* /*tray*/, QObject* parent)
    : QObject(parent), d_(std::make_unique<TDesktopNotifierPrivate>(this)) {}

// Defined here, where TDesktopNotifierPrivate is complete, as unique_ptr needs for deleting it.
TDesktopNotifier::~TDesktopNotifier() = default;

void TDesktopNotifier::Send(const QString& summary, const QString& body) {
    d_->Send(summary, body);
}
