/*
 * Keeps usage in one SQLite file: octets per interface, day and hour, the settings, the last
 * counters seen and the allowance levels notified. Open creates or checks the file, moves an
 * unusable one aside, brings an older schema up to date and prepares the statements the other
 * methods share; until then reads return empty results and writes throw. Write puts a whole set of
 * batches into one transaction and adds to the totals already there. Ids learned in a transaction
 * enter interfaceIds_ only after its commit, and Close drops what belongs to the file.
 */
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
    // OpenExisting throws this and Open catches it apart from TSqliteError, because no SQLite call
    // has failed. The text goes into the message about the move.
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
        // Cleared so that an old value is not given as the reason; if it is still 0 after a
        // failure, the text is "unknown reason".
        errno = 0;
        // std::ofstream takes the path as it is (wide on Windows); the C
        // library's open sets errno for the reason.
        std::ofstream created(file, std::ios::binary | std::ios::app);
        // The file is opened to append, which truncates nothing if another process created and
        // filled it after the check above.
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
    // The suffix joins the file name itself, so usage.db becomes usage.db-wal; the / operator
    // would add a path component.
    sidecar += suffix;
    return sidecar;
}

std::int64_t Stored(std::uint64_t octets) {
    // SQLite integers are signed with 64 bits, so amounts up to 2^63 - 1 keep their value.
    return static_cast<std::int64_t>(octets);
}
std::uint64_t Loaded(std::int64_t octets) {
    // A negative total cannot be a real amount and reads as 0: -5 gives 0, 5 gives 5.
    return octets < 0 ? 0 : static_cast<std::uint64_t>(octets);
}
// Counters keep their bits: the top half of the range reads back negative.
std::int64_t CounterBits(std::uint64_t counter) {
    return static_cast<std::int64_t>(counter);
}
// The reverse of CounterBits: a counter of 2^64 - 1 is stored as -1 and comes back whole. Loaded
// would turn it into 0, so counters and totals must not swap their reading helpers.
std::uint64_t CounterOf(std::int64_t bits) {
    return static_cast<std::uint64_t>(bits);
}
// Whole milliseconds since the clock's epoch. The rest is cut off, so a present-day time read back
// can be up to a millisecond earlier.
std::int64_t Milliseconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}
} // namespace

// The prepared statements of one open file. Preparing needs the tables in place, so this is made
// after Migrate, and it has to go before the database closes. Day ranges compare as text in SQL,
// so DayText must give texts that sort in the order of the dates.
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
            SELECT day, 0, identity, name, octets_in, octets_out FROM day_usage
            JOIN interface ON interface.id = day_usage.interface_id
            ORDER BY day, identity)"),
          everyDayByInterface(database, R"(
            SELECT day, 0, identity, name, octets_in, octets_out FROM interface
            JOIN day_usage ON day_usage.interface_id = interface.id
            ORDER BY identity, day)"),
          // CROSS JOIN keeps the interfaces outside: a range of the key per
          // interface, not a scan of every day ever stored.
          daysOfAll(database, R"(
            SELECT identity, day, octets_in, octets_out FROM interface
            CROSS JOIN day_usage ON day_usage.interface_id = interface.id
            WHERE day >= ?1 AND day < ?2)"),
          addHour(database, R"(
            INSERT INTO hour_usage(interface_id, day, hour, octets_in, octets_out)
            VALUES (?1, ?2, ?3, ?4, ?5)
            ON CONFLICT(interface_id, day, hour) DO UPDATE
            SET octets_in = octets_in + excluded.octets_in,
                octets_out = octets_out + excluded.octets_out)"),
          hours(database, R"(
            SELECT hour, octets_in, octets_out FROM hour_usage
            JOIN interface ON interface.id = hour_usage.interface_id
            WHERE identity = ?1 AND day = ?2)"),
          everyHour(database, R"(
            SELECT day, hour, identity, name, octets_in, octets_out FROM hour_usage
            JOIN interface ON interface.id = hour_usage.interface_id
            ORDER BY day, hour, identity)"),
          everyHourByInterface(database, R"(
            SELECT day, hour, identity, name, octets_in, octets_out FROM interface
            JOIN hour_usage ON hour_usage.interface_id = interface.id
            ORDER BY identity, day, hour)"),
          pruneHours(database, R"(
            DELETE FROM hour_usage
            WHERE interface_id IN (SELECT id FROM interface) AND day < ?1)"),
          hourRows(database, R"(
            SELECT interface_id, day, hour, octets_in, octets_out FROM hour_usage)"),
          interfaces(database, R"(
            SELECT identity, name, description, billing_day, allowance, id FROM interface
            ORDER BY identity)"),
          setMark(database, R"(
            INSERT INTO counter_mark(interface_id, boot_id, if_index, octets_in, octets_out,
                                     seen_at)
            VALUES (?1, ?2, ?3, ?4, ?5, ?6)
            ON CONFLICT(interface_id) DO UPDATE
            SET boot_id = excluded.boot_id, if_index = excluded.if_index,
                octets_in = excluded.octets_in, octets_out = excluded.octets_out,
                seen_at = excluded.seen_at)"),
          mark(database, R"(
            SELECT boot_id, if_index, octets_in, octets_out, seen_at FROM counter_mark
            JOIN interface ON interface.id = counter_mark.interface_id
            WHERE identity = ?1)"),
          latestBoot(database, R"(
            SELECT boot_id FROM counter_mark ORDER BY seen_at DESC LIMIT 1)"),
          notified(database, R"(
            SELECT percent FROM allowance_notice
            JOIN interface ON interface.id = allowance_notice.interface_id
            WHERE identity = ?1 AND period_first = ?2)"),
          setNotified(database, R"(
            INSERT INTO allowance_notice(interface_id, period_first, percent)
            VALUES (?1, ?2, ?3)
            ON CONFLICT(interface_id, period_first) DO UPDATE SET percent = excluded.percent)") {}
    // A NULL name or description leaves the stored text alone and becomes an empty text in a new
    // row. RETURNING gives the id after an insert and an update alike.
    TSqliteStatement upsertInterface;
    // Adds to the totals of an existing row, as addHour does; setSettings, setMark and setNotified
    // replace what is there.
    TSqliteStatement addDay;
    TSqliteStatement settings;
    TSqliteStatement setSettings;
    TSqliteStatement days;
    // A constant 0 stands in the hour's column, so that ForEachRow reads day and hour rows by the
    // same column numbers.
    TSqliteStatement everyDay;
    TSqliteStatement everyDayByInterface;
    TSqliteStatement daysOfAll;
    TSqliteStatement addHour;
    TSqliteStatement hours;
    TSqliteStatement everyHour;
    TSqliteStatement everyHourByInterface;
    // Naming the interface ids lets SQLite use the primary key, which begins with interface_id,
    // for a range of days per interface in place of a full scan.
    TSqliteStatement pruneHours;
    // No join: the rows carry the interface's row id, which a caller can match with RowId from
    // Interfaces.
    TSqliteStatement hourRows;
    TSqliteStatement interfaces;
    TSqliteStatement setMark;
    TSqliteStatement mark;
    TSqliteStatement latestBoot;
    TSqliteStatement notified;
    TSqliteStatement setNotified;
};

namespace {
// Resets a statement however the reading ends.
class TResetAfter {
public:
    explicit TResetAfter(TSqliteStatement& statement) : statement_(statement) {}
    // Also runs when Step or a visitor throws. A select left unfinished would keep its read
    // transaction open and stop the log from being fully checkpointed.
    ~TResetAfter() { statement_.Reset(); }
    TResetAfter(const TResetAfter&) = delete;
    TResetAfter& operator=(const TResetAfter&) = delete;

private:
    TSqliteStatement& statement_;
};
} // namespace

TUsageStore::TUsageStore(fs::path file) : file_(std::move(file)) {}

TUsageStore::~TUsageStore() {
    Close();
}

void TUsageStore::Close() {
    // The statements go first, because SQLite cannot fully close a connection that still has some.
    statements_.reset();
    database_.Close();
    // The ids and the pruning cutoff hold for one file. The next Open may start a fresh one, in
    // which the same id can belong to another interface.
    interfaceIds_.clear();
    prunedBefore_.reset();
    state_ = TStoreState::Closed;
}

TStoreOpenResult TUsageStore::Open() {
    Close();
    TStoreOpenResult result;
    // The first attempt may find an unusable file and move it aside; the second then opens a fresh
    // one. A second unusable file ends the loop with the store closed.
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
            // Of SQLite's errors only these two let the file be moved. Others, such as a lock held
            // too long, leave it where it is and are reported.
            if (error.Code != SQLITE_CORRUPT && error.Code != SQLITE_NOTADB) {
                Close();
                result.Message = PathText(file_) + ": " + error.what();
                return result;
            }
            MoveAside(result, error.what());
        }
        // Empty means the rename failed: the file is still in the way, and a second attempt would
        // meet it again.
        if (result.MovedAside.empty()) {
            return result;
        }
    }
    return result;
}

TStoreOpenResult TUsageStore::OpenExisting() {
    TStoreOpenResult result;
    database_ = TSqliteDatabase(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A lock held by another process is waited for up to 2 seconds before SQLite reports the
    // database as busy.
    database_.SetBusyTimeout(std::chrono::milliseconds(2000));

    const std::int64_t applicationId = database_.QueryInteger("PRAGMA application_id");
    const std::int64_t version = database_.QueryInteger("PRAGMA user_version");
    const std::int64_t objects = database_.QueryInteger("SELECT count(*) FROM sqlite_schema");
    // A file just created has 0 for each of the three and is taken as ours to fill. A file with
    // tables but an application id of 0 is foreign.
    const bool empty = applicationId == 0 && version == 0 && objects == 0;
    if (!empty && applicationId != ApplicationId) {
        throw TForeignFile{"not an Ostrel usage database"};
    }
    {
        // quick_check gives a single row "ok" when it finds nothing, else rows of problems, the
        // first of which goes into the message. The block ends the statement, since SQLite refuses
        // to change to WAL while another read is in progress.
        TSqliteStatement check = database_.Prepare("PRAGMA quick_check");
        if (!check.Step() || check.ColumnText(0) != "ok") {
            throw TForeignFile{"damaged: " + check.ColumnText(0)};
        }
    }
    if (version > SchemaVersion) {
        // Makes SQLite refuse changes through this connection. The branch returns before the
        // journal mode is set, which would alter the newer file.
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
    // Set last: an exception before this leaves the state Closed, as Open's call of Close made it.
    state_ = TStoreState::Writable;
    result.State = state_;
    return result;
}

void TUsageStore::Migrate(int fromVersion) {
    // The steps and their version numbers share one transaction, so the file either arrives at the
    // last version or stays at the one it had. A version 1 file runs the second and third step, a
    // new one all three.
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
        // Stamped in the same transaction as the first table: a file with tables and no stamp
        // would count as foreign at the next open.
        database_.Execute(stampOurs);
        version = 1;
    }
    // Interfaces are inserted before the day rows that look up their ids, and the old table is
    // dropped after both copies. Two days of eth0 become two day rows and one interface row, which
    // is named eth0 until a batch brings its name.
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
    if (version == 2) {
        // Version 3: local hours, the counters last seen (to count what
        // flowed while Ostrel was closed), allowance levels notified.
        database_.Execute(R"(
            CREATE TABLE hour_usage(
                interface_id INTEGER NOT NULL REFERENCES interface(id),
                day TEXT NOT NULL,
                hour INTEGER NOT NULL CHECK(hour BETWEEN 0 AND 23),
                octets_in INTEGER NOT NULL DEFAULT 0,
                octets_out INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY(interface_id, day, hour)) WITHOUT ROWID;
            CREATE TABLE counter_mark(
                interface_id INTEGER PRIMARY KEY REFERENCES interface(id),
                boot_id TEXT NOT NULL,
                if_index INTEGER NOT NULL,
                octets_in INTEGER NOT NULL,
                octets_out INTEGER NOT NULL,
                seen_at INTEGER NOT NULL);
            CREATE TABLE allowance_notice(
                interface_id INTEGER NOT NULL REFERENCES interface(id),
                period_first TEXT NOT NULL,
                percent INTEGER NOT NULL CHECK(percent >= 0),
                PRIMARY KEY(interface_id, period_first)) WITHOUT ROWID;
            PRAGMA user_version = 3;)");
        version = 3;
    }
    transaction.Commit();
}

void TUsageStore::MoveAside(TStoreOpenResult& result, const std::string& reason) {
    // Windows renames no open file.
    Close();
    const std::string stamp = LocalStampText(std::chrono::system_clock::now());
    fs::path aside;
    std::error_code error;
    // Tries the name with the time stamp first, then with -1, -2 and so on: usage.db becomes
    // usage.damaged-STAMP.db, then usage.damaged-STAMP-1.db. On POSIX systems a rename replaces a
    // file of the same name, so an earlier copy would be lost.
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
    // The -shm file is an index that SQLite builds again from the log, so it need not be kept. A
    // rollback journal left under this name could be played back into the fresh file.
    fs::remove(SidecarFile(file_, "-shm"), ignored);
    fs::remove(SidecarFile(file_, "-journal"), ignored);
    result.MovedAside = aside;
    result.Message = PathText(file_) + " was unusable (" + reason + "); moved to " +
                     PathText(aside.filename()) + " and a fresh one started";
}

std::int64_t TUsageStore::InterfaceId(const TInterfaceBatch& batch,
                                      std::unordered_map<std::string, std::int64_t>& added) {
    // With no text to store, a known id spares the upsert. interfaceIds_ has ids from committed
    // transactions, added those of the current one, where the same identity may come again.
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
    // The id is read before the reset, and the reset comes before the commit, which fails while a
    // writing statement is in progress.
    upsert.Reset();
    added[batch.Identity] = id;
    return id;
}

void TUsageStore::Write(const std::vector<TInterfaceBatch>& batches,
                        std::optional<TDay> hoursFrom) {
    // A closed store has no statements and a read-only one must stay as it is; both give the same
    // error before anything is touched.
    if (state_ != TStoreState::Writable) {
        throw TSqliteError(SQLITE_READONLY, "the usage database is not open for writing");
    }
    // Kept apart from interfaceIds_ until the commit: after a rollback these ids may name rows
    // that do not exist.
    std::unordered_map<std::string, std::int64_t> added;
    TSqliteTransaction transaction(database_);
    // The recorder passes a cutoff with each flush, but it moves with the day, so the delete runs
    // only when it differs from the one last committed. Without a cutoff nothing is pruned.
    const bool prune = hoursFrom && hoursFrom != prunedBefore_;
    if (prune) {
        statements_->pruneHours.Bind(1, DayText(*hoursFrom)).Run();
    }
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
            // A row with 500 octets in and a batch with 200 gives 700. A batch written again after
            // a success would count twice, so the caller must drop it once Write returns.
            addDay.Bind(1, id).Bind(2, DayText(day)).Bind(3, Stored(totals.In));
            addDay.Bind(4, Stored(totals.Out)).Run();
        }
        TSqliteStatement& addHour = statements_->addHour;
        // The recorder puts the same octets into batch.Days as well, so day and hour rows must not
        // be added together.
        for (const auto& [hour, totals] : batch.Hours) {
            addHour.Bind(1, id).Bind(2, DayText(hour.Day)).Bind(3, std::int64_t{hour.Hour});
            addHour.Bind(4, Stored(totals.In)).Bind(5, Stored(totals.Out)).Run();
        }
        // Committed together with the octets counted up to this reading. A mark saved ahead of
        // them would lose octets after a crash, and one saved behind them would count them twice.
        if (const std::optional<TCounterMark>& mark = batch.Mark) {
            TSqliteStatement& setMark = statements_->setMark;
            setMark.Bind(1, id)
                .Bind(2, mark->BootIdentity)
                .Bind(3, std::int64_t{mark->InterfaceIndex});
            setMark.Bind(4, CounterBits(mark->In)).Bind(5, CounterBits(mark->Out));
            setMark.Bind(6, Milliseconds(mark->At)).Run();
        }
    }
    transaction.Commit();
    interfaceIds_.merge(added);
    if (prune) {
        prunedBefore_ = hoursFrom;
    }
}

TInterfaceSettings TUsageStore::Settings(const std::string& identity) {
    TInterfaceSettings settings;
    // A closed store, like an identity without a row, gives the default settings.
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
    // Goes through Write, which makes the row of a new identity and throws when the store is not
    // writable.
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
        // A day text that does not parse is passed over, so one odd row does not stop the rest
        // from being read.
        if (const std::optional<TDay> day = ParseDayText(select.ColumnText(0))) {
            days[*day] +=
                TUsageTotals{Loaded(select.ColumnInt64(1)), Loaded(select.ColumnInt64(2))};
        }
    }
    select.Reset();
    return days;
}

std::unordered_map<std::string, std::map<TDay, TUsageTotals>> TUsageStore::DaysOfAll(TDay first,
                                                                                     TDay end) {
    std::unordered_map<std::string, std::map<TDay, TUsageTotals>> all;
    if (state_ == TStoreState::Closed) {
        return all;
    }
    TSqliteStatement& select = statements_->daysOfAll;
    const TResetAfter reset(select);
    select.Bind(1, DayText(first)).Bind(2, DayText(end));
    while (select.Step()) {
        if (const std::optional<TDay> day = ParseDayText(select.ColumnText(1))) {
            all[select.ColumnText(0)][*day] +=
                TUsageTotals{Loaded(select.ColumnInt64(2)), Loaded(select.ColumnInt64(3))};
        }
    }
    return all;
}

std::array<TUsageTotals, 24> TUsageStore::Hours(const std::string& identity, TDay day) {
    std::array<TUsageTotals, 24> hours{};
    if (state_ == TStoreState::Closed) {
        return hours;
    }
    TSqliteStatement& select = statements_->hours;
    const TResetAfter reset(select);
    select.Bind(1, identity).Bind(2, DayText(day));
    while (select.Step()) {
        const std::int64_t hour = select.ColumnInt64(0);
        // Guards the array index whatever the file holds; the table's CHECK binds only files made
        // with this schema.
        if (hour >= 0 && hour < 24) {
            hours[static_cast<std::size_t>(hour)] +=
                TUsageTotals{Loaded(select.ColumnInt64(1)), Loaded(select.ColumnInt64(2))};
        }
    }
    return hours;
}

void TUsageStore::ForEachRow(TSqliteStatement& select, bool hours,
                             const std::function<void(const TStoredDay&)>& visit) {
    const TResetAfter reset(select);
    // One row object serves each visit and is changed for the next, so a visitor must copy what it
    // keeps. It must not reopen or close the store, nor start the same walk, since this statement
    // is still being stepped.
    TStoredDay row;
    std::string dayText;
    std::optional<TDay> day;
    while (select.Step()) {
        // Texts are copied only when they change from the row before.
        if (const std::string_view text = select.ColumnView(0); text != dayText) {
            dayText.assign(text);
            day = ParseDayText(text);
        }
        const std::int64_t hour = select.ColumnInt64(1);
        // day is empty at the start and after a text that does not parse, so further rows with
        // that text are skipped without parsing it again.
        if (!day || hour < 0 || hour > 23) {
            continue;
        }
        row.Day = *day;
        row.Hour = hours ? static_cast<unsigned>(hour) : 0;
        if (const std::string_view identity = select.ColumnView(2); identity != row.Identity) {
            row.Identity.assign(identity);
        }
        if (const std::string_view name = select.ColumnView(3); name != row.Name) {
            row.Name.assign(name);
        }
        row.Totals = {Loaded(select.ColumnInt64(4)), Loaded(select.ColumnInt64(5))};
        visit(row);
    }
}

void TUsageStore::ForEachDay(const std::function<void(const TStoredDay&)>& visit, TRowOrder order) {
    if (state_ == TStoreState::Closed) {
        return;
    }
    ForEachRow(order == TRowOrder::ByTime ? statements_->everyDay
                                          : statements_->everyDayByInterface,
               false, visit);
}

void TUsageStore::ForEachHour(const std::function<void(const TStoredDay&)>& visit,
                              TRowOrder order) {
    if (state_ == TStoreState::Closed) {
        return;
    }
    // The flag true keeps the hour column; ForEachDay passes false, and its rows have hour 0.
    ForEachRow(order == TRowOrder::ByTime ? statements_->everyHour
                                          : statements_->everyHourByInterface,
               true, visit);
}

std::vector<TStoredInterface> TUsageStore::Interfaces() {
    std::vector<TStoredInterface> interfaces;
    if (state_ == TStoreState::Closed) {
        return interfaces;
    }
    TSqliteStatement& select = statements_->interfaces;
    const TResetAfter reset(select);
    while (select.Step()) {
        TStoredInterface& stored = interfaces.emplace_back();
        stored.Identity = select.ColumnText(0);
        stored.Name = select.ColumnText(1);
        stored.Description = select.ColumnText(2);
        stored.Settings.BillingDay = static_cast<unsigned>(select.ColumnInt64(3));
        if (!select.ColumnIsNull(4)) {
            stored.Settings.Allowance = Loaded(select.ColumnInt64(4));
        }
        // Matches InterfaceRowId in the rows of ForEachHourRow, which joins the two without
        // comparing texts.
        stored.RowId = select.ColumnInt64(5);
    }
    return interfaces;
}

void TUsageStore::ForEachHourRow(const std::function<void(const THourRow&)>& visit) {
    if (state_ == TStoreState::Closed) {
        return;
    }
    TSqliteStatement& select = statements_->hourRows;
    const TResetAfter reset(select);
    THourRow row;
    std::string dayText;
    std::optional<TDay> day;
    // The query sets no order. The result is right in any, since the text is compared for each
    // row; rows that alternate between days only cost more parsing.
    while (select.Step()) {
        // Rows of one day come together: the text is read once per day.
        if (const std::string_view text = select.ColumnView(1); text != dayText) {
            dayText.assign(text);
            day = ParseDayText(text);
        }
        const std::int64_t hour = select.ColumnInt64(2);
        if (!day || hour < 0 || hour > 23) {
            continue;
        }
        row.InterfaceRowId = select.ColumnInt64(0);
        row.Day = *day;
        row.Hour = static_cast<unsigned>(hour);
        row.Totals = {Loaded(select.ColumnInt64(3)), Loaded(select.ColumnInt64(4))};
        visit(row);
    }
}

std::optional<TCounterMark> TUsageStore::CounterMark(const std::string& identity) {
    if (state_ == TStoreState::Closed) {
        return std::nullopt;
    }
    TSqliteStatement& select = statements_->mark;
    const TResetAfter reset(select);
    select.Bind(1, identity);
    // No row means no mark was written for this identity, and the recorder then starts from a new
    // baseline.
    if (!select.Step()) {
        return std::nullopt;
    }
    TCounterMark mark;
    mark.BootIdentity = select.ColumnText(0);
    mark.InterfaceIndex = static_cast<std::uint32_t>(select.ColumnInt64(1));
    mark.In = CounterOf(select.ColumnInt64(2));
    mark.Out = CounterOf(select.ColumnInt64(3));
    mark.At = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(select.ColumnInt64(4))));
    return mark;
}

std::string TUsageStore::LatestBootIdentity() {
    if (state_ == TStoreState::Closed) {
        return {};
    }
    TSqliteStatement& select = statements_->latestBoot;
    const TResetAfter reset(select);
    return select.Step() ? select.ColumnText(0) : std::string();
}

unsigned TUsageStore::NotifiedPercent(const std::string& identity, TDay periodFirst) {
    if (state_ == TStoreState::Closed) {
        return 0;
    }
    TSqliteStatement& select = statements_->notified;
    const TResetAfter reset(select);
    select.Bind(1, identity).Bind(2, DayText(periodFirst));
    // 0 means nothing has been notified yet for the period that starts on this day. A new period
    // has a row of its own and so begins at 0 again.
    return select.Step() ? static_cast<unsigned>(select.ColumnInt64(0)) : 0;
}

void TUsageStore::SetNotifiedPercent(const std::string& identity, TDay periodFirst,
                                     unsigned percent) {
    if (state_ != TStoreState::Writable) {
        throw TSqliteError(SQLITE_READONLY, "the usage database is not open for writing");
    }
    std::unordered_map<std::string, std::int64_t> added;
    TSqliteTransaction transaction(database_);
    TInterfaceBatch batch;
    batch.Identity = identity;
    // The batch has no texts, so a cached id serves when there is one; otherwise the interface row
    // is made in this same transaction.
    const std::int64_t id = InterfaceId(batch, added);
    statements_->setNotified.Bind(1, id).Bind(2, DayText(periodFirst));
    // Replaces the stored percent: after 80, a call with 100 leaves 100, and a later one with 50
    // leaves 50.
    statements_->setNotified.Bind(3, std::int64_t{percent}).Run();
    transaction.Commit();
    interfaceIds_.merge(added);
}
