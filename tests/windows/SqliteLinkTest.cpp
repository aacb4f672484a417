// SQLite as built for the target beside Qt: the library links, agrees with
// its header, and runs SQL in a database of its own in memory.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct TCloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using TDatabase = std::unique_ptr<sqlite3, TCloseDatabase>;

TEST(SqliteLink, LibraryMatchesItsHeader) {
    EXPECT_STREQ(sqlite3_libversion(), SQLITE_VERSION);
    EXPECT_EQ(sqlite3_libversion_number(), SQLITE_VERSION_NUMBER);
    EXPECT_NE(sqlite3_threadsafe(), 0);
}

TEST(SqliteLink, StoresAndReadsBackInMemory) {
    sqlite3* opened = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &opened), SQLITE_OK);
    TDatabase database(opened);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(database.get(),
                           "CREATE TABLE day (date TEXT PRIMARY KEY, rx INTEGER, tx INTEGER);"
                           "INSERT INTO day VALUES ('2025-05-20', 5000000000, 7);"
                           "INSERT INTO day VALUES ('2025-05-21', 1, 2);",
                           nullptr, nullptr, &error),
              SQLITE_OK)
        << error;

    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database.get(), "SELECT sum(rx), max(date) FROM day", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // Beyond 32 bits: the totals are 64-bit integers on every build.
    EXPECT_EQ(sqlite3_column_int64(statement, 0), 5000000001);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
              "2025-05-21");
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
}

} // namespace
