/*
 * Turns the link and address records a TKernelSource dumps into the rows and tables of the IP
 * Helper library. A TNetlinkTables call first obtains a snapshot, then copies it out, either into
 * the caller's buffer by the two-call size protocol or into a block it allocates. Snapshots build
 * on the last dump: while links stand still only counters are read again, and unchanged addresses
 * are not dumped at all. Speed and kind are remembered per interface index and asked again only
 * when a link looks different. This state is kept without locking, so calls on one object must not
 * overlap.
 */
#include "NetlinkTables.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace ostrel::rtnl {

namespace {

// Values of the IP Helper library's row fields.
constexpr DWORD kAdminUp = 1;
constexpr DWORD kAdminDown = 2;

constexpr DWORD kOperNonOperational = 0;
constexpr DWORD kOperDisconnected = 2;
constexpr DWORD kOperConnecting = 3;
constexpr DWORD kOperOperational = 5;

// MIB_IF_ROW2 has its own status values.
constexpr std::uint32_t kIfOperUp = 1;
constexpr std::uint32_t kIfOperDown = 2;
constexpr std::uint32_t kNetIfAdminUp = 1;
constexpr std::uint32_t kNetIfAdminDown = 2;

constexpr WORD kAddressPrimary = 0x0001;
constexpr DWORD kReassemblySize = 65535;

// Wi-Fi links report ARPHRD_ETHER too, so they come out as Ethernet here; MakeInterfaceRow2 tells
// them apart by the link's kind. ARPHRD_NONE is what devices without a link-layer header report,
// TUN devices for one, hence tunnel.
DWORD InterfaceType(std::uint16_t arpType) {
    switch (arpType) {
    case ARPHRD_ETHER:
        return IfTypeEthernet;
    case ARPHRD_LOOPBACK:
        return IfTypeLoopback;
    case ARPHRD_PPP:
        return IfTypePpp;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_NONE:
        return IfTypeTunnel;
    default:
        return IfTypeOther;
    }
}

// The administrative flag is tested first, so a link that is switched off is non-operational
// whatever state the kernel last gave it.
DWORD OperStatus(const TLinkInfo& link) {
    if ((link.flags & IFF_UP) == 0) {
        return kOperNonOperational;
    }
    switch (link.operState) {
    case IF_OPER_UP:
        return kOperOperational;
    case IF_OPER_DORMANT:
    case IF_OPER_TESTING:
        return kOperConnecting;
    case IF_OPER_DOWN:
    case IF_OPER_LOWERLAYERDOWN:
        return kOperDisconnected;
    case IF_OPER_NOTPRESENT:
        return kOperNonOperational;
    default:
        // Drivers without carrier reporting (loopback among them) leave the
        // state unknown; running is the best they tell.
        return (link.flags & IFF_RUNNING) != 0 ? kOperOperational : kOperDisconnected;
    }
}

// Interface names are bytes; most are ASCII, the rest UTF-8 by convention.
// Bytes that are not UTF-8 become U+FFFD each.
void CopyUtf16(std::string_view utf8, WCHAR* out, std::size_t capacity) {
    // One unit is held back for the terminator, so `capacity` must be at least 1 and at most
    // capacity - 1 units of text are written. Longer names are cut, not refused.
    std::size_t written = 0;
    auto put = [&](char32_t unit) {
        if (written + 1 < capacity) {
            out[written++] = static_cast<WCHAR>(unit);
            return true;
        }
        return false;
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length. 0x80 to 0xC1 are continuation bytes or could only start
        // overlong forms, and 0xF5 upward would pass U+10FFFF, so both get 0, which means invalid.
        std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1Fu
                        : length == 3 ? lead & 0x0Fu
                                      : lead & 0x07u;
        // A sequence cut off by the end of the name is invalid, and this test also keeps the loop
        // below from reading past the end. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = U+00E9.
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0u) == 0x80u;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        // Only one byte is skipped after a bad sequence, so valid text right behind it survives:
        // E2 82 41 becomes U+FFFD, U+FFFD, "A".
        if (!valid) {
            code = 0xFFFD;
            length = 1;
        }
        if (code >= 0x10000) {
            // A surrogate pair goes in whole or not at all.
            if (written + 2 >= capacity) {
                break;
            }
            // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and whose lower ten bits give
            // 0xDE00.
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else if (!put(code)) {
            break;
        }
        i += length;
    }
    out[written] = 0;
}

// Saturates instead of wrapping: 10 Gbit/s is 10,000,000,000 and reads as 4,294,967,295, where a
// plain cast would show a far slower link.
DWORD ClampedSpeed(std::uint64_t bitsPerSecond) {
    return static_cast<DWORD>(
        std::min<std::uint64_t>(bitsPerSecond, std::numeric_limits<DWORD>::max()));
}

// Size of a table as the caller's buffer holds it: a DWORD count, then the rows directly behind
// it. The limit is divided rather than the row count multiplied, so the check itself cannot
// overflow; nullopt means the size does not fit a ULONG.
template <typename Row> std::optional<ULONG> TableBytes(std::size_t rows) {
    constexpr std::size_t header = sizeof(DWORD);
    if (rows > (std::numeric_limits<ULONG>::max() - header) / sizeof(Row)) {
        return std::nullopt;
    }
    return static_cast<ULONG>(header + rows * sizeof(Row));
}

// The size protocol shared by both tables. A size call (no buffer or a size
// of 0) always takes a snapshot; a fill call takes the snapshot the size call
// left, and leaves it for the next try when the buffer turns out too small.
template <typename Row, typename Pending, typename TakeSnapshot>
DWORD Answer(void* table, ULONG* size, BOOL sort, Pending& pending, TakeSnapshot&& takeSnapshot) {
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const bool sizeCall = table == nullptr || *size == 0;
    // The pending snapshot is taken out before anything else, so a successful fill uses it up and
    // the next call starts from fresh data. A fill call with nothing pending takes a snapshot of
    // its own.
    Pending snapshot = std::exchange(pending, nullptr);
    if (sizeCall || !snapshot) {
        snapshot = takeSnapshot();
    }
    if (!snapshot) {
        return ERROR_NOT_SUPPORTED;
    }
    const std::optional<ULONG> needed = TableBytes<Row>(snapshot->Count());
    if (!needed) {
        return ERROR_NOT_SUPPORTED;
    }
    // Keeping the snapshot makes the reported size binding: a retry with a buffer of that size
    // fits, even if links or addresses were added in between.
    if (sizeCall || *size < *needed) {
        *size = *needed;
        pending = std::move(snapshot);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    const auto count = static_cast<DWORD>(snapshot->Count());
    // The buffer is treated as plain bytes and filled with memcpy, so nothing is assumed about its
    // alignment. `sort` matters only here; its value in the size call has no effect.
    auto* bytes = static_cast<std::byte*>(table);
    std::memcpy(bytes, &count, sizeof count);
    snapshot->Write(sort, bytes + sizeof count);
    return NO_ERROR;
}

bool AddressLess(const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
    return ntohl(a.dwAddr) < ntohl(b.dwAddr);
}

// Only an interrupted dump is repeated; any other status ends the loop at once. Records are
// cleared before each attempt so that rows of a broken-off dump do not mix with those of the next.
// When the attempts run out the result is still Interrupted, which callers treat as a failure.
template <typename Record>
TDumpStatus DumpWithRetries(const std::function<TDumpStatus(std::vector<Record>&)>& dump,
                            std::vector<Record>& records) {
    TDumpStatus status = TDumpStatus::Interrupted;
    for (int attempt = 0;
         attempt < TNetlinkTables::kDumpAttempts && status == TDumpStatus::Interrupted; ++attempt) {
        records.clear();
        status = dump(records);
    }
    return status;
}

} // namespace

// Megabits to bits per second, with 0 for an unknown speed: 1000 gives 1,000,000,000 and
// 0xFFFFFFFF gives 0.
std::uint64_t LinkSpeedBitsPerSecond(std::uint32_t mbps) {
    // SPEED_UNKNOWN is -1; the field is a signed int in the driver's view.
    if (mbps > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    // Widened before multiplying, since anything above 4294 Mbit/s would overflow 32 bits.
    return std::uint64_t{mbps} * 1'000'000u;
}

DWORD SpeedBitsPerSecond(std::uint32_t mbps) {
    return ClampedSpeed(LinkSpeedBitsPerSecond(mbps));
}

// For a link whose own counters, read in the same dump, are current.
MIB_IFROW MakeInterfaceRow(const TLinkInfo& link, DWORD speed) {
    return MakeInterfaceRow(link, link.counters, speed);
}

// Counters come separately from the link because a counters-only snapshot reuses an older link
// record, whose own counters are out of date by then.
MIB_IFROW MakeInterfaceRow(const TLinkInfo& link, const TLinkCounters& counters, DWORD speed) {
    MIB_IFROW row{};
    CopyUtf16(link.name, row.wszName, MAX_INTERFACE_NAME_LEN);
    row.dwIndex = link.index;
    row.dwType = InterfaceType(link.type);
    row.dwMtu = link.mtu;
    row.dwSpeed = speed;
    // An address longer than the field is cut, and the length reported is that of the cut address.
    const std::size_t addressLength = std::min(link.hardwareAddress.size(), MAXLEN_PHYSADDR);
    row.dwPhysAddrLen = static_cast<DWORD>(addressLength);
    std::copy_n(link.hardwareAddress.begin(), addressLength, row.bPhysAddr);
    row.dwAdminStatus = (link.flags & IFF_UP) != 0 ? kAdminUp : kAdminDown;
    row.dwOperStatus = OperStatus(link);

    // The row's counters are 32 bits wide and wrap; the arithmetic on them
    // lives with the traffic record.
    const TLinkCounters& c = counters;
    // Each cast keeps the low 32 bits: 4,294,967,300 received bytes read as 4.
    row.dwInOctets = static_cast<DWORD>(c.rxBytes);
    row.dwInUcastPkts = static_cast<DWORD>(c.rxPackets - c.multicast);
    row.dwInNUcastPkts = static_cast<DWORD>(c.multicast);
    row.dwInDiscards = static_cast<DWORD>(c.rxDropped);
    row.dwInErrors = static_cast<DWORD>(c.rxErrors);
    row.dwOutOctets = static_cast<DWORD>(c.txBytes);
    // Sent packets are not split: the whole total counts as unicast, and the non-unicast field
    // keeps the zero from the initializer.
    row.dwOutUcastPkts = static_cast<DWORD>(c.txPackets);
    row.dwOutDiscards = static_cast<DWORD>(c.txDropped);
    row.dwOutErrors = static_cast<DWORD>(c.txErrors);

    const std::string& description = link.alias.empty() ? link.name : link.alias;
    // One byte is left for the terminator, which the zeroed row already supplies. dwDescrLen
    // counts it, so "eth0" gives 5.
    const std::size_t length = std::min(description.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, description.data(), length);
    row.dwDescrLen = static_cast<DWORD>(length + 1);
    return row;
}

// The wide counterpart of MakeInterfaceRow: counters and speed keep their 64 bits, and the kind
// decides about Wi-Fi and hardware.
MIB_IF_ROW2 MakeInterfaceRow2(const TLinkInfo& link, const TLinkCounters& counters,
                              std::uint64_t speed, const TLinkKind& kind) {
    MIB_IF_ROW2 row{};
    const DWORD type = kind.wireless ? IfTypeWireless : InterfaceType(link.type);
    // The LUID's index part has 24 bits, hence the mask; InterfaceIndex below carries the index
    // whole.
    row.InterfaceLuid.Info.NetLuidIndex = link.index & 0xFFFFFFu;
    // The LUID keeps 16 bits of the type; every IANA type it takes fits.
    row.InterfaceLuid.Info.IfType = static_cast<std::uint16_t>(type);
    row.InterfaceIndex = link.index;
    CopyUtf16(link.name, row.Alias, IF_MAX_STRING_SIZE + 1);
    CopyUtf16(link.alias.empty() ? link.name : link.alias, row.Description, IF_MAX_STRING_SIZE + 1);
    const std::size_t addressLength =
        std::min(link.hardwareAddress.size(), IF_MAX_PHYS_ADDRESS_LENGTH);
    row.PhysicalAddressLength = static_cast<ULONG>(addressLength);
    std::copy_n(link.hardwareAddress.begin(), addressLength, row.PhysicalAddress);
    // The row's only address length is the current address's; the permanent one is copied without
    // a length, and the bytes behind it stay zero.
    std::copy_n(link.permanentAddress.begin(),
                std::min(link.permanentAddress.size(), IF_MAX_PHYS_ADDRESS_LENGTH),
                row.PermanentPhysicalAddress);
    row.Mtu = link.mtu;
    row.Type = type;
    // Either sign is enough: the kind the source found, or a parent device named in the dump.
    row.InterfaceAndOperStatusFlags.HardwareInterface = kind.hardware || !link.parentDevice.empty();
    // The finer states fold into two, so a dormant or testing link, which MakeInterfaceRow reports
    // as connecting, is simply down here.
    row.OperStatus = OperStatus(link) == kOperOperational ? kIfOperUp : kIfOperDown;
    row.AdminStatus = (link.flags & IFF_UP) != 0 ? kNetIfAdminUp : kNetIfAdminDown;
    row.TransmitLinkSpeed = speed;
    row.ReceiveLinkSpeed = speed;
    row.InOctets = counters.rxBytes;
    // Multicast is capped at the total so that the unsigned difference cannot wrap: 5 packets with
    // 7 multicast give 0 rather than a number near 2^64.
    row.InUcastPkts = counters.rxPackets - std::min(counters.multicast, counters.rxPackets);
    row.InNUcastPkts = counters.multicast;
    row.InDiscards = counters.rxDropped;
    row.InErrors = counters.rxErrors;
    row.OutOctets = counters.txBytes;
    row.OutUcastPkts = counters.txPackets;
    row.OutDiscards = counters.txDropped;
    row.OutErrors = counters.txErrors;
    return row;
}

// Address, mask and broadcast go over unconverted, in the byte order AddressLess counts on.
MIB_IPADDRROW MakeAddressRow(const TAddressInfo& address) {
    MIB_IPADDRROW row{};
    row.dwAddr = address.address;
    row.dwIndex = address.index;
    row.dwMask = address.mask;
    row.dwBCastAddr = address.broadcast;
    row.dwReasmSize = kReassemblySize;
    row.wType = address.secondary ? 0 : kAddressPrimary;
    return row;
}

// Any family other than AF_INET6 is handled as IPv4, so the dump must deliver nothing but these
// two. Lifetimes and prefix length are passed through as they came.
MIB_UNICASTIPADDRESS_ROW MakeUnicastAddressRow(const TUnicastAddressInfo& address) {
    MIB_UNICASTIPADDRESS_ROW row{};
    const bool v6 = address.family == AF_INET6;
    if (v6) {
        row.Address.Ipv6.sin6_family = AF_INET6;
        std::memcpy(&row.Address.Ipv6.sin6_addr, address.address.data(), 16);
    } else {
        row.Address.Ipv4.sin_family = AF_INET;
        std::memcpy(&row.Address.Ipv4.sin_addr, address.address.data(), 4);
    }
    row.InterfaceLuid.Info.NetLuidIndex = address.index & 0xFFFFFFu;
    row.InterfaceIndex = address.index;
    // The origin is inferred from flags alone. A permanent address counts as manual; one with a
    // lifetime is taken as router-advertised for IPv6 and as a DHCP lease for IPv4. The temporary
    // flag marks an IPv6 address with a random suffix.
    if ((address.flags & IFA_F_PERMANENT) != 0) {
        row.PrefixOrigin = IpPrefixOriginManual;
        row.SuffixOrigin = IpSuffixOriginManual;
    } else if (v6) {
        row.PrefixOrigin = IpPrefixOriginRouterAdvertisement;
        row.SuffixOrigin = (address.flags & IFA_F_TEMPORARY) != 0 ? IpSuffixOriginRandom
                                                                  : IpSuffixOriginLinkLayerAddress;
    } else {
        row.PrefixOrigin = IpPrefixOriginDhcp;
        row.SuffixOrigin = IpSuffixOriginDhcp;
    }
    row.ValidLifetime = address.validLifetime;
    row.PreferredLifetime = address.preferredLifetime;
    row.OnLinkPrefixLength = address.prefixLength;
    // Several flags can be set at once, so the order decides: an address that is both tentative
    // and failed reads as duplicate, and one both tentative and deprecated as tentative.
    row.DadState = (address.flags & IFA_F_DADFAILED) != 0    ? IpDadStateDuplicate
                   : (address.flags & IFA_F_TENTATIVE) != 0  ? IpDadStateTentative
                   : (address.flags & IFA_F_DEPRECATED) != 0 ? IpDadStateDeprecated
                                                             : IpDadStatePreferred;
    // A link-local IPv6 address is unique only on its link, so it needs the interface index as its
    // scope to be usable in a socket address.
    if (v6 && address.scope == RT_SCOPE_LINK) {
        row.ScopeId.Value = address.index;
        row.Address.Ipv6.sin6_scope_id = address.index;
    }
    return row;
}

// Nothing is dumped here; the first table call does that.
TNetlinkTables::TNetlinkTables(TKernelSource source) : source_(std::move(source)) {}

DWORD TNetlinkTables::GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL sort) {
    return Answer<MIB_IFROW>(table, size, sort, pendingInterfaces_,
                             [this] { return SnapshotInterfaces(); });
}

// Addresses have a pending snapshot of their own, so size and fill calls for the two tables may be
// interleaved.
DWORD TNetlinkTables::GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort) {
    return Answer<MIB_IPADDRROW>(table, size, sort, pendingAddresses_,
                                 [this] { return SnapshotAddresses(); });
}

// Needs no size protocol: the table is allocated here and belongs to the caller, who gives it back
// through FreeMibTable. After a null check `*table` is cleared, so a failed dump leaves the caller
// with null and not a stale pointer.
DWORD TNetlinkTables::GetIfTable2(PMIB_IF_TABLE2* table) {
    if (table == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *table = nullptr;
    const std::unique_ptr<TInterfaceSnapshot> snapshot = SnapshotInterfaces();
    if (!snapshot) {
        return ERROR_NOT_SUPPORTED;
    }
    // The rows start at the structure's own offset, which includes any padding after the count,
    // unlike the packed layout Answer writes.
    constexpr std::size_t rowsAt = offsetof(MIB_IF_TABLE2, Table);
    const std::size_t count = snapshot->Count();
    // With no links there is still room for one row, so the block is never smaller than the
    // declared structure.
    auto* block = new std::byte[rowsAt + std::max<std::size_t>(count, 1) * sizeof(MIB_IF_ROW2)];
    const auto entries = static_cast<ULONG>(count);
    std::memcpy(block, &entries, sizeof entries);
    const std::vector<TLinkInfo>& links = snapshot->table->links;
    // links, speeds, kinds and counters run in parallel, one slot per link. Empty counters mean
    // that the snapshot came from a full link dump and each link carries its own.
    for (std::size_t i = 0; i < count; ++i) {
        const MIB_IF_ROW2 row = MakeInterfaceRow2(
            links[i], snapshot->counters.empty() ? links[i].counters : snapshot->counters[i],
            snapshot->table->speeds[i], snapshot->table->kinds[i]);
        std::memcpy(block + rowsAt + i * sizeof row, &row, sizeof row);
    }
    *table = reinterpret_cast<PMIB_IF_TABLE2>(block);
    return NO_ERROR;
}

DWORD TNetlinkTables::GetUnicastIpAddressTable(ADDRESS_FAMILY family,
                                               PMIB_UNICASTIPADDRESS_TABLE* table) {
    // On a bad argument `*table` is left as it was; it is cleared only once the arguments have
    // passed.
    if (table == nullptr || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
        return ERROR_INVALID_PARAMETER;
    }
    *table = nullptr;
    const std::shared_ptr<const std::vector<MIB_UNICASTIPADDRESS_ROW>> snapshot = SnapshotUnicast();
    if (!snapshot) {
        return ERROR_NOT_SUPPORTED;
    }
    // The snapshot holds both families, so the filter runs twice, once to size the block and once
    // to fill it. Both passes must use the same test, or the copy would overrun the block.
    const auto wanted = [family](const MIB_UNICASTIPADDRESS_ROW& row) {
        return family == AF_UNSPEC || row.Address.si_family == family;
    };
    const auto count =
        static_cast<std::size_t>(std::count_if(snapshot->begin(), snapshot->end(), wanted));
    // No match is reported as an error with `*table` null, where GetIfTable2 would hand out an
    // empty table.
    if (count == 0) {
        return ERROR_NOT_FOUND;
    }
    constexpr std::size_t rowsAt = offsetof(MIB_UNICASTIPADDRESS_TABLE, Table);
    auto* block = new std::byte[rowsAt + count * sizeof(MIB_UNICASTIPADDRESS_ROW)];
    const auto entries = static_cast<ULONG>(count);
    std::memcpy(block, &entries, sizeof entries);
    std::byte* out = block + rowsAt;
    for (const MIB_UNICASTIPADDRESS_ROW& row : *snapshot) {
        if (wanted(row)) {
            std::memcpy(out, &row, sizeof row);
            out += sizeof row;
        }
    }
    *table = reinterpret_cast<PMIB_UNICASTIPADDRESS_TABLE>(block);
    return NO_ERROR;
}

// Counterpart of the `new std::byte[]` in GetIfTable2 and GetUnicastIpAddressTable, and fit only
// for their blocks. Null is allowed, and no instance is needed.
void TNetlinkTables::FreeMibTable(void* memory) {
    delete[] static_cast<std::byte*>(memory);
}

void TNetlinkTables::TInterfaceSnapshot::Write(BOOL sort, std::byte* out) const {
    const std::vector<TLinkInfo>& links = table->links;
    // `at` is the row's place in the output, `i` the link's slot in the snapshot.
    const auto put = [&](std::size_t at, std::size_t i) {
        const MIB_IFROW row =
            MakeInterfaceRow(links[i], counters.empty() ? links[i].counters : counters[i],
                             ClampedSpeed(table->speeds[i]));
        std::memcpy(out + at * sizeof row, &row, sizeof row);
    };
    if (sort == FALSE) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            put(i, i);
        }
        return;
    }
    // Slots are sorted instead of links, because counters and speeds are looked up by the same
    // slot. Links with indexes 3, 1, 2 give the order 1, 2, 0.
    std::vector<std::size_t> order(links.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&links](std::size_t a, std::size_t b) {
        return links[a].index < links[b].index;
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
        put(i, order[i]);
    }
}

void TNetlinkTables::TAddressSnapshot::Write(BOOL sort, std::byte* out) const {
    const std::vector<MIB_IPADDRROW>& source = sort != FALSE ? sorted : rows;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!source.empty()) {
        std::memcpy(out, source.data(), source.size() * sizeof(MIB_IPADDRROW));
    }
}

// Tries the cheap way first, counters on top of the last link table, and falls back to a full link
// dump. A null result means that the full dump failed too.
std::unique_ptr<TNetlinkTables::TInterfaceSnapshot> TNetlinkTables::SnapshotInterfaces() {
    if (lastLinks_ && source_.dumpStats) {
        if (std::unique_ptr<TInterfaceSnapshot> snapshot = SnapshotCounters()) {
            return snapshot;
        }
    }
    // Dropped before the dump, so that after a failure the next call dumps in full instead of
    // putting counters on a table known to be out of date.
    lastLinks_.reset();

    auto table = std::make_shared<TLinkTable>();
    table->links.reserve(entries_.size());
    if (DumpWithRetries(source_.dumpLinks, table->links) != TDumpStatus::Done) {
        return nullptr;
    }

    // An index names a different link in another namespace, so remembered entries must go before
    // EntryOf is asked about the new links.
    const std::uint64_t space = source_.networkNamespace();
    if (space != entriesNamespace_) {
        entries_.clear();
        entriesNamespace_ = space;
    }
    // Entries of links this dump no longer lists go, so that a new link that
    // takes over an index is asked anew.
    ++linkDumps_;
    table->speeds.reserve(table->links.size());
    table->kinds.reserve(table->links.size());
    // EntryOf stamps each entry with the current dump number. The positions map leads from an
    // interface index back to its slot, for SnapshotCounters.
    for (std::size_t i = 0; i < table->links.size(); ++i) {
        const TLinkEntry& entry = EntryOf(table->links[i]);
        table->speeds.push_back(entry.speed);
        table->kinds.push_back(entry.kind);
        table->positions.emplace(table->links[i].index, i);
    }
    // Has to follow the loop: before it, no entry carries the new number and all of them would be
    // erased.
    std::erase_if(entries_,
                  [this](const auto& entry) { return entry.second.seenInDump != linkDumps_; });

    auto snapshot = std::make_unique<TInterfaceSnapshot>();
    // The table is shared with later counter snapshots and with a pending one, so it must not
    // change from here on.
    snapshot->table = table;
    lastLinks_ = std::move(table);
    return snapshot;
}

// Needs lastLinks_ to be set. Null is no error but a sign that the links may have changed, upon
// which SnapshotInterfaces dumps them in full.
std::unique_ptr<TNetlinkTables::TInterfaceSnapshot> TNetlinkTables::SnapshotCounters() {
    if (DumpWithRetries(source_.dumpStats, stats_) != TDumpStatus::Done ||
        stats_.size() != lastLinks_->links.size()) {
        return nullptr;
    }
    auto snapshot = std::make_unique<TInterfaceSnapshot>();
    snapshot->table = lastLinks_;
    snapshot->counters.resize(stats_.size());
    // With equal sizes, known indexes and no repeats, every link gets exactly one set of counters.
    // For links 1, 2, 3 the stats 1, 2, 2 pass the size check and fail on the repeat.
    std::vector<bool> counted(stats_.size());
    for (const TLinkStats& stats : stats_) {
        // Only the very links of the last link dump, each once: anything
        // else means the links changed after all.
        const auto found = lastLinks_->positions.find(stats.index);
        if (found == lastLinks_->positions.end() || counted[found->second]) {
            return nullptr;
        }
        counted[found->second] = true;
        // Stored by the link's slot, so the stats may arrive in any order.
        snapshot->counters[found->second] = stats.counters;
    }
    return snapshot;
}

// Unlike interfaces, which always need fresh counters, addresses can be answered entirely from the
// last snapshot. A source without the check gets a new dump each time.
std::shared_ptr<const TNetlinkTables::TAddressSnapshot> TNetlinkTables::SnapshotAddresses() {
    if (lastAddresses_ && source_.addressesUnchanged && source_.addressesUnchanged()) {
        return lastAddresses_;
    }
    lastAddresses_.reset();
    std::vector<TAddressInfo> addresses;
    if (DumpWithRetries(source_.dumpAddresses, addresses) != TDumpStatus::Done) {
        return nullptr;
    }
    auto snapshot = std::make_shared<TAddressSnapshot>();
    snapshot->rows.reserve(addresses.size());
    for (const TAddressInfo& address : addresses) {
        snapshot->rows.push_back(MakeAddressRow(address));
    }
    // Both orders are prepared once, so repeated calls on an unchanged snapshot only copy.
    snapshot->sorted = snapshot->rows;
    std::stable_sort(snapshot->sorted.begin(), snapshot->sorted.end(), AddressLess);
    lastAddresses_ = snapshot;
    return snapshot;
}

// Caches the rows of both families together, so calls for different families share one dump. A
// source that cannot dump unicast addresses yields null, which the caller reports as not
// supported.
std::shared_ptr<const std::vector<MIB_UNICASTIPADDRESS_ROW>> TNetlinkTables::SnapshotUnicast() {
    if (lastUnicast_ && source_.unicastAddressesUnchanged && source_.unicastAddressesUnchanged()) {
        return lastUnicast_;
    }
    lastUnicast_.reset();
    if (!source_.dumpUnicastAddresses) {
        return nullptr;
    }
    std::vector<TUnicastAddressInfo> addresses;
    if (DumpWithRetries(source_.dumpUnicastAddresses, addresses) != TDumpStatus::Done) {
        return nullptr;
    }
    auto rows = std::make_shared<std::vector<MIB_UNICASTIPADDRESS_ROW>>();
    rows->reserve(addresses.size());
    for (const TUnicastAddressInfo& address : addresses) {
        rows->push_back(MakeUnicastAddressRow(address));
    }
    lastUnicast_ = rows;
    return rows;
}

// Remembers speed and kind per interface index, to spare asking the source about each link on
// every dump. The reference points into entries_, so the caller copies what it needs before
// entries are erased.
const TNetlinkTables::TLinkEntry& TNetlinkTables::EntryOf(const TLinkInfo& link) {
    auto [entry, added] = entries_.try_emplace(link.index);
    TLinkEntry& known = entry->second;
    known.seenInDump = linkDumps_;
    // A new link negotiates anew, which the kernel counts as carrier changes.
    // Without that count (kernels before 3.15) the operational state stands in.
    const bool unchanged = !added && known.name == link.name &&
                           known.carrierChanges == link.carrierChanges &&
                           (link.carrierChanges.has_value() || known.operState == link.operState);
    // A carrier count going from 2 to 4 after a replug fails this test, as does a new name. If
    // neither dump has a count, the two empty values compare equal and the operational state
    // decides.
    if (unchanged) {
        return known;
    }
    known.name = link.name;
    known.carrierChanges = link.carrierChanges;
    known.operState = link.operState;
    const std::optional<std::uint32_t> mbps =
        link.name.empty() ? std::nullopt : source_.linkSpeedMbps(link.name);
    // A speed the source could not tell is remembered as 0 as well, and is not asked for again
    // until the link changes.
    known.speed = mbps ? LinkSpeedBitsPerSecond(*mbps) : 0;
    known.kind = source_.linkKind ? source_.linkKind(link) : TLinkKind{};
    return known;
}

// The callbacks hold a reference to `tables`, which must outlive the returned platform and every
// copy of it.
TIpHelperPlatform PlatformOf(TNetlinkTables& tables) {
    TIpHelperPlatform platform;
    platform.GetIfTable = [&tables](PMIB_IFTABLE table, ULONG* size, BOOL sort) {
        return tables.GetIfTable(table, size, sort);
    };
    platform.GetIpAddrTable = [&tables](PMIB_IPADDRTABLE table, ULONG* size, BOOL sort) {
        return tables.GetIpAddrTable(table, size, sort);
    };
    platform.GetIfTable2 = [&tables](PMIB_IF_TABLE2* table) { return tables.GetIfTable2(table); };
    platform.FreeMibTable = &TNetlinkTables::FreeMibTable;
    platform.GetUnicastIpAddressTable = [&tables](ADDRESS_FAMILY family,
                                                  PMIB_UNICASTIPADDRESS_TABLE* table) {
        return tables.GetUnicastIpAddressTable(family, table);
    };
    return platform;
}

} // namespace ostrel::rtnl
