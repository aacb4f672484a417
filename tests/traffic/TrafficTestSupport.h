// Rows, a scripted address table and a fixed clock for the record's tests.
#pragma once

#include "IPHLPAPI.h"
#include "IPHelper.h"
#include "TrafficUnit.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

// An interface row on the heap, sized exactly, so that a read past its end
// trips the address sanitizer.
struct TRowFields {
    DWORD index = 1;
    DWORD inOctets = 0;
    DWORD outOctets = 0;
    DWORD speed = 0;
};
std::unique_ptr<MIB_IFROW> MakeRow(const TRowFields& fields);

// Puts bytes into bDescr (at most its 256) and sets dwDescrLen.
void SetDescription(MIB_IFROW& row, std::string_view bytes, DWORD descrLen);

// An address row for a.b.c.d on interface `index`, dwAddr in network order.
MIB_IPADDRROW AddressRow(BYTE a, BYTE b, BYTE c, BYTE d, DWORD index);

// Serves the given address rows (or no table at all) through the platform
// seam for as long as it lives, then puts the previous platform back.
class TScriptedAddressTable {
public:
    TScriptedAddressTable() : TScriptedAddressTable(std::vector<MIB_IPADDRROW>{}) {}
    TScriptedAddressTable(std::initializer_list<MIB_IPADDRROW> rows)
        : TScriptedAddressTable(std::vector<MIB_IPADDRROW>(rows)) {}
    explicit TScriptedAddressTable(std::vector<MIB_IPADDRROW> rows);
    static std::unique_ptr<TScriptedAddressTable> Unavailable();
    ~TScriptedAddressTable();
    TScriptedAddressTable(const TScriptedAddressTable&) = delete;
    TScriptedAddressTable& operator=(const TScriptedAddressTable&) = delete;

    // How many times a reader asked for the address table's size, i.e. how
    // many reads were started.
    int Reads() const;

    // Shared with the platform functions put in place.
    struct TState;

private:
    explicit TScriptedAddressTable(std::shared_ptr<TState> state);
    static TIpHelperPlatform Platform(std::shared_ptr<TState> state);
    std::shared_ptr<TState> state_;
    TIpHelperPlatformScope scope_;
};

// Stamps every record with `now` for as long as it lives.
class TFixedClock {
public:
    explicit TFixedClock(TDateTime now);
    void Set(TDateTime now) { *now_ = now; }

private:
    std::shared_ptr<TDateTime> now_;
    TTrafficClockScope scope_;
};
