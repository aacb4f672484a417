// The user's commands on the selected record and on the window.
#include "MainFormUnit.h"

#include "THistoryGraph.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

void TMainForm::BTNFreezeClick(QObject* /*Sender*/) {
    if (CurrentTraffic != nullptr) {
        CurrentTraffic->Freeze();
    }
}

void TMainForm::BTNUnFreezeClick(QObject* /*Sender*/) {
    if (CurrentTraffic != nullptr) {
        CurrentTraffic->Unfreeze();
    }
}

void TMainForm::ClearCountersButtonClick(QObject* /*Sender*/) {
    if (CurrentTraffic == nullptr) {
        return;
    }
    CurrentTraffic->ResetCounters();
    ShowCurrentTraffic();
}

void TMainForm::RemoveInactiveButtonClick(QObject* /*Sender*/) {
    if (CurrentTraffic == nullptr) {
        return;
    }
    if (!CurrentTraffic->Connected) {
        interfaces_.erase(CurrentTraffic->InterfaceIndex);
        HistoryGraph->Clear();
        hintFacts_.erase(CurrentTraffic);
        delete CurrentTraffic;
        CurrentTraffic = nullptr;
        TrafficTabs->Delete(TrafficTabs->TabIndex());
        if (TrafficTabs->Count() >= 2) {
            TrafficTabs->SelectPrevious();
        } else if (TrafficTabs->Count() == 1) {
            // stepping back needs two tabs; the strip already rests on the
            // remaining one, so make it current and keep its counting
            CurrentTraffic = TrafficTabs->Object(TrafficTabs->TabIndex());
            UserSelected();
        }
    }
    ShowCurrentTraffic();
}

void TMainForm::cbOnTopClick(QObject* /*Sender*/) {
    // Changing the window flags hides a shown window; Qt needs it shown again.
    const bool wasShown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, cbOnTop->isChecked());
    if (wasShown) {
        show();
    }
    if (!applyingSettings_ && settings_.stayOnTop != cbOnTop->isChecked()) {
        settings_.stayOnTop = cbOnTop->isChecked();
        SettingsChanged();
    }
}

void TMainForm::BTNExitClick(QObject* /*Sender*/) {
    exiting_ = true;
    close();
}

void TMainForm::pcChange(QObject* /*Sender*/) {
    // The buttons act on the record that the traffic and history pages show;
    // the About page alone has no use for them.
    pnlBottom->setVisible(pc->ActivePage() != tsAbout);
    PlaceTrafficTabs();
    ShowHistory();
    ShowUsage();
}

void TMainForm::TrafficFrozen(TTraffic* Sender) {
    BTNFreeze->setEnabled(Sender->Running);
    BTNUnFreeze->setEnabled(!Sender->Running);
    MakeCompactSnapshot();
}

void TMainForm::TrafficUnfrozen(TTraffic* Sender) {
    TrafficFrozen(Sender);
}
