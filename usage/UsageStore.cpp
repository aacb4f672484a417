#include "UsageStore.h"

#include "SqliteStatement.h"
#include "SqliteTransaction.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// A file that is not ours to write: moved aside like a damaged one.
struct TForeignFile {
    std::string Reason;
};

// A path as UTF-8 for messages; path::string() would convert to the ANSI
// code page on Windows and fail on names it cannot hold.
std::string PathText(const fs::path& file) {
    const std::u8string utf8 = file.u8string();
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}

// Creates `file` empty with owner-only permissions when it is missing, so
// that SQLite opens an existing file and gives its -wal and -shm files the
// same mode. Returns the reason of a failure, or an empty text.
std::string CreateOwnerOnly(const fs::path& file) {
    std::error_code error;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), error);
        if (error) {
            return "cannot create the folder " + PathText(file.parent_path()) + ": " +
                   error.message();
        }
    }
    if (!fs::exists(file, error)) {
        errno = 0;
        // std::ofstream takes the path as it is (wide on Windows); the C
        // library's open sets errno for the reason.
        std::ofstream created(file, std::ios::binary | std::ios::app);
        if (!created) {
            return "cannot create " + PathText(file) + ": " +
                   (errno ? std::strerror(errno) : "unknown reason");
        }
    }
    // Also narrows a file that an earlier build left readable by others.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    error);
    return {};
}

fs::path SidecarFile(const fs::path& file, const char* suffix) {
    fs::path sidecar = file;
    sidecar += suffix;
    return sidecar;
}

std::int64_t Stored(std::uint64_t octets) {
    return static_cast<std::int64_t>(octets);
}
std::uint64_t Loaded(std::int64_t octets) {
    return octets < 0 ? 0 : static_cast<std::uint64_t>(octets);
}
} // namespace

struct TUsageStore::TStatements {
    explicit TStatements(TSqliteDatabase& database)
        : upsertInterface(database, R"(
            INSERT INTO interface(identity, name, description)
            VALUES (?1, coalesce(?2, ''), coalesce(?3, ''))
            ON CONFLICT(identity) DO UPDATE
            SET name = coalesce(?2, name), description = coalesce(?3, description)
            RETURNING id)"),
          addDay(database, R"(
            INSERT INTO day_usage(interface_id, day, octets_in, octets_out)
            VALUES (?1, ?2, ?3, ?4)
            ON CONFLICT(interface_id, day) DO UPDATE
            SET octets_in = octets_in + excluded.octets_in,
                octets_out = octets_out + excluded.octets_out)"),
          settings(database, "SELECT billing_day, allowance FROM interface WHERE identity = ?1"),
          setSettings(database, R"(
            INSERT INTO interface(identity, billing_day, allowance) VALUES (?1, ?2, ?3)
            ON CONFLICT(identity) DO UPDATE
            SET billing_day = excluded.billing_day, allowance = excluded.allowance)"),
          days(database, R"(
            SELECT day, octets_in, octets_out FROM day_usage
            JOIN interface ON interface.id = day_usage.interface_id
            WHERE identity = ?1 AND day >= ?2 AND day < ?3 ORDER BY day)"),
          everyDay(database, R"(
            SELECT day, identity, name, octets_in, octets_out FROM day_usage
            JOIN interface ON interface.id = day_usage.interface_id
            ORDER BY day, identity)") {}
    TSqliteStatement upsertInterface;
    TSqliteStatement addDay;
    TSqliteStatement settings;
    TSqliteStatement setSettings;
    TSqliteStatement days;
    TSqliteStatement everyDay;
};

TUsageStore::TUsageStore(fs::path file) : file_(std::move(file)) {}

TUsageStore::~TUsageStore() {
    Close();
}

void TUsageStore::Close() {
    statements_.reset();
    database_.Close();
    interfaceIds_.clear();
    state_ = TStoreState::Closed;
}

TStoreOpenResult TUsageStore::Open() {
    Close();
    TStoreOpenResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (std::string failure = CreateOwnerOnly(file_); !failure.empty()) {
            result.Message = failure;
            return result;
        }
        try {
            const TStoreOpenResult opened = OpenExisting();
            result.State = opened.State;
            if (!opened.Message.empty()) {
                result.Message += (result.Message.empty() ? "" : "; ") + opened.Message;
            }
            return result;
        } catch (const TForeignFile& foreign) {
            MoveAside(result, foreign.Reason);
        } catch (const TSqliteError& error) {
            if (error.Code != SQLITE_CORRUPT && error.Code != SQLITE_NOTADB) {
                Close();
                result.Message = PathText(file_) + ": " + error.what();
                return result;
            }
            MoveAside(result, error.what());
        }
        if (result.MovedAside.empty()) {
            return result;
        }
    }
    return result;
}

TStoreOpenResult TUsageStore::OpenExisting() {
    TStoreOpenResult result;
    database_ = TSqliteDatabase(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    database_.SetBusyTimeout(std::chrono::milliseconds(2000));

    const std::int64_t applicationId = database_.QueryInteger("PRAGMA application_id");
    const std::int64_t version = database_.QueryInteger("PRAGMA user_version");
    const std::int64_t objects = database_.QueryInteger("SELECT count(*) FROM sqlite_schema");
    const bool empty = applicationId == 0 && version == 0 && objects == 0;
    if (!empty && applicationId != ApplicationId) {
        throw TForeignFile{"not an Ostrel usage database"};
    }
    {
        TSqliteStatement check = database_.Prepare("PRAGMA quick_check");
        if (!check.Step() || check.ColumnText(0) != "ok") {
            throw TForeignFile{"damaged: " + check.ColumnText(0)};
        }
    }
    if (version > SchemaVersion) {
        database_.Execute("PRAGMA query_only = ON");
        statements_ = std::make_unique<TStatements>(database_);
        state_ = TStoreState::ReadOnly;
        result.State = state_;
        result.Message = "written by a newer version of Ostrel (schema " + std::to_string(version) +
                         ", this one knows " + std::to_string(SchemaVersion) + "): read-only";
        return result;
    }
    // WAL: readers never wait for the writer, and a commit is one append.
    // NORMAL syncs at checkpoints only; a crash of the program loses nothing
    // committed, a power cut at most the last commits.
    database_.Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    if (version < SchemaVersion) {
        Migrate(static_cast<int>(version));
    }
    statements_ = std::make_unique<TStatements>(database_);
    state_ = TStoreState::Writable;
    result.State = state_;
    return result;
}

void TUsageStore::Migrate(int fromVersion) {
    TSqliteTransaction transaction(database_);
    // Another process may have migrated since the version was read.
    int version = static_cast<int>(database_.QueryInteger("PRAGMA user_version"));
    if (version != fromVersion && version >= SchemaVersion) {
        return;
    }
    const std::string stampOurs = "PRAGMA application_id = " + std::to_string(ApplicationId);
    if (version == 0) {
        // Version 1: day totals keyed by the identity text, nothing else.
        database_.Execute(R"(
            CREATE TABLE usage(
                identity TEXT NOT NULL,
                day TEXT NOT NULL,
                octets_in INTEGER NOT NULL,
                octets_out INTEGER NOT NULL,
                PRIMARY KEY(identity, day));
            PRAGMA user_version = 1;)");
        database_.Execute(stampOurs);
        version = 1;
    }
    if (version == 1) {
        // Version 2: interfaces get a row of their own with a name for
        // display and the settings of their month period.
        database_.Execute(R"(
            CREATE TABLE interface(
                id INTEGER PRIMARY KEY,
                identity TEXT NOT NULL UNIQUE,
                name TEXT NOT NULL DEFAULT '',
                description TEXT NOT NULL DEFAULT '',
                billing_day INTEGER NOT NULL DEFAULT 1 CHECK(billing_day BETWEEN 1 AND 28),
                allowance INTEGER CHECK(allowance IS NULL OR allowance > 0));
            CREATE TABLE day_usage(
                interface_id INTEGER NOT NULL REFERENCES interface(id),
                day TEXT NOT NULL,
                octets_in INTEGER NOT NULL DEFAULT 0,
                octets_out INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY(interface_id, day)) WITHOUT ROWID;
            INSERT INTO interface(identity, name) SELECT DISTINCT identity, identity FROM usage;
            INSERT INTO day_usage(interface_id, day, octets_in, octets_out)
                SELECT interface.id, usage.day, usage.octets_in, usage.octets_out
                FROM usage JOIN interface ON interface.identity = usage.identity;
            DROP TABLE usage;
            PRAGMA user_version = 2;)");
        version = 2;
    }
    transaction.Commit();
}

void TUsageStore::MoveAside(TStoreOpenResult& result, const std::string& reason) {
    // Windows renames no open file.
    Close();
    const std::string stamp = LocalStampText(std::chrono::system_clock::now());
    fs::path aside;
    std::error_code error;
    for (int n = 0;; ++n) {
        fs::path name = file_.stem();
        name += ".damaged-";
        name += stamp;
        if (n > 0) {
            name += "-";
            name += std::to_string(n);
        }
        name += file_.extension();
        aside = file_.parent_path() / name;
        if (!fs::exists(aside, error)) {
            break;
        }
    }
    fs::rename(file_, aside, error);
    if (error) {
        result.Message = PathText(file_) + " is unusable (" + reason +
                         ") and could not be moved aside: " + error.message();
        result.MovedAside.clear();
        return;
    }
    // The log belongs to the old file; left in place, SQLite would replay
    // it into the fresh one.
    std::error_code ignored;
    if (fs::exists(SidecarFile(file_, "-wal"), ignored)) {
        fs::rename(SidecarFile(file_, "-wal"), SidecarFile(aside, "-wal"), ignored);
    }
    fs::remove(SidecarFile(file_, "-shm"), ignored);
    fs::remove(SidecarFile(file_, "-journal"), ignored);
    result.MovedAside = aside;
    result.Message = PathText(file_) + " was unusable (" + reason + "); moved to " +
                     PathText(aside.filename()) + " and a fresh one started";
}

std::int64_t TUsageStore::InterfaceId(const TInterfaceBatch& batch,
                                      std::unordered_map<std::string, std::int64_t>& added) {
    if (!batch.Name && !batch.Description) {
        if (auto known = interfaceIds_.find(batch.Identity); known != interfaceIds_.end()) {
            return known->second;
        }
        if (auto known = added.find(batch.Identity); known != added.end()) {
            return known->second;
        }
    }
    TSqliteStatement& upsert = statements_->upsertInterface;
    upsert.Bind(1, batch.Identity);
    batch.Name ? upsert.Bind(2, *batch.Name) : upsert.BindNull(2);
    batch.Description ? upsert.Bind(3, *batch.Description) : upsert.BindNull(3);
    upsert.Step();
    const std::int64_t id = upsert.ColumnInt64(0);
    upsert.Reset();
    added[batch.Identity] = id;
    return id;
}

void TUsageStore::Write(const std::vector<TInterfaceBatch>& batches) {
    if (state_ != TStoreState::Writable) {
        throw TSqliteError(SQLITE_READONLY, "the usage database is not open for writing");
    }
    std::unordered_map<std::string, std::int64_t> added;
    TSqliteTransaction transaction(database_);
    for (const TInterfaceBatch& batch : batches) {
        const std::int64_t id = InterfaceId(batch, added);
        if (batch.Settings) {
            TSqliteStatement& set = statements_->setSettings;
            set.Bind(1, batch.Identity).Bind(2, std::int64_t{batch.Settings->BillingDay});
            batch.Settings->Allowance ? set.Bind(3, Stored(*batch.Settings->Allowance))
                                      : set.BindNull(3);
            set.Run();
        }
        TSqliteStatement& addDay = statements_->addDay;
        for (const auto& [day, totals] : batch.Days) {
            addDay.Bind(1, id).Bind(2, DayText(day)).Bind(3, Stored(totals.In));
            addDay.Bind(4, Stored(totals.Out)).Run();
        }
    }
    transaction.Commit();
    interfaceIds_.merge(added);
}

TInterfaceSettings TUsageStore::Settings(const std::string& identity) {
    TInterfaceSettings settings;
    if (state_ == TStoreState::Closed) {
        return settings;
    }
    TSqliteStatement& select = statements_->settings;
    select.Bind(1, identity);
    if (select.Step()) {
        settings.BillingDay = static_cast<unsigned>(select.ColumnInt64(0));
        if (!select.ColumnIsNull(1)) {
            settings.Allowance = Loaded(select.ColumnInt64(1));
        }
    }
    select.Reset();
    return settings;
}

void TUsageStore::SetSettings(const std::string& identity, const TInterfaceSettings& settings) {
    TInterfaceBatch batch;
    batch.Identity = identity;
    batch.Settings = settings;
    Write({batch});
}

std::map<TDay, TUsageTotals> TUsageStore::Days(const std::string& identity, TDay first, TDay end) {
    std::map<TDay, TUsageTotals> days;
    if (state_ == TStoreState::Closed) {
        return days;
    }
    TSqliteStatement& select = statements_->days;
    select.Bind(1, identity).Bind(2, DayText(first)).Bind(3, DayText(end));
    while (select.Step()) {
        if (const std::optional<TDay> day = ParseDayText(select.ColumnText(0))) {
            days[*day] +=
                TUsageTotals{Loaded(select.ColumnInt64(1)), Loaded(select.ColumnInt64(2))};
        }
    }
    select.Reset();
    return days;
}

void TUsageStore::ForEachDay(const std::function<void(const TStoredDay&)>& visit) {
    if (state_ == TStoreState::Closed) {
        return;
    }
    TSqliteStatement& select = statements_->everyDay;
    TStoredDay row;
    try {
        while (select.Step()) {
            if (const std::optional<TDay> day = ParseDayText(select.ColumnText(0))) {
                row.Day = *day;
                row.Identity = select.ColumnText(1);
                row.Name = select.ColumnText(2);
                row.Totals = {Loaded(select.ColumnInt64(3)), Loaded(select.ColumnInt64(4))};
                visit(row);
            }
        }
    } catch (...) {
        select.Reset();
        throw;
    }
    select.Reset();
}
