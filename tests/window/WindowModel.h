// An account of what the window must hold, kept apart from the window's own
// code: the records in tab order with the figures their rows give, the
// selection, what is hidden, and what the display last showed. Fed the rows
// that each pass reads and the commands the user gives; Check compares it
// with a live TMainForm and names every difference.
#pragma once

#include "HistoryReference.h"
#include "IPHLPAPI.h"
#include "ScriptedTables.h"
#include "THistoryGraph.h"
#include "TrafficUnit.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class TMainForm;

struct TModelRecord {
    // The window's record, learnt at the first check after it was made.
    const TTraffic* object = nullptr;
    std::uint32_t index = 0;
    // The interface the record was made for.
    std::string identity;
    bool isVirtual = false;
    std::string caption;
    std::string description;
    bool connected = true;
    bool running = true;
    bool seen = true;
    std::uint64_t lastIn = 0, lastOut = 0;
    std::uint64_t inPerSec = 0, outPerSec = 0;
    std::uint64_t peakIn = 0, peakOut = 0;
    std::uint64_t inActive = 0, outActive = 0;
    std::uint64_t avgIn = 0, avgOut = 0;
    // Every octet the counters moved since construction or the reset.
    std::uint64_t totalIn = 0, totalOut = 0;
    std::uint64_t elapsed = 0;
    std::uint64_t speed = 0;
    TDateTime startedAt;
    TMonotonicTime lastRunningAt;
    // An update at the moment of the last one belongs to the same pass.
    TMonotonicTime lastUpdateAt;
    THistoryReference history;
    // Running updates since the last check, the intervals the last one
    // stood for, and the window's totals then: after one update of one
    // interval the window's total must have grown by its own per-second
    // figure.
    int runningUpdates = 0;
    std::uint64_t lastIntervals = 1;
    std::uint64_t checkedTotalIn = 0, checkedTotalOut = 0;
};

struct TButtonStates {
    bool freezeHidden, freezeEnabled, unfreezeHidden, unfreezeEnabled, clearHidden, removeHidden;
    bool operator==(const TButtonStates&) const = default;
};

class TWindowModel {
public:
    using TWideCounters = std::unordered_map<std::uint32_t, ScriptedTables::TWide>;

    // One pass at `at` over `rows` as the reader gave them (none when the read
    // failed or the table was empty), with the 64-bit counters of `wide`
    // where it has them. New records look up `addresses`, and connected
    // records take their caption from it; when `addressReadThrows`, the pass
    // ends before it changes anything.
    // Rows of `virtualIndexes` have no hardware behind them.
    void Pass(const std::vector<MIB_IFROW>& rows, const TWideCounters& wide,
              const std::vector<MIB_IPADDRROW>& addresses,
              const std::set<std::uint32_t>& virtualIndexes, TDateTime now, TMonotonicTime at,
              bool addressReadThrows = false);
    void Freeze();
    void Unfreeze();
    void ClearCounters(TDateTime now);
    void Remove();
    void Click(int tab);
    // In the order of the page control's tabs.
    enum TPage { TrafficPage, HistoryPage, UsagePage, AboutPage, PageCount };
    void ShowPage(TPage shown) { page = shown; }
    void ShowSpan(THistorySpan shown) { span = shown; }
    void StayOnTop(bool on) { onTop = on; }
    // The strip's menu and keys.
    void Hide(int tab);
    void HideVirtual(bool on);
    void ShowAll();
    void Choose(const std::string& identity);
    void Next();
    void Previous();

    // Every difference between the model and `form`, one per line; empty
    // when they agree. Learns the objects of records made since the last
    // check, and the button states to expect while nothing is selected.
    std::string Check(const TMainForm& form);

    const TModelRecord* Current() const {
        return selected >= 0 ? &tabs[static_cast<std::size_t>(selected)] : nullptr;
    }

    std::vector<TModelRecord> tabs;
    int selected = -1;
    TPage page = TrafficPage;
    THistorySpan span = THistorySpan::FiveMinutes;
    bool onTop = false;
    std::set<std::string> hidden;
    bool hideVirtual = false;
    std::set<std::string> shownVirtual;
    // A hidden interface the user chose, selected once its tab exists.
    std::string wanted;

private:
    void Refresh();
    bool IsHidden(const std::string& identity, bool isVirtual) const;
    // Drops the tabs `drop` picks, as the window's hiding does; the
    // selection stays on its record or moves to the tab in its place.
    template <typename Pick> void Drop(Pick drop);
    void Select(int tab);
    void Update(TModelRecord& record, const ScriptedTables::TWide& counters, TMonotonicTime at,
                std::uint64_t passIntervals);

    std::optional<TMonotonicTime> lastPassAt_;

    // What the last refresh wrote: the display follows the records only at a
    // refresh, and a pass that fails part way ends without one.
    TModelRecord shown_;
    std::string statusShown_;
    bool buttonsKnown_ = false;
    TButtonStates lastButtons_{};
};

// The model's own renderings, written apart from the window's.
std::string ModelIPv4Text(DWORD address);
// "mac:02-00-5E-00-53-01": the scripted rows' permanent address is their MAC.
std::string ModelIdentity(const MIB_IFROW& row);
std::string ModelDurationText(std::uint64_t seconds);
