// Start-up and the once-a-second polling pass that reconciles the interface
// table with the traffic records held by the tabs.
#include "MainFormUnit.h"

#include "AddressCaptions.h"
#include "DisplayText.h"
#include "IPHelper.h"
#include "THistoryGraph.h"
#include "TLabelFit.h"
#include "TTabSet.h"
#include "TrafficUnit.h"
#include "UPub_Version.h"
#include "WindowLog.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <utility>

TMainForm* MainForm = nullptr;
TTraffic* CurrentTraffic = nullptr;

void TMainForm::FormCreate(QObject* /*Sender*/) {
    LocalizeCaptions();
    Timer->setInterval(PollingInterval);
    ClearDisplay();
    CurrentTraffic = nullptr;
    pcChange(this);
    OpenUsage();
    Timer->start();
    SetFittedCaption(Label2, ApplyVersionText(Label2->text(), QString::fromLatin1(OstrelVersion)));
}

void TMainForm::FormDestroy(QObject* /*Sender*/) {
    Timer->stop();
    Timer->disconnect();
    // A change the user made just before closing is not lost.
    if (settingsSave_ != nullptr && settingsSave_->isActive()) {
        SaveSettings();
    }
    CloseUsage();
    // Nothing reads the tabs again, but the strip outlives this handler by a
    // moment; it is left no dangling objects to stumble over.
    FreeAllTraffic();
}

void TMainForm::FreeAllTraffic() {
    CurrentTraffic = nullptr;
    HistoryGraph->Clear();
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        delete TrafficTabs->Object(i);
    }
    TrafficTabs->Clear();
    interfaces_.clear();
    hintFacts_.clear();
}

void TMainForm::TimerTimer(QObject* /*Sender*/) {
    Timer->stop();
    // A failure must not end the polling for the life of the window, and no
    // exception may cross Qt's event loop: report it and carry on.
    try {
        PollInterfaces();
    } catch (const std::exception& error) {
        qCWarning(lcWindow).noquote() << "polling pass failed:" << error.what();
    } catch (...) {
        qCWarning(lcWindow) << "polling pass failed";
    }
    Timer->start();
}

void TMainForm::PollInterfaces() {
    TMIBIfRow2Array rows;
    ReadInterfaceTable2(rows);
    const TMonotonicTime now = MonotonicNow();

    // Every Linux machine lists at least "lo", so no rows means the read
    // failed; marking every interface disconnected then would be for good.
    if (rows.empty()) {
        ShowCurrentTraffic();
        return;
    }
    // Read before anything changes: a failed read must not leave half a pass.
    TMibIPAddrArray addresses;
    ReadAddressTable(addresses);
    // Usage counts what the interfaces carried, whatever the records do.
    RecordUsage(rows, now);
    interfaceNames_.Prune();
    TMibUnicastAddressArray unicast;
    ReadUnicastAddressTable(unicast);
    // Selections made inside the pass are the window's, not the user's.
    const QScopedValueRollback<bool> polling(polling_, true);
    // A pass that comes late (sleep, a stopped process, a failed read before
    // it) advances the durations by the intervals it covers.
    const std::uint64_t intervals = lastPassAt_ ? IntervalsIn(now - *lastPassAt_) : 1;
    lastPassAt_ = now;

    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        TTraffic* traffic = TrafficTabs->Object(i);
        if (traffic->Connected) {
            traffic->Seen = false;
        }
    }

    // New records are made from the interface rows of MIB_IFROW; those are
    // read only in a pass that meets an interface without a record.
    TMIBIfArray newRows;
    std::unordered_map<DWORD, std::size_t> newRowAt;
    const auto rowOf = [&newRows, &newRowAt](DWORD index) -> const MIB_IFROW* {
        if (newRows.empty()) {
            ReadInterfaceTable(newRows);
            for (std::size_t i = 0; i < newRows.size(); ++i) {
                newRowAt.emplace(newRows[i].dwIndex, i);
            }
        }
        const auto found = newRowAt.find(index);
        return found == newRowAt.end() ? nullptr : &newRows[found->second];
    };

    const int listedBefore = TrafficTabs->Count();
    {
        // Every tab this pass adds or retitles reaches the strip's view in
        // one layout.
        const TTabStripUpdate update(*TrafficTabs);
        FollowUnicastAddresses(std::move(unicast));
        for (const MIB_IF_ROW2& row : rows) {
            const std::uint64_t speed = LinkSpeed(row);
            if (TTraffic* traffic = FindTraffic(row.InterfaceIndex)) {
                traffic->Update(row.InOctets, row.OutOctets, speed, now, intervals);
                continue;
            }
            if (IsHidden(row)) {
                continue;
            }
            // Gone between the two reads: its record comes with the next pass.
            const MIB_IFROW* interfaceRow = rowOf(row.InterfaceIndex);
            if (interfaceRow == nullptr) {
                continue;
            }
            const std::string& identity = interfaceNames_.Of(row).Identity;
            adding_ = {nullptr, identity, IsVirtualInterface(row), InterfaceKind(row), row.Type};
            // The new record's tab takes ownership inside the constructor, in
            // TrafficAdded.
            auto* traffic = new TTraffic(*interfaceRow, row.InOctets, row.OutOctets, speed,
                                         [this](TTraffic* added) { TrafficAdded(added); });
            traffic->Seen = true;
            traffic->Identity = identity;
            traffic->OnFreeze = [this](TTraffic* frozen) { TrafficFrozen(frozen); };
            traffic->OnUnfreeze = [this](TTraffic* resumed) { TrafficUnfrozen(resumed); };
        }

        for (int i = 0; i < TrafficTabs->Count(); ++i) {
            TTraffic* traffic = TrafficTabs->Object(i);
            if (!traffic->Seen) {
                traffic->MarkDisconnected();
            }
        }
        FollowAddresses(std::move(addresses), listedBefore);
    }
    SelectWanted();
    ShowCurrentTraffic();
    MakeCompactSnapshot();
}

void TMainForm::FollowAddresses(TMibIPAddrArray table, int listedBefore) {
    const bool unchanged =
        table.size() == addresses_.size() &&
        (table.empty() ||
         std::memcmp(table.data(), addresses_.data(), table.size() * sizeof(MIB_IPADDRROW)) == 0);
    if (unchanged) {
        return;
    }
    addresses_ = std::move(table);
    const TAddressCaptions captions(addresses_);
    // Records made in this pass looked their address up after `table` was
    // read; should it have changed since, the next pass sees that.
    for (int i = 0; i < std::min(listedBefore, TrafficTabs->Count()); ++i) {
        TTraffic* traffic = TrafficTabs->Object(i);
        // A vanished interface's index may already be another's.
        if (!traffic->Connected) {
            continue;
        }
        traffic->IPAddress = captions.Of(traffic->InterfaceIndex);
        TrafficTabs->SetCaption(i, QString::fromStdString(traffic->IPAddress));
    }
}

TTraffic* TMainForm::FindTraffic(std::uint32_t InterfaceIndex) {
    const auto found = interfaces_.find(InterfaceIndex);
    if (found == interfaces_.end()) {
        return nullptr;
    }
    found->second.traffic->Seen = true;
    return found->second.traffic;
}

void TMainForm::TrafficAdded(TTraffic* Sender) {
    // Should any step throw, nothing may keep the record: the failing
    // constructor frees it.
    TShownInterface& shown = interfaces_[Sender->InterfaceIndex];
    shown = std::exchange(adding_, {});
    shown.traffic = Sender;
    try {
        TrafficTabs->Add(QString::fromStdString(Sender->IPAddress), Sender);
        // Tells apart tabs of the same caption ("!not_found!").
        TrafficTabs->SetTabHint(TrafficTabs->Count() - 1, TabHint(*Sender));
    } catch (...) {
        if (TrafficTabs->Count() > 0 && TrafficTabs->Object(TrafficTabs->Count() - 1) == Sender) {
            TrafficTabs->Delete(TrafficTabs->Count() - 1);
        }
        interfaces_.erase(Sender->InterfaceIndex);
        hintFacts_.erase(Sender);
        throw;
    }
    // This runs inside the record's constructor: an exception escaping from
    // here would free the record while its tab still holds it.
    try {
        TrafficTabs->SetTabIndex(0);
    } catch (const std::exception& error) {
        qCWarning(lcWindow).noquote() << "selecting the first tab failed:" << error.what();
    }
}

void TMainForm::TrafficTabsChange(QObject* /*Sender*/, int NewTab, bool& /*AllowChange*/) {
    CurrentTraffic = NewTab == -1 ? nullptr : TrafficTabs->Object(NewTab);
    // Outside a pass only the user moves the selection.
    if (!polling_) {
        UserSelected();
    }
    ShowCurrentTraffic();
}
