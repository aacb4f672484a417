// A StatusNotifierWatcher of the tests' own (org.kde.StatusNotifierWatcher at
// /StatusNotifierWatcher on the session bus), standing in for a panel's. It
// records the items that register, counts the signals they send, and reads
// and calls them as a panel does. Start() makes it appear on the bus and
// Stop() vanish, any number of times; what was registered goes with it.
//
// It answers on ServiceThread(). The functions that read or call an item
// wait with CallAndWait, so the main thread keeps serving the item while
// they wait. `item` is an entry of Items(): "<bus name>/<object path>".
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class TWatcherService;

struct TSeenPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb; // big-endian ARGB32, as on the wire
    // Empty when the bytes do not fill width × height.
    QImage Image() const;
};

struct TSeenToolTip {
    QString iconName;
    std::vector<TSeenPixmap> pixmaps;
    QString title;
    QString text;
};

struct TSeenMenuItem {
    int id = 0;
    QVariantMap properties;
    std::vector<TSeenMenuItem> children;
};

class TTestStatusNotifierWatcher {
public:
    TTestStatusNotifierWatcher();
    ~TTestStatusNotifierWatcher();
    TTestStatusNotifierWatcher(const TTestStatusNotifierWatcher&) = delete;
    TTestStatusNotifierWatcher& operator=(const TTestStatusNotifierWatcher&) = delete;

    // `hostRegistered`: what IsStatusNotifierHostRegistered answers (a
    // watcher without a panel showing its items says false).
    bool Start(bool hostRegistered = true);
    void Stop();
    // A panel that shows items comes or goes while the watcher stays.
    void SetHostRegistered(bool registered);

    QStringList Items() const;
    // RegisterStatusNotifierItem calls since the last Start, repeats included.
    int Registrations() const;
    // Signals of that name (NewIcon, NewToolTip, ...) from any item since
    // the last Start.
    int SignalCount(const QString& name) const;

    // The item's property, unwrapped from its D-Bus variant; invalid when
    // the call failed.
    QVariant ItemProperty(const QString& item, const QString& name) const;
    std::vector<TSeenPixmap> IconPixmaps(const QString& item) const;
    std::optional<TSeenToolTip> ToolTip(const QString& item) const;
    // Calls a method of org.kde.StatusNotifierItem; false on an error answer.
    bool CallItem(const QString& item, const QString& method, const QVariantList& arguments) const;

    // The com.canonical.dbusmenu tree at the item's Menu path.
    std::optional<TSeenMenuItem> MenuLayout(const QString& item) const;
    bool MenuEvent(const QString& item, int id, const QString& eventId) const;
    // Any call of com.canonical.dbusmenu at the item's Menu path; the answer.
    QDBusMessage CallMenu(const QString& item, const QString& method,
                          const QVariantList& arguments) const;

    QDBusConnection Connection() const;

private:
    std::unique_ptr<TWatcherService> service_;
};
