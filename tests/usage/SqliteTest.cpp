/*
 * Exercises the SQLite wrappers for connection, statement and transaction against a real database
 * file. The fixture opens a file and creates one small table before each test, and the tests work
 * through that connection. They cover binding and reading back, error reporting, rollback, locking
 * between two connections and moving the wrappers.
 */
#include "SqliteDatabase.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace {
class SqliteWrapper : public testing::Test {
protected:
    void SetUp() override {
        db = TSqliteDatabase(folder / "t.sqlite", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.Execute("CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER)");
    }
    std::int64_t Count() { return db.QueryInteger("SELECT count(*) FROM t"); }
    // Declared before db, so it is destroyed after it and the folder object outlives the
    // connection.
    TTempFolder folder;
    TSqliteDatabase db;
};

// Pasted into the statement, this text would close the literal and drop the table; bound, it has
// to come back unchanged.
TEST_F(SqliteWrapper, BoundTextIsDataNeverSql) {
    const std::string hostile = "x'); DROP TABLE t; --";
    db.Prepare("INSERT INTO t VALUES (?1, ?2)").Bind(1, hostile).Bind(2, std::int64_t{-7}).Run();
    TSqliteStatement select = db.Prepare("SELECT k, v FROM t");
    ASSERT_TRUE(select.Step());
    EXPECT_EQ(select.ColumnText(0), hostile);
    EXPECT_EQ(select.ColumnInt64(1), -7);
    EXPECT_FALSE(select.Step());
}

TEST_F(SqliteWrapper, TextWithNulAndNonAsciiKeepsEveryByte) {
    const std::string text("a\0b\xE4\xB8\x8B", 5);
    db.Prepare("INSERT INTO t VALUES (?1, NULL)").Bind(1, text).Run();
    TSqliteStatement select = db.Prepare("SELECT k, v FROM t");
    ASSERT_TRUE(select.Step());
    // Strings compare by length and bytes, so text cut off at the NUL would fail here.
    EXPECT_EQ(select.ColumnText(0), text);
    EXPECT_TRUE(select.ColumnIsNull(1));
}

TEST_F(SqliteWrapper, ReusedStatementStartsWithNothingBound) {
    TSqliteStatement insert = db.Prepare("INSERT INTO t VALUES (?1, ?2)");
    insert.Bind(1, std::string_view("a")).Bind(2, std::int64_t{1}).Run();
    // The second value is left unbound on purpose. SQLite keeps bindings across a reset, so
    // without the wrapper clearing them row b would get the 1 of row a.
    insert.Bind(1, std::string_view("b")).Run();
    TSqliteStatement select = db.Prepare("SELECT v FROM t WHERE k = 'b'");
    ASSERT_TRUE(select.Step());
    EXPECT_TRUE(select.ColumnIsNull(0));
}

TEST_F(SqliteWrapper, FailuresCarrySqlitesCodeAndMessage) {
    db.Prepare("INSERT INTO t VALUES ('a', 1)").Run();
    try {
        db.Prepare("INSERT INTO t VALUES ('a', 2)").Run();
        FAIL() << "a duplicate key was accepted";
    } catch (const TSqliteError& error) {
        EXPECT_EQ(error.Code, SQLITE_CONSTRAINT);
        EXPECT_NE(std::string(error.what()).find("UNIQUE"), std::string::npos) << error.what();
    }
    // A syntax error already shows when the statement is prepared, without a Run.
    EXPECT_THROW(db.Prepare("SELEKT 1"), TSqliteError);
    // SQLite does not create missing folders, so opening fails.
    EXPECT_THROW(TSqliteDatabase(folder / "missing" / "x.sqlite", SQLITE_OPEN_READWRITE),
                 TSqliteError);
}

TEST_F(SqliteWrapper, TransactionRollsBackUnlessCommitted) {
    try {
        TSqliteTransaction transaction(db);
        db.Prepare("INSERT INTO t VALUES ('a', 1)").Run();
        // Unwinding destroys the transaction without a Commit, which must undo the insert.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Count(), 0);
    {
        TSqliteTransaction transaction(db);
        db.Prepare("INSERT INTO t VALUES ('a', 1)").Run();
        transaction.Commit();
    }
    EXPECT_EQ(Count(), 1);
    // A failure inside leaves the connection usable.
    {
        TSqliteTransaction transaction(db);
        db.Prepare("INSERT INTO t VALUES ('b', 1)").Run();
        // Key a exists from the block before, so this fails. Row b went in but is never committed,
        // and the count stays at 1.
        EXPECT_THROW(db.Prepare("INSERT INTO t VALUES ('a', 1)").Run(), TSqliteError);
    }
    EXPECT_EQ(Count(), 1);
    // Beginning once more would fail if the block above had left its transaction open.
    TSqliteTransaction again(db);
    again.Commit();
}

TEST_F(SqliteWrapper, SecondWriterWaitsForTheBusyTimeoutThenFails) {
    TSqliteDatabase other(folder / "t.sqlite", SQLITE_OPEN_READWRITE);
    // Kept short because the test waits this long before the expected failure.
    other.SetBusyTimeout(std::chrono::milliseconds(50));
    TSqliteTransaction holding(db);
    // The constructor itself must throw: the write lock is taken when a transaction begins, not at
    // its first write.
    EXPECT_THROW(TSqliteTransaction{other}, TSqliteError);
}

TEST_F(SqliteWrapper, MovedConnectionAndStatementStayUsable) {
    TSqliteDatabase moved = std::move(db);
    // Reads the moved-from object deliberately: it has to report itself closed, as the connection
    // now belongs to moved.
    EXPECT_FALSE(db.IsOpen());
    TSqliteStatement insert = moved.Prepare("INSERT INTO t VALUES (?1, 1)");
    TSqliteStatement movedInsert = std::move(insert);
    movedInsert.Bind(1, std::string_view("z")).Run();
    EXPECT_EQ(moved.QueryInteger("SELECT count(*) FROM t"), 1);
}
} // namespace
