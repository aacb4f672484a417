#include "IPHelper.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Readers and SetIpHelperPlatform run on the one thread that polls.
TIpHelperPlatform& CurrentPlatform() {
    static TIpHelperPlatform platform = SystemIpHelperPlatform();
    return platform;
}

// The platform's two-call protocol: ask for the size, then fill a buffer of
// that size. Rows are copied whole and in the buffer's order; on any other
// outcome the caller's array stays as it was.
template <typename Table, typename Row>
void ReadTable(const std::function<DWORD(Table*, ULONG*, BOOL)>& get, BOOL sort,
               std::vector<Row>& rows) {
    if (!get) {
        return;
    }
    ULONG size = 0;
    if (get(nullptr, &size, sort) != ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    // Left uninitialised: the platform writes it, and only what it reports
    // as filled is read. A buffer only ever holds objects we copy out with
    // memcpy; the platform sees it as its table type, as it would a raw
    // allocation.
    const std::size_t allocated = size;
    const std::unique_ptr<std::byte[]> buffer(new std::byte[std::max<std::size_t>(allocated, 1)]);
    auto* table = reinterpret_cast<Table*>(buffer.get());
    if (get(table, &size, sort) != NO_ERROR) {
        return;
    }

    constexpr std::size_t rowsAt = offsetof(Table, table);
    const std::size_t filled = std::min<std::size_t>(allocated, size);
    if (filled < rowsAt) {
        return;
    }
    DWORD count = 0;
    std::memcpy(&count, buffer.get(), sizeof count);
    // A count the buffer cannot hold is no table, not a reason to read on.
    if (count == 0 || count > (filled - rowsAt) / sizeof(Row)) {
        return;
    }
    rows.resize(count);
    std::memcpy(rows.data(), buffer.get() + rowsAt, count * sizeof(Row));
}

} // namespace

void ReadInterfaceTable2(TMIBIfRow2Array& rows) {
    const TIpHelperPlatform& platform = CurrentPlatform();
    if (!platform.GetIfTable2) {
        return;
    }
    PMIB_IF_TABLE2 table = nullptr;
    const DWORD result = platform.GetIfTable2(&table);
    if (table == nullptr) {
        return;
    }
    // The platform's block goes back to the platform on every path.
    struct TRelease {
        const TIpHelperPlatform& platform;
        PMIB_IF_TABLE2 table;
        ~TRelease() {
            if (platform.FreeMibTable) {
                platform.FreeMibTable(table);
            }
        }
    } release{platform, table};
    if (result != NO_ERROR || table->NumEntries == 0) {
        return;
    }
    rows.resize(table->NumEntries);
    std::memcpy(rows.data(),
                reinterpret_cast<const std::byte*>(table) + offsetof(MIB_IF_TABLE2, Table),
                rows.size() * sizeof(MIB_IF_ROW2));
}

void ReadInterfaceTable(TMIBIfArray& rows) {
    ReadTable(CurrentPlatform().GetIfTable, FALSE, rows);
}

void ReadAddressTable(TMibIPAddrArray& rows) {
    ReadTable(CurrentPlatform().GetIpAddrTable, TRUE, rows);
}

std::string MacAddressText(const BYTE (&address)[MAXLEN_PHYSADDR], DWORD length) {
    if (length == 0) {
        return "00-00-00-00-00-00";
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t valid = std::min<std::size_t>(length, MAXLEN_PHYSADDR);
    std::string text;
    text.reserve(valid * 3);
    for (std::size_t i = 0; i < valid; ++i) {
        text += kDigits[address[i] >> 4];
        text += kDigits[address[i] & 0x0F];
        text += '-';
    }
    text.pop_back();
    return text;
}

std::uint64_t LinkSpeed(const MIB_IF_ROW2& row) {
    // An unknown speed reads as all ones.
    constexpr ULONG64 unknown = ~ULONG64{0};
    const ULONG64 receive = row.ReceiveLinkSpeed == unknown ? 0 : row.ReceiveLinkSpeed;
    const ULONG64 transmit = row.TransmitLinkSpeed == unknown ? 0 : row.TransmitLinkSpeed;
    return std::max(receive, transmit);
}

std::string IPv4Text(DWORD address) {
    std::string text;
    for (int octet = 0; octet < 4; ++octet) {
        char field[8];
        std::snprintf(field, sizeof field, "%3u.", static_cast<unsigned>(address & 0xFF));
        text += field;
        address >>= 8;
    }
    text.pop_back();
    return text;
}

TIpHelperPlatform SetIpHelperPlatform(TIpHelperPlatform platform) {
    return std::exchange(CurrentPlatform(), std::move(platform));
}
