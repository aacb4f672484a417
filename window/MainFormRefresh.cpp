// The display refresh: every field of the traffic page from CurrentTraffic.
#include "MainFormUnit.h"

#include "DisplayText.h"
#include "TLabeledEdit.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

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

void TMainForm::ShowCurrentTraffic() {
    if (CurrentTraffic == nullptr) {
        ClearDisplay();
        // Hidden interfaces leave no tab to say so; the status line does.
        const bool anythingHidden = !settings_.hidden.empty() || settings_.hideVirtual;
        if (lastPassAt_ && anythingHidden && TrafficTabs->Count() == 0) {
            WriteText(StatusText, AllHiddenText());
        }
        if (!polling_) {
            MakeCompactSnapshot();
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
               [&] { return TranslatedStateText(traffic.StateText()); });
    ShowUsage();
    ShowHistory();
    // A pass makes its one snapshot when it is done.
    if (!polling_) {
        MakeCompactSnapshot();
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        shown_.separators.reset();
    } else if (event->type() == QEvent::LanguageChange) {
        RetranslateTexts();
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
