// A prepared statement of one connection, finalized with the object. Values
// reach SQL only as bound parameters (1-based, as in SQLite). Failures throw
// TSqliteError. The connection must outlive its statements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;
class TSqliteDatabase;

class TSqliteStatement {
public:
    TSqliteStatement(TSqliteDatabase& database, std::string_view sql);
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    TSqliteStatement& Bind(int index, std::int64_t value);
    // The text is copied: the caller's buffer may go after the call.
    TSqliteStatement& Bind(int index, std::string_view value);
    TSqliteStatement& BindNull(int index);

    // Runs to the next row: true with a row to read, false when done.
    bool Step();
    // Runs a statement that returns no rows, then resets it for reuse.
    void Run();
    // Ready to run again, with every parameter unbound.
    void Reset();

    std::int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;
    // The same without a copy, valid until the next Step or Reset.
    std::string_view ColumnView(int column) const;
    bool ColumnIsNull(int column) const;

private:
    TSqliteDatabase* database_;
    sqlite3_stmt* handle_ = nullptr;
};
