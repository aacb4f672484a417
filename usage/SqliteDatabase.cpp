/*
 * Wraps SQLite's C connection handle: results checked here that are not SQLITE_OK become
 * exceptions, and the handle is released exactly once. A null handle_ means closed; moving from a
 * connection leaves it in that state, so its destructor does nothing. Statements come from Prepare
 * and report their own failures back through Fail.
 */
#include "SqliteDatabase.h"

#include "SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace {
std::string PathText(const std::filesystem::path& file) {
    // SQLite takes UTF-8 file names on every platform.
    const std::u8string utf8 = file.u8string();
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}
} // namespace

TSqliteDatabase::TSqliteDatabase(const std::filesystem::path& file, int flags) {
    const int rc = sqlite3_open_v2(PathText(file).c_str(), &handle_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open still hands back a handle that carries the message.
        const std::string message =
            handle_ ? sqlite3_errmsg(handle_) : std::string(sqlite3_errstr(rc));
        // The constructor is about to throw, so the destructor will not run and the handle must be
        // closed here. The message is copied first because its text belongs to the handle.
        sqlite3_close(handle_);
        handle_ = nullptr;
        // The low byte of an extended code is the primary one: 778 (SQLITE_IOERR_WRITE) becomes 10
        // (SQLITE_IOERR).
        throw TSqliteError(rc & 0xFF, message);
    }
    sqlite3_extended_result_codes(handle_, 0);
}

TSqliteDatabase::~TSqliteDatabase() {
    Close();
}

TSqliteDatabase::TSqliteDatabase(TSqliteDatabase&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

TSqliteDatabase& TSqliteDatabase::operator=(TSqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void TSqliteDatabase::Close() {
    if (handle_) {
        // sqlite3_close_v2 defers the close until the last statement is
        // finalized, so an owner's statements may die after it.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

void TSqliteDatabase::Execute(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    const int rc = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc);
    }
}

TSqliteStatement TSqliteDatabase::Prepare(std::string_view sql) {
    return TSqliteStatement(*this, sql);
}

std::int64_t TSqliteDatabase::QueryInteger(std::string_view sql) {
    TSqliteStatement statement = Prepare(sql);
    if (!statement.Step()) {
        throw TSqliteError(SQLITE_ERROR, "no row from: " + std::string(sql));
    }
    // Reads the first row and ignores further ones; an SQL NULL reads as 0.
    return statement.ColumnInt64(0);
}

void TSqliteDatabase::SetBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(handle_, static_cast<int>(timeout.count()));
}

// Call it right after the failure, since the next SQLite call on the connection may replace the
// message.
void TSqliteDatabase::Fail(int code) const {
    throw TSqliteError(code & 0xFF, handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code));
}
