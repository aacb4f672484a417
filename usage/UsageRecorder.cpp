/*
 * Turns the counter readings of successive polling passes into octets per local hour and day,
 * holds them in memory per interface and hands them to the store in batches. Record compares each
 * sample with the last one of its track, AddPending and Spread book the growth, and Flush writes
 * it and clears it after success. The figures for display add these pending totals to what the
 * store returns, so an octet must be in one of the two places and not in both. Open has to come
 * before the first flush, and failures end up in failure_ or notice_ for Status.
 */
#include "UsageRecorder.h"

#include "CounterDelta.h"

#include <sqlite3.h>

#include <algorithm>

using namespace std::chrono;

TUsageRecorder::TUsageRecorder(std::filesystem::path file) : store_(std::move(file)) {}

TUsageRecorder::~TUsageRecorder() {
    Close();
}

std::string TUsageRecorder::Open(bool holdsLock) {
    recording_ = holdsLock;
    const TStoreOpenResult opened = store_.Open();
    // Set even when the store could not be opened, so that later flushes get past their first
    // check and EnsureOpen can try again.
    open_ = true;
    notice_ = opened.State == TStoreState::Closed ? std::string() : opened.Message;
    failure_ = opened.State == TStoreState::Closed ? opened.Message : std::string();
    return opened.Message;
}

void TUsageRecorder::Close() {
    if (!open_) {
        return;
    }
    // Flush returns at once when open_ is false and needs the store, so it runs before both are
    // closed. The destructor calls Close again, which then ends at the check above.
    Flush();
    store_.Close();
    open_ = false;
}

void TUsageRecorder::SetRecording(bool holdsLock) {
    if (holdsLock == recording_) {
        return;
    }
    if (!holdsLock) {
        // Flush writes nothing once recording_ is false, so the totals go out before the flag
        // changes. When this write fails they stay in memory.
        Flush();
    }
    recording_ = holdsLock;
    // The other window wrote up to its last pass; this one counts from the
    // counters it has followed since, and the interval starts over.
    lastFlush_.reset();
}

void TUsageRecorder::AddPending(TTrack& track, const TLocalHour& hour, const TUsageTotals& delta) {
    if (track.pending.empty() || track.pending.back().first != hour) {
        auto same = std::find_if(track.pending.begin(), track.pending.end(),
                                 [&](const auto& entry) { return entry.first == hour; });
        if (same == track.pending.end()) {
            track.pending.emplace_back(hour, TUsageTotals{});
        } else {
            // A clock set back returns to an hour still in memory.
            std::rotate(same, same + 1, track.pending.end());
        }
    }
    track.pending.back().second += delta;
}

void TUsageRecorder::Spread(TTrack& track, system_clock::time_point from,
                            system_clock::time_point to, const TUsageTotals& growth) {
    // The stretches are worked out again when either end falls in another second. Interfaces last
    // seen in the same second that return in the same pass share the result.
    const std::pair key{floor<seconds>(from), floor<seconds>(to)};
    if (stretchesOf_ != key) {
        // The first day that still gets hours: were HourDaysKept 3, an end on the 10th would give
        // the 8th. Flush works out its cutoff for old hours in the same way.
        const TDay hoursFrom{sys_days{LocalDay(to)} - days{HourDaysKept - 1}};
        stretches_ = LocalStretches(from, to, hoursFrom);
        stretchesOf_ = key;
    }
    // With no stretch to divide over, the whole growth goes to the hour of the end, so none of it
    // is lost.
    if (stretches_.empty()) {
        AddPending(track, HourOf(to), growth);
        return;
    }
    const std::vector<std::uint64_t> in = ShareByLength(growth.In, stretches_);
    const std::vector<std::uint64_t> out = ShareByLength(growth.Out, stretches_);
    for (std::size_t i = 0; i < stretches_.size(); ++i) {
        const TUsageTotals share{in[i], out[i]};
        if (share.Both() == 0) {
            continue;
        }
        // A whole-day stretch has no hour to book, so it goes to pendingDays, and DayHours does
        // not show it.
        if (stretches_[i].WholeDay) {
            track.pendingDays[stretches_[i].Hour.Day] += share;
        } else {
            AddPending(track, stretches_[i].Hour, share);
        }
    }
}

TCatchUpVerdict TUsageRecorder::CatchUpAbsence(TTrack& track, const std::string& identity,
                                               const TUsageSample& sample,
                                               system_clock::time_point wallClock) {
    const TCounterMark now{bootIdentity_, sample.InterfaceIndex, sample.InOctets, sample.OutOctets,
                           wallClock};
    TCatchUp caught;
    // A track that is counting has its own last reading from this run, so the boot is the same for
    // both marks and the stored mark is not asked for.
    if (track.counting) {
        const TCounterMark before{bootIdentity_, track.lastIndex, track.lastIn, track.lastOut,
                                  track.lastWall};
        caught = CatchUpWithinBoot(before, now, sample.BitsPerSecond);
        if (caught.Verdict == TCatchUpVerdict::Counted) {
            Spread(track, track.lastWall, wallClock, caught.Growth);
        }
        return caught.Verdict;
    }
    std::optional<TCounterMark> stored;
    try {
        stored = store_.CounterMark(identity);
    } catch (const TSqliteError&) {
        // Unreadable now: a new baseline, as for an interface never seen.
    }
    // Counted with no growth: Record then finds no pending octets added, writes no note and takes
    // the sample as the baseline.
    if (!stored) {
        return TCatchUpVerdict::Counted;
    }
    caught = CatchUp(*stored, now, sample.BitsPerSecond);
    if (caught.Verdict == TCatchUpVerdict::Counted) {
        Spread(track, stored->At, wallClock, caught.Growth);
    }
    return caught.Verdict;
}

namespace {
// One line per reason, naming a few interfaces of each.
void Note(std::vector<std::string>& notes, TCatchUpVerdict verdict,
          const std::vector<std::string>& names) {
    // With 10 names the first 8 are listed and the line ends in "and 2 more".
    constexpr std::size_t Shown = 8;
    std::string line =
        verdict == TCatchUpVerdict::Counted
            ? std::string("usage while not watched: ") + CatchUpReason(verdict)
            : std::string("usage starts over from the counters: ") + CatchUpReason(verdict);
    line += ": ";
    for (std::size_t i = 0; i < names.size() && i < Shown; ++i) {
        line += (i > 0 ? ", " : "") + names[i];
    }
    if (names.size() > Shown) {
        line += " and " + std::to_string(names.size() - Shown) + " more";
    }
    notes.push_back(std::move(line));
}
} // namespace

void TUsageRecorder::Record(std::span<const TUsageSample> samples,
                            steady_clock::time_point monotonic,
                            system_clock::time_point wallClock) {
    // Numbers the passes, so a track can tell a repeated sample (lastPass equal to pass_) from an
    // unbroken run (lastPass one less) and from a gap.
    ++pass_;
    const TLocalHour hour = HourOf(wallClock);
    std::map<TCatchUpVerdict, std::vector<std::string>> verdicts;
    for (const TUsageSample& sample : samples) {
        auto found = tracks_.find(sample.Identity);
        if (found == tracks_.end()) {
            found = tracks_.emplace(std::string(sample.Identity), TTrack{}).first;
        }
        TTrack& track = found->second;
        if (track.counting && track.lastPass == pass_) {
            continue;
        }
        if (recording_ && track.counting && track.lastPass + 1 == pass_) {
            if (sample.InterfaceIndex != track.lastIndex) {
                // Another index means another interface behind the same identity, so the
                // difference of the counters means nothing: it is noted, and the new reading
                // becomes the baseline below.
                verdicts[TCatchUpVerdict::OtherIndex].emplace_back(sample.Name);
            } else {
                // The time between the readings comes from the steady clock, which a change of the
                // wall clock does not move.
                const steady_clock::duration elapsed = monotonic - track.lastTime;
                const TUsageTotals delta{
                    CounterDelta(track.lastIn, sample.InOctets, sample.BitsPerSecond, elapsed),
                    CounterDelta(track.lastOut, sample.OutOctets, sample.BitsPerSecond, elapsed)};
                if (delta.In || delta.Out) {
                    AddPending(track, hour, delta);
                }
            }
        } else if (recording_ && (track.counting || !bootIdentity_.empty())) {
            // Back after missing passes, or first seen: the counters may have
            // moved meanwhile. Only from one pass to the next does
            // CounterDelta judge them: a long absence would pass for room to
            // wrap in.
            const std::uint64_t before = PendingOctetsOf(track);
            const TCatchUpVerdict verdict = CatchUpAbsence(track, found->first, sample, wallClock);
            // CatchUpAbsence returns a verdict and not an amount. The amount is what the track's
            // pending total has grown by: from 500 to 1700 octets makes 1200.
            const std::uint64_t counted = PendingOctetsOf(track) - before;
            if (verdict != TCatchUpVerdict::Counted) {
                verdicts[verdict].emplace_back(sample.Name);
            } else if (counted > 0) {
                verdicts[verdict].push_back(std::string(sample.Name) + " " +
                                            std::to_string(counted) + " octets");
            }
        }
        // The readings are kept in a window that does not record too, so that a takeover counts
        // from the last pass and not from when the window opened.
        track.counting = true;
        track.lastIn = sample.InOctets;
        track.lastOut = sample.OutOctets;
        track.lastTime = monotonic;
        track.lastWall = wallClock;
        track.lastIndex = sample.InterfaceIndex;
        track.lastPass = pass_;
        // Once set, it stays until a flush succeeds.
        track.markDirty = track.markDirty || recording_;
        if (track.name != sample.Name || track.description != sample.Description) {
            track.name = sample.Name;
            track.description = sample.Description;
            // Makes the next batch of this track carry the texts. Other batches leave them out,
            // and the store keeps those it has.
            track.namesWritten = false;
        }
    }
    for (const auto& [verdict, names] : verdicts) {
        Note(notes_, verdict, names);
    }
    if (!lastFlush_) {
        lastFlush_ = monotonic;
    }
    // The first pass has no hour before it and so no day change. Later, the first pass after
    // midnight flushes without waiting for the interval.
    const bool dayChanged = lastHour_ && lastHour_->Day != hour.Day;
    if (dayChanged || monotonic - *lastFlush_ >= FlushInterval) {
        if (recording_) {
            // lastHour_ is still the hour of the pass before, so at midnight Flush takes its
            // cutoff for old hours from the day that ended; the next flush moves it on.
            Flush();
        } else if (open_) {
            // Showing what another window records needs the file too.
            EnsureOpen();
        }
        // Set whatever the result, so a store that fails is not tried again at each pass.
        lastFlush_ = monotonic;
    }
    lastHour_ = hour;
}

TLocalHour TUsageRecorder::HourOf(system_clock::time_point wallClock) {
    // The C library reads the zone's file again for every local time it
    // gives: once a minute is enough.
    const auto minute = std::chrono::floor<std::chrono::minutes>(wallClock);
    // Passes at 14:05:58 and 14:05:59 share one answer; at 14:06:00 the zone is asked again.
    if (!minuteHour_ || minuteHour_->first != minute) {
        minuteHour_.emplace(minute, LocalHourOf(wallClock));
    }
    return minuteHour_->second;
}

bool TUsageRecorder::EnsureOpen() {
    if (store_.State() != TStoreState::Closed) {
        return true;
    }
    const TStoreOpenResult opened = store_.Open();
    if (opened.State == TStoreState::Closed) {
        NoteFailure(opened.Message);
        return false;
    }
    notice_ = opened.Message;
    failure_.clear();
    return true;
}

void TUsageRecorder::NoteFailure(const std::string& reason) {
    failure_ = reason;
}

bool TUsageRecorder::Flush() {
    if (!recording_ || !open_) {
        return false;
    }
    // Without a boot identity a mark could not be matched with a later run, so none is written.
    const bool keepMarks = !bootIdentity_.empty();
    std::vector<TInterfaceBatch> batches;
    for (auto& [identity, track] : tracks_) {
        const bool mark = keepMarks && track.markDirty;
        // An idle interface still makes a batch while its mark is dirty, so the stored time of its
        // last reading keeps up.
        if (track.pending.empty() && track.pendingDays.empty() && !track.pendingSettings && !mark) {
            continue;
        }
        TInterfaceBatch& batch = batches.emplace_back();
        batch.Identity = identity;
        // A track that only has settings has no names to give yet.
        if (!track.namesWritten && track.counting) {
            batch.Name = track.name;
            batch.Description = track.description;
        }
        batch.Settings = track.pendingSettings;
        // The days include the octets of the hours: the store's day rows are complete by
        // themselves, and the hour rows are a breakdown of them.
        batch.Days = PendingDays(track);
        batch.Hours.insert(track.pending.begin(), track.pending.end());
        if (mark) {
            batch.Mark = TCounterMark{bootIdentity_, track.lastIndex, track.lastIn, track.lastOut,
                                      track.lastWall};
        }
    }
    std::optional<TDay> hoursFrom;
    if (lastHour_) {
        hoursFrom = TDay{sys_days{lastHour_->Day} - days{HourDaysKept - 1}};
    }
    // From here a return of false leaves the tracks as they are, and the next flush sends the same
    // totals with what was added meanwhile.
    if (!EnsureOpen()) {
        return false;
    }
    if (store_.State() == TStoreState::ReadOnly) {
        return false;
    }
    if (!batches.empty()) {
        try {
            try {
                store_.Write(batches, hoursFrom);
            } catch (const TSqliteError& error) {
                if (error.Code != SQLITE_CORRUPT && error.Code != SQLITE_NOTADB) {
                    throw;
                }
                // Damaged under us: set it aside and write to a fresh file.
                const TStoreOpenResult opened = store_.Open();
                notice_ = opened.Message;
                if (opened.State != TStoreState::Writable) {
                    throw;
                }
                store_.Write(batches, hoursFrom);
            }
        } catch (const TSqliteError& error) {
            NoteFailure(error.what());
            return false;
        }
    }
    for (auto& [identity, track] : tracks_) {
        // The same test that chose the batches, made before the clearing below: names count as
        // written only for a track that was in a batch and had names to give.
        if ((!track.pending.empty() || !track.pendingDays.empty() || track.pendingSettings ||
             (keepMarks && track.markDirty)) &&
            track.counting) {
            track.namesWritten = true;
        }
        track.pending.clear();
        track.pendingDays.clear();
        track.pendingSettings.reset();
        track.markDirty = false;
    }
    failure_.clear();
    return true;
}

TInterfaceSettings TUsageRecorder::Settings(const std::string& identity) {
    if (auto found = tracks_.find(identity);
        found != tracks_.end() && found->second.pendingSettings) {
        return *found->second.pendingSettings;
    }
    try {
        return store_.Settings(identity);
    } catch (const TSqliteError&) {
        return {};
    }
}

void TUsageRecorder::SetSettings(const std::string& identity, const TInterfaceSettings& settings) {
    TInterfaceSettings valid = settings;
    valid.BillingDay = std::clamp(valid.BillingDay, MinBillingDay, MaxBillingDay);
    // Zero means no allowance; the interface table accepts NULL or a number above 0.
    if (valid.Allowance == std::optional<std::uint64_t>{0}) {
        valid.Allowance.reset();
    }
    auto found = tracks_.find(identity);
    if (found == tracks_.end()) {
        found = tracks_.emplace(identity, TTrack{}).first;
    }
    // recording_ is not asked: a window that does not record writes settings too.
    if (store_.State() == TStoreState::Writable) {
        try {
            store_.SetSettings(identity, valid);
            found->second.pendingSettings.reset();
            return;
        } catch (const TSqliteError& error) {
            NoteFailure(error.what());
        }
    }
    // Reached when the store is not writable or the write failed. Settings, Summary and Overview
    // then use these until a flush stores them.
    found->second.pendingSettings = valid;
}

TUsageSummary TUsageRecorder::Summary(const std::string& identity, system_clock::time_point now) {
    TUsageSummary summary;
    const TDay today = LocalDay(now);
    const TDay yesterday = PreviousDay(today);
    summary.Settings = Settings(identity);
    summary.Period = MonthPeriodOf(today, summary.Settings.BillingDay);
    const TMonthPeriod lastPeriod = PreviousPeriod(summary.Period);

    std::map<TDay, TUsageTotals> days;
    try {
        days = store_.Days(identity, std::min(lastPeriod.First, yesterday),
                           std::max(summary.Period.End, NextDay(today)));
    } catch (const TSqliteError&) {
        // Shown from memory alone; a write will say what is wrong.
    }
    if (auto found = tracks_.find(identity); found != tracks_.end()) {
        for (const auto& [day, totals] : PendingDays(found->second)) {
            days[day] += totals;
        }
    }

    // One entry per day of the period; days without usage, those to come included, stay zero.
    summary.PeriodDays.assign(static_cast<std::size_t>(summary.Period.DayCount()), TUsageTotals{});
    for (const auto& [day, totals] : days) {
        if (day == today) {
            summary.Today += totals;
        }
        if (day == yesterday) {
            summary.Yesterday += totals;
        }
        if (day >= summary.Period.First && day < summary.Period.End) {
            summary.ThisPeriod += totals;
            // In a period that starts on the 10th, the 12th gets index 2.
            const auto index = (sys_days{day} - sys_days{summary.Period.First}).count();
            summary.PeriodDays[static_cast<std::size_t>(index)] += totals;
        }
        if (day >= lastPeriod.First && day < lastPeriod.End) {
            summary.LastPeriod += totals;
        }
    }
    summary.Level = AllowanceLevel(summary.ThisPeriod.Both(), summary.Settings.Allowance);
    summary.SharePercent = AllowanceShare(summary.ThisPeriod.Both(), summary.Settings.Allowance);
    summary.Outlook = AllowanceOutlook(summary.ThisPeriod.Both(), summary.Settings.Allowance,
                                       summary.Period, now);
    return summary;
}

std::map<TDay, TUsageTotals> TUsageRecorder::PendingDays(const TTrack& track) {
    std::map<TDay, TUsageTotals> days = track.pendingDays;
    for (const auto& [hour, totals] : track.pending) {
        // Several hours of one day add up to one entry, on top of a whole-day share of the same
        // day.
        days[hour.Day] += totals;
    }
    return days;
}

std::uint64_t TUsageRecorder::PendingOctetsOf(const TTrack& track) {
    std::uint64_t octets = 0;
    for (const auto& [hour, totals] : track.pending) {
        octets += totals.Both();
    }
    for (const auto& [day, totals] : track.pendingDays) {
        octets += totals.Both();
    }
    return octets;
}

std::vector<TInterfaceOverview> TUsageRecorder::Overview(system_clock::time_point now) {
    const TDay today = LocalDay(now);
    std::vector<TStoredInterface> interfaces;
    TDaysByIdentity days;
    try {
        interfaces = store_.Interfaces();
        days = store_.DaysOfAll(EarliestPeriodStart(today), NextDay(today));
    } catch (const TSqliteError&) {
        // Shown from memory alone; a write will say what is wrong.
    }
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        at.emplace(interfaces[i].Identity, i);
    }
    for (const auto& [identity, track] : tracks_) {
        auto found = at.find(identity);
        if (found == at.end()) {
            if (!track.counting && !track.pendingSettings) {
                continue;
            }
            found = at.emplace(identity, interfaces.size()).first;
            interfaces.push_back({identity, {}, {}, {}});
        }
        TStoredInterface& entry = interfaces[found->second];
        if (track.counting) {
            entry.Name = track.name;
            entry.Description = track.description;
        }
        if (track.pendingSettings) {
            entry.Settings = *track.pendingSettings;
        }
        for (const auto& [day, totals] : PendingDays(track)) {
            days[identity][day] += totals;
        }
    }
    std::sort(interfaces.begin(), interfaces.end(),
              [](const auto& a, const auto& b) { return a.Identity < b.Identity; });
    return OverviewOf(interfaces, days, today);
}

std::array<TUsageTotals, 24> TUsageRecorder::DayHours(const std::string& identity, TDay day) {
    std::array<TUsageTotals, 24> hours{};
    try {
        hours = store_.Hours(identity, day);
    } catch (const TSqliteError&) {
        // Shown from memory alone.
    }
    if (auto found = tracks_.find(identity); found != tracks_.end()) {
        for (const auto& [hour, totals] : found->second.pending) {
            if (hour.Day == day) {
                hours[hour.Hour] += totals;
            }
        }
    }
    return hours;
}

TUsageStatus TUsageRecorder::Status() const {
    TUsageStatus status;
    status.Notice = notice_;
    // The order matters: read-only outranks the others, and without the lock a failure is given as
    // the reason while the state stays OtherRecords. When no branch is taken, the default state of
    // TUsageStatus stands.
    if (store_.State() == TStoreState::ReadOnly) {
        status.State = TRecordingState::ReadOnly;
        status.Reason = notice_;
    } else if (!recording_) {
        status.State = TRecordingState::OtherRecords;
        status.Reason = failure_;
    } else if (!failure_.empty()) {
        status.State = TRecordingState::NotRecorded;
        status.Reason = failure_;
    }
    return status;
}

std::uint64_t TUsageRecorder::PendingOctets() const {
    std::uint64_t octets = 0;
    for (const auto& [identity, track] : tracks_) {
        octets += PendingOctetsOf(track);
    }
    return octets;
}
