// The tray icon as a StatusNotifierItem of Ostrel's own (see TTrayIcon.h for
// why not Qt's). It owns a bus name of its own, org.kde.StatusNotifierItem-
// <pid>-<n>, so that a watcher drops the item when the object goes, and
// registers it with whichever watcher owns org.kde.StatusNotifierWatcher,
// each time one appears. Every call to the watcher is asynchronous.
#include "TTrayIcon.h"

#include "DBusMenuLinux.h"
#include "StatusNotifierItemLinux.h"
#include "WindowLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QPointer>

#include <memory>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuPath = QStringLiteral("/MenuBar");
constexpr int CallTimeoutMs = 10000;

// Only counts up, so each icon of the process has its own bus name: in process 4242 the first two
// end in -4242-1 and -4242-2.
int instances = 0;

} // namespace

// Keeps the item on the bus and follows the watcher. The icon is available when the watcher has
// accepted it (registered_) and a host is there to show it (hostRegistered_); Update combines the
// two. If exported_ stays false, nothing is registered and the icon never becomes available.
class TTrayIconPrivate : public QObject {
    Q_OBJECT

public:
    explicit TTrayIconPrivate(TTrayIcon* owner);
    ~TTrayIconPrivate() override;

    void SetMenu(QMenu* menu);

    TTrayIcon* owner_;
    QDBusConnection bus_;
    QString name_;
    TStatusNotifierItem item_;
    // Exported at MenuPath, so it has to leave the bus before it is replaced or destroyed.
    std::unique_ptr<TDBusMenu> menu_;
    // The menu belongs to someone else; if it is deleted this becomes null, and a request for the
    // context menu does nothing.
    QPointer<QMenu> shownMenu_;
    bool exported_ = false;
    bool registered_ = false;
    bool hostRegistered_ = false;
    bool available_ = false;
    // Answers to an attempt older than the latest are dropped.
    int attempt_ = 0;

private slots:
    void WatcherChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void HostRegistered();
    void HostUnregistered();

private:
    void Register();
    void ReadHost(int attempt);
    void Update();
};

TTrayIconPrivate::TTrayIconPrivate(TTrayIcon* owner)
    : owner_(owner), bus_(QDBusConnection::sessionBus()),
      name_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(++instances)) {
    if (!bus_.isConnected()) {
        qCWarning(lcDesktop).noquote()
            << "no session bus, so no tray icon:" << bus_.lastError().message();
        return;
    }
    TStatusNotifierItem::RegisterTypes();
    TDBusMenu::RegisterTypes();
    // The object comes before the name, so whoever sees the name on the bus finds the item behind
    // it. If the object cannot be registered, the name is not asked for.
    exported_ = bus_.registerObject(ItemPath, &item_,
                                    QDBusConnection::ExportScriptableSlots |
                                        QDBusConnection::ExportScriptableSignals |
                                        QDBusConnection::ExportAllProperties) &&
                bus_.registerService(name_);
    if (!exported_) {
        qCWarning(lcDesktop).noquote()
            << "the tray icon cannot be offered on the session bus:" << bus_.lastError().message();
        return;
    }
    connect(&item_, &TStatusNotifierItem::Activated, owner_, &TTrayIcon::Activated);
    connect(&item_, &TStatusNotifierItem::ContextMenuRequested, this, [this](const QPoint& at) {
        if (shownMenu_ != nullptr) {
            shownMenu_->popup(at);
        }
    });
    // Watching begins before the first Register, so a watcher that appears in between is not
    // missed.
    auto* watcher = new QDBusServiceWatcher(WatcherService, bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &TTrayIconPrivate::WatcherChanged);
    // These connections go by name and signature at run time, so the handlers must remain slots
    // and keep their names.
    bus_.connect(WatcherService, WatcherPath, WatcherInterface,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegistered()));
    bus_.connect(WatcherService, WatcherPath, WatcherInterface,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(HostUnregistered()));
    Register();
}

TTrayIconPrivate::~TTrayIconPrivate() {
    // This body runs before the members are destroyed, so the bus lets go of item_ and menu_ while
    // both still exist.
    if (exported_) {
        // Losing the name is what tells the watcher that the item is gone.
        bus_.unregisterService(name_);
        bus_.unregisterObject(ItemPath);
        bus_.unregisterObject(MenuPath);
    }
}

void TTrayIconPrivate::SetMenu(QMenu* menu) {
    shownMenu_ = menu;
    if (!exported_) {
        return;
    }
    // The path must be free before another menu can be registered there, and the old object must
    // be off the bus before the reset destroys it.
    bus_.unregisterObject(MenuPath);
    menu_.reset();
    if (menu == nullptr) {
        // A D-Bus object path cannot be empty, so having no menu is expressed by a path of its
        // own.
        item_.SetMenu(QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")));
        return;
    }
    menu_ = std::make_unique<TDBusMenu>(menu);
    if (bus_.registerObject(MenuPath, menu_.get(),
                            QDBusConnection::ExportScriptableSlots |
                                QDBusConnection::ExportScriptableSignals |
                                QDBusConnection::ExportAllProperties)) {
        item_.SetMenu(QDBusObjectPath(MenuPath));
    } else {
        qCWarning(lcDesktop).noquote()
            << "the tray menu cannot be offered on the session bus:" << bus_.lastError().message();
    }
}

// Offers name_ to the watcher and handles the answer later. Each call takes a new number: if
// attempt 1 is still open when a panel restarts, WatcherChanged starts attempt 2, and the late
// answer to 1 no longer matches attempt_ and changes nothing.
void TTrayIconPrivate::Register() {
    const int attempt = ++attempt_;
    QDBusMessage call =
        QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherInterface,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    call.setArguments({name_});
    // No panel is started for Ostrel's sake.
    call.setAutoStartService(false);
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* finished) {
                // Deleted later, not at once, because this object is still emitting the signal
                // being handled.
                finished->deleteLater();
                if (attempt != attempt_) {
                    return;
                }
                const QDBusPendingReply<> reply = *finished;
                registered_ = !reply.isError();
                // No watcher is no tray, not a fault.
                const bool noWatcher =
                    reply.error().type() == QDBusError::ServiceUnknown ||
                    reply.error().name() ==
                        QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
                if (reply.isError() && !noWatcher) {
                    qCWarning(lcDesktop).noquote()
                        << "the panel did not take the tray icon:" << reply.error().message();
                }
                // Acceptance alone does not make the icon visible, so Update waits until ReadHost
                // knows about a host. A refusal settles the matter at once.
                if (registered_) {
                    ReadHost(attempt);
                } else {
                    Update();
                }
            });
}

// Uses the caller's attempt number and starts no new one. A change of watcher thus makes the
// answer stale, while a repeated reading for the same watcher still counts.
void TTrayIconPrivate::ReadHost(int attempt) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({WatcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")});
    get.setAutoStartService(false);
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(get, CallTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (attempt != attempt_) {
                    return;
                }
                // The property arrives wrapped in a D-Bus variant, hence the two steps to the
                // value; an error is tested first because it carries no value.
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // A watcher that cannot say is taken at its word that it shows items.
                hostRegistered_ = reply.isError() || reply.value().variant().toBool();
                Update();
            });
}

void TTrayIconPrivate::WatcherChanged(const QString& /*service*/, const QString& /*oldOwner*/,
                                      const QString& newOwner) {
    // Both answers belonged to the previous watcher. With no new owner, raising attempt_ keeps an
    // answer still under way from setting them again. With a new one, Update is left to the
    // answer, so an icon that is taken over directly can stay available without a signal in
    // between.
    registered_ = false;
    hostRegistered_ = false;
    if (newOwner.isEmpty()) {
        ++attempt_;
        Update();
    } else {
        Register();
    }
}

// This may come before the answer to Register; Update then still finds registered_ false, and
// ReadHost settles the state afterwards.
void TTrayIconPrivate::HostRegistered() {
    hostRegistered_ = true;
    Update();
}

void TTrayIconPrivate::HostUnregistered() {
    // Another host may remain; the watcher knows.
    if (registered_) {
        // hostRegistered_ keeps its value until the answer, so the icon does not briefly count as
        // gone while another host shows it.
        ReadHost(attempt_);
    }
}

void TTrayIconPrivate::Update() {
    const bool available = registered_ && hostRegistered_;
    if (available != available_) {
        // Stored before the signal, so a receiver that calls IsAvailable gets the new state.
        // Updates that change nothing emit nothing.
        available_ = available;
        emit owner_->AvailabilityChanged(available);
    }
}

// The private object sends its registration while it is being constructed, but the answer is
// handled from the event loop, so there is time to connect to AvailabilityChanged after
// construction.
TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent), d_(std::make_unique<TTrayIconPrivate>(this)) {}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::CanExist() {
    return QDBusConnection::sessionBus().isConnected();
}

bool TTrayIcon::IsAvailable() const {
    return d_->available_;
}

void TTrayIcon::SetPicture(const QImage& picture) {
    d_->item_.SetPixmap(SniPixmap(picture));
}

void TTrayIcon::SetToolTip(const QString& text) {
    // Only the first line break splits the text: "A\nB\nC" gives the title "A" and the body
    // "B\nC". Without a line break the whole text is the title and the body is empty.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    d_->item_.SetToolTip(end < 0 ? text : text.left(end), end < 0 ? QString() : text.mid(end + 1));
}

void TTrayIcon::SetMenu(QMenu* menu) {
    d_->SetMenu(menu);
}

void TTrayIcon::ShowMessage(const QString& /*title*/, const QString& /*text*/) {}

#include "TTrayIconLinux.moc"
