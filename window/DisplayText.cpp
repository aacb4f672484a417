// The display's texts that depend on the user's regional settings or on an
// edit's font.
#include "DisplayText.h"

#include "TLabeledEdit.h"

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
    return QStringLiteral("所有接口都已隐藏；在标签栏上单击右键可以重新显示");
}

QString ChineseStateText(const std::string& stateText) {
    static const std::array<std::pair<const char*, const char*>, 4> States{{
        {"Connected, Running", "连接, 运行"},
        {"Connected, NOT running", "连接, 不运行"},
        {"NOT connected, Running", "不连接, 运行"},
        {"NOT connected, NOT running", "不连接, 不运行"},
    }};
    for (const auto& [english, chinese] : States) {
        if (stateText == english) {
            return QString::fromUtf8(chinese);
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
        return QStringLiteral("以太网");
    case TInterfaceKind::Wireless:
        return QStringLiteral("无线");
    case TInterfaceKind::Loopback:
        return QStringLiteral("回环");
    case TInterfaceKind::Virtual:
        return QStringLiteral("虚拟");
    case TInterfaceKind::Tunnel:
        return QStringLiteral("隧道");
    case TInterfaceKind::Other:
        break;
    }
    return QString::number(type);
}

QString InterfaceHintText(const std::string& description, const QString& kind,
                          const std::string& macAddress,
                          const std::vector<std::string>& addresses) {
    QString text = QString::fromStdString(description);
    text += QStringLiteral("\n类型: ") + kind;
    text += QStringLiteral("\nMAC地址: ") + QString::fromStdString(macAddress);
    for (const std::string& address : addresses) {
        text += QStringLiteral("\n地址: ") + QString::fromStdString(address);
    }
    return PlainToolTip(text);
}
