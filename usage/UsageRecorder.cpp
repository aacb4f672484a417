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
    open_ = true;
    notice_ = opened.State == TStoreState::Closed ? std::string() : opened.Message;
    failure_ = opened.State == TStoreState::Closed ? opened.Message : std::string();
    return opened.Message;
}

void TUsageRecorder::Close() {
    if (!open_) {
        return;
    }
    Flush();
    store_.Close();
    open_ = false;
}

void TUsageRecorder::SetRecording(bool holdsLock) {
    if (holdsLock == recording_) {
        return;
    }
    if (!holdsLock) {
        Flush();
    }
    recording_ = holdsLock;
    // The other window wrote up to its last pass; this one counts from the
    // counters it has followed since, and the interval starts over.
    lastFlush_.reset();
}

void TUsageRecorder::Record(std::span<const TUsageSample> samples,
                            steady_clock::time_point monotonic,
                            system_clock::time_point wallClock) {
    ++pass_;
    const TDay day = DayOf(wallClock);
    for (const TUsageSample& sample : samples) {
        auto found = tracks_.find(sample.Identity);
        if (found == tracks_.end()) {
            found = tracks_.emplace(std::string(sample.Identity), TTrack{}).first;
        }
        TTrack& track = found->second;
        if (track.counting && track.lastPass == pass_) {
            continue;
        }
        // Only from one pass to the next: an interface that was away may
        // come back with counters that started over, and the wrap test of
        // CounterDelta would take a long absence for room to wrap in.
        if (track.counting && track.lastPass + 1 == pass_ && recording_) {
            const steady_clock::duration elapsed = monotonic - track.lastTime;
            const TUsageTotals delta{
                CounterDelta(track.lastIn, sample.InOctets, sample.BitsPerSecond, elapsed),
                CounterDelta(track.lastOut, sample.OutOctets, sample.BitsPerSecond, elapsed)};
            if (delta.In || delta.Out) {
                if (track.pending.empty() || track.pending.back().first != day) {
                    auto same = std::find_if(track.pending.begin(), track.pending.end(),
                                             [&](const auto& entry) { return entry.first == day; });
                    if (same == track.pending.end()) {
                        track.pending.emplace_back(day, TUsageTotals{});
                    } else {
                        // A clock set back returns to a day still in memory.
                        std::rotate(same, same + 1, track.pending.end());
                    }
                }
                track.pending.back().second += delta;
            }
        }
        track.counting = true;
        track.lastIn = sample.InOctets;
        track.lastOut = sample.OutOctets;
        track.lastTime = monotonic;
        track.lastPass = pass_;
        if (track.name != sample.Name || track.description != sample.Description) {
            track.name = sample.Name;
            track.description = sample.Description;
            track.namesWritten = false;
        }
    }
    if (!lastFlush_) {
        lastFlush_ = monotonic;
    }
    const bool dayChanged = lastDay_ && *lastDay_ != day;
    if (dayChanged || monotonic - *lastFlush_ >= FlushInterval) {
        if (recording_) {
            Flush();
        } else if (open_) {
            // Showing what another window records needs the file too.
            EnsureOpen();
        }
        lastFlush_ = monotonic;
    }
    lastDay_ = day;
}

TDay TUsageRecorder::DayOf(system_clock::time_point wallClock) {
    // The C library reads the zone's file again for every local time it
    // gives: once a minute is enough.
    const auto minute = std::chrono::floor<std::chrono::minutes>(wallClock);
    if (!minuteDay_ || minuteDay_->first != minute) {
        minuteDay_.emplace(minute, LocalDay(wallClock));
    }
    return minuteDay_->second;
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
    std::vector<TInterfaceBatch> batches;
    for (auto& [identity, track] : tracks_) {
        if (track.pending.empty() && !track.pendingSettings) {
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
        for (const auto& [day, totals] : track.pending) {
            batch.Days[day] += totals;
        }
    }
    if (!EnsureOpen()) {
        return false;
    }
    if (store_.State() == TStoreState::ReadOnly) {
        return false;
    }
    if (!batches.empty()) {
        try {
            try {
                store_.Write(batches);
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
                store_.Write(batches);
            }
        } catch (const TSqliteError& error) {
            NoteFailure(error.what());
            return false;
        }
    }
    for (auto& [identity, track] : tracks_) {
        if ((!track.pending.empty() || track.pendingSettings) && track.counting) {
            track.namesWritten = true;
        }
        track.pending.clear();
        track.pendingSettings.reset();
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
    if (valid.Allowance == std::optional<std::uint64_t>{0}) {
        valid.Allowance.reset();
    }
    auto found = tracks_.find(identity);
    if (found == tracks_.end()) {
        found = tracks_.emplace(identity, TTrack{}).first;
    }
    if (store_.State() == TStoreState::Writable) {
        try {
            store_.SetSettings(identity, valid);
            found->second.pendingSettings.reset();
            return;
        } catch (const TSqliteError& error) {
            NoteFailure(error.what());
        }
    }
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
        for (const auto& [day, totals] : found->second.pending) {
            days[day] += totals;
        }
    }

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
            const auto index = (sys_days{day} - sys_days{summary.Period.First}).count();
            summary.PeriodDays[static_cast<std::size_t>(index)] += totals;
        }
        if (day >= lastPeriod.First && day < lastPeriod.End) {
            summary.LastPeriod += totals;
        }
    }
    summary.Level = AllowanceLevel(summary.ThisPeriod.Both(), summary.Settings.Allowance);
    summary.SharePercent = AllowanceShare(summary.ThisPeriod.Both(), summary.Settings.Allowance);
    return summary;
}

TUsageStatus TUsageRecorder::Status() const {
    TUsageStatus status;
    status.Notice = notice_;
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
        for (const auto& [day, totals] : track.pending) {
            octets += totals.Both();
        }
    }
    return octets;
}
