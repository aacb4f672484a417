// The stored usage of every interface: one SQLite file in WAL mode, created
// readable and writable by its owner only (on Windows the user's own data
// folder keeps it private). It holds per interface its days (kept for good),
// its local hours (kept HourDaysKept days), the settings of its month
// period, the allowance levels already notified per period, and the last
// counters a flush saw, for counting across restarts (UsageCatchUp.h).
//
// Octets are unsigned 64-bit in memory and SQLite's signed 64-bit integers
// on disk; a day of one interface stays far below 2^63. Counters keep all
// 64 bits: they are stored as the signed integer of the same bits.
//
// Open never throws: a damaged file or one that is not ours is moved aside
// under a name with the date and time and a fresh one started; a file of a
// newer schema opens read-only. Its result says what happened. The other
// operations throw TSqliteError (a full disk, a lost file), and a failed
// write leaves the file as it was. One store belongs to one thread.
#pragma once

#include "SqliteDatabase.h"
#include "UsageCalendar.h"
#include "UsageSummary.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The counters of one interface as last seen, and where and when.
struct TCounterMark {
    std::string BootIdentity;
    std::uint32_t InterfaceIndex = 0;
    std::uint64_t In = 0;
    std::uint64_t Out = 0;
    // Kept to the millisecond.
    std::chrono::system_clock::time_point At;
    friend bool operator==(const TCounterMark&, const TCounterMark&) = default;
};

// Local hours are kept for today and the days before it up to this many
// days in all; a flush drops older ones.
inline constexpr int HourDaysKept = 32;

// What one flush adds for one interface.
struct TInterfaceBatch {
    std::string Identity;
    // Written when set: the latest name and description.
    std::optional<std::string> Name;
    std::optional<std::string> Description;
    std::optional<TInterfaceSettings> Settings;
    std::map<TDay, TUsageTotals> Days;
    // Added to the hours as Days to the days; the caller keeps both in step.
    std::map<TLocalHour, TUsageTotals> Hours;
    // Replaces the stored counters when set.
    std::optional<TCounterMark> Mark;
};

// One stored day, or local hour, of one interface, as the export lists it.
struct TStoredDay {
    TDay Day;
    // Only for hours: 0-23.
    unsigned Hour = 0;
    std::string Identity;
    std::string Name;
    TUsageTotals Totals;
};

// An interface the store knows.
struct TStoredInterface {
    std::string Identity;
    std::string Name;
    std::string Description;
    TInterfaceSettings Settings;
    // The store's own key of it, as THourRow gives it.
    std::int64_t RowId = 0;
};

// A kept hour of an interface, keyed by TStoredInterface::RowId.
struct THourRow {
    std::int64_t InterfaceRowId = 0;
    TDay Day;
    unsigned Hour = 0;
    TUsageTotals Totals;
};

enum class TRowOrder {
    ByTime,      // by day (and hour), then identity
    ByInterface, // by identity, then day (and hour)
};

enum class TStoreState {
    Closed,   // not open, or the last open failed
    Writable, // open and current
    ReadOnly, // written by a newer Ostrel: read, never written
};

struct TStoreOpenResult {
    TStoreState State = TStoreState::Closed;
    // Empty, or what the user should know: the reason of a failure, the
    // name a damaged file was moved to, a newer version.
    std::string Message;
    // Where a damaged file went, when it was moved aside.
    std::filesystem::path MovedAside;
};

class TUsageStore {
public:
    static constexpr int SchemaVersion = 3;
    // PRAGMA application_id of our files ("Ostr"), set from version 1 on.
    static constexpr std::int32_t ApplicationId = 0x4F737472;

    explicit TUsageStore(std::filesystem::path file);
    ~TUsageStore();
    TUsageStore(const TUsageStore&) = delete;
    TUsageStore& operator=(const TUsageStore&) = delete;

    // Opens the file, creating it and its folder when missing, and brings
    // an older schema up to date. Opening an open store closes it first.
    TStoreOpenResult Open();
    void Close();
    TStoreState State() const { return state_; }
    const std::filesystem::path& File() const { return file_; }

    // Adds every batch in one transaction; nothing is written when it throws.
    // With `hoursFrom`, hours of earlier days go in the same transaction
    // (done once per date a connection is given).
    void Write(const std::vector<TInterfaceBatch>& batches,
               std::optional<TDay> hoursFrom = std::nullopt);

    // Defaults for an identity the store does not know.
    TInterfaceSettings Settings(const std::string& identity);
    void SetSettings(const std::string& identity, const TInterfaceSettings& settings);

    // The stored days of one identity within [first, end), by day.
    std::map<TDay, TUsageTotals> Days(const std::string& identity, TDay first, TDay end);
    // The stored days of every identity within [first, end).
    std::unordered_map<std::string, std::map<TDay, TUsageTotals>> DaysOfAll(TDay first, TDay end);
    // The 24 hours of one local date of one identity; 0 where none is kept.
    std::array<TUsageTotals, 24> Hours(const std::string& identity, TDay day);
    // Every stored day, or every kept hour, of every interface.
    void ForEachDay(const std::function<void(const TStoredDay&)>& visit,
                    TRowOrder order = TRowOrder::ByTime);
    void ForEachHour(const std::function<void(const TStoredDay&)>& visit,
                     TRowOrder order = TRowOrder::ByTime);
    // Every kept hour in the order the file holds them: the fastest read,
    // for exports that sort on their own.
    void ForEachHourRow(const std::function<void(const THourRow&)>& visit);
    // Every interface, by identity.
    std::vector<TStoredInterface> Interfaces();

    // The counters the last flush saw of an identity, if any.
    std::optional<TCounterMark> CounterMark(const std::string& identity);
    // The boot of the newest counters stored; empty when none are.
    std::string LatestBootIdentity();

    // The highest allowance level (a percentage: 90, 100) already notified
    // for the period that begins on `periodFirst`; 0 for none.
    unsigned NotifiedPercent(const std::string& identity, TDay periodFirst);
    void SetNotifiedPercent(const std::string& identity, TDay periodFirst, unsigned percent);

    // The connection, for checks and tests (PRAGMA integrity_check).
    TSqliteDatabase& Database() { return database_; }

private:
    struct TStatements;
    TStoreOpenResult OpenExisting();
    void MoveAside(TStoreOpenResult& result, const std::string& reason);
    void Prepare();
    void Migrate(int fromVersion);
    std::int64_t InterfaceId(const TInterfaceBatch& batch,
                             std::unordered_map<std::string, std::int64_t>& added);
    void ForEachRow(TSqliteStatement& select, bool hours,
                    const std::function<void(const TStoredDay&)>& visit);

    std::filesystem::path file_;
    TSqliteDatabase database_;
    TStoreState state_ = TStoreState::Closed;
    std::unique_ptr<TStatements> statements_;
    // Identity -> interface row id, for rows this connection has seen.
    std::unordered_map<std::string, std::int64_t> interfaceIds_;
    // The `hoursFrom` of the last prune of old hours.
    std::optional<TDay> prunedBefore_;
};
