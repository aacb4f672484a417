/*
 * Compiles one SQL statement and carries it through its cycle: bind the parameters, step through
 * the rows, read the columns, reset. Errors found while preparing, binding or stepping go to the
 * connection's Fail, which throws. Column readers do not check for errors and need a Step that has
 * just returned true.
 */
#include "SqliteStatement.h"

#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <utility>

// Keeps the address of the database object, not its handle, so that object must stay in place
// while the statement is in use.
TSqliteStatement::TSqliteStatement(TSqliteDatabase& database, std::string_view sql)
    : database_(&database) {
    // The length is passed because the view need not end in a zero. Text after the first statement
    // is not compiled, and on an error SQLite leaves handle_ null, so nothing has to be finalized.
    const int rc = sqlite3_prepare_v3(database.Handle(), sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &handle_, nullptr);
    if (rc != SQLITE_OK) {
        database.Fail(rc);
    }
}

TSqliteStatement::~TSqliteStatement() {
    // Finalizing null does nothing, which covers a moved-from statement.
    sqlite3_finalize(handle_);
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : database_(other.database_), handle_(std::exchange(other.handle_, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        database_ = other.database_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::int64_t value) {
    if (const int rc = sqlite3_bind_int64(handle_, index, value); rc != SQLITE_OK) {
        database_->Fail(rc);
    }
    return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::string_view value) {
    const int rc = sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK) {
        database_->Fail(rc);
    }
    return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(int index) {
    if (const int rc = sqlite3_bind_null(handle_, index); rc != SQLITE_OK) {
        database_->Fail(rc);
    }
    return *this;
}

bool TSqliteStatement::Step() {
    const int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The statement's own code: sqlite3_step's is the same since v2
    // preparation, and the connection holds the message.
    sqlite3_reset(handle_);
    database_->Fail(rc);
}

// Rows, if there are some, are discarded. When Step throws, it has already reset the statement,
// but the bindings remain.
void TSqliteStatement::Run() {
    while (Step()) {
    }
    Reset();
}

void TSqliteStatement::Reset() {
    // SQLite refuses new bindings on a statement that is still running, and a reset alone keeps
    // the old values. The return value is ignored because it repeats an error that Step has
    // already thrown.
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
}

std::int64_t TSqliteStatement::ColumnInt64(int column) const {
    return sqlite3_column_int64(handle_, column);
}

std::string TSqliteStatement::ColumnText(int column) const {
    return std::string(ColumnView(column));
}

std::string_view TSqliteStatement::ColumnView(int column) const {
    // The text must be fetched before the size: fetching may convert the value to UTF-8, and the
    // size is then that of the converted text. A NULL column gives an empty view, which
    // ColumnIsNull tells from empty text.
    const auto* text = sqlite3_column_text(handle_, column);
    const int size = sqlite3_column_bytes(handle_, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text),
                                   static_cast<std::size_t>(size))
                : std::string_view();
}

// Ask before reading the column as another type; SQLite leaves the type undefined after a
// conversion.
bool TSqliteStatement::ColumnIsNull(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}
