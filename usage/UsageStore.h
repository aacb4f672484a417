// The stored daily usage of every interface: one SQLite file in WAL mode,
// created readable and writable by its owner only (on Windows the user's
// own data folder keeps it private).
//
// Octets are unsigned 64-bit in memory and SQLite's signed 64-bit integers
// on disk; a day of one interface stays far below 2^63.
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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What one flush adds for one interface.
struct TInterfaceBatch {
    std::string Identity;
    // Written when set: the latest name and description.
    std::optional<std::string> Name;
    std::optional<std::string> Description;
    std::optional<TInterfaceSettings> Settings;
    std::map<TDay, TUsageTotals> Days;
};

// One stored day of one interface, as the export lists it.
struct TStoredDay {
    TDay Day;
    std::string Identity;
    std::string Name;
    TUsageTotals Totals;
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
    static constexpr int SchemaVersion = 2;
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
    void Write(const std::vector<TInterfaceBatch>& batches);

    // Defaults for an identity the store does not know.
    TInterfaceSettings Settings(const std::string& identity);
    void SetSettings(const std::string& identity, const TInterfaceSettings& settings);

    // The stored days of one identity within [first, end), by day.
    std::map<TDay, TUsageTotals> Days(const std::string& identity, TDay first, TDay end);
    // Every stored day of every interface, by day and then identity.
    void ForEachDay(const std::function<void(const TStoredDay&)>& visit);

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

    std::filesystem::path file_;
    TSqliteDatabase database_;
    TStoreState state_ = TStoreState::Closed;
    std::unique_ptr<TStatements> statements_;
    // Identity -> interface row id, for rows this connection has seen.
    std::unordered_map<std::string, std::int64_t> interfaceIds_;
};
