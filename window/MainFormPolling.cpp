// Start-up and the once-a-second polling pass that reconciles the interface
// table with the traffic records held by the tabs.
#include "MainFormUnit.h"

#include "DisplayText.h"
#include "IPHelper.h"
#include "TTabSet.h"
#include "TrafficUnit.h"
#include "UPub_Version.h"

#include <QLabel>
#include <QTimer>

#include <exception>
#include <iostream>

TMainForm* MainForm = nullptr;
TTraffic* CurrentTraffic = nullptr;

namespace {

constexpr int PollingIntervalMs = 1000;

// Holds the strip's view back for a scope, also when it is left by an
// exception.
class TTabStripUpdate {
public:
    explicit TTabStripUpdate(TTabSet& tabs) : tabs_(tabs) { tabs_.BeginUpdate(); }
    ~TTabStripUpdate() { tabs_.EndUpdate(); }
    TTabStripUpdate(const TTabStripUpdate&) = delete;
    TTabStripUpdate& operator=(const TTabStripUpdate&) = delete;

private:
    TTabSet& tabs_;
};

} // namespace

void TMainForm::FormCreate(QObject* /*Sender*/) {
    LocalizeCaptions();
    Timer->setInterval(PollingIntervalMs);
    ClearDisplay();
    CurrentTraffic = nullptr;
    pcChange(this);
    Timer->start();
    Label2->setText(ApplyVersionText(Label2->text(), QString::fromLatin1(OstrelVersion)));
    Label2->adjustSize();
}

void TMainForm::FormDestroy(QObject* /*Sender*/) {
    Timer->stop();
    Timer->disconnect();
    CurrentTraffic = nullptr;
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        delete TrafficTabs->Object(i);
    }
    // Nothing reads the tabs again, but the strip outlives this handler by a
    // moment; leave it no dangling objects to stumble over.
    TrafficTabs->Clear();
    trafficByIndex_.clear();
}

void TMainForm::TimerTimer(QObject* /*Sender*/) {
    Timer->stop();
    // A failure must not end the polling for the life of the window, and no
    // exception may cross Qt's event loop: report it and carry on.
    try {
        PollInterfaces();
    } catch (const std::exception& error) {
        std::cerr << "ostrel: polling pass failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "ostrel: polling pass failed\n";
    }
    Timer->start();
}

void TMainForm::PollInterfaces() {
    TMIBIfArray rows;
    ReadInterfaceTable(rows);

    // Every Linux machine lists at least "lo", so no rows means the read
    // failed; marking every interface disconnected then would be for good.
    if (rows.empty()) {
        ShowCurrentTraffic();
        return;
    }

    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        TTraffic* traffic = TrafficTabs->Object(i);
        if (traffic->Connected) {
            traffic->Seen = false;
        }
    }

    {
        // Every tab this pass adds reaches the strip's view in one layout.
        const TTabStripUpdate update(*TrafficTabs);
        for (const MIB_IFROW& row : rows) {
            if (TTraffic* traffic = FindTraffic(row.dwIndex)) {
                traffic->Update(row.dwInOctets, row.dwOutOctets, row.dwSpeed);
                continue;
            }
            // The new record's tab takes ownership inside the constructor, in
            // TrafficAdded.
            auto* traffic = new TTraffic(row, [this](TTraffic* added) { TrafficAdded(added); });
            traffic->Seen = true;
            traffic->OnFreeze = [this](TTraffic* frozen) { TrafficFrozen(frozen); };
            traffic->OnUnfreeze = [this](TTraffic* resumed) { TrafficUnfrozen(resumed); };
        }
    }

    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        TTraffic* traffic = TrafficTabs->Object(i);
        if (!traffic->Seen) {
            traffic->MarkDisconnected();
        }
    }

    ShowCurrentTraffic();
}

TTraffic* TMainForm::FindTraffic(std::uint32_t InterfaceIndex) {
    const auto found = trafficByIndex_.find(InterfaceIndex);
    if (found == trafficByIndex_.end()) {
        return nullptr;
    }
    found->second->Seen = true;
    return found->second;
}

void TMainForm::TrafficAdded(TTraffic* Sender) {
    // Should any step throw, nothing may keep the record: the failing
    // constructor frees it.
    trafficByIndex_[Sender->InterfaceIndex] = Sender;
    try {
        TrafficTabs->Add(QString::fromStdString(Sender->IPAddress), Sender);
        // Tells apart tabs of the same caption ("!not_found!"); the
        // description comes from the system and is never markup.
        TrafficTabs->SetTabHint(TrafficTabs->Count() - 1,
                                PlainToolTip(QString::fromStdString(Sender->Description)));
    } catch (...) {
        if (TrafficTabs->Count() > 0 && TrafficTabs->Object(TrafficTabs->Count() - 1) == Sender) {
            TrafficTabs->Delete(TrafficTabs->Count() - 1);
        }
        trafficByIndex_.erase(Sender->InterfaceIndex);
        throw;
    }
    // This runs inside the record's constructor: an exception escaping from
    // here would free the record while its tab still holds it.
    try {
        TrafficTabs->SetTabIndex(0);
    } catch (const std::exception& error) {
        std::cerr << "ostrel: selecting the first tab failed: " << error.what() << '\n';
    }
}

void TMainForm::TrafficTabsChange(QObject* /*Sender*/, int NewTab, bool& /*AllowChange*/) {
    CurrentTraffic = NewTab == -1 ? nullptr : TrafficTabs->Object(NewTab);
    ShowCurrentTraffic();
}
