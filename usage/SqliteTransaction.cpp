#include "SqliteTransaction.h"

#include "SqliteDatabase.h"

#include <sqlite3.h>

TSqliteTransaction::TSqliteTransaction(TSqliteDatabase& database) : database_(database) {
    database_.Execute("BEGIN IMMEDIATE");
}

TSqliteTransaction::~TSqliteTransaction() {
    if (open_ && sqlite3_get_autocommit(database_.Handle()) == 0) {
        // After some errors (SQLITE_FULL among them) SQLite has already
        // rolled back; a second ROLLBACK would only fail.
        sqlite3_exec(database_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void TSqliteTransaction::Commit() {
    database_.Execute("COMMIT");
    open_ = false;
}
