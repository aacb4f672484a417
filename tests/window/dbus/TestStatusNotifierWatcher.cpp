/*
 * Plays the panel's side of the tray protocol for tests. A service object on the service thread
 * takes registrations, watches their owners and counts their signals; the public class starts and
 * stops it through blocking calls and reads its records under a mutex. To inspect an item, the
 * public class calls it over the service's connection from the test's thread and decodes the raw
 * D-Bus answer into plain structs. The service thread has to run until the last watcher is
 * destroyed, and must not make the blocking calls itself.
 */
#include "TestStatusNotifierWatcher.h"

#include "TestBusCalls.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

QAtomicInt connectionCount;

// "<bus name>/<object path>" into its two parts.
std::pair<QString, QString> SplitItem(const QString& item) {
    // Bus names hold no slash, so the first one divides: :1.7/Foo/Bar gives :1.7 and /Foo/Bar. An
    // entry without a slash gets the default path.
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return {item, QStringLiteral("/StatusNotifierItem")};
    }
    return {item.left(slash), item.mid(slash)};
}

// A D-Bus variant's value; complex values stay QDBusArgument.
QVariant Unwrapped(const QVariant& value) {
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        // Only the outer layer is removed, so that callers can test for the type inside.
        return qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

// Reads an array of structures, each two ints and a byte array. Reading advances the argument,
// which lets ToolTip go on with the fields after the array.
std::vector<TSeenPixmap> ReadPixmaps(const QDBusArgument& argument) {
    std::vector<TSeenPixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        TSeenPixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.argb;
        argument.endStructure();
        pixmaps.push_back(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

// Recurses once per child: each entry of the array is a variant holding a structure of the same
// layout as its parent. An item without children has an empty array, which ends the recursion.
TSeenMenuItem ReadMenuItem(const QDBusArgument& argument) {
    TSeenMenuItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.push_back(ReadMenuItem(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

} // namespace

QImage TSeenPixmap::Image() const {
    // The product is taken in qsizetype so that large sizes do not overflow int. A 22 × 22 pixmap
    // needs exactly 22 · 22 · 4 = 1936 bytes; one more or less gives the empty image.
    if (width <= 0 || height <= 0 || argb.size() != qsizetype(width) * height * 4) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* source = reinterpret_cast<const uchar*>(argb.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Bytes FF 11 22 33 become 0xFF112233 on a host of either byte order. With width 22,
            // pixel (1, 1) starts at byte (22 + 1) · 4 = 92.
            line[x] = qFromBigEndian<quint32>(source + (qsizetype(y) * width + x) * 4);
        }
    }
    return image;
}

class TWatcherService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    // Calls from the bus are delivered on the thread the object lives on, so they are answered
    // even while the test's thread is busy.
    TWatcherService() { moveToThread(ServiceThread()); }

    // Both run on the service thread.
    bool Appear(bool hostRegistered) {
        Vanish();
        {
            const QMutexLocker lock(&mutex_);
            hostRegistered_ = hostRegistered;
            items_.clear();
            registrations_ = 0;
            signals_.clear();
        }
        connectionName_ = QStringLiteral("ostrel-test-watcher-%1").arg(++connectionCount);
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
        owners_ = new QDBusServiceWatcher(this);
        owners_->setConnection(bus);
        owners_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(owners_, &QDBusServiceWatcher::serviceUnregistered, this,
                &TWatcherService::OwnerGone);
        // The name comes last: once clients can see it, the object behind it already answers. The
        // result is false when another connection owns the name.
        return bus.isConnected() &&
               bus.registerObject(WatcherPath, this,
                                  QDBusConnection::ExportScriptableSlots |
                                      QDBusConnection::ExportScriptableSignals |
                                      QDBusConnection::ExportScriptableProperties) &&
               bus.registerService(WatcherService);
    }

    void Vanish() {
        if (connectionName_.isEmpty()) {
            return;
        }
        delete owners_;
        owners_ = nullptr;
        // Gone with the connection: the name, the object and every match.
        QDBusConnection::disconnectFromBus(connectionName_);
        connectionName_.clear();
        // Only the items go; registrations_ and signals_ keep their counts until the next Appear,
        // so a test can still read them after a stop.
        const QMutexLocker lock(&mutex_);
        items_.clear();
    }

    // Looked up by name, and on the service thread only, as connectionName_ has no lock. After
    // Vanish the name is empty and the result is not connected.
    QDBusConnection Bus() const { return QDBusConnection(connectionName_); }

    void SetHostRegistered(bool registered) {
        {
            const QMutexLocker lock(&mutex_);
            hostRegistered_ = registered;
        }
        // The new value is stored and the lock released before the signal goes out, so a client
        // that reacts by reading the property sees the new state.
        if (registered) {
            emit StatusNotifierHostRegistered();
        } else {
            emit StatusNotifierHostUnregistered();
        }
    }

    QStringList RegisteredStatusNotifierItems() const {
        const QMutexLocker lock(&mutex_);
        return items_;
    }
    bool IsStatusNotifierHostRegistered() const {
        const QMutexLocker lock(&mutex_);
        return hostRegistered_;
    }
    int ProtocolVersion() const { return 0; }
    int Registrations() const {
        const QMutexLocker lock(&mutex_);
        return registrations_;
    }
    int SignalCount(const QString& name) const {
        const QMutexLocker lock(&mutex_);
        return signals_.value(name);
    }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        // A path alone names an object of the caller's own connection.
        QString service = serviceOrPath;
        // From sender :1.7, the argument /Foo yields :1.7/Foo; the argument org.example.App yields
        // org.example.App/StatusNotifierItem.
        QString path = QStringLiteral("/StatusNotifierItem");
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service = message().service();
            path = serviceOrPath;
        }
        const QString item = service + path;
        {
            const QMutexLocker lock(&mutex_);
            // Counted before the duplicate test: a repeat raises the count but neither adds an
            // entry nor announces the item again.
            ++registrations_;
            if (items_.contains(item)) {
                return;
            }
        }
        // Listening before the item counts as registered, so that a test
        // that saw it registered misses none of its signals.
        owners_->addWatchedService(service);
        for (const char* name : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus",
                                 "NewAttentionIcon", "NewOverlayIcon", "NewMenu"}) {
            // One slot serves all these names, since it takes the whole message and reads the
            // signal's name from it.
            Bus().connect(service, path, ItemInterface, QLatin1String(name), this,
                          SLOT(ItemSignal(QDBusMessage)));
        }
        {
            const QMutexLocker lock(&mutex_);
            items_.append(item);
        }
        emit StatusNotifierItemRegistered(item);
    }

    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& /*service*/) {}

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private slots:
    void ItemSignal(const QDBusMessage& signal) {
        const QMutexLocker lock(&mutex_);
        // A new name starts at 0, so its first signal gives 1. Items are not told apart.
        ++signals_[signal.member()];
    }

    void OwnerGone(const QString& service) {
        // One owner may have several items. They are collected first, since removing from items_
        // while iterating over it would break the loop, and the list lets the signals go out after
        // unlocking.
        QStringList gone;
        {
            const QMutexLocker lock(&mutex_);
            for (const QString& item : items_) {
                if (SplitItem(item).first == service) {
                    gone.append(item);
                }
            }
            for (const QString& item : gone) {
                items_.removeAll(item);
            }
        }
        owners_->removeWatchedService(service);
        for (const QString& item : gone) {
            emit StatusNotifierItemUnregistered(item);
        }
    }

private:
    // Guards the fields that the test's thread also reads; connectionName_ and owners_ are left to
    // the service thread.
    mutable QMutex mutex_;
    QString connectionName_;
    QDBusServiceWatcher* owners_ = nullptr;
    bool hostRegistered_ = true;
    QStringList items_;
    int registrations_ = 0;
    QMap<QString, int> signals_;
};

TTestStatusNotifierWatcher::TTestStatusNotifierWatcher()
    : service_(std::make_unique<TWatcherService>()) {}

TTestStatusNotifierWatcher::~TTestStatusNotifierWatcher() {
    TWatcherService* service = service_.release();
    QMetaObject::invokeMethod(
        service,
        [service] {
            service->Vanish();
            delete service;
        },
        Qt::BlockingQueuedConnection);
}

bool TTestStatusNotifierWatcher::Start(bool hostRegistered) {
    bool started = false;
    QMetaObject::invokeMethod(
        service_.get(), [&] { started = service_->Appear(hostRegistered); },
        Qt::BlockingQueuedConnection);
    return started;
}

void TTestStatusNotifierWatcher::Stop() {
    QMetaObject::invokeMethod(
        service_.get(), [this] { service_->Vanish(); }, Qt::BlockingQueuedConnection);
}

void TTestStatusNotifierWatcher::SetHostRegistered(bool registered) {
    QMetaObject::invokeMethod(
        service_.get(), [&] { service_->SetHostRegistered(registered); },
        Qt::BlockingQueuedConnection);
}

QStringList TTestStatusNotifierWatcher::Items() const {
    return service_->RegisteredStatusNotifierItems();
}

int TTestStatusNotifierWatcher::Registrations() const {
    return service_->Registrations();
}

int TTestStatusNotifierWatcher::SignalCount(const QString& name) const {
    return service_->SignalCount(name);
}

QDBusConnection TTestStatusNotifierWatcher::Connection() const {
    // A placeholder, as QDBusConnection has no default constructor; it is replaced on the service
    // thread, where connectionName_ may be read.
    QDBusConnection bus = QDBusConnection(QString());
    QMetaObject::invokeMethod(
        service_.get(), [&] { bus = service_->Bus(); }, Qt::BlockingQueuedConnection);
    return bus;
}

QVariant TTestStatusNotifierWatcher::ItemProperty(const QString& item, const QString& name) const {
    const auto [service, path] = SplitItem(item);
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({ItemInterface, name});
    const QDBusMessage answer = CallAndWait(Connection(), get);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return {};
    }
    return Unwrapped(answer.arguments().constFirst());
}

std::vector<TSeenPixmap> TTestStatusNotifierWatcher::IconPixmaps(const QString& item) const {
    const QVariant value = ItemProperty(item, QStringLiteral("IconPixmap"));
    // Structured values are still a QDBusArgument here. Another type, or the invalid value of a
    // failed call, gives an empty list, just as an item with no pixmaps does.
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return {};
    }
    return ReadPixmaps(qvariant_cast<QDBusArgument>(value));
}

std::optional<TSeenToolTip> TTestStatusNotifierWatcher::ToolTip(const QString& item) const {
    const QVariant value = ItemProperty(item, QStringLiteral("ToolTip"));
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    // The fields come off in wire order: icon name, pixmaps, title, text. Being const selects the
    // overloads of beginStructure and endStructure that read instead of write.
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
    TSeenToolTip tip;
    argument.beginStructure();
    argument >> tip.iconName;
    tip.pixmaps = ReadPixmaps(argument);
    argument >> tip.title >> tip.text;
    argument.endStructure();
    return tip;
}

bool TTestStatusNotifierWatcher::CallItem(const QString& item, const QString& method,
                                          const QVariantList& arguments) const {
    const auto [service, path] = SplitItem(item);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, ItemInterface, method);
    // The types inside the variants set the D-Bus signature, so an int does not match where the
    // method wants a uint.
    call.setArguments(arguments);
    return CallAndWait(Connection(), call).type() == QDBusMessage::ReplyMessage;
}

QDBusMessage TTestStatusNotifierWatcher::CallMenu(const QString& item, const QString& method,
                                                  const QVariantList& arguments) const {
    const QVariant menu = ItemProperty(item, QStringLiteral("Menu"));
    if (menu.userType() != qMetaTypeId<QDBusObjectPath>()) {
        // Built locally and never sent: a missing menu looks to callers like any other error
        // answer.
        return QDBusMessage::createError(QDBusError::InvalidObjectPath, QStringLiteral("no menu"));
    }
    // The menu has its own path but sits on the item's connection, so the bus name comes from the
    // entry.
    QDBusMessage call = QDBusMessage::createMethodCall(
        SplitItem(item).first, qvariant_cast<QDBusObjectPath>(menu).path(), MenuInterface, method);
    call.setArguments(arguments);
    return CallAndWait(Connection(), call);
}

std::optional<TSeenMenuItem> TTestStatusNotifierWatcher::MenuLayout(const QString& item) const {
    // Asks for the tree from root item 0, to unlimited depth with -1, and with an empty list for
    // all properties. The answer holds a revision and then the tree, hence at(1) below.
    const QDBusMessage answer = CallMenu(item, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 2) {
        return std::nullopt;
    }
    return ReadMenuItem(qvariant_cast<QDBusArgument>(answer.arguments().at(1)));
}

bool TTestStatusNotifierWatcher::MenuEvent(const QString& item, int id,
                                           const QString& eventId) const {
    // The nested QDBusVariant goes out as a variant and 0u as an unsigned int, both of which the
    // method's signature needs.
    return CallMenu(item, QStringLiteral("Event"),
                    {id, eventId, QVariant::fromValue(QDBusVariant(QString())), 0u})
               .type() == QDBusMessage::ReplyMessage;
}

#include "TestStatusNotifierWatcher.moc"
