// A write transaction of one connection: BEGIN IMMEDIATE at construction
// (so a second writer waits for the busy timeout at the start, not at the
// commit), rolled back unless committed. Failures throw TSqliteError.
#pragma once

class TSqliteDatabase;

class TSqliteTransaction {
public:
    explicit TSqliteTransaction(TSqliteDatabase& database);
    ~TSqliteTransaction();
    TSqliteTransaction(const TSqliteTransaction&) = delete;
    TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;

    void Commit();

private:
    TSqliteDatabase& database_;
    bool open_ = true;
};
