// Counts what every interface carries, per local day, and keeps it in the
// usage store: the window hands it one sample per interface each polling
// pass and asks it for the figures of the usage page.
//
// A pass costs no disk access: deltas go to in-memory totals of the local
// day of the pass; they are written in one transaction every FlushInterval
// of monotonic time, when the local day changes, and at Close. A failed
// write keeps them in memory and is tried again at the next flush time.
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
#include "UsageStore.h"
#include "UsageSummary.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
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
        std::uint64_t lastPass = 0;
        bool counting = false;
        std::string name;
        std::string description;
        bool namesWritten = false;
        std::vector<std::pair<TDay, TUsageTotals>> pending;
        std::optional<TInterfaceSettings> pendingSettings;
    };
    struct TIdentityHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    void NoteFailure(const std::string& reason);
    TDay DayOf(std::chrono::system_clock::time_point wallClock);
    bool EnsureOpen();

    TUsageStore store_;
    std::unordered_map<std::string, TTrack, TIdentityHash, std::equal_to<>> tracks_;
    std::uint64_t pass_ = 0;
    bool open_ = false;
    bool recording_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastFlush_;
    std::optional<TDay> lastDay_;
    // The local day of the last minute asked about: every zone's offset is
    // whole minutes, so a day never changes within one.
    std::optional<std::pair<std::chrono::sys_time<std::chrono::minutes>, TDay>> minuteDay_;
    std::string failure_;
    std::string notice_;
};
