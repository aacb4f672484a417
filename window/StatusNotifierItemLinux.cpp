/*
 * Carries an icon and a tool tip to the panel over D-Bus and the panel's clicks back to the
 * program. SniPixmap turns an image into bytes; SetPixmap and SetToolTip store what is new and
 * emit a signal, upon which a panel reads the properties again. In the other direction, the slots
 * a panel calls emit plain signals for the owner. The structure operators need their types
 * registered first, which the constructor sees to.
 */
#include "StatusNotifierItemLinux.h"

#include "OstrelBuildFacts.h"

#include <QDBusMetaType>
#include <QtEndian>

// The order of the fields makes the D-Bus signature, here (iiay), so the operator that reads must
// follow the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const TSniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TSniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TSniToolTip& tip) {
    argument.beginStructure();
    // With the nested pixmaps the signature is (sa(iiay)ss).
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TSniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

TSniPixmap SniPixmap(const QImage& image) {
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    TSniPixmap pixmap;
    pixmap.width = straight.width();
    pixmap.height = straight.height();
    // Four bytes a pixel: 22 by 22 takes 1936. The cast makes the product qsizetype rather than
    // int.
    pixmap.argb.resize(qsizetype(pixmap.width) * pixmap.height * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
    for (int y = 0; y < pixmap.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < pixmap.width; ++x) {
            // A pixel 0xAARRGGBB goes out as the bytes AA, RR, GG, BB whatever the machine's own
            // byte order.
            qToBigEndian<quint32>(line[x], out);
            out += 4;
        }
    }
    return pixmap;
}

TStatusNotifierItem::TStatusNotifierItem(QObject* parent) : QObject(parent) {
    RegisterTypes();
}

void TStatusNotifierItem::RegisterTypes() {
    // The static runs the registration once, however many items are made.
    static const bool registered = [] {
        qDBusRegisterMetaType<TSniPixmap>();
        qDBusRegisterMetaType<TSniPixmaps>();
        qDBusRegisterMetaType<TSniToolTip>();
        qRegisterMetaType<TSniPixmaps>("TSniPixmaps");
        return true;
    }();
    Q_UNUSED(registered);
}

QString TStatusNotifierItem::Id() const {
    return QString::fromUtf8(OstrelApplicationId);
}

TSniToolTip TStatusNotifierItem::ToolTip() const {
    return {QString(), {}, toolTipTitle_, toolTipBody_.toHtmlEscaped()};
}

void TStatusNotifierItem::SetPixmap(const TSniPixmap& pixmap) {
    // The list is empty before the first call, so that call signals whatever it is given.
    if (pixmaps_.size() == 1 && pixmaps_.constFirst() == pixmap) {
        return;
    }
    pixmaps_ = {pixmap};
    emit NewIcon();
}

void TStatusNotifierItem::SetToolTip(const QString& title, const QString& body) {
    if (title == toolTipTitle_ && body == toolTipBody_) {
        return;
    }
    toolTipTitle_ = title;
    toolTipBody_ = body;
    emit NewToolTip();
}

void TStatusNotifierItem::Activate(int /*x*/, int /*y*/) {
    emit Activated();
}

// Does nothing, but being there it gives a panel an ordinary reply instead of an unknown-method
// error.
void TStatusNotifierItem::SecondaryActivate(int /*x*/, int /*y*/) {}

void TStatusNotifierItem::ContextMenu(int x, int y) {
    emit ContextMenuRequested(QPoint(x, y));
}

void TStatusNotifierItem::Scroll(int /*delta*/, const QString& /*orientation*/) {}
