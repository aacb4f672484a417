#include "TrafficTestSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

std::unique_ptr<MIB_IFROW> MakeRow(const TRowFields& fields) {
    auto row = std::make_unique<MIB_IFROW>();
    std::memset(row.get(), 0, sizeof(MIB_IFROW));
    row->dwIndex = fields.index;
    row->dwInOctets = fields.inOctets;
    row->dwOutOctets = fields.outOctets;
    row->dwSpeed = fields.speed;
    return row;
}

// Zero bytes within the view are copied too, and no terminator is added. The length is stored as
// given, even beyond the field.
void SetDescription(MIB_IFROW& row, std::string_view bytes, DWORD descrLen) {
    std::memset(row.bDescr, 0, sizeof row.bDescr);
    std::memcpy(row.bDescr, bytes.data(), std::min(bytes.size(), sizeof row.bDescr));
    row.dwDescrLen = descrLen;
}

MIB_IPADDRROW AddressRow(BYTE a, BYTE b, BYTE c, BYTE d, DWORD index) {
    MIB_IPADDRROW row{};
    const BYTE octets[4] = {a, b, c, d};
    // Copying in memory order gives network order on any host.
    std::memcpy(&row.dwAddr, octets, sizeof octets);
    row.dwIndex = index;
    return row;
}

struct TScriptedAddressTable::TState {
    bool available = true;
    std::vector<MIB_IPADDRROW> rows;
    int reads = 0;
};

namespace {

DWORD ServeAddressTable(TScriptedAddressTable::TState& state, PMIB_IPADDRTABLE table, ULONG* size) {
    // Counts the size query only, so the second call with a buffer belongs to the same read. A
    // refused query counts too.
    if (table == nullptr || *size == 0) {
        ++state.reads;
    }
    if (!state.available) {
        return ERROR_NOT_SUPPORTED;
    }
    const std::size_t rowsOffset = offsetof(MIB_IPADDRTABLE, table);
    // The table type already contains one row, so even an empty table needs its full size.
    const auto needed = static_cast<ULONG>(
        std::max(sizeof(MIB_IPADDRTABLE), rowsOffset + state.rows.size() * sizeof(MIB_IPADDRROW)));
    if (table == nullptr || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    // Written as raw bytes, since the declared array has just one element and the rows may be
    // more.
    auto* bytes = reinterpret_cast<unsigned char*>(table);
    const auto count = static_cast<DWORD>(state.rows.size());
    std::memcpy(bytes, &count, sizeof count);
    // data() of an empty vector may be null, which memcpy must not get.
    if (!state.rows.empty()) {
        std::memcpy(bytes + rowsOffset, state.rows.data(),
                    state.rows.size() * sizeof(MIB_IPADDRROW));
    }
    return NO_ERROR;
}

} // namespace

TScriptedAddressTable::TScriptedAddressTable(std::vector<MIB_IPADDRROW> rows)
    : TScriptedAddressTable(std::make_shared<TState>(TState{true, std::move(rows), 0})) {}

std::unique_ptr<TScriptedAddressTable> TScriptedAddressTable::Unavailable() {
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<TScriptedAddressTable>(
        new TScriptedAddressTable(std::make_shared<TState>(TState{false, {}, 0})));
}

TIpHelperPlatform TScriptedAddressTable::Platform(std::shared_ptr<TState> state) {
    TIpHelperPlatform platform;
    platform.GetIfTable = [](PMIB_IFTABLE, ULONG*, BOOL) -> DWORD { return ERROR_NOT_SUPPORTED; };
    platform.GetIpAddrTable = [state = std::move(state)](PMIB_IPADDRTABLE table, ULONG* size,
                                                         BOOL) {
        return ServeAddressTable(*state, table, size);
    };
    return platform;
}

TScriptedAddressTable::TScriptedAddressTable(std::shared_ptr<TState> state)
    : state_(std::move(state)), scope_(Platform(state_)) {}

TScriptedAddressTable::~TScriptedAddressTable() = default;

int TScriptedAddressTable::Reads() const {
    return state_->reads;
}

TFixedClock::TFixedClock(TDateTime now)
    : now_(std::make_shared<TDateTime>(now)), scope_([now = now_] { return *now; }) {}
