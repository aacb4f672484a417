/*
 * Recomputes from raw interface rows and user commands what the main window should show, then
 * compares that with the live form. Pass matches rows to tab records by interface index, Update
 * and Account turn counter readings into rates, totals and history, and the commands move the
 * selection or hide and remove tabs. The records hold the current state, while Refresh copies the
 * selected one and the status text into separate fields that stand for the display. Check reads
 * both, so a command that skips Refresh leaves the expected labels as they were. Check also keeps
 * totals and button states for the next Check, so its calls build on each other.
 */
#include "WindowModel.h"

#include "DisplayText.h"
#include "HistorySnapshot.h"
#include "HistorySnapshotTables.h"
#include "MainFormUnit.h"
#include "ScriptedTables.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "TTabSet.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>

namespace {

// The text ends at dwDescrLen, at the array's end or at the first NUL, whichever comes first, and
// is then trimmed on both sides. A description of nothing but blanks gives an empty string.
std::string ModelDescription(const MIB_IFROW& row) {
    std::string text(reinterpret_cast<const char*>(row.bDescr),
                     std::min<std::size_t>(row.dwDescrLen, sizeof row.bDescr));
    text = text.substr(0, text.find('\0'));
    // The cast matters where char is signed: a byte above 127 would be negative, pass as 32 or
    // less and be trimmed as blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    return std::string(first, text.end());
}

std::string ModelCaption(std::uint32_t index, const std::vector<MIB_IPADDRROW>& addresses) {
    const MIB_IPADDRROW* first = nullptr;
    for (const MIB_IPADDRROW& row : addresses) {
        if (row.dwIndex == index &&
            (first == nullptr ||
             ScriptedTables::HostOrder(row.dwAddr) < ScriptedTables::HostOrder(first->dwAddr))) {
            first = &row;
        }
    }
    return first == nullptr ? "!not_found!" : ModelIPv4Text(first->dwAddr);
}

std::string StateOf(const TModelRecord& record) {
    return std::string(record.connected ? "Connected" : "NOT connected") +
           (record.running ? ", Running" : ", NOT running");
}

constexpr const char* kAllHidden = "all hidden";

// Turns the model's internal state into the text the status label must hold. A state without a
// translation, such as the empty one, passes through unchanged.
std::string Shown(const std::string& state) {
    if (state == kAllHidden) {
        return AllHiddenText().toStdString();
    }
    if (state == "Connected, Running") {
        return "连接, 运行";
    }
    if (state == "Connected, NOT running") {
        return "连接, 不运行";
    }
    if (state == "NOT connected, Running") {
        return "不连接, 运行";
    }
    if (state == "NOT connected, NOT running") {
        return "不连接, 不运行";
    }
    return state;
}

// Rounds to the nearest whole second but never below 1: 1499 ms gives 1, 1500 ms gives 2, and a
// zero or negative span gives 1. Account divides by this value, so it must not be 0.
std::uint64_t Intervals(TMonotonicTime from, TMonotonicTime to) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    return ms <= 0 ? 1 : std::max<std::uint64_t>(1, static_cast<std::uint64_t>((ms + 500) / 1000));
}

// Octets between two readings: a fall is a restart (nothing), unless both are
// 32-bit values whose wrap the link could carry in the time between them.
std::uint64_t Moved(std::uint64_t last, std::uint64_t counter, std::uint64_t speed,
                    double seconds) {
    if (counter >= last) {
        return counter - last;
    }
    constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
    // A value at or above 2^32 cannot come from a 32-bit counter, so its fall is no wrap.
    if (last >= wrap || counter >= wrap) {
        return 0;
    }
    // From 4294967000 to 200 the distance through the wrap is 296 + 200 = 496 octets.
    const std::uint64_t wrapped = wrap - last + counter;
    // At 1000000 bit/s, one second carries at most 125000 octets, so a wrap of 496 is accepted,
    // while a fall from 5000 to 0 would need 4294962296 and counts as a restart. With no known
    // speed, the limit is half the 32-bit range.
    const bool plausible =
        speed == 0 ? wrapped < wrap / 2
                   : static_cast<double>(wrapped) <= static_cast<double>(speed) / 8 * seconds;
    return plausible ? wrapped : 0;
}

// Returns the octets counted.
std::uint64_t Account(std::uint64_t counter, std::uint64_t speed, double seconds,
                      std::uint64_t intervals, std::uint64_t& last, std::uint64_t& perSec,
                      std::uint64_t& total, std::uint64_t& active, std::uint64_t& peak,
                      std::uint64_t& average) {
    const std::uint64_t octets = Moved(last, counter, speed, seconds);
    // Rounds to the nearest whole number, halves upwards: 10 octets over 4 intervals give 2 with
    // remainder 2, and 2 * 2 >= 4 makes it 3. The total below takes the unrounded octets, so
    // rounding errors do not add up.
    perSec = octets / intervals + ((octets % intervals) * 2 >= intervals ? 1 : 0);
    total += octets;
    // Intervals without traffic are left out, so the average is taken over active time only. It
    // stays 0 until something has moved, which also keeps the division from a zero divisor.
    active += octets != 0 ? intervals : 0;
    peak = std::max(peak, perSec);
    average = active == 0 ? 0 : total / active;
    // Set even when Moved returned 0 for a restart, so the next reading is measured from the
    // counter's new base.
    last = counter;
    return octets;
}

class TDifferences {
public:
    // Needs only operator== between the two types. Both values go through Print, so each must have
    // a form a stream accepts.
    template <typename Expected, typename Actual>
    void Compare(const std::string& what, const Expected& expected, const Actual& actual) {
        if (!(expected == actual)) {
            out_ << what << ": expected " << Print(expected) << ", the window has " << Print(actual)
                 << '\n';
        }
    }
    void Note(const std::string& what) { out_ << what << '\n'; }
    std::string Text() const { return out_.str(); }

private:
    // The branches return different types, which works because if constexpr keeps just one of them
    // for each T. Pointers become void pointers so that the stream prints an address and not what
    // they point to.
    template <typename T> static auto Print(const T& value) {
        if constexpr (std::is_pointer_v<T>) {
            return static_cast<const void*>(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::set<std::string>>) {
            std::string text = "{";
            for (const std::string& item : value) {
                // The opening brace makes the size 1, so a larger size means an item is already
                // there and a comma is due.
                text += (text.size() > 1 ? ", " : "") + item;
            }
            return text + "}";
        } else {
            return value;
        }
    }
    std::ostringstream out_;
};

std::string Text(const TButtonStates& b) {
    const auto state = [](bool hidden, bool enabled) {
        return std::string(hidden ? "hidden" : "shown") + (enabled ? " enabled" : " disabled");
    };
    return "Freeze " + state(b.freezeHidden, b.freezeEnabled) + ", UnFreeze " +
           state(b.unfreezeHidden, b.unfreezeEnabled) + ", Clear " +
           (b.clearHidden ? "hidden" : "shown") + ", Remove " +
           (b.removeHidden ? "hidden" : "shown");
}

// The values must stand in the order of the fields of TButtonStates. isHidden reports a button's
// own hidden state, so a button counts as shown even while its parent is not visible.
TButtonStates ButtonsOf(const TMainForm& form) {
    return {form.BTNFreeze->isHidden(),           form.BTNFreeze->isEnabled(),
            form.BTNUnFreeze->isHidden(),         form.BTNUnFreeze->isEnabled(),
            form.ClearCountersButton->isHidden(), form.RemoveInactiveButton->isHidden()};
}

} // namespace

std::string ModelIPv4Text(DWORD address) {
    std::string text;
    for (int octet = 0; octet < 4; ++octet) {
        char field[8];
        std::snprintf(field, sizeof field, "%3u.",
                      static_cast<unsigned>((address >> (8 * octet)) & 0xFF));
        text += field;
    }
    text.pop_back();
    return text;
}

std::string ModelIdentity(const MIB_IFROW& row) {
    std::string text = "mac:";
    // The second limit keeps the loop inside bPhysAddr whatever length the row claims. A row of
    // length 0 gives just "mac:", so all interfaces without a physical address share one identity.
    for (DWORD i = 0; i < row.dwPhysAddrLen && i < MAXLEN_PHYSADDR; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", row.bPhysAddr[i]);
        // Optimising, GCC 12 sees an overlap that cannot be in prepending to a
        // std::string (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        text += (i == 0 ? "" : "-") + std::string(digits);
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
    }
    return text;
}

// Hours are not wrapped into days and may take more than two digits: 3661 gives 01:01:01 and
// 360000 gives 100:00:00.
std::string ModelDurationText(std::uint64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds % 3600 / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

void TWindowModel::Pass(const std::vector<MIB_IFROW>& rows, const TWideCounters& wide,
                        const std::vector<MIB_IPADDRROW>& addresses,
                        const std::set<std::uint32_t>& virtualIndexes, TDateTime now,
                        TMonotonicTime at, bool addressReadThrows) {
    // No rows is a failed read, not a machine without interfaces: the pass
    // changes no record.
    if (rows.empty()) {
        // lastPassAt_ keeps its value, so the next pass with rows spans the whole time since the
        // last one that had them.
        Refresh();
        return;
    }
    // The window reads the address table before it changes anything.
    if (addressReadThrows) {
        return;
    }
    const std::uint64_t passIntervals = lastPassAt_ ? Intervals(*lastPassAt_, at) : 1;
    lastPassAt_ = at;
    // Clears the mark so that the rows below can set it again. Records already disconnected are
    // passed over: once such a record's row comes back, its mark stays set.
    for (TModelRecord& record : tabs) {
        if (record.connected) {
            record.seen = false;
        }
    }
    for (const MIB_IFROW& row : rows) {
        const auto widened = wide.find(row.dwIndex);
        // A wide entry replaces both counters and the speed together, so values from the two
        // sources are never mixed within one row.
        const ScriptedTables::TWide counters =
            widened != wide.end()
                ? widened->second
                : ScriptedTables::TWide{row.dwInOctets, row.dwOutOctets, row.dwSpeed};
        const auto found = std::find_if(tabs.begin(), tabs.end(), [&row](const TModelRecord& r) {
            return r.index == row.dwIndex;
        });
        // Marks the record as seen and updates it, but does not reconnect it: a record that once
        // lost its row stays disconnected when the row returns.
        if (found != tabs.end()) {
            found->seen = true;
            Update(*found, counters, at, passIntervals);
            continue;
        }
        const std::string identity = ModelIdentity(row);
        const bool isVirtual = virtualIndexes.count(row.dwIndex) != 0;
        // A hidden interface gets no record at all, so after it is shown again its totals and
        // history begin at the first pass that finds it.
        if (IsHidden(identity, isVirtual)) {
            continue;
        }
        TModelRecord record;
        record.index = row.dwIndex;
        record.identity = identity;
        record.isVirtual = isVirtual;
        record.caption = ModelCaption(row.dwIndex, addresses);
        record.description = ModelDescription(row);
        // The first reading is only the base for later differences. Totals start at 0 however high
        // the counters already stand.
        record.lastIn = counters.inOctets;
        record.lastOut = counters.outOctets;
        record.speed = counters.speed;
        record.startedAt = now;
        record.lastRunningAt = at;
        record.lastUpdateAt = at;
        tabs.push_back(record);
        // A new tab moves the selection to the first tab: with tab 2 selected and a tab 3 added,
        // it becomes 0. The very first record moves it from -1 to 0. The record must be in the
        // list by then, since Refresh reads the selected one.
        if (selected != 0) {
            selected = 0;
            Refresh();
        }
    }
    // Runs after all rows, because only then is it certain which records had none. Such a record
    // stays as a tab, but disconnected and stopped.
    for (TModelRecord& record : tabs) {
        if (!record.seen) {
            record.connected = false;
            record.running = false;
        }
    }
    // Disconnected records keep the last caption they had, even if the address table still lists
    // their index.
    for (TModelRecord& record : tabs) {
        if (record.connected) {
            record.caption = ModelCaption(record.index, addresses);
        }
    }
    // Comes after the new tabs are made and after their jump to the first tab, so the chosen
    // interface wins. If its tab does not exist yet, the wish stays for a later pass.
    if (!wanted.empty()) {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (tabs[i].identity == wanted) {
                wanted.clear();
                selected = static_cast<int>(i);
                break;
            }
        }
    }
    Refresh();
}

// An explicitly hidden identity stays hidden even if it is also among the virtual ones to show.
// That second set matters only while virtual interfaces are hidden.
bool TWindowModel::IsHidden(const std::string& identity, bool isVirtual) const {
    return hidden.count(identity) != 0 ||
           (hideVirtual && isVirtual && shownVirtual.count(identity) == 0);
}

// Moving to another tab cancels a pending choice, but picking the tab that is already selected
// does not. Callers do the Refresh themselves.
void TWindowModel::Select(int tab) {
    if (tab != selected) {
        selected = tab;
        wanted.clear();
    }
}

template <typename Pick> void TWindowModel::Drop(Pick drop) {
    // Back to front, as the window deletes; the strip's own index stays
    // while it is valid, else becomes the last.
    int stripIndex = selected;
    // Two positions are followed here: stripIndex is where the strip's own index ends up as tabs
    // vanish, and keptBefore counts the surviving tabs ahead of the selected one, which gives its
    // new place.
    int remaining = static_cast<int>(tabs.size());
    int keptBefore = 0;
    bool currentKept = false;
    std::vector<TModelRecord> kept;
    for (int i = static_cast<int>(tabs.size()) - 1; i >= 0; --i) {
        const TModelRecord& record = tabs[static_cast<std::size_t>(i)];
        if (drop(record)) {
            --remaining;
            stripIndex = std::min(stripIndex, remaining - 1);
            continue;
        }
        keptBefore += i < selected ? 1 : 0;
        currentKept = currentKept || i == selected;
        // The walk goes backwards, so inserting at the front restores the original tab order.
        kept.insert(kept.begin(), record);
    }
    tabs = std::move(kept);
    if (tabs.empty()) {
        selected = -1;
        wanted.clear();
    } else if (selected >= 0) {
        // The selected record where it now stands, else the tab in its place.
        const int target = std::min(keptBefore, static_cast<int>(tabs.size()) - 1);
        // The pending choice survives only if the selected record is kept and its index does not
        // move. With tab 2 of four selected, dropping tab 0 leaves stripIndex at 2 but puts the
        // target at 1, so the choice is cleared. With tab 1 selected, dropping tab 3 leaves both
        // at 1, and it stays.
        if (stripIndex != target || !currentKept) {
            wanted.clear();
        }
        selected = target;
    }
    Refresh();
}

void TWindowModel::Hide(int tab) {
    if (tab < 0 || tab >= static_cast<int>(tabs.size())) {
        return;
    }
    const std::string identity = tabs[static_cast<std::size_t>(tab)].identity;
    // Hiding goes by identity, so every tab sharing it goes too. The exception for virtual
    // interfaces and a pending choice of the same identity are withdrawn, or they would contradict
    // the command.
    hidden.insert(identity);
    shownVirtual.erase(identity);
    if (wanted == identity) {
        wanted.clear();
    }
    Drop([&identity](const TModelRecord& record) { return record.identity == identity; });
}

void TWindowModel::HideVirtual(bool on) {
    if (hideVirtual == on) {
        return;
    }
    hideVirtual = on;
    // A switch in either direction forgets the single exceptions, so switching on drops every
    // virtual tab, including those shown by choice before. Switching off makes no tabs here; the
    // next pass with rows does.
    shownVirtual.clear();
    if (on) {
        Drop([](const TModelRecord& record) { return record.isVirtual; });
    } else {
        Refresh();
    }
}

void TWindowModel::ShowAll() {
    // With nothing hidden the command does nothing, not even a Refresh. Otherwise the Refresh
    // removes the all-hidden status at once, while the tabs return with the next pass that has
    // rows.
    if (hidden.empty() && !hideVirtual && shownVirtual.empty()) {
        return;
    }
    hidden.clear();
    hideVirtual = false;
    shownVirtual.clear();
    Refresh();
}

// An interface that has a tab is selected at once. Any other is taken off the hidden set, and its
// identity waits in wanted until a pass has made its tab. That path ends without a Refresh, so the
// status text stays as it is until then.
void TWindowModel::Choose(const std::string& identity) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].identity == identity) {
            wanted.clear();
            if (static_cast<int>(i) != selected) {
                selected = static_cast<int>(i);
                Refresh();
            }
            return;
        }
    }
    hidden.erase(identity);
    if (hideVirtual) {
        shownVirtual.insert(identity);
    }
    wanted = identity;
}

void TWindowModel::Next() {
    const int count = static_cast<int>(tabs.size());
    if (count >= 2) {
        // Wraps round at the end: with three tabs, 2 goes to 0. Previous does the reverse and goes
        // from 0 to 2.
        Select((selected + 1) % count);
        Refresh();
    }
}

void TWindowModel::Previous() {
    const int count = static_cast<int>(tabs.size());
    if (count >= 2) {
        Select(selected > 0 ? selected - 1 : count - 1);
        Refresh();
    }
}

void TWindowModel::Update(TModelRecord& record, const ScriptedTables::TWide& counters,
                          TMonotonicTime at, std::uint64_t passIntervals) {
    // Elapsed time also runs while the record is frozen.
    record.elapsed += passIntervals;
    // If the same index appears twice in one pass, the second update adds no new interval to the
    // history, though its octets are still counted.
    const std::uint64_t newIntervals = at == record.lastUpdateAt ? 0 : passIntervals;
    record.lastUpdateAt = at;
    // A frozen record leaves lastIn, lastOut and lastRunningAt alone. The first update after
    // unfreezing therefore counts all traffic since the freeze and spreads it over that time: 4000
    // octets over 4 seconds show as 1000 per second, not as a burst.
    if (!record.running) {
        record.history.Gaps(newIntervals);
        return;
    }
    ++record.runningUpdates;
    const std::uint64_t intervals = Intervals(record.lastRunningAt, at);
    // The wrap test uses the exact time and not the rounded intervals, so that the limit matches
    // what the link could carry.
    const double seconds = std::chrono::duration<double>(at - record.lastRunningAt).count();
    record.lastRunningAt = at;
    record.lastIntervals = intervals;
    // The link speed may have changed between the readings, so the wrap test takes the higher of
    // the two. The record itself keeps the new one.
    const std::uint64_t speed = std::max(record.speed, counters.speed);
    record.speed = counters.speed;
    const std::uint64_t in =
        Account(counters.inOctets, speed, seconds, intervals, record.lastIn, record.inPerSec,
                record.totalIn, record.inActive, record.peakIn, record.avgIn);
    const std::uint64_t out =
        Account(counters.outOctets, speed, seconds, intervals, record.lastOut, record.outPerSec,
                record.totalOut, record.outActive, record.peakOut, record.avgOut);
    record.history.Counted(in, out, newIntervals);
}

// Does no Refresh. Check takes the expected buttons from the record, so they must follow at once,
// while the status text changes only with the next Refresh. Unfreeze works the same way.
void TWindowModel::Freeze() {
    if (selected >= 0) {
        tabs[static_cast<std::size_t>(selected)].running = false;
    }
}

void TWindowModel::Unfreeze() {
    if (selected >= 0) {
        tabs[static_cast<std::size_t>(selected)].running = true;
    }
}

void TWindowModel::ClearCounters(TDateTime now) {
    if (selected < 0) {
        return;
    }
    // The last counter readings and update times are kept on purpose: the next update then counts
    // only what moved since the last reading, not the counter's whole value.
    TModelRecord& record = tabs[static_cast<std::size_t>(selected)];
    record.startedAt = now;
    record.elapsed = 0;
    record.inActive = record.outActive = 0;
    record.totalIn = record.totalOut = 0;
    record.inPerSec = record.outPerSec = 0;
    record.peakIn = record.peakOut = 0;
    record.avgIn = record.avgOut = 0;
    // Keeps the growth test in Check valid, since the window's totals restart from 0 as well.
    record.checkedTotalIn = record.checkedTotalOut = 0;
    record.history.Clear();
    Refresh();
}

void TWindowModel::Remove() {
    if (selected < 0) {
        return;
    }
    // Only a disconnected record can be removed; for a connected one the command just refreshes.
    if (!tabs[static_cast<std::size_t>(selected)].connected) {
        tabs.erase(tabs.begin() + selected);
        const int count = static_cast<int>(tabs.size());
        // The index is first held within the shortened list, then moved one tab back, wrapping to
        // the end. Removing tab 2 of four gives 2, then 1; removing tab 0 of three gives 0, then
        // 1, the last. With one tab left it is 0, and with none it is -1.
        selected = std::min(selected, count - 1);
        if (count >= 2) {
            selected = selected > 0 ? selected - 1 : count - 1;
        }
        // A selection the user's command made: a chosen interface waits no
        // more.
        if (count >= 1) {
            wanted.clear();
        }
    }
    Refresh();
}

void TWindowModel::Click(int tab) {
    if (tab != selected) {
        Select(tab);
        Refresh();
    }
}

void TWindowModel::Refresh() {
    if (selected < 0) {
        tabs.clear();
        // With every listed interface hidden, the status line says so.
        const bool anythingHidden = !hidden.empty() || hideVirtual;
        // Before the first pass that had rows, the status stays empty even if something is hidden,
        // because nothing has been listed yet.
        statusShown_ = lastPassAt_ && anythingHidden ? kAllHidden : "";
        return;
    }
    // A copy and not a reference, so later changes to the record do not reach the expected display
    // before the next Refresh.
    shown_ = tabs[static_cast<std::size_t>(selected)];
    statusShown_ = StateOf(shown_);
}

std::string TWindowModel::Check(const TMainForm& form) {
    TDifferences d;
    const TTabSet& strip = *form.TrafficTabs;

    // What must hold whatever happened before.
    std::set<std::uint32_t> indexes;
    for (int i = 0; i < strip.Count(); ++i) {
        if (strip.Object(i) == nullptr) {
            d.Note("tab " + std::to_string(i) + " holds no record");
            // Ends here because the comparisons below read every tab's record.
            return d.Text();
        }
        if (!indexes.insert(strip.Object(i)->InterfaceIndex).second) {
            d.Note("two records for interface " + std::to_string(strip.Object(i)->InterfaceIndex));
        }
    }
    if (CurrentTraffic != nullptr && CurrentTraffic != strip.Object(strip.TabIndex())) {
        d.Note("CurrentTraffic is not the selected tab's record");
    }

    d.Compare("tab count", tabs.size(), static_cast<std::size_t>(strip.Count()));
    if (tabs.size() != static_cast<std::size_t>(strip.Count())) {
        // With different counts the tabs can no longer be paired by position, and each further
        // line would only repeat that one difference.
        return d.Text();
    }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        TModelRecord& m = tabs[i];
        const TTraffic* t = strip.Object(static_cast<int>(i));
        const std::string tab = "tab " + std::to_string(i) + " ";
        // The first check of a new record accepts the window's object as its own, unless another
        // model record already holds it. From then on the same object must stay with this record,
        // even when tabs move.
        if (m.object == nullptr) {
            for (const TModelRecord& other : tabs) {
                if (other.object == t) {
                    d.Note(tab + "holds the record of another tab");
                }
            }
            m.object = t;
        }
        d.Compare(tab + "record", m.object, t);
        d.Compare(tab + "caption", m.caption, strip.Caption(static_cast<int>(i)).toStdString());
        d.Compare(tab + "IPAddress", m.caption, t->IPAddress);
        d.Compare(tab + "Description", m.description, t->Description);
        d.Compare(tab + "InterfaceIndex", m.index, t->InterfaceIndex);
        d.Compare(tab + "identity", m.identity, form.TabIdentity(static_cast<int>(i)));
        if (IsHiddenInterface(form.Settings(), m.identity, m.isVirtual)) {
            d.Note(tab + "holds a hidden interface");
        }
        d.Compare(tab + "Connected", m.connected, t->Connected);
        d.Compare(tab + "Running", m.running, t->Running);
        d.Compare(tab + "Seen", m.seen, t->Seen);
        d.Compare(tab + "LastInOctets", m.lastIn, t->LastInOctets);
        d.Compare(tab + "LastOutOctets", m.lastOut, t->LastOutOctets);
        d.Compare(tab + "InPerSec", m.inPerSec, t->InPerSec);
        d.Compare(tab + "OutPerSec", m.outPerSec, t->OutPerSec);
        d.Compare(tab + "PeakInPerSec", m.peakIn, t->PeakInPerSec);
        d.Compare(tab + "PeakOutPerSec", m.peakOut, t->PeakOutPerSec);
        d.Compare(tab + "InActiveTicks", m.inActive, t->InActiveTicks);
        d.Compare(tab + "OutActiveTicks", m.outActive, t->OutActiveTicks);
        d.Compare(tab + "AvgInPerSec", m.avgIn, t->AvgInPerSec);
        d.Compare(tab + "AvgOutPerSec", m.avgOut, t->AvgOutPerSec);
        d.Compare(tab + "TotalIn", m.totalIn, t->TotalIn);
        d.Compare(tab + "TotalOut", m.totalOut, t->TotalOut);
        d.Compare(tab + "ElapsedTicks", m.elapsed, t->ElapsedTicks);
        d.Compare(tab + "Speed", m.speed, t->Speed);
        d.Compare(tab + "StartedAt", m.startedAt.time_since_epoch().count(),
                  t->StartedAt.time_since_epoch().count());
        // Only after exactly one update of one interval does the per-second figure equal the
        // octets added. Over two intervals it would be about half, and after two updates it would
        // cover just the second.
        if (m.runningUpdates == 1 && m.lastIntervals == 1) {
            d.Compare(tab + "TotalIn after one update", m.checkedTotalIn + t->InPerSec, t->TotalIn);
            d.Compare(tab + "TotalOut after one update", m.checkedTotalOut + t->OutPerSec,
                      t->TotalOut);
        }
        m.runningUpdates = 0;
        // These come from the window and not from the model, so the test above compares the
        // window's figures with each other.
        m.checkedTotalIn = t->TotalIn;
        m.checkedTotalOut = t->TotalOut;
        // Every record keeps its history whether or not it is shown; the
        // shown one is compared point by point in both spans.
        const std::string history = m.history.Compare(
            t->History, static_cast<int>(i) == selected ? THistoryReference::TDepth::Everything
                                                        : THistoryReference::TDepth::Newest);
        if (!history.empty()) {
            d.Note(tab + "history:\n" + history);
        }
    }

    d.Compare("TabIndex", selected, strip.TabIndex());
    const TModelRecord* current = Current();
    d.Compare("CurrentTraffic", current != nullptr ? current->object : nullptr,
              static_cast<const TTraffic*>(CurrentTraffic));

    const TButtonStates buttons = ButtonsOf(form);
    if (current != nullptr) {
        // A connected, running record shows Freeze enabled, UnFreeze disabled and Clear, with
        // Remove hidden. A disconnected one shows Remove alone. This uses the live record, while
        // the labels below are compared with the copy from the last Refresh.
        const TButtonStates expected{!current->connected, current->running,    !current->connected,
                                     !current->running,   !current->connected, current->connected};
        d.Compare("buttons", Text(expected), Text(buttons));
        const TNumberSeparators separators = SystemNumberSeparators();
        d.Compare("description shown", shown_.description,
                  form.ledAdapterDescription->text().toStdString());
        d.Compare("speed shown", FormatBitRate(shown_.speed, separators),
                  form.ledSpeed->text().toStdString());
        d.Compare("octets in shown", FormatByteCount(shown_.inPerSec, separators),
                  form.ledOctInSec->text().toStdString());
        d.Compare("total in shown", FormatByteCount(shown_.totalIn, separators),
                  form.ledTotalIN->text().toStdString());
        d.Compare("total out shown", FormatByteCount(shown_.totalOut, separators),
                  form.ledTotalOUT->text().toStdString());
        d.Compare("duration shown", ModelDurationText(shown_.elapsed),
                  form.ledActiveFor->text().toStdString());
    } else {
        // With no selection no particular button state is required, only that it has not changed
        // since the previous check. The first check has nothing to compare with and just records
        // it.
        if (buttonsKnown_ && !(buttons == lastButtons_)) {
            d.Note("the buttons changed with no record selected");
        }
        d.Compare("description shown", std::string(),
                  form.ledAdapterDescription->text().toStdString());
        d.Compare("MAC shown", std::string(), form.ledMACAddress->text().toStdString());
        d.Compare("speed shown", std::string(), form.ledSpeed->text().toStdString());
    }
    buttonsKnown_ = true;
    lastButtons_ = buttons;
    d.Compare("status line", Shown(statusShown_), form.StatusText->text().toStdString());

    d.Compare("hidden interfaces", hidden, form.Settings().hidden);
    d.Compare("virtual ones hidden", hideVirtual, form.Settings().hideVirtual);
    d.Compare("virtual ones shown", shownVirtual, form.Settings().shownVirtual);
    d.Compare("bottom panel hidden", page == AboutPage, form.pnlBottom->isHidden());
    // Must stay in the order of TPage, because page is used as the index.
    const TTabSheet* pages[] = {form.tsTraffic, form.tsHistory, form.tsUsage, form.tsAbout};
    d.Compare("page in front", static_cast<const void*>(pages[page]),
              static_cast<const void*>(form.pc->ActivePage()));
    // The strip moves between parents: it must sit on the history page while that is in front, and
    // elsewhere at other times.
    d.Compare("tab strip on the history page", page == HistoryPage,
              form.TrafficTabs->parentWidget() == form.tsHistory);
    // In front the graph shows the selected record's history as it is now;
    // out of sight it may be behind, but holds no other record's.
    const THistorySnapshot& graph = form.HistoryGraph->Snapshot();
    const TTraffic* const shown = CurrentTraffic;
    if (page == HistoryPage) {
        // Built from the window's own record, so it tests whether the graph is up to date. The
        // history itself was compared with the model in the loop above.
        const THistorySnapshot expected =
            shown != nullptr ? TakeHistorySnapshot(*shown, span, TrafficNow(), MonotonicNow())
                             : EmptyHistorySnapshot(span);
        if (!(graph == expected)) {
            std::ostringstream text;
            text << "graph's history: expected ";
            PrintTo(expected, &text);
            text << "\nthe window has ";
            PrintTo(graph, &text);
            d.Note(text.str());
        }
    } else if (graph.interfaceIndex &&
               (shown == nullptr || *graph.interfaceIndex != shown->InterfaceIndex)) {
        d.Note("graph's record: interface " + std::to_string(*graph.interfaceIndex) +
               ", not the selected one");
    }
    // The span is held in three places that must agree: the form, the graph and the two buttons.
    d.Compare("span", static_cast<int>(span), static_cast<int>(form.HistorySpan()));
    d.Compare("span shown", static_cast<int>(span), static_cast<int>(form.HistoryGraph->Span()));
    d.Compare("five minutes ticked", span == THistorySpan::FiveMinutes,
              form.sbFiveMinutes->isChecked());
    d.Compare("one hour ticked", span == THistorySpan::OneHour, form.sbOneHour->isChecked());
    d.Compare("stay on top", onTop, form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    d.Compare("stay on top ticked", onTop, form.cbOnTop->isChecked());
    return d.Text();
}
