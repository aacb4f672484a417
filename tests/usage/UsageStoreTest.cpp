/*
 * The tests drive TUsageStore on real SQLite files in a temporary folder and check what it keeps.
 * Data goes in as batches built by Batch and comes back through the store's own queries, a second
 * connection, raw SQL or the bytes of the file. Files of older versions, a newer version or
 * damaged content are prepared first, with the writing connection closed, and then handed to Open.
 * Its returned state, message and moved-aside path tell whether the file was used, migrated,
 * opened read-only or replaced. Close and a second Open show what really reached the disk.
 */
#include "UsageStore.h"
#include "SqliteStatement.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

namespace fs = std::filesystem;

namespace {
// Hours, Settings and Mark keep their defaults; a test that needs them sets them on the returned
// batch. A missing name is nullopt, which says nothing about the name and differs from an empty
// one.
TInterfaceBatch Batch(const std::string& identity, std::map<TDay, TUsageTotals> days,
                      std::optional<std::string> name = std::nullopt) {
    TInterfaceBatch batch;
    batch.Identity = identity;
    batch.Name = std::move(name);
    batch.Days = std::move(days);
    return batch;
}

// GoogleTest makes a new fixture object for each test, so each starts with an empty folder. A
// store declared in the test body is destroyed before the folder member, which matters where open
// files cannot be deleted.
class UsageStoreTest : public testing::Test {
protected:
    fs::path File() const { return folder / "usage.sqlite"; }
    TTempFolder folder;
};

TEST_F(UsageStoreTest, FreshFileIsCurrentInWalModeAndMarkedOurs) {
    // Neither "sub" nor "dir" exists yet, so Open has to create the parent folders itself.
    TUsageStore store(folder / "sub" / "dir" / "usage.sqlite");
    const TStoreOpenResult opened = store.Open();
    EXPECT_EQ(opened.State, TStoreState::Writable);
    EXPECT_EQ(opened.Message, "");
    TSqliteDatabase& db = store.Database();
    EXPECT_EQ(db.QueryInteger("PRAGMA user_version"), TUsageStore::SchemaVersion);
    EXPECT_EQ(db.QueryInteger("PRAGMA application_id"), TUsageStore::ApplicationId);
    TSqliteStatement mode = db.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.ColumnText(0), "wal");
}

TEST_F(UsageStoreTest, WritesAddUpPerInterfaceAndDay) {
    TUsageStore store(File());
    store.Open();
    // Two interfaces share 1 January to show that their totals stay apart. The next write adds to
    // aa's 2 January: 20 + 300 = 320 in and 2 + 30 = 32 out.
    store.Write({Batch("aa", {{Day(2024, 1, 1), {10, 1}}, {Day(2024, 1, 2), {20, 2}}}, "eth0"),
                 Batch("bb", {{Day(2024, 1, 1), {5, 5}}})});
    store.Write({Batch("aa", {{Day(2024, 1, 2), {300, 30}}})});
    const auto days = store.Days("aa", Day(2024, 1, 1), Day(2024, 2, 1));
    // The size is asserted so that a missing day ends the test here and does not throw from at()
    // below.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days.at(Day(2024, 1, 1)), (TUsageTotals{10, 1}));
    EXPECT_EQ(days.at(Day(2024, 1, 2)), (TUsageTotals{320, 32}));
    // The range is half-open.
    EXPECT_EQ(store.Days("aa", Day(2024, 1, 2), Day(2024, 1, 3)).size(), 1u);
    // The end day, 1 January, has data but is excluded. An unknown identity gives an empty result,
    // not an error.
    EXPECT_TRUE(store.Days("aa", Day(2023, 12, 1), Day(2024, 1, 1)).empty());
    EXPECT_TRUE(store.Days("cc", Day(2024, 1, 1), Day(2024, 2, 1)).empty());

    // What was written is there for another connection after reopening.
    store.Close();
    // The path overload opens a store of its own. Over both days aa has 10 + 20 + 300 = 330 in and
    // 1 + 2 + 30 = 33 out.
    EXPECT_EQ(StoredTotal(File(), "aa"), (TUsageTotals{330, 33}));
    EXPECT_EQ(StoredTotal(File(), "bb"), (TUsageTotals{5, 5}));
}

TEST_F(UsageStoreTest, LargeCountersSurviveTheSignedColumn) {
    TUsageStore store(File());
    store.Open();
    // The value still fits a signed 64-bit column but not a double's 53-bit precision. Near 2^62
    // doubles lie 1024 apart, so a detour through one would turn the final 12345 into 12288.
    const std::uint64_t big = (std::uint64_t{1} << 62) + 12345;
    store.Write({Batch("aa", {{Day(2024, 1, 1), {big, 1}}})});
    EXPECT_EQ(store.Days("aa", Day(2024, 1, 1), Day(2024, 1, 2)).at(Day(2024, 1, 1)).In, big);
}

TEST_F(UsageStoreTest, NamesAreKeptAndOnlyReplacedWhenGiven) {
    TUsageStore store(File());
    store.Open();
    store.Write({Batch("aa", {{Day(2024, 1, 1), {1, 1}}}, "eth0")});
    // This batch has no name, so the stored "eth0" must stay and also show on the new day's row.
    store.Write({Batch("aa", {{Day(2024, 1, 2), {1, 1}}})});
    std::vector<std::string> names;
    store.ForEachDay([&](const TStoredDay& row) { names.push_back(row.Name); });
    EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth0"}));
    // A batch without days still renames the interface. Both earlier rows then show "wan0",
    // because the name belongs to the interface and not to the day.
    store.Write({Batch("aa", {}, "wan0")});
    names.clear();
    store.ForEachDay([&](const TStoredDay& row) { names.push_back(row.Name); });
    EXPECT_EQ(names, (std::vector<std::string>{"wan0", "wan0"}));
}

TEST_F(UsageStoreTest, SettingsRoundTripWithDefaultsForStrangers) {
    TUsageStore store(File());
    store.Open();
    EXPECT_EQ(store.Settings("aa"), TInterfaceSettings{});
    // The amount is 10 * 2^30, too large for 32 bits. The nullopt for bb must come back as nullopt
    // and not as zero. Neither interface has been written before, so SetSettings cannot rely on an
    // earlier batch.
    store.SetSettings("aa", {28, 10737418240});
    store.SetSettings("bb", {15, std::nullopt});
    // Reopening makes the checks read what is in the file, not something held in memory.
    store.Close();
    store.Open();
    EXPECT_EQ(store.Settings("aa"), (TInterfaceSettings{28, 10737418240}));
    EXPECT_EQ(store.Settings("bb"), (TInterfaceSettings{15, std::nullopt}));
    // The schema refuses what no page can show.
    EXPECT_THROW(store.SetSettings("aa", {29, std::nullopt}), TSqliteError);
    EXPECT_EQ(store.Settings("aa"), (TInterfaceSettings{28, 10737418240}));
}

TEST_F(UsageStoreTest, FailedWriteLeavesEverythingAsItWas) {
    TUsageStore store(File());
    store.Open();
    // This committed total of 1 is what must remain after the failed write.
    store.Write({Batch("aa", {{Day(2024, 1, 1), {1, 1}}})});
    // The second interface's settings break the schema's check after the
    // first interface's day was added in the same transaction.
    TInterfaceBatch broken = Batch("bb", {{Day(2024, 1, 1), {7, 7}}});
    // 99 lies beyond the 28 that the schema still accepts.
    broken.Settings = TInterfaceSettings{99, std::nullopt};
    // The order matters: aa comes first, so its 100 is already added when bb fails. Without a
    // rollback of the whole call aa would read 101.
    EXPECT_THROW(store.Write({Batch("aa", {{Day(2024, 1, 1), {100, 100}}}), broken}), TSqliteError);
    EXPECT_EQ(StoredTotal(store, "aa"), (TUsageTotals{1, 1}));
    EXPECT_EQ(StoredTotal(store, "bb"), (TUsageTotals{}));
    // And the store goes on: an interface first seen in the failed
    // transaction gets a row that exists.
    store.Write({Batch("bb", {{Day(2024, 1, 1), {7, 7}}})});
    // 7 and not 14: the day from the failed transaction left nothing behind.
    EXPECT_EQ(StoredTotal(store, "bb"), (TUsageTotals{7, 7}));
}

// Version 1, as it was shipped: day totals keyed by identity, no interface
// table. Written here with raw SQL, not with the store's own migration code.
void MakeVersion1File(const fs::path& file) {
    // The connection closes when the function returns, so the store later opens a file nobody else
    // holds.
    TSqliteDatabase db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The application id and version 1 make Open treat the file as an older one of its own, to be
    // migrated and not moved aside.
    db.Execute(R"(
        PRAGMA journal_mode = WAL;
        CREATE TABLE usage(identity TEXT NOT NULL, day TEXT NOT NULL,
                           octets_in INTEGER NOT NULL, octets_out INTEGER NOT NULL,
                           PRIMARY KEY(identity, day));
        PRAGMA application_id = 1332966514;
        PRAGMA user_version = 1;)");
    // The insert names no columns, so the four parameters follow the column order of the CREATE
    // TABLE above.
    TSqliteStatement insert = db.Prepare("INSERT INTO usage VALUES (?1, ?2, ?3, ?4)");
    // One identity has two days and another has one, so the migration must group rows under
    // interfaces. The last amount is 2^62, which shows rounding if there is any.
    const struct {
        const char* identity;
        const char* day;
        std::int64_t in;
        std::int64_t out;
    } rows[] = {
        {"52:54:00:12:34:56", "2023-12-31", 1000, 100},
        {"52:54:00:12:34:56", "2024-01-01", 2000, 200},
        {"wlan0", "2024-01-01", 4611686018427387904, 1},
    };
    // One prepared statement serves all the rows, so Run has to leave it ready for the next Bind.
    for (const auto& row : rows) {
        insert.Bind(1, std::string_view(row.identity)).Bind(2, std::string_view(row.day));
        insert.Bind(3, row.in).Bind(4, row.out).Run();
    }
}

TEST_F(UsageStoreTest, Version1FileMigratesKeepingEveryDay) {
    MakeVersion1File(File());
    TUsageStore store(File());
    const TStoreOpenResult opened = store.Open();
    ASSERT_EQ(opened.State, TStoreState::Writable) << opened.Message;
    EXPECT_EQ(opened.Message, "");
    EXPECT_EQ(store.Database().QueryInteger("PRAGMA user_version"), TUsageStore::SchemaVersion);
    // The old table must be gone, not merely unused, once its rows have been moved.
    EXPECT_EQ(
        store.Database().QueryInteger("SELECT count(*) FROM sqlite_schema WHERE name = 'usage'"),
        0);
    std::vector<std::string> rows;
    store.ForEachDay([&](const TStoredDay& row) {
        // Version 1 kept no names, so the identity is expected twice in each line: once as itself
        // and once as the name.
        rows.push_back(DayText(row.Day) + " " + row.Identity + " " + row.Name + " " +
                       std::to_string(row.Totals.In) + " " + std::to_string(row.Totals.Out));
    });
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "2023-12-31 52:54:00:12:34:56 52:54:00:12:34:56 1000 100",
                        "2024-01-01 52:54:00:12:34:56 52:54:00:12:34:56 2000 200",
                        "2024-01-01 wlan0 wlan0 4611686018427387904 1",
                    }));
    // Migrated interfaces take settings and further days like new ones.
    EXPECT_EQ(store.Settings("wlan0"), TInterfaceSettings{});
    store.SetSettings("wlan0", {5, 1000});
    store.Write({Batch("wlan0", {{Day(2024, 1, 1), {1, 1}}}, "wlan0")});
    // 2^62 + 1 in and 1 + 1 out: the new octet is added to the migrated total without losing the
    // low digit.
    EXPECT_EQ(store.Days("wlan0", Day(2024, 1, 1), Day(2024, 1, 2)).at(Day(2024, 1, 1)),
              (TUsageTotals{4611686018427387905u, 2}));
    // Opening again finds nothing to do.
    store.Close();
    // An empty message with the settings still there shows that the migration is not run a second
    // time.
    EXPECT_EQ(store.Open().Message, "");
    EXPECT_EQ(store.Settings("wlan0"), (TInterfaceSettings{5, 1000}));
}

// Every row of every table of a file, as text, for comparing files.
std::vector<std::string> TableRows(TSqliteDatabase& db, const std::string& table, int columns) {
    std::vector<std::string> rows;
    // A table name cannot be a bound parameter, so it is put into the text; callers pass literals.
    // Sorting by the first two columns makes the lists comparable before and after a migration.
    TSqliteStatement select = db.Prepare("SELECT * FROM " + table + " ORDER BY 1, 2");
    while (select.Step()) {
        std::string row;
        // The caller gives the number of columns, so columns appended by a later schema would not
        // disturb the comparison.
        for (int column = 0; column < columns; ++column) {
            // NULL is spelled out so that it differs from empty text: a row of 1, NULL and ""
            // becomes "1|NULL|".
            row += (column ? "|" : "") +
                   (select.ColumnIsNull(column) ? std::string("NULL") : select.ColumnText(column));
        }
        rows.push_back(row);
    }
    return rows;
}

// usage-v2.sqlite was written by the store of schema version 2 itself
// (before hours and counters were kept): five interfaces, one with settings
// and no days, names with a comma, quotes, a backslash and a line break,
// Chinese text, and a day near 2^62.
TEST_F(UsageStoreTest, Version2FileFromTheLastReleaseMigratesKeepingEveryRow) {
    // The test works on a copy, because opening it with the store migrates the file in place.
    fs::copy_file(fs::path(OSTREL_USAGE_FIXTURES) / "usage-v2.sqlite", File());
    std::vector<std::string> interfaces;
    std::vector<std::string> days;
    {
        // The block closes this raw connection before the store opens the same file.
        TSqliteDatabase db(File(), SQLITE_OPEN_READWRITE);
        // If the fixture were of another version, the migration from 2 would not be tested at all.
        ASSERT_EQ(db.QueryInteger("PRAGMA user_version"), 2);
        interfaces = TableRows(db, "interface", 6);
        days = TableRows(db, "day_usage", 4);
    }
    // Fixed counts keep the later comparisons from passing on two empty lists.
    ASSERT_EQ(interfaces.size(), 5u);
    ASSERT_EQ(days.size(), 7u);

    TUsageStore store(File());
    const TStoreOpenResult opened = store.Open();
    ASSERT_EQ(opened.State, TStoreState::Writable) << opened.Message;
    EXPECT_EQ(opened.Message, "");
    // The version is written out here, so raising SchemaVersion makes this line fail until it is
    // adapted.
    EXPECT_EQ(store.Database().QueryInteger("PRAGMA user_version"), 3);
    EXPECT_EQ(TableRows(store.Database(), "interface", 6), interfaces);
    EXPECT_EQ(TableRows(store.Database(), "day_usage", 4), days);
    EXPECT_EQ(store.Settings("mac:52-54-00-12-34-56"), (TInterfaceSettings{15, 10737418240}));
    // The amount is 2^62 + 7, so rounding to a double would show.
    EXPECT_EQ(
        store.Days("mac:52-54-00-12-34-56", Day(2025, 1, 1), Day(2025, 1, 2)).at(Day(2025, 1, 1)),
        (TUsageTotals{4611686018427387911u, 3}));
    // Version 2 kept neither counters nor hours. A migrated interface therefore has no mark, and
    // its hours read as 24 zero totals.
    EXPECT_FALSE(store.CounterMark("mac:52-54-00-12-34-56"));
    EXPECT_EQ(store.Hours("name:wlan0", Day(2025, 1, 2)), (std::array<TUsageTotals, 24>{}));
    // The new tables take rows for the old interfaces.
    TInterfaceBatch batch = Batch("name:wlan0", {{Day(2025, 1, 2), {1, 1}}});
    // The key is a day with an hour, and 23 is the last of the 24 slots. The same octet is given
    // separately as a day total above.
    batch.Hours[{Day(2025, 1, 2), 23}] = {1, 1};
    batch.Mark = TCounterMark{"linux-boot:1", 2, 10, 20, Utc(2025, 1, 2, 23)};
    store.Write({batch});
    EXPECT_EQ(store.Days("name:wlan0", Day(2025, 1, 2), Day(2025, 1, 3)).at(Day(2025, 1, 2)),
              (TUsageTotals{2, 2}));
    EXPECT_EQ(store.CounterMark("name:wlan0")->In, 10u);
    store.Close();
    EXPECT_EQ(store.Open().Message, "");
}

TEST_F(UsageStoreTest, CountersKeepAll64BitsAndTheirBootIndexAndTime) {
    TUsageStore store(File());
    store.Open();
    // SQLite integers are signed, so 2^63 + 5 and UINT64_MAX have no positive integer form there
    // and must still come back unchanged. The 789 milliseconds would expose a time cut to whole
    // seconds.
    const TCounterMark mark{"windows-boot:29000000", 17, (std::uint64_t{1} << 63) + 5, UINT64_MAX,
                            Utc(2025, 2, 3, 4, 5, 6) + std::chrono::milliseconds(789)};
    // The batch has no days: a mark alone must be enough to be stored.
    TInterfaceBatch batch = Batch("aa", {});
    batch.Mark = mark;
    store.Write({batch});
    EXPECT_FALSE(store.CounterMark("bb"));
    EXPECT_EQ(store.LatestBootIdentity(), "windows-boot:29000000");
    // The newer mark is an hour later and goes to another interface, so LatestBootIdentity has to
    // look across interfaces.
    TCounterMark newer = mark;
    newer.BootIdentity = "windows-boot:29000100";
    newer.At += std::chrono::hours(1);
    batch = Batch("bb", {});
    batch.Mark = newer;
    store.Write({batch});
    store.Close();
    store.Open();
    EXPECT_EQ(store.CounterMark("aa"), mark);
    EXPECT_EQ(store.CounterMark("bb"), newer);
    EXPECT_EQ(store.LatestBootIdentity(), "windows-boot:29000100");
}

TEST_F(UsageStoreTest, HoursAddUpAndOnlyTheDaysKeptSurviveAFlush) {
    TUsageStore store(File());
    store.Open();
    const TDay today = Day(2024, 3, 31);
    // Days are subtracted on sys_days, which carries over month ends: 31 days before 31 March 2024
    // is 29 February.
    const auto daysBefore = [&](int n) {
        return TDay{std::chrono::sys_days{today} - std::chrono::days{n}};
    };
    TInterfaceBatch aa = Batch("aa", {});
    TInterfaceBatch bb = Batch("bb", {});
    // 40 has to exceed HourDaysKept. Otherwise the first dropped day would read zero merely
    // because it was never written.
    for (int n = 0; n < 40; ++n) {
        aa.Hours[{daysBefore(n), 7}] = {1, 2};
        bb.Hours[{daysBefore(n), 23}] = {3, 4};
    }
    store.Write({aa, bb});
    store.Write({Batch("aa", {})}); // nothing said: nothing dropped
    // The old hours are replaced, since writing them again would add them twice. Today's hour 7
    // then becomes {1 + 10, 2 + 20} = {11, 22}.
    aa.Hours = {{{today, 7}, {10, 20}}};
    // The second argument is the first day to keep. Counting today, HourDaysKept - 1 days back
    // leaves exactly HourDaysKept days.
    store.Write({aa}, daysBefore(HourDaysKept - 1));
    EXPECT_EQ(store.Hours("aa", today)[7], (TUsageTotals{11, 22}));
    EXPECT_EQ(store.Hours("aa", daysBefore(HourDaysKept - 1))[7], (TUsageTotals{1, 2}));
    EXPECT_EQ(store.Hours("aa", daysBefore(HourDaysKept))[7], TUsageTotals{});
    // Every interface's old hours go, not only those of the batch.
    EXPECT_EQ(store.Hours("bb", daysBefore(HourDaysKept - 1))[23], (TUsageTotals{3, 4}));
    EXPECT_EQ(store.Hours("bb", daysBefore(HourDaysKept))[23], TUsageTotals{});
    // Hours shows zeros for a missing row, so rows are counted to prove they are gone. Each of the
    // two interfaces has one hour per day, hence 2 * HourDaysKept.
    std::size_t kept = 0;
    store.ForEachHour([&](const TStoredDay&) { ++kept; });
    EXPECT_EQ(kept, 2u * HourDaysKept);
}

TEST_F(UsageStoreTest, AllowanceLevelsNotifiedArePerInterfaceAndPeriod) {
    TUsageStore store(File());
    store.Open();
    // A period with no stored level reads as 0.
    EXPECT_EQ(store.NotifiedPercent("aa", Day(2024, 5, 15)), 0u);
    store.SetNotifiedPercent("aa", Day(2024, 5, 15), 90);
    store.SetNotifiedPercent("aa", Day(2024, 6, 15), 100);
    store.SetNotifiedPercent("bb", Day(2024, 5, 15), 100);
    // The same interface and period again: 100 replaces the 90 set above, while June and bb keep
    // their own values.
    store.SetNotifiedPercent("aa", Day(2024, 5, 15), 100);
    store.Close();
    store.Open();
    EXPECT_EQ(store.NotifiedPercent("aa", Day(2024, 5, 15)), 100u);
    EXPECT_EQ(store.NotifiedPercent("aa", Day(2024, 6, 15)), 100u);
    // July was never set, so June's 100 must not carry over into it.
    EXPECT_EQ(store.NotifiedPercent("aa", Day(2024, 7, 15)), 0u);
    EXPECT_EQ(store.NotifiedPercent("bb", Day(2024, 5, 15)), 100u);
    EXPECT_EQ(store.NotifiedPercent("cc", Day(2024, 5, 15)), 0u);
}

TEST_F(UsageStoreTest, NewerVersionOpensReadOnlyAndIsNeverWritten) {
    {
        TUsageStore store(File());
        store.Open();
        store.Write({Batch("aa", {{Day(2024, 1, 1), {10, 20}}}, "eth0")});
        // The content stays valid and only the version is raised, so the version alone must make
        // Open refuse to write.
        store.Database().Execute("PRAGMA user_version = " +
                                 std::to_string(TUsageStore::SchemaVersion + 1));
    }
    // The first store has been destroyed by now. Closing the last connection moves the write-ahead
    // log into the main file, so these bytes are complete.
    const std::string before = ReadFileBytes(File());
    TUsageStore store(File());
    const TStoreOpenResult opened = store.Open();
    EXPECT_EQ(opened.State, TStoreState::ReadOnly);
    EXPECT_NE(opened.Message.find("newer version"), std::string::npos) << opened.Message;
    EXPECT_TRUE(opened.MovedAside.empty());
    // Still shows what it can read.
    EXPECT_EQ(StoredTotal(store, "aa"), (TUsageTotals{10, 20}));
    EXPECT_THROW(store.Write({Batch("aa", {{Day(2024, 1, 1), {1, 1}}})}), TSqliteError);
    EXPECT_THROW(store.SetSettings("aa", {2, std::nullopt}), TSqliteError);
    store.Close();
    EXPECT_EQ(ReadFileBytes(File()), before);
    // The database must be the single entry in the folder: no log, shared-memory file or
    // moved-aside copy may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A file that holds enough rows to span many pages.
void MakeFullStore(const fs::path& file) {
    // The store closes at the end of the function, so the rows are in the main file before a test
    // damages it.
    TUsageStore store(file);
    store.Open();
    std::vector<TInterfaceBatch> batches;
    // 200 interfaces with 28 days each give 5600 day rows. Day 28, for example, holds {28000, 28}.
    for (int i = 0; i < 200; ++i) {
        std::map<TDay, TUsageTotals> days;
        for (unsigned d = 1; d <= 28; ++d) {
            days[Day(2024, 2, d)] = {d * 1000u, d};
        }
        batches.push_back(Batch("interface-" + std::to_string(i), days, "name"));
    }
    store.Write(batches);
}

// One way to spoil a healthy file, together with what Open must say about it.
struct TDamageCase {
    // Becomes part of the test's name, so it must stay unique after other characters are turned
    // into underscores.
    const char* what;
    // Turns a healthy file into the damaged one.
    void (*damage)(const fs::path& file);
    // A part of the expected message, not the whole of it.
    const char* reason;
};

// The cases range from files SQLite cannot read to healthy SQLite files that belong to something
// else. SQLite's header is 100 bytes long, so a cut at 60 ends inside it.
const TDamageCase DamageCases[] = {
    {"garbage", [](const fs::path& file) { WriteFileBytes(file, std::string(8192, '\x5A')); },
     "not a database"},
    {"text file",
     [](const fs::path& file) { WriteFileBytes(file, "date,identity\n2024-01-01,eth0\n"); },
     "not a database"},
    {"truncated to half",
     [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }, "malformed"},
    {"truncated inside the header", [](const fs::path& file) { fs::resize_file(file, 60); },
     "malformed"},
    {"a page overwritten",
     [](const fs::path& file) {
         // Bytes 12288 to 16383 are overwritten, the fourth page if pages have 4096 bytes. The
         // header stays intact, so the damage is not visible from the start of the file.
         std::string bytes = ReadFileBytes(file);
         for (std::size_t i = 3 * 4096; i < 4 * 4096 && i < bytes.size(); ++i) {
             bytes[i] = static_cast<char>(i * 37);
         }
         WriteFileBytes(file, bytes);
     },
     "damaged"},
    {"foreign SQLite file",
     [](const fs::path& file) {
         // Without the removal the connection would open the healthy store and add a table to it.
         fs::remove(file);
         TSqliteDatabase db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         db.Execute("CREATE TABLE recipes(name TEXT); INSERT INTO recipes VALUES ('soup')");
     },
     "not an Ostrel usage database"},
    {"another program's application id",
     [](const fs::path& file) {
         fs::remove(file);
         TSqliteDatabase db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         // Version 2 is one the store could migrate, so the application id alone marks this file
         // as foreign.
         db.Execute("PRAGMA application_id = 1598903374; PRAGMA user_version = 2");
     },
     "not an Ostrel usage database"},
};

class DamagedFile : public testing::TestWithParam<TDamageCase> {
protected:
    fs::path File() const { return folder / "usage.sqlite"; }
    TTempFolder folder;
};

TEST_P(DamagedFile, IsMovedAsideWithDateAndTimeAndAFreshOneStarts) {
    const TDamageCase& c = GetParam();
    MakeFullStore(File());
    c.damage(File());
    // A log left behind belongs to the damaged file, not to the fresh one.
    WriteFileBytes(fs::path(File()) += "-wal", "stale log");
    // The snapshot is taken after the damage and before Open, to prove that the moved file is
    // unchanged.
    const std::string damaged = ReadFileBytes(File());

    TUsageStore store(File());
    const TStoreOpenResult opened = store.Open();
    EXPECT_EQ(opened.State, TStoreState::Writable) << opened.Message;
    EXPECT_NE(opened.Message.find(c.reason), std::string::npos) << opened.Message;
    ASSERT_FALSE(opened.MovedAside.empty()) << opened.Message;
    EXPECT_NE(opened.Message.find(opened.MovedAside.filename().string()), std::string::npos);
    // The whole name must match: eight digits for the date, six for the time and nothing added.
    EXPECT_TRUE(std::regex_match(opened.MovedAside.filename().string(),
                                 std::regex(R"(usage\.damaged-\d{8}-\d{6}\.sqlite)")))
        << opened.MovedAside;
    EXPECT_EQ(opened.MovedAside.parent_path(), folder.Path());
    EXPECT_EQ(ReadFileBytes(opened.MovedAside), damaged);
    // SQLite drops a log it cannot use when the damaged file is closed;
    // none reaches the fresh file.
    EXPECT_NE(ReadFileBytes(fs::path(File()) += "-wal"), "stale log");

    // The fresh file is empty and works.
    EXPECT_EQ(StoredTotal(store, "interface-1"), (TUsageTotals{}));
    store.Write({Batch("aa", {{Day(2024, 1, 1), {3, 4}}})});
    store.Close();
    EXPECT_EQ(StoredTotal(File(), "aa"), (TUsageTotals{3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFile, testing::ValuesIn(DamageCases),
                         [](const auto& caseInfo) {
                             // GoogleTest allows letters, digits and underscores in these names:
                             // "text file" becomes "text_file". The cast is needed because isalnum
                             // is undefined for negative char values.
                             std::string name = caseInfo.param.what;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_F(UsageStoreTest, SecondDamagedFileInTheSameSecondGetsItsOwnName) {
    WriteFileBytes(File(), std::string(4096, 'x'));
    TUsageStore store(File());
    const fs::path first = store.Open().MovedAside;
    // The fresh file has to be closed before its path is overwritten with the second damaged
    // content.
    store.Close();
    WriteFileBytes(File(), std::string(4096, 'y'));
    // Both opens normally fall within one second, so a name made of date and time alone would
    // collide. The different fill letters show below that the first file was not overwritten.
    const fs::path second = store.Open().MovedAside;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFileBytes(first), std::string(4096, 'x'));
    EXPECT_EQ(ReadFileBytes(second), std::string(4096, 'y'));
}

TEST_F(UsageStoreTest, EmptyFileIsTakenAsNewNotAsDamaged) {
    // SQLite itself takes a file of zero bytes as an empty database, so there is nothing to move
    // aside.
    WriteFileBytes(File(), "");
    TUsageStore store(File());
    const TStoreOpenResult opened = store.Open();
    EXPECT_EQ(opened.State, TStoreState::Writable);
    EXPECT_TRUE(opened.MovedAside.empty());
    EXPECT_EQ(opened.Message, "");
}

TEST_F(UsageStoreTest, FolderThatIsAFileFailsWithTheReason) {
    // A regular file stands where a folder is needed, so the parent folder cannot be created.
    WriteFileBytes(folder / "blocker", "");
    TUsageStore store(folder / "blocker" / "usage.sqlite");
    const TStoreOpenResult opened = store.Open();
    EXPECT_EQ(opened.State, TStoreState::Closed);
    EXPECT_NE(opened.Message.find("blocker"), std::string::npos) << opened.Message;
    // On a store that did not open, reads give defaults or nothing while Write throws, even for an
    // empty list.
    EXPECT_EQ(store.Settings("aa"), TInterfaceSettings{});
    EXPECT_TRUE(store.Days("aa", Day(2024, 1, 1), Day(2025, 1, 1)).empty());
    EXPECT_THROW(store.Write({}), TSqliteError);
}
} // namespace
