// Living with many interfaces: hiding and showing them, the strip's menu,
// moving between tabs from the keyboard, and the tabs' tool tips.
#include "MainFormUnit.h"

#include "AddressCaptions.h"
#include "DisplayText.h"
#include "THistoryGraph.h"
#include "TTabSet.h"
#include "TrafficUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

// A menu item's text shows "&" as it stands, and no tab stop: QMenu would
// take the rest for a shortcut.
QString MenuText(QString text) {
    // "R&D" becomes "R&&D", which the menu draws as "R&D".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

} // namespace

// Brings the facts kept for this record up to date, then makes the text from them. An interface
// without addresses gets an empty list, so old ones do not linger.
QString TMainForm::TabHint(const TTraffic& traffic) {
    THintFacts& facts = hintFacts_[&traffic];
    const auto shown = interfaces_.find(traffic.InterfaceIndex);
    facts.kind = shown != interfaces_.end() ? shown->second.kind : TInterfaceKind::Other;
    facts.type = shown != interfaces_.end() ? shown->second.type : 0;
    const auto addresses = addressTexts_.find(traffic.InterfaceIndex);
    facts.addresses =
        addresses != addressTexts_.end() ? addresses->second : std::vector<std::string>();
    return KeptTabHint(traffic);
}

// Makes the text from the facts as last kept, without looking at the current tables. A record with
// none kept gets default facts.
QString TMainForm::KeptTabHint(const TTraffic& traffic) const {
    const auto kept = hintFacts_.find(&traffic);
    const THintFacts facts = kept != hintFacts_.end() ? kept->second : THintFacts{};
    return InterfaceHintText(traffic.Description, InterfaceKindText(facts.kind, facts.type),
                             traffic.MACAddress, facts.addresses);
}

// Compares the new table with the last one byte by byte, sizes first so that memcmp stays within
// both. Any difference, even in the order of rows, leads to a full rebuild of the texts and the
// connected tabs' tool tips.
void TMainForm::FollowUnicastAddresses(TMibUnicastAddressArray table) {
    // No rows is a failed read (every machine has a loopback address): the
    // tool tips keep what they show.
    const bool unchanged =
        table.empty() || (table.size() == unicast_.size() &&
                          std::memcmp(table.data(), unicast_.data(),
                                      table.size() * sizeof(MIB_UNICASTIPADDRESS_ROW)) == 0);
    if (unchanged) {
        return;
    }
    unicast_ = std::move(table);
    addressTexts_.clear();
    // IPv4 first, each family in the platform's order.
    for (const ADDRESS_FAMILY family : {ADDRESS_FAMILY{AF_INET}, ADDRESS_FAMILY{AF_INET6}}) {
        for (const MIB_UNICASTIPADDRESS_ROW& row : unicast_) {
            if (row.Address.si_family == family) {
                addressTexts_[row.InterfaceIndex].push_back(UnicastAddressText(row));
            }
        }
    }
    // A vanished interface's index may already be another's.
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        const TTraffic* traffic = TrafficTabs->Object(i);
        if (traffic->Connected) {
            TrafficTabs->SetTabHint(i, TabHint(*traffic));
        }
    }
}

// The empty string means that there is no record at this tab, or that its interface is not in
// interfaces_. HideInterface and BuildInterfaceMenu take it as nothing to hide.
std::string TMainForm::TabIdentity(int tab) const {
    const TTraffic* traffic = TrafficTabs->Object(tab);
    if (traffic == nullptr) {
        return {};
    }
    const auto found = interfaces_.find(traffic->InterfaceIndex);
    return found != interfaces_.end() ? found->second.identity : std::string();
}

// Settles what it can without the identity. With nothing hidden, the answer is no; a virtual
// interface under hideVirtual with no exceptions is hidden; a real one with an empty hidden list
// is not. Only the remaining cases need the name lookup.
bool TMainForm::IsHidden(const MIB_IF_ROW2& row) {
    if (settings_.hidden.empty() && !settings_.hideVirtual) {
        return false;
    }
    const bool isVirtual = IsVirtualInterface(row);
    const bool virtualHidden = settings_.hideVirtual && isVirtual;
    if (virtualHidden && settings_.shownVirtual.empty()) {
        return true;
    }
    if (settings_.hidden.empty() && !virtualHidden) {
        return false;
    }
    // The pass has the identity already: the usage recorder asked for it.
    return IsHiddenInterface(settings_, interfaceNames_.Of(row).Identity, isVirtual);
}

// Deletes the tabs and records for which `hide` says yes, then puts the selection right. A tab
// whose interface is not in interfaces_ stays, as there is nothing to judge it by.
template <typename Pick> void TMainForm::RemoveTabs(Pick hide) {
    TTraffic* const current = CurrentTraffic;
    const int selected = TrafficTabs->TabIndex();
    // Counts the tabs left in front of the selected one, which gives its new index. Of A B C D
    // with C selected, hiding A leaves one, so C is at 1. Hiding C leaves two, and index 2 is now
    // D. Hiding C and D also leaves two, cut down to 1, the last tab.
    int keptBeforeSelected = 0;
    bool currentKept = false;
    {
        const TTabStripUpdate hold(*TrafficTabs);
        // Backwards, so that deleting a tab does not move those still to be visited.
        for (int i = TrafficTabs->Count() - 1; i >= 0; --i) {
            TTraffic* traffic = TrafficTabs->Object(i);
            const auto found = interfaces_.find(traffic->InterfaceIndex);
            if (found == interfaces_.end() || !hide(found->second)) {
                keptBeforeSelected += i < selected ? 1 : 0;
                currentKept = currentKept || traffic == current;
                continue;
            }
            if (traffic == current) {
                CurrentTraffic = nullptr;
                HistoryGraph->Clear();
            }
            // All that refers to the record goes before the record itself: the map entry, the
            // facts keyed by its address, and the tab. CurrentTraffic was cleared above for the
            // same reason.
            interfaces_.erase(found);
            hintFacts_.erase(traffic);
            TrafficTabs->Delete(i);
            delete traffic;
        }
    }
    const int count = TrafficTabs->Count();
    if (count == 0) {
        CurrentTraffic = nullptr;
    } else if (selected >= 0) {
        // The selected record where it now stands; else the tab that took
        // the selected one's place, or the last.
        const int target = std::min(keptBeforeSelected, count - 1);
        if (TrafficTabs->TabIndex() != target) {
            // If the index already equals the target, setting it would change nothing, yet another
            // record may now stand there; CurrentTraffic is then set by hand.
            TrafficTabs->SetTabIndex(target);
        } else if (!currentKept) {
            CurrentTraffic = TrafficTabs->Object(target);
        }
    }
    // The selected record is gone, so the one that took its place is saved as the choice.
    if (!currentKept) {
        UserSelected();
    }
    ShowCurrentTraffic();
}

void TMainForm::HideInterface(int tab) {
    const std::string identity = TabIdentity(tab);
    if (identity.empty()) {
        return;
    }
    // The settings change before the tabs go, so that IsHidden already answers yes for this
    // interface. Its exception from hideVirtual and a pending selection of it are dropped, as both
    // would contradict the hiding.
    settings_.hidden.insert(identity);
    settings_.shownVirtual.erase(identity);
    if (wantedSelection_ == identity) {
        wantedSelection_.clear();
    }
    SettingsChanged();
    RemoveTabs([&identity](const TShownInterface& shown) { return shown.identity == identity; });
}

void TMainForm::SetHideVirtual(bool hide) {
    if (settings_.hideVirtual == hide) {
        return;
    }
    settings_.hideVirtual = hide;
    // Exceptions do not outlive a switch: turning the option on again hides every virtual
    // interface, including ones shown singly before.
    settings_.shownVirtual.clear();
    SettingsChanged();
    if (hide) {
        RemoveTabs([](const TShownInterface& shown) { return shown.isVirtual; });
    } else {
        ShowCurrentTraffic();
    }
}

void TMainForm::ShowAllInterfaces() {
    if (settings_.hidden.empty() && !settings_.hideVirtual && settings_.shownVirtual.empty()) {
        return;
    }
    settings_.hidden.clear();
    settings_.hideVirtual = false;
    settings_.shownVirtual.clear();
    SettingsChanged();
    // The next pass makes their records.
    ShowCurrentTraffic();
}

// Selects the interface's tab if it has one. Otherwise its hiding is lifted and the identity left
// in wantedSelection_, for SelectWanted to act on when the tab exists.
void TMainForm::ChooseInterface(const std::string& identity) {
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        if (TabIdentity(i) == identity) {
            wantedSelection_.clear();
            TrafficTabs->SetTabIndex(i);
            return;
        }
    }
    // A hidden one: shown again, and selected once its record is made.
    settings_.hidden.erase(identity);
    // While virtual interfaces are hidden, taking it off the hidden list is not enough; it needs
    // an exception too.
    if (settings_.hideVirtual) {
        settings_.shownVirtual.insert(identity);
    }
    settings_.selected = identity;
    SettingsChanged();
    wantedSelection_ = identity;
}

// If the tab is not there yet, the wish is kept for the next call. It is cleared before the index
// is set, so it is carried out once.
void TMainForm::SelectWanted() {
    if (wantedSelection_.empty()) {
        return;
    }
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        if (TabIdentity(i) == wantedSelection_) {
            wantedSelection_.clear();
            TrafficTabs->SetTabIndex(i);
            return;
        }
    }
}

// A selection made in the meantime overrides one still waited for. Without a known identity the
// saved choice is left alone.
void TMainForm::UserSelected() {
    wantedSelection_.clear();
    // Called while the selection moves, so from the record, not the strip.
    const auto shown = CurrentTraffic != nullptr ? interfaces_.find(CurrentTraffic->InterfaceIndex)
                                                 : interfaces_.end();
    const std::string identity =
        shown != interfaces_.end() ? shown->second.identity : std::string();
    if (!identity.empty() && identity != settings_.selected) {
        settings_.selected = identity;
        SettingsChanged();
    }
}

void TMainForm::SelectNextTab() {
    const int count = TrafficTabs->Count();
    if (count >= 2) {
        // Wraps round: with three tabs, 2 goes to (2 + 1) % 3 = 0. With no tab selected, -1 goes
        // to 0.
        TrafficTabs->SetTabIndex((TrafficTabs->TabIndex() + 1) % count);
    }
}

void TMainForm::SelectPreviousTab() {
    TrafficTabs->SelectPrevious();
}

// Returns a menu that deletes itself when closed. `tab` may hit no record; the identity is then
// empty and the first item disabled.
QMenu* TMainForm::BuildInterfaceMenu(int tab) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmInterfaces"));
    menu->setAttribute(Qt::WA_DeleteOnClose);

    // The actions name interfaces by identity: a pass may add tabs while the
    // menu is open.
    const std::string tabIdentity = TabIdentity(tab);
    QAction* hideThis = menu->addAction(tr("Hide this interface"));
    hideThis->setObjectName(QStringLiteral("miHideInterface"));
    hideThis->setEnabled(!tabIdentity.empty());
    connect(hideThis, &QAction::triggered, this, [this, tabIdentity] {
        for (int i = 0; i < TrafficTabs->Count(); ++i) {
            if (TabIdentity(i) == tabIdentity) {
                HideInterface(i);
                return;
            }
        }
    });
    QAction* hideVirtual = menu->addAction(tr("Hide virtual interfaces"));
    hideVirtual->setObjectName(QStringLiteral("miHideVirtual"));
    hideVirtual->setCheckable(true);
    hideVirtual->setChecked(settings_.hideVirtual);
    connect(hideVirtual, &QAction::triggered, this, [this](bool on) { SetHideVirtual(on); });
    QAction* showAll = menu->addAction(tr("Show all interfaces"));
    showAll->setObjectName(QStringLiteral("miShowAll"));
    showAll->setEnabled(!settings_.hidden.empty() || settings_.hideVirtual);
    connect(showAll, &QAction::triggered, this, [this] { ShowAllInterfaces(); });
    menu->addSeparator();

    auto* interfaces = new QActionGroup(menu);
    // ExclusiveOptional lets the group have no tick at all, as when no tab is selected.
    interfaces->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Capturing by reference is enough here, as `add` is used only within this call. The inner
    // lambda runs later and so copies the identity.
    const auto add = [&](const QString& caption, const QString& description,
                         const std::string& identity, bool selected) {
        QAction* action = menu->addAction(MenuText(caption + QStringLiteral("  ") + description));
        action->setObjectName(QStringLiteral("miInterface"));
        action->setData(QString::fromStdString(identity));
        action->setCheckable(true);
        action->setChecked(selected);
        interfaces->addAction(action);
        connect(action, &QAction::triggered, this, [this, identity] { ChooseInterface(identity); });
    };
    std::unordered_set<std::string> listed;
    for (int i = 0; i < TrafficTabs->Count(); ++i) {
        const std::string identity = TabIdentity(i);
        listed.insert(identity);
        add(TrafficTabs->Caption(i), QString::fromStdString(TrafficTabs->Object(i)->Description),
            identity, i == TrafficTabs->TabIndex());
    }

    // Hidden interfaces have no record: they come from the tables as they
    // are now.
    TMIBIfRow2Array rows;
    ReadInterfaceTable2(rows);
    TMibIPAddrArray addresses;
    ReadAddressTable(addresses);
    const TAddressCaptions captions(addresses);
    for (const MIB_IF_ROW2& row : rows) {
        // An interface in interfaces_ already has its item from the tabs. One that is neither
        // there nor hidden is left for the next pass.
        if (interfaces_.count(row.InterfaceIndex) != 0 || !IsHidden(row)) {
            continue;
        }
        const std::string identity = InterfaceIdentity(row);
        // insert reports whether the identity was new, so rows that share one give a single item.
        if (!listed.insert(identity).second) {
            continue;
        }
        add(QString::fromStdString(captions.Of(row.InterfaceIndex)),
            QString::fromStdString(Utf8Text(row.Description, IF_MAX_STRING_SIZE + 1)) +
                tr(" (hidden)"),
            identity, false);
    }
    AddCompactItems(*menu);
    menu->addSeparator();
    AddLanguageMenu(menu);
    return menu;
}

void TMainForm::TrafficTabsContextPopup(const QPoint& MousePos) {
    // An open menu is closed before another is built. popup() returns at once, so passes go on
    // while the menu is open.
    if (interfaceMenu_) {
        interfaceMenu_->close();
    }
    interfaceMenu_ = BuildInterfaceMenu(TrafficTabs->TabAt(MousePos));
    interfaceMenu_->popup(TrafficTabs->mapToGlobal(MousePos));
}
