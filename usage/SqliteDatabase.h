// One connection to an SQLite database file, closed with the object.
//
// Every failure throws TSqliteError with SQLite's primary result code and
// message. Not thread-safe: one connection belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
class TSqliteStatement;

class TSqliteError : public std::runtime_error {
public:
    TSqliteError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    // SQLite's primary result code (SQLITE_FULL, SQLITE_CORRUPT, ...).
    int Code;
};

class TSqliteDatabase {
public:
    TSqliteDatabase() = default;
    // `flags` are sqlite3_open_v2's (SQLITE_OPEN_READWRITE, ...). Throws
    // when the file cannot be opened; a file that is not a database opens
    // and fails at its first statement.
    TSqliteDatabase(const std::filesystem::path& file, int flags);
    ~TSqliteDatabase();
    TSqliteDatabase(TSqliteDatabase&& other) noexcept;
    TSqliteDatabase& operator=(TSqliteDatabase&& other) noexcept;
    TSqliteDatabase(const TSqliteDatabase&) = delete;
    TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    void Close();

    // Runs fixed SQL text, one or more statements; values never go in here,
    // they are bound to a prepared statement.
    void Execute(std::string_view sql);
    TSqliteStatement Prepare(std::string_view sql);
    // The single integer that a statement without parameters returns.
    std::int64_t QueryInteger(std::string_view sql);
    void SetBusyTimeout(std::chrono::milliseconds timeout);

    sqlite3* Handle() const { return handle_; }

    // Throws TSqliteError for `code` with this connection's message.
    [[noreturn]] void Fail(int code) const;

private:
    sqlite3* handle_ = nullptr;
};
