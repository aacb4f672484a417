/*
 * Serves a QMenu over D-Bus to a panel that draws it. Actions get a number when a layout first
 * includes them; 0 stands for the menu itself, and the panel uses these numbers in its later
 * calls. Its calls are turned into action triggers and the menu's own show and hide signals. In
 * the other direction, an event filter on the menus notes changes and a zero timer sends them as
 * one signal, either for the layout or for the properties of single items. The operators at the
 * top give the types their form on the bus.
 */
#include "DBusMenuLinux.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusMetaType>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

// The order of the fields is the format on the bus, (ia{sv}) here. Each writer and the reader
// after it must name the same fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

// (ia{sv}av): the children are variants, each holding an item like this one.
QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // A D-Bus signature cannot contain itself, so an item cannot directly hold an array of items;
    // wrapping the children in variants ends the recursion of the type.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const TDBusMenuLayoutItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // The item may be one that was filled before; without this the children read would be added to
    // the old ones.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The cast comes back to this operator for the child, so the whole tree below is read.
        item.children.append(qdbus_cast<TDBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TDBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TDBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// Stays empty: Wanted takes an empty list as no filter, which is also what a panel means when it
// names no properties.
const QStringList AllProperties;

bool Wanted(const QStringList& names, const char* name) {
    return names.isEmpty() || names.contains(QLatin1String(name));
}

} // namespace

// Turns Qt's "&" mark for the access key into the "_" that the menu protocol uses, and doubles a
// real "_" so that it is not taken for one. "Save && E&xit_now" becomes "Save & E_xit__now". A
// lone "&" at the very end marks nothing and is dropped.
QString DBusMenuLabel(const QString& actionText) {
    QString label;
    label.reserve(actionText.size());
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        const QChar c = actionText.at(i);
        if (c == QLatin1Char('&')) {
            // "&&" is a literal "&"; a lone "&" marks the next letter.
            if (i + 1 < actionText.size() && actionText.at(i + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                ++i;
            } else if (i + 1 < actionText.size()) {
                label += QLatin1Char('_');
            }
        } else if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

void TDBusMenu::RegisterTypes() {
    // The static's initialiser runs once per process, however many menus are made.
    static const bool registered = [] {
        qDBusRegisterMetaType<TDBusMenuItem>();
        qDBusRegisterMetaType<TDBusMenuItemList>();
        qDBusRegisterMetaType<TDBusMenuItemKeys>();
        qDBusRegisterMetaType<TDBusMenuItemKeysList>();
        qDBusRegisterMetaType<TDBusMenuLayoutItem>();
        qDBusRegisterMetaType<TDBusMenuEvent>();
        qDBusRegisterMetaType<TDBusMenuEventList>();
        // QtDBus finds a signal's types by the names the signal is declared with.
        qRegisterMetaType<TDBusMenuItemList>("TDBusMenuItemList");
        qRegisterMetaType<TDBusMenuItemKeysList>("TDBusMenuItemKeysList");
        qRegisterMetaType<TDBusMenuEventList>("TDBusMenuEventList");
        return true;
    }();
    Q_UNUSED(registered);
}

TDBusMenu::TDBusMenu(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    RegisterTypes();
    // A null menu is allowed: the layout is then a root without children.
    if (menu_ != nullptr) {
        Watch(menu_);
    }
}

TDBusMenu::~TDBusMenu() = default;

QString TDBusMenu::TextDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

void TDBusMenu::Watch(QMenu* menu) {
    // Qt keeps one entry per filter object, so watching a menu again, as when two actions share a
    // submenu, does not report its events twice.
    menu->installEventFilter(this);
}

// Gives an action the same number for as long as it lives. Numbers only count up and are not
// handed out again, so a late call from the panel for a deleted item finds nothing rather than
// another item.
int TDBusMenu::IdOf(QAction* action) {
    const auto found = ids_.constFind(action);
    if (found != ids_.constEnd()) {
        return *found;
    }
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    // By the time this runs the action is no longer a whole QAction, so the pointer serves as a
    // key and must not be dereferenced.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        ids_.remove(action);
        actions_.remove(id);
    });
    // Submenus are watched from here on, as the layout reaches them, not all at the start.
    if (action->menu() != nullptr) {
        Watch(action->menu());
    }
    return id;
}

// Null for a number not handed out, for an action since deleted, and for 0, which is the menu and
// not an action.
QAction* TDBusMenu::ActionOf(int id) const {
    return actions_.value(id).data();
}

// Null means either an unknown item or one without a submenu; callers that must tell them apart
// ask ActionOf as well.
QMenu* TDBusMenu::MenuOf(int id) const {
    if (id == 0) {
        return menu_.data();
    }
    const QAction* action = ActionOf(id);
    return action != nullptr ? action->menu() : nullptr;
}

// `names` limits what is put in, and an empty list means everything. The action must not be null.
QVariantMap TDBusMenu::Properties(QAction* action, const QStringList& names) {
    QVariantMap properties;
    if (action->isSeparator()) {
        if (Wanted(names, "type")) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        }
    } else if (Wanted(names, "label")) {
        properties.insert(QStringLiteral("label"), DBusMenuLabel(action->text()));
    }
    // Defaults (enabled, visible, no toggle) are left out, as the protocol allows.
    if (!action->isEnabled() && Wanted(names, "enabled")) {
        properties.insert(QStringLiteral("enabled"), false);
    }
    if (!action->isVisible() && Wanted(names, "visible")) {
        properties.insert(QStringLiteral("visible"), false);
    }
    if (action->isCheckable()) {
        const QActionGroup* group = action->actionGroup();
        // Only in an exclusive group does checking one action uncheck the others, which is what a
        // radio mark tells the user.
        const bool radio = group != nullptr && group->isExclusive();
        if (Wanted(names, "toggle-type")) {
            properties.insert(QStringLiteral("toggle-type"),
                              radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        }
        if (Wanted(names, "toggle-state")) {
            properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
    }
    if (action->menu() != nullptr && Wanted(names, "children-display")) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    return properties;
}

// `id` must be 0 or belong to a live action, as its properties are read unchecked; GetLayout makes
// sure of that. A depth of 0 gives the item alone, 1 adds its children, and a negative one goes
// all the way down: it is passed on as -1 and so does not reach 0.
TDBusMenuLayoutItem TDBusMenu::Layout(int id, int depth, const QStringList& names) {
    TDBusMenuLayoutItem item;
    item.id = id;
    QMenu* menu = MenuOf(id);
    if (id != 0) {
        item.properties = Properties(ActionOf(id), names);
    } else {
        item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (menu == nullptr || depth == 0) {
        return item;
    }
    for (QAction* action : menu->actions()) {
        // This is where new actions get their numbers. Below the depth asked for they get none
        // until a later call goes there.
        item.children.append(Layout(IdOf(action), depth < 0 ? -1 : depth - 1, names));
    }
    return item;
}

uint TDBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                          TDBusMenuLayoutItem& layout) {
    if (parentId != 0 && ActionOf(parentId) == nullptr) {
        // After an error reply QtDBus ignores the return value and `layout`, so the 0 is not sent.
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(parentId));
        return 0;
    }
    layout = Layout(parentId, recursionDepth, propertyNames);
    // The same counter that goes out with LayoutUpdated, so the panel can tell whether its layout
    // is older than the last change.
    return revision_;
}

TDBusMenuItemList TDBusMenu::GetGroupProperties(const QList<int>& ids,
                                                const QStringList& propertyNames) {
    TDBusMenuItemList items;
    for (const int id : ids) {
        // Items that are gone are left out without an error, and so is 0, since the root has no
        // action.
        if (QAction* action = ActionOf(id)) {
            items.append({id, Properties(action, propertyNames)});
        }
    }
    return items;
}

QDBusVariant TDBusMenu::GetProperty(int id, const QString& name) {
    QAction* action = ActionOf(id);
    if (action == nullptr) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(id));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(Properties(action, AllProperties).value(name, QVariant(0)));
}

// False means just that the item is unknown. An event name that is not handled here still counts
// as accepted and does nothing.
bool TDBusMenu::Handle(int id, const QString& eventId) {
    QMenu* menu = MenuOf(id);
    QAction* action = id == 0 ? nullptr : ActionOf(id);
    if (id != 0 && action == nullptr) {
        return false;
    }
    if (eventId == QLatin1String("clicked")) {
        // The panel may work from an old state, so the action is checked again: a click on a
        // disabled item or on one that opens a submenu has no effect.
        if (action != nullptr && action->menu() == nullptr && action->isEnabled()) {
            action->trigger();
        }
    } else if (eventId == QLatin1String("opened")) {
        // Lets code that fills a menu on aboutToShow run although Qt does not show this menu. A
        // panel may call AboutToShow for the same opening too, so such code has to bear running
        // twice.
        if (menu != nullptr) {
            emit menu->aboutToShow();
        }
    } else if (eventId == QLatin1String("closed")) {
        if (menu != nullptr) {
            emit menu->aboutToHide();
        }
    }
    return true;
}

void TDBusMenu::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                      uint /*timestamp*/) {
    if (!Handle(id, eventId)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(id));
    }
}

QList<int> TDBusMenu::EventGroup(const TDBusMenuEventList& events) {
    QList<int> errors;
    for (const TDBusMenuEvent& event : events) {
        // One unknown item does not stop the rest; its number is returned and the next event is
        // handled.
        if (!Handle(event.id, event.eventId)) {
            errors.append(event.id);
        }
    }
    return errors;
}

bool TDBusMenu::AboutToShow(int id) {
    QMenu* menu = MenuOf(id);
    if (menu == nullptr) {
        return false;
    }
    // The answer comes about by a side effect: slots connected to aboutToShow edit the menu, Qt
    // sends the action events at once, and eventFilter sets the flag before the emit returns.
    // Clearing it first keeps earlier changes out of the answer.
    changed_ = false;
    emit menu->aboutToShow();
    return changed_;
}

QList<int> TDBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> needUpdate;
    for (const int id : ids) {
        // An item without a submenu is reported as an error here just like an unknown one. For the
        // others AboutToShow clears the flag anew, so one menu's changes do not count for the
        // next.
        if (MenuOf(id) == nullptr) {
            idErrors.append(id);
        } else if (AboutToShow(id)) {
            needUpdate.append(id);
        }
    }
    return needUpdate;
}

// Only takes notes and passes every event on, so the menu itself works as it would without the
// filter.
bool TDBusMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionChanged:
        if (auto* action = static_cast<QActionEvent*>(event)->action()) {
            // Kept as a guarded pointer, because the action may be deleted before the timer fires.
            changedActions_.append(action);
        }
        break;
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        // No need to note which action: the panel is told to read the whole layout again.
        layoutChanged_ = true;
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    changed_ = true;
    // Changes made together reach the panel as one signal.
    if (!updateQueued_) {
        updateQueued_ = true;
        // With `this` as context the call is dropped if the object is deleted first.
        QTimer::singleShot(0, this, [this] { SendUpdates(); });
    }
    return QObject::eventFilter(watched, event);
}

void TDBusMenu::SendUpdates() {
    // Cleared before anything is sent, so that a change made while the signals go out queues
    // another round instead of being lost.
    updateQueued_ = false;
    if (layoutChanged_) {
        layoutChanged_ = false;
        // The panel will fetch the layout with all properties, so single changes need not be sent
        // as well. Item 0 as parent means the whole menu.
        changedActions_.clear();
        emit LayoutUpdated(++revision_, 0);
        return;
    }
    TDBusMenuItemList updated;
    QList<QAction*> seen;
    for (const QPointer<QAction>& action : changedActions_) {
        // Skips actions deleted since, those already in the list (one action changed three times
        // is sent once, with its latest state), and those without a number, which the panel has
        // not heard of.
        if (action.isNull() || seen.contains(action.data()) || !ids_.contains(action.data())) {
            continue;
        }
        seen.append(action.data());
        QVariantMap properties = Properties(action.data(), AllProperties);
        // What a default leaves out must be said when it changes back.
        properties.insert(QStringLiteral("enabled"), action->isEnabled());
        properties.insert(QStringLiteral("visible"), action->isVisible());
        updated.append({ids_.value(action.data()), properties});
    }
    changedActions_.clear();
    // All noted actions may have been skipped; then no signal goes out. The empty second argument
    // says that no property was removed.
    if (!updated.isEmpty()) {
        emit ItemsPropertiesUpdated(updated, {});
    }
}
