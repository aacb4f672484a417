// Counts what every interface carries, per local day and hour, and keeps it
// in the usage store: the window hands it one sample per interface each
// polling pass and asks it for the figures of the usage page.
//
// A pass costs no disk access: deltas go to in-memory totals of the local
// hour of the pass; they are written in one transaction every FlushInterval
// of monotonic time, when the local day changes, and at Close. A failed
// write keeps them in memory and is tried again at the next flush time.
// Every flush also keeps each interface's last counters with the boot they
// belong to (SetBootIdentity).
//
// Counting across absences (UsageCatchUp.h): an interface first seen by a
// recording window is compared with the counters the store kept of it, and
// one that comes back after missing passes with those it had; what the
// rules let count is put on the local hours (or, before the hours kept,
// the local days) between the two, in proportion to the time on each. Why
// anything was or was not counted is in TakeNotes().
//
// Only one window records a file. The caller holds the lock that says so
// (the window uses QLockFile) and tells the recorder with SetRecording;
// without it the recorder follows the counters but counts nothing, and the
// page shows what the other window has stored.
//
// Runs on one thread (LocalDay uses std::localtime). Never throws from its
// operations: failures are in Status().
#pragma once

#include "UsageCalendar.h"
#include "UsageCatchUp.h"
#include "UsageOverview.h"
#include "UsageStore.h"
#include "UsageSummary.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One interface in one pass. The texts need to live for the call only.
struct TUsageSample {
    // Known again across restarts: Linux, the permanent hardware address
    // when the interface has one, else its name; Windows, its GUID.
    std::string_view Identity;
    std::string_view Name;
    std::string_view Description;
    std::uint64_t InOctets = 0;
    std::uint64_t OutOctets = 0;
    // 0 when the link does not say.
    std::uint64_t BitsPerSecond = 0;
    // The system's index: a deleted and re-made interface gets another one.
    std::uint32_t InterfaceIndex = 0;
};

class TUsageRecorder {
public:
    static constexpr std::chrono::seconds FlushInterval{60};

    explicit TUsageRecorder(std::filesystem::path file);
    // Closes (and so flushes) when still open.
    ~TUsageRecorder();
    TUsageRecorder(const TUsageRecorder&) = delete;
    TUsageRecorder& operator=(const TUsageRecorder&) = delete;

    // Opens the store; `holdsLock` as for SetRecording. Returns what the
    // user should know (empty when all is well), to be shown and printed.
    std::string Open(bool holdsLock);
    // The boot the counters belong to, before the first pass; empty (the
    // default) for a boot not known, which never counts across absences.
    void SetBootIdentity(std::string identity) { bootIdentity_ = std::move(identity); }
    // Writes what is in memory and closes the store.
    void Close();

    // Takes over recording (the caller has just got the lock) or gives it up
    // (after a flush). Counting starts from the counters of the last pass.
    void SetRecording(bool holdsLock);
    bool IsRecording() const { return recording_; }

    // One polling pass. `monotonic` times the counters; `wallClock` gives
    // the day. A second sample of an identity within one pass is ignored.
    void Record(std::span<const TUsageSample> samples,
                std::chrono::steady_clock::time_point monotonic,
                std::chrono::system_clock::time_point wallClock);
    // Writes what is in memory now; false when it could not (Status says
    // why) or when another window records.
    bool Flush();

    // Stored and in-memory figures, for the local day of `now`.
    TUsageSummary Summary(const std::string& identity, std::chrono::system_clock::time_point now);
    // Every interface the store knows or this run has seen, by identity.
    std::vector<TInterfaceOverview> Overview(std::chrono::system_clock::time_point now);
    // The 24 local hours of one date of one interface, stored and in memory.
    std::array<TUsageTotals, 24> DayHours(const std::string& identity, TDay day);
    // What the passes since the last call had to say about counting across
    // absences, one line per reason, for the log.
    std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }
    TInterfaceSettings Settings(const std::string& identity);
    // Written at once when possible, else with the next flush.
    void SetSettings(const std::string& identity, const TInterfaceSettings& settings);

    TUsageStatus Status() const;
    TUsageStore& Store() { return store_; }

    // Octets counted and not yet written, both directions, every interface.
    std::uint64_t PendingOctets() const;

private:
    struct TTrack {
        std::uint64_t lastIn = 0;
        std::uint64_t lastOut = 0;
        std::chrono::steady_clock::time_point lastTime;
        std::chrono::system_clock::time_point lastWall;
        std::uint32_t lastIndex = 0;
        std::uint64_t lastPass = 0;
        bool counting = false;
        // Counters seen by a recording pass since the last flush.
        bool markDirty = false;
        std::string name;
        std::string description;
        bool namesWritten = false;
        // By local hour, the current one last.
        std::vector<std::pair<TLocalHour, TUsageTotals>> pending;
        // Counted across an absence on days before the hours kept.
        std::map<TDay, TUsageTotals> pendingDays;
        std::optional<TInterfaceSettings> pendingSettings;
    };
    struct TIdentityHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    void NoteFailure(const std::string& reason);
    TLocalHour HourOf(std::chrono::system_clock::time_point wallClock);
    bool EnsureOpen();
    static void AddPending(TTrack& track, const TLocalHour& hour, const TUsageTotals& delta);
    // Counts what the rules let count of an absence; returns the verdict.
    TCatchUpVerdict CatchUpAbsence(TTrack& track, const std::string& identity,
                                   const TUsageSample& sample,
                                   std::chrono::system_clock::time_point wallClock);
    void Spread(TTrack& track, std::chrono::system_clock::time_point from,
                std::chrono::system_clock::time_point to, const TUsageTotals& growth);
    static std::map<TDay, TUsageTotals> PendingDays(const TTrack& track);
    static std::uint64_t PendingOctetsOf(const TTrack& track);

    TUsageStore store_;
    std::unordered_map<std::string, TTrack, TIdentityHash, std::equal_to<>> tracks_;
    std::uint64_t pass_ = 0;
    bool open_ = false;
    bool recording_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastFlush_;
    std::optional<TLocalHour> lastHour_;
    // The local hour of the last minute asked about: every zone's offset is
    // whole minutes, so an hour never changes within one.
    std::optional<std::pair<std::chrono::sys_time<std::chrono::minutes>, TLocalHour>> minuteHour_;
    // The stretches of the last absence spread: after a restart most
    // interfaces share one.
    std::optional<std::pair<std::chrono::sys_seconds, std::chrono::sys_seconds>> stretchesOf_;
    std::vector<TLocalStretch> stretches_;
    std::string bootIdentity_;
    std::vector<std::string> notes_;
    std::string failure_;
    std::string notice_;
};
