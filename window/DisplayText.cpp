// The display's texts that depend on the user's regional settings or on an
// edit's font.
#include "DisplayText.h"

#include "TLabeledEdit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QTextDocument>

#include <array>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

TNumberSeparators SystemNumberSeparators() {
    const QLocale locale = QLocale::system();
    return {locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()};
}

// The calendar fields of `at` in the local time zone. Qt hides each system's
// reentrant local-time call (localtime_r, localtime_s).
std::optional<std::tm> LocalCalendar(TDateTime at) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(
        static_cast<qint64>(std::chrono::system_clock::to_time_t(at)), Qt::LocalTime);
    if (!local.isValid()) {
        return std::nullopt;
    }
    const QDate date = local.date();
    const QTime time = local.time();
    std::tm fields{};
    fields.tm_year = date.year() - 1900;
    fields.tm_mon = date.month() - 1;
    fields.tm_mday = date.day();
    fields.tm_hour = time.hour();
    fields.tm_min = time.minute();
    fields.tm_sec = time.second();
    fields.tm_wday = date.dayOfWeek() % 7; // Qt counts Monday as 1, Sunday as 7
    fields.tm_yday = date.dayOfYear() - 1;
    fields.tm_isdst = local.isDaylightTime() ? 1 : 0;
    return fields;
}

QString StartedAtText(TDateTime startedAt) {
    const std::optional<std::tm> calendar = LocalCalendar(startedAt);
    if (!calendar) {
        return {};
    }
    const std::tm& local = *calendar;
    // %x and %X are the short date and long time of the user's locale, which
    // QApplication (on Unix) and main() put in force with setlocale(LC_ALL, "").
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    std::array<char, 128> buffer{};
    const std::size_t length =
        std::strftime(buffer.data(), buffer.size(), midnight ? "%x" : "%x %X", &local);
    return QString::fromLocal8Bit(buffer.data(), static_cast<qsizetype>(length));
}

QString LocalTimeText(TDateTime at) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(
        static_cast<qint64>(std::chrono::system_clock::to_time_t(at)), Qt::LocalTime);
    const QLocale locale = QLocale::system();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::LongFormat);
}

QString AllHiddenText() {
    return QCoreApplication::translate(
        "DisplayText", "Every interface is hidden; right-click the tab strip to show them again");
}

QString TranslatedStateText(const std::string& stateText) {
    static const std::array<const char*, 4> States{
        QT_TRANSLATE_NOOP("DisplayText", "Connected, Running"),
        QT_TRANSLATE_NOOP("DisplayText", "Connected, NOT running"),
        QT_TRANSLATE_NOOP("DisplayText", "NOT connected, Running"),
        QT_TRANSLATE_NOOP("DisplayText", "NOT connected, NOT running"),
    };
    for (const char* english : States) {
        if (stateText == english) {
            return QCoreApplication::translate("DisplayText", english);
        }
    }
    return QString::fromStdString(stateText);
}

QString PlainToolTip(const QString& text) {
    // A tool tip that looks like markup would be drawn as rich text; a
    // description from the system is shown as it stands.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

int EditClientWidth(const TLabeledEdit* edit) {
    return edit->ClientWidth();
}

bool EditCutsText(const TLabeledEdit* edit, const QString& text) {
    // The field, as QLineEdit, scrolls (or, at the start, cuts) once the
    // text and its one-pixel cursor no longer fit.
    const int used = qRound(QFontMetricsF(edit->font()).horizontalAdvance(text)) + 1;
    return used > EditClientWidth(edit);
}

QString InterfaceKindText(TInterfaceKind kind, ULONG type) {
    switch (kind) {
    case TInterfaceKind::Ethernet:
        return QCoreApplication::translate("DisplayText", "Ethernet");
    case TInterfaceKind::Wireless:
        return QCoreApplication::translate("DisplayText", "Wireless");
    case TInterfaceKind::Loopback:
        return QCoreApplication::translate("DisplayText", "Loopback");
    case TInterfaceKind::Virtual:
        return QCoreApplication::translate("DisplayText", "Virtual");
    case TInterfaceKind::Tunnel:
        return QCoreApplication::translate("DisplayText", "Tunnel");
    case TInterfaceKind::Other:
        break;
    }
    return QString::number(type);
}

QString InterfaceHintText(const std::string& description, const QString& kind,
                          const std::string& macAddress,
                          const std::vector<std::string>& addresses) {
    QString text = QString::fromStdString(description);
    const auto line = [&text](const char* name, const QString& value) {
        text += QLatin1Char('\n') + QCoreApplication::translate("DisplayText", name) +
                QLatin1Char(' ') + value;
    };
    line(QT_TRANSLATE_NOOP("DisplayText", "Type:"), kind);
    line(QT_TRANSLATE_NOOP("DisplayText", "MAC address:"), QString::fromStdString(macAddress));
    for (const std::string& address : addresses) {
        line(QT_TRANSLATE_NOOP("DisplayText", "Address:"), QString::fromStdString(address));
    }
    return PlainToolTip(text);
}
