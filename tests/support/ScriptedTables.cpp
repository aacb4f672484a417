/*
 * Serves interface and address tables from plain vectors through the same function slots the
 * readers call on Windows. The constructor fills those slots with lambdas and installs them
 * through a scope object; each call then builds its answer from the vectors as they are at that
 * moment, so a test can change rows between reads. GetIfTable and GetIpAddrTable fill the caller's
 * buffer, while the other two tables are allocated here and released through FreeMibTable. The
 * static helpers turn indexes and address texts into rows for those vectors.
 */
#include "ScriptedTables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// A null table or a short buffer gets only the needed size and an error, so the caller can
// allocate and call again. Two address rows of 24 bytes need 4 + 48 = 52 bytes. The rows are
// copied right behind the DWORD count, so Row must not need padding there.
template <typename Table, typename Row>
DWORD AnswerWithTable(Table* table, ULONG* size, const std::vector<Row>& rows) {
    const ULONG needed = static_cast<ULONG>(sizeof(DWORD) + rows.size() * sizeof(Row));
    if (table == nullptr || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty()) {
        std::memcpy(reinterpret_cast<unsigned char*>(table) + sizeof(DWORD), rows.data(),
                    rows.size() * sizeof(Row));
    }
    return NO_ERROR;
}

} // namespace

ScriptedTables::ScriptedTables() {
    TIpHelperPlatform scripted;
    scripted.GetIfTable = [this](PMIB_IFTABLE table, ULONG* size, BOOL) -> DWORD {
        if (table == nullptr) {
            // Only the size call counts, so a size call and the fill that follows make one read.
            // The count comes before the scripted failures, so a failed read is counted too.
            ++interfaceReads;
        }
        if (throwOnInterfaceRead) {
            throw std::runtime_error("scripted interface table failure");
        }
        if (failInterfaceRead) {
            return ERROR_NOT_SUPPORTED;
        }
        return AnswerWithTable(table, size, interfaces);
    };
    scripted.GetIpAddrTable = [this](PMIB_IPADDRTABLE table, ULONG* size, BOOL sort) -> DWORD {
        if (table == nullptr) {
            ++addressReads;
        }
        if (throwOnAddressRead) {
            throw std::runtime_error("scripted address table failure");
        }
        // Sorting works on a copy, which leaves the test's own order alone. Rows with equal
        // addresses keep their relative order.
        std::vector<MIB_IPADDRROW> rows = addresses;
        if (sort) {
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return HostOrder(a.dwAddr) < HostOrder(b.dwAddr);
            });
        }
        return AnswerWithTable(table, size, rows);
    };
    scripted.GetIfTable2 = [this](PMIB_IF_TABLE2* table) -> DWORD {
        // Counted as one read, like a size call of GetIfTable.
        ++interfaceReads;
        if (throwOnInterfaceRead) {
            throw std::runtime_error("scripted interface table failure");
        }
        if (failInterfaceRead) {
            return ERROR_NOT_SUPPORTED;
        }
        // The rows hold 64-bit fields, so padding may follow the 32-bit count; offsetof finds the
        // real start. Room for at least one row is allocated even when there are none, as the
        // table type itself declares one.
        constexpr std::size_t rowsAt = offsetof(MIB_IF_TABLE2, Table);
        auto* block = new std::byte[rowsAt + std::max<std::size_t>(interfaces.size(), 1) *
                                                 sizeof(MIB_IF_ROW2)];
        const auto count = static_cast<ULONG>(interfaces.size());
        std::memcpy(block, &count, sizeof count);
        for (std::size_t i = 0; i < interfaces.size(); ++i) {
            const MIB_IF_ROW2 row = WideRow(interfaces[i]);
            std::memcpy(block + rowsAt + i * sizeof row, &row, sizeof row);
        }
        *table = reinterpret_cast<PMIB_IF_TABLE2>(block);
        return NO_ERROR;
    };
    // Must match the new std::byte[] of both allocating tables; the caller owns a block until it
    // passes it here.
    scripted.FreeMibTable = [](void* memory) { delete[] static_cast<std::byte*>(memory); };
    scripted.GetUnicastIpAddressTable = [this](ADDRESS_FAMILY family,
                                               PMIB_UNICASTIPADDRESS_TABLE* table) -> DWORD {
        ++unicastReads;
        std::vector<MIB_UNICASTIPADDRESS_ROW> rows;
        for (const MIB_UNICASTIPADDRESS_ROW& row : unicast) {
            if (family == AF_UNSPEC || row.Address.si_family == family) {
                rows.push_back(row);
            }
        }
        // A family without rows is an error with no table allocated, unlike GetIfTable2, which
        // serves a table with a count of zero.
        if (rows.empty()) {
            return ERROR_NOT_FOUND;
        }
        constexpr std::size_t rowsAt = offsetof(MIB_UNICASTIPADDRESS_TABLE, Table);
        auto* block = new std::byte[rowsAt + rows.size() * sizeof(MIB_UNICASTIPADDRESS_ROW)];
        const auto count = static_cast<ULONG>(rows.size());
        std::memcpy(block, &count, sizeof count);
        std::memcpy(block + rowsAt, rows.data(), rows.size() * sizeof(MIB_UNICASTIPADDRESS_ROW));
        *table = reinterpret_cast<PMIB_UNICASTIPADDRESS_TABLE>(block);
        return NO_ERROR;
    };
    // Copied before the move below, because WatchAddresses later extends this copy and installs it
    // again.
    scripted_ = scripted;
    scope_.emplace(std::move(scripted));
}

void ScriptedTables::WatchAddresses() {
    // One callback is held at a time, so a later watch replaces an earlier one. The function
    // handed back is what stops the watch, and notifications then do nothing.
    scripted_.WatchAddressChanges = [this](std::function<void()> changed) {
        addressChanged_ = std::move(changed);
        return std::function<void()>([this] { addressChanged_ = nullptr; });
    };
    // The scope still holds the platform to put back at the end.
    SetIpHelperPlatform(scripted_);
}

void ScriptedTables::NotifyAddressChange() {
    if (addressChanged_) {
        addressChanged_();
    }
}

MIB_IF_ROW2 ScriptedTables::WideRow(const MIB_IFROW& row) const {
    MIB_IF_ROW2 wideRow{};
    wideRow.InterfaceIndex = row.dwIndex;
    // Named "if<index>": the name is what identifies an interface without a
    // permanent address.
    const std::string name = "if" + std::to_string(row.dwIndex);
    std::copy(name.begin(), name.end(), wideRow.Alias);
    // The length ends at the first zero byte or at dwDescrLen, whichever comes first. Row stores
    // "eth" with length 4, terminator included, and 3 characters are copied; the zeroed wideRow
    // supplies the new terminator.
    const std::size_t descriptionLength =
        std::find(row.bDescr, row.bDescr + std::min<std::size_t>(row.dwDescrLen, MAXLEN_IFDESCR),
                  BYTE{0}) -
        row.bDescr;
    std::copy(row.bDescr, row.bDescr + std::min<std::size_t>(descriptionLength, IF_MAX_STRING_SIZE),
              wideRow.Description);
    wideRow.Type = row.dwType;
    wideRow.Mtu = row.dwMtu;
    wideRow.PhysicalAddressLength = row.dwPhysAddrLen;
    std::memcpy(wideRow.PhysicalAddress, row.bPhysAddr, sizeof row.bPhysAddr);
    std::memcpy(wideRow.PermanentPhysicalAddress, row.bPhysAddr, sizeof row.bPhysAddr);
    wideRow.InterfaceAndOperStatusFlags.HardwareInterface = virtualIndexes.count(row.dwIndex) == 0;
    // An entry in wide replaces all three numbers together, so a field left at its default there
    // reads as 0, not as the row's value.
    const auto found = wide.find(row.dwIndex);
    const TWide counters =
        found != wide.end() ? found->second : TWide{row.dwInOctets, row.dwOutOctets, row.dwSpeed};
    wideRow.InOctets = counters.inOctets;
    wideRow.OutOctets = counters.outOctets;
    wideRow.ReceiveLinkSpeed = counters.speed;
    wideRow.TransmitLinkSpeed = counters.speed;
    return wideRow;
}

ScriptedTables::~ScriptedTables() = default;

MIB_IFROW ScriptedTables::Row(std::uint32_t index, std::uint32_t inOctets, std::uint32_t outOctets,
                              std::uint32_t speed, const std::string& description) {
    MIB_IFROW row{};
    row.dwIndex = index;
    row.dwType = IfTypeEthernet;
    row.dwSpeed = speed;
    row.dwPhysAddrLen = 6;
    // The low 24 bits of the index fill the last three bytes: index 258 gives 02:00:00:00:01:02.
    // Indexes that differ only above those bits would share a MAC.
    const BYTE mac[6] = {0x02,
                         0x00,
                         0x00,
                         static_cast<BYTE>(index >> 16),
                         static_cast<BYTE>(index >> 8),
                         static_cast<BYTE>(index)};
    std::memcpy(row.bPhysAddr, mac, sizeof mac);
    row.dwInOctets = inOctets;
    row.dwOutOctets = outOctets;
    // A long description is cut to leave one byte for the terminator, which the zeroed row already
    // holds and dwDescrLen counts.
    const std::size_t length = std::min<std::size_t>(description.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, description.data(), length);
    row.dwDescrLen = static_cast<DWORD>(length + 1);
    return row;
}

MIB_IPADDRROW ScriptedTables::Address(std::uint32_t index, const std::string& dotted) {
    std::array<BYTE, 4> octets{};
    std::istringstream in(dotted);
    for (std::size_t i = 0; i < octets.size(); ++i) {
        unsigned number = 256;
        char dot = '.';
        if ((i > 0 && !in.get(dot)) || dot != '.' || !std::isdigit(in.peek()) || !(in >> number) ||
            number > 255) {
            throw std::invalid_argument("not an IPv4 address: " + dotted);
        }
        octets[i] = static_cast<BYTE>(number);
    }
    if (in.peek() != std::char_traits<char>::eof()) {
        throw std::invalid_argument("not an IPv4 address: " + dotted);
    }
    MIB_IPADDRROW row{};
    // Network byte order: the first number is the first byte in memory.
    std::memcpy(&row.dwAddr, octets.data(), octets.size());
    row.dwIndex = index;
    return row;
}

std::uint32_t ScriptedTables::HostOrder(DWORD address) {
    std::array<BYTE, 4> octets{};
    std::memcpy(octets.data(), &address, octets.size());
    return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
           std::uint32_t{octets[2]} << 8 | octets[3];
}

MIB_UNICASTIPADDRESS_ROW ScriptedTables::Unicast(std::uint32_t index, const std::string& text,
                                                 std::uint8_t prefixLength) {
    MIB_UNICASTIPADDRESS_ROW row{};
    row.InterfaceIndex = index;
    row.OnLinkPrefixLength = prefixLength;
    if (text.find(':') == std::string::npos) {
        row.Address.Ipv4.sin_family = AF_INET;
        const DWORD address = Address(index, text).dwAddr;
        std::memcpy(&row.Address.Ipv4.sin_addr, &address, sizeof address);
        return row;
    }
    // Groups of up to four hex digits; one "::" stands for the zero groups
    // that make eight.
    const auto invalid = [&text] { return std::invalid_argument("not an IPv6 address: " + text); };
    std::vector<std::uint16_t> before, after;
    bool gap = false;
    std::size_t at = 0;
    if (text.rfind("::", 0) == 0) {
        gap = true;
        at = 2;
    }
    while (at < text.size()) {
        std::size_t end = at;
        unsigned group = 0;
        // Reads up to five digits, one more than allowed, so that an overlong group is noticed
        // below instead of being split.
        while (end < text.size() && end - at < 5 &&
               std::isxdigit(static_cast<unsigned char>(text[end]))) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
            group = group * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
            ++end;
        }
        if (end == at || end - at > 4) {
            throw invalid();
        }
        (gap ? after : before).push_back(static_cast<std::uint16_t>(group));
        at = end;
        if (at == text.size()) {
            break;
        }
        // Refuses a foreign character and a single colon at the end. A closing "::" passes, since
        // its second colon is still there.
        if (text[at] != ':' || at + 1 == text.size()) {
            throw invalid();
        }
        if (text[at + 1] == ':') {
            if (gap) {
                throw invalid();
            }
            gap = true;
            at += 2;
        } else {
            ++at;
        }
    }
    const std::size_t groups = before.size() + after.size();
    // The gap must stand for at least one group, so at most seven may be written out; without a
    // gap there must be exactly eight.
    if (gap ? groups > 7 : groups != 8) {
        throw invalid();
    }
    // For "2001:db8::1", before holds two groups and after one: before is padded with zeros to
    // seven, then the last group makes eight.
    before.resize(8 - after.size(), 0);
    before.insert(before.end(), after.begin(), after.end());
    row.Address.Ipv6.sin6_family = AF_INET6;
    auto* bytes = reinterpret_cast<unsigned char*>(&row.Address.Ipv6.sin6_addr);
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(before[i] >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(before[i] & 0xFF);
    }
    return row;
}

std::string ScriptedTables::Identity(const MIB_IFROW& row) const {
    // Uses the same WideRow as GetIfTable2, so a changed row or virtualIndexes entry is taken into
    // account here as well.
    return InterfaceIdentity(WideRow(row));
}

// Gives the first match, or null. The pointer leads into the vector, so adding or removing
// interfaces can invalidate it.
MIB_IFROW* ScriptedTables::Find(std::uint32_t index) {
    const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                    [index](const MIB_IFROW& row) { return row.dwIndex == index; });
    return found == interfaces.end() ? nullptr : &*found;
}

void ScriptedTables::Remove(std::uint32_t index) {
    // Drops every row with this index, but leaves its addresses and its wide and virtualIndexes
    // entries, which apply again if the index returns.
    std::erase_if(interfaces, [index](const MIB_IFROW& row) { return row.dwIndex == index; });
}
