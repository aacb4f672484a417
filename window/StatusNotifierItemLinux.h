// The D-Bus object of a StatusNotifierItem (org.kde.StatusNotifierItem), as
// panels read it: an icon given as pixels, a tool tip, a menu path, and the
// clicks the panel reports. It only holds what it is told and announces
// changes (NewIcon, NewToolTip); registering with a watcher is
// TTrayIcon's. Linux only.
#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

struct TSniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb; // ARGB32 in network byte order, row by row
    bool operator==(const TSniPixmap&) const = default;
};
using TSniPixmaps = QList<TSniPixmap>;

struct TSniToolTip {
    QString iconName;
    TSniPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(TSniPixmap)
Q_DECLARE_METATYPE(TSniToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const TSniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, TSniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const TSniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, TSniToolTip& tip);

// The image in its device pixels, as the protocol carries it.
TSniPixmap SniPixmap(const QImage& image);

class TStatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ NoName)
    Q_PROPERTY(QString IconName READ NoName)
    Q_PROPERTY(TSniPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ NoName)
    Q_PROPERTY(TSniPixmaps OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ NoName)
    Q_PROPERTY(TSniPixmaps AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ NoName)
    Q_PROPERTY(TSniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
    explicit TStatusNotifierItem(QObject* parent = nullptr);

    // Call once before registering the object.
    static void RegisterTypes();

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const;
    QString Title() const { return QStringLiteral("Ostrel"); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString NoName() const { return {}; }
    TSniPixmaps IconPixmap() const { return pixmaps_; }
    TSniPixmaps NoPixmaps() const { return {}; }
    TSniToolTip ToolTip() const;
    // A click shows the window; the menu comes from Menu.
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return menu_; }

    // Each announces a change only when there is one.
    void SetPixmap(const TSniPixmap& pixmap);
    // Plain text: the title is shown as it is; the body is escaped, as
    // panels read it as markup.
    void SetToolTip(const QString& title, const QString& body);
    void SetMenu(const QDBusObjectPath& path) { menu_ = path; }

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

    // Not on the bus: what the panel asked for.
    void Activated();
    void ContextMenuRequested(const QPoint& at);

private:
    TSniPixmaps pixmaps_;
    QString toolTipTitle_;
    QString toolTipBody_;
    QDBusObjectPath menu_{QStringLiteral("/NO_DBUSMENU")};
};
