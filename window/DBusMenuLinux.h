// A QMenu offered on D-Bus as com.canonical.dbusmenu (version 3), the menu a
// panel draws for a StatusNotifierItem. Items follow the QMenu as it
// changes (texts, check marks, items added or removed); a click the panel
// reports triggers the action, and the panel's "opened" and AboutToShow
// raise the menu's aboutToShow, so that a handler can refresh what it
// shows first. Id 0 is the menu itself. Linux only; the menu is not owned.
#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QMenu;

struct TDBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
struct TDBusMenuItemKeys {
    int id = 0;
    QStringList names;
};
struct TDBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<TDBusMenuLayoutItem> children;
};
struct TDBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using TDBusMenuItemList = QList<TDBusMenuItem>;
using TDBusMenuItemKeysList = QList<TDBusMenuItemKeys>;
using TDBusMenuEventList = QList<TDBusMenuEvent>;

Q_DECLARE_METATYPE(TDBusMenuItem)
Q_DECLARE_METATYPE(TDBusMenuItemKeys)
Q_DECLARE_METATYPE(TDBusMenuLayoutItem)
Q_DECLARE_METATYPE(TDBusMenuEvent)

QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuEvent& event);

// The label as dbusmenu writes mnemonics: "_" marks, "__" is a "_".
QString DBusMenuLabel(const QString& actionText);

class TDBusMenu : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    explicit TDBusMenu(QMenu* menu, QObject* parent = nullptr);
    ~TDBusMenu() override;

    // Call once before registering any object that uses these types.
    static void RegisterTypes();

    uint Version() const { return 3; }
    QString TextDirection() const;
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                TDBusMenuLayoutItem& layout);
    Q_SCRIPTABLE TDBusMenuItemList GetGroupProperties(const QList<int>& ids,
                                                      const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data,
                            uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const TDBusMenuEventList& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const TDBusMenuItemList& updatedProps,
                                             const TDBusMenuItemKeysList& removedProps);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IdOf(QAction* action);
    QAction* ActionOf(int id) const;
    QMenu* MenuOf(int id) const;
    QVariantMap Properties(QAction* action, const QStringList& names);
    TDBusMenuLayoutItem Layout(int id, int depth, const QStringList& names);
    void Watch(QMenu* menu);
    void SendUpdates();
    // False when `id` names nothing: the caller answers with an error.
    bool Handle(int id, const QString& eventId);

    QPointer<QMenu> menu_;
    QHash<int, QPointer<QAction>> actions_;
    QHash<QAction*, int> ids_;
    int nextId_ = 1;
    uint revision_ = 1;
    bool changed_ = false;
    QList<QPointer<QAction>> changedActions_;
    bool layoutChanged_ = false;
    bool updateQueued_ = false;
};
