// The display refresh: every field of the traffic page from CurrentTraffic.
#include "MainFormUnit.h"

#include "DisplayText.h"
#include "TLabeledEdit.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextDocument>

#include <array>
#include <ctime>
#include <optional>
#include <utility>

namespace {

// Only a different text is written, so an equal text raises no change
// notification.
template <typename Control> void WriteText(Control* control, const QString& text) {
    if (control->text() != text) {
        control->setText(text);
    }
}

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Writes the text that `format` makes of `source`, unless the field still
// shows the text written for an equal source.
template <typename Control, typename Source, typename Format>
void WriteShown(Control* control, TShownText<Source>& shown, const Source& source,
                Format&& format) {
    if (shown.source == source && control->text() == shown.text) {
        return;
    }
    shown.text = format();
    shown.source = source;
    WriteText(control, shown.text);
}

} // namespace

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
    return Utf8(stateText);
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

void TMainForm::ShowCurrentTraffic() {
    if (CurrentTraffic == nullptr) {
        ClearDisplay();
        // Hidden interfaces leave no tab to say so; the status line does.
        const bool anythingHidden = !settings_.hidden.empty() || settings_.hideVirtual;
        if (lastPassAt_ && anythingHidden && TrafficTabs->Count() == 0) {
            WriteText(StatusText, AllHiddenText());
        }
        return;
    }
    const TTraffic& traffic = *CurrentTraffic;

    BTNFreeze->setVisible(traffic.Connected);
    BTNUnFreeze->setVisible(traffic.Connected);
    ClearCountersButton->setVisible(traffic.Connected);
    RemoveInactiveButton->setVisible(!traffic.Connected);
    BTNFreeze->setEnabled(traffic.Running);
    BTNUnFreeze->setEnabled(!traffic.Running);

    TShownTexts& shown = shown_;
    if (!shown.separators) {
        shown.separators = SystemNumberSeparators();
        ++shown.generation;
    }
    const TNumberSeparators& separators = *shown.separators;
    const auto bytes = [&](TLabeledEdit* field, TShownText<TShownTexts::TFigure>& figure,
                           std::uint64_t octets) {
        WriteShown(field, figure, TShownTexts::TFigure(octets, shown.generation),
                   [&] { return Utf8(FormatByteCount(octets, separators)); });
    };

    WriteShown(ledAdapterDescription, shown.description, traffic.Description,
               [&] { return Utf8(traffic.Description); });
    WriteShown(ledMACAddress, shown.macAddress, traffic.MACAddress,
               [&] { return Utf8(traffic.MACAddress); });
    WriteShown(ledSpeed, shown.speed, TShownTexts::TFigure(traffic.Speed, shown.generation),
               [&] { return Utf8(FormatBitRate(traffic.Speed, separators)); });
    bytes(ledOctInSec, shown.octInSec, traffic.InPerSec);
    bytes(ledPeakINSec, shown.peakInSec, traffic.PeakInPerSec);
    bytes(ledAvgINSec, shown.avgInSec, traffic.AvgInPerSec);
    bytes(ledTotalIN, shown.totalIn, traffic.TotalIn);
    bytes(ledOctOUTSec, shown.octOutSec, traffic.OutPerSec);
    bytes(ledPeakOUTSec, shown.peakOutSec, traffic.PeakOutPerSec);
    bytes(ledAvgOUTSec, shown.avgOutSec, traffic.AvgOutPerSec);
    bytes(ledTotalOUT, shown.totalOut, traffic.TotalOut);
    WriteShown(ledStartedAt, shown.startedAt, traffic.StartedAt,
               [&] { return StartedAtText(traffic.StartedAt); });
    WriteShown(ledActiveFor, shown.activeFor, traffic.ElapsedTicks,
               [&] { return Utf8(traffic.DurationText()); });
    WriteShown(StatusText, shown.state, std::pair(traffic.Connected, traffic.Running),
               [&] { return ChineseStateText(traffic.StateText()); });
    ShowUsage();
    ShowHistory();
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        shown_.separators.reset();
    }
}

void TMainForm::ClearDisplay() {
    FreeAllTraffic();

    WriteText(StatusText, QString());
    // Only the edits placed directly in the group box; those of the Time, IN
    // and OUT boxes keep their last texts.
    for (TLabeledEdit* edit : GroupBox->findChildren<TLabeledEdit*>(Qt::FindDirectChildrenOnly)) {
        WriteText(edit, QString());
    }
    ShowUsage();
    ShowHistory();
}

void TMainForm::ledAdapterDescriptionChange(QObject* /*Sender*/) {
    const QString text = ledAdapterDescription->text();
    ledAdapterDescription->setToolTip(EditCutsText(ledAdapterDescription, text) ? PlainToolTip(text)
                                                                                : QString());
}
