/*
 * Reads the platform's interface and address tables into the caller's arrays and turns their rows
 * into texts, kinds and speeds. Each reader takes the platform from one process-wide seam and
 * copies rows by one of two protocols: a buffer sized by a first call, or a block the platform
 * allocates. The address readers pass through a cache, used only while a watch runs and valid only
 * while its change counter stands still. That counter is atomic because the watch raises it from
 * another thread; the seam and the kept rows have no lock. The formatting functions work from
 * their arguments alone.
 */
#include "IPHelper.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Counts the changes the platform's watch told of; its calls come from a
// thread of the platform's.
constinit std::atomic<std::uint64_t> addressChanges{0};

template <typename Rows> struct TKeptRows {
    Rows rows; // empty: nothing kept
    // The counter as it stood before the rows were read; they are current only while
    // addressChanges still equals it.
    std::uint64_t changesSeen = 0;
};

// The platform in place, with its watch and what the watch lets the readers
// keep. Readers and SetIpHelperPlatform run on the one thread that polls.
class TSeam {
public:
    explicit TSeam(TIpHelperPlatform platform) : platform_(std::move(platform)) { StartWatch(); }
    ~TSeam() { StopWatch(); }
    TSeam(const TSeam&) = delete;
    TSeam& operator=(const TSeam&) = delete;

    const TIpHelperPlatform& Platform() const { return platform_; }
    bool Watching() const { return static_cast<bool>(stopWatch_); }

    // The old watch stops before the caches are cleared and the platform is swapped, so it never
    // runs beside the new one. addressChanges is not reset: the emptied rows alone force the next
    // read to ask the new platform.
    TIpHelperPlatform Replace(TIpHelperPlatform platform) {
        StopWatch();
        addresses = {};
        unicast = {};
        TIpHelperPlatform replaced = std::exchange(platform_, std::move(platform));
        StartWatch();
        return replaced;
    }

    TKeptRows<TMibIPAddrArray> addresses;
    TKeptRows<TMibUnicastAddressArray> unicast;

private:
    void StartWatch() {
        if (platform_.WatchAddressChanges) {
            stopWatch_ = platform_.WatchAddressChanges([] { addressChanges.fetch_add(1); });
        }
    }
    void StopWatch() {
        if (stopWatch_) {
            // The member is emptied before the old function is called, so a second StopWatch finds
            // nothing to stop.
            std::exchange(stopWatch_, {})();
        }
    }

    TIpHelperPlatform platform_;
    std::function<void()> stopWatch_;
};

// Built on first use, so even a first call through SetIpHelperPlatform starts the system
// platform's watch before replacing it.
TSeam& Seam() {
    static TSeam seam(SystemIpHelperPlatform());
    return seam;
}

const TIpHelperPlatform& CurrentPlatform() {
    return Seam().Platform();
}

// The rows `read` gives, or those it gave last time while the watch has told
// of no change since. An empty answer may be a failure, so it is not kept.
template <typename Rows, typename Read>
void ReadWatched(TKeptRows<Rows>& kept, Rows& rows, const Read& read) {
    // Without a watch nothing would tell when kept rows grow stale, so the read goes straight to
    // the caller's array.
    if (!Seam().Watching()) {
        read(rows);
        return;
    }
    // Taken before the read: a change told during it is read next time.
    const std::uint64_t changes = addressChanges.load();
    if (kept.rows.empty() || kept.changesSeen != changes) {
        Rows fresh;
        read(fresh);
        // Older kept rows stay under their older count, so the next call sees the mismatch and
        // asks again instead of serving them.
        if (fresh.empty()) {
            return;
        }
        kept.rows = std::move(fresh);
        // If the counter was 7 before the read and rose to 8 during it, the rows are stored under
        // 7 and the next call reads again.
        kept.changesSeen = changes;
    }
    rows = kept.rows;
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
    // The second call may have changed size. The smaller value keeps the copy inside the
    // allocation and away from bytes the platform did not report as filled.
    const std::size_t filled = std::min<std::size_t>(allocated, size);
    if (filled < rowsAt) {
        return;
    }
    DWORD count = 0;
    // Table must begin with its DWORD row count, as both table types used here do.
    std::memcpy(&count, buffer.get(), sizeof count);
    // A count the buffer cannot hold is no table, not a reason to read on.
    if (count == 0 || count > (filled - rowsAt) / sizeof(Row)) {
        // Dividing the room left cannot overflow as multiplying the count could. With 100 bytes
        // filled, rows from offset 4 and 24 bytes a row, 96 / 24 admits 4 rows and refuses 5.
        return;
    }
    rows.resize(count);
    std::memcpy(rows.data(), buffer.get() + rowsAt, count * sizeof(Row));
}

// The newer protocol: the platform allocates the table, and the block goes
// back to it through FreeMibTable on every path.
template <typename TableBlock, typename Get, typename Row>
void ReadAllocatedTable(Get&& get, const TIpHelperPlatform& platform, std::vector<Row>& rows) {
    TableBlock* table = nullptr;
    const DWORD result = get(&table);
    if (table == nullptr) {
        return;
    }
    struct TRelease {
        const TIpHelperPlatform& platform;
        TableBlock* table;
        ~TRelease() {
            if (platform.FreeMibTable) {
                platform.FreeMibTable(table);
            }
        }
    } release{platform, table};
    // Checked only once `release` exists, so a block handed over together with an error code is
    // given back too.
    if (result != NO_ERROR || table->NumEntries == 0) {
        return;
    }
    rows.resize(table->NumEntries);
    // Rows are copied from the offset of Table, since alignment can leave padding between
    // NumEntries and the first row.
    std::memcpy(rows.data(),
                reinterpret_cast<const std::byte*>(table) + offsetof(TableBlock, Table),
                rows.size() * sizeof(Row));
}

} // namespace

// Never cached: the watch tells of address changes only, not of the counters and speeds in these
// rows.
void ReadInterfaceTable2(TMIBIfRow2Array& rows) {
    const TIpHelperPlatform& platform = CurrentPlatform();
    if (platform.GetIfTable2) {
        ReadAllocatedTable<MIB_IF_TABLE2>(
            [&](PMIB_IF_TABLE2* table) { return platform.GetIfTable2(table); }, platform, rows);
    }
}

void ReadUnicastAddressTable(TMibUnicastAddressArray& rows) {
    // Both address caches compare against the same counter, so one change makes each of them read
    // again at its next call.
    ReadWatched(Seam().unicast, rows, [](TMibUnicastAddressArray& read) {
        const TIpHelperPlatform& platform = CurrentPlatform();
        if (platform.GetUnicastIpAddressTable) {
            ReadAllocatedTable<MIB_UNICASTIPADDRESS_TABLE>(
                [&](PMIB_UNICASTIPADDRESS_TABLE* table) {
                    return platform.GetUnicastIpAddressTable(AF_UNSPEC, table);
                },
                platform, read);
        }
    });
}

void ReadInterfaceTable(TMIBIfArray& rows) {
    ReadTable(CurrentPlatform().GetIfTable, FALSE, rows);
}

void ReadAddressTable(TMibIPAddrArray& rows) {
    ReadWatched(Seam().addresses, rows, [](TMibIPAddrArray& read) {
        ReadTable(CurrentPlatform().GetIpAddrTable, TRUE, read);
    });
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
    // At least one byte was written, as length 0 returned early, so there is a trailing dash to
    // remove.
    text.pop_back();
    return text;
}

std::string Utf8Text(const WCHAR* text, std::size_t capacity) {
    std::string utf8;
    // Appends one code point in one to four bytes: the lead byte carries the top bits and each
    // later byte six more. U+20AC becomes E2 82 AC.
    const auto put = [&utf8](char32_t code) {
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const auto unit = static_cast<char32_t>(text[i]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The bound is tested before the next unit is read, so a high surrogate in the last place
        // of the field does not read past it.
        if (high && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra increment then skips the low half.
            put(0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            put(high || low ? 0xFFFD : unit);
        }
    }
    return utf8;
}

std::string InterfaceIdentity(const MIB_IF_ROW2& row) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Writes a fixed number of digits, highest first, keeping leading zeros: 0x1A with 4 digits
    // gives "001A".
    const auto hex = [](std::string& text, std::uint64_t value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            text += kDigits[(value >> shift) & 0xF];
        }
    };
    const GUID& guid = row.InterfaceGuid;
    const auto* guidBytes = reinterpret_cast<const unsigned char*>(&guid);
    // A GUID of zero bytes counts as none, and the hardware address is tried next.
    if (std::any_of(guidBytes, guidBytes + sizeof guid, [](unsigned char b) { return b != 0; })) {
        std::string text = "guid:{";
        hex(text, guid.Data1, 8);
        text += '-';
        hex(text, guid.Data2, 4);
        text += '-';
        hex(text, guid.Data3, 4);
        text += '-';
        for (int i = 0; i < 8; ++i) {
            hex(text, guid.Data4[i], 2);
            // The dash after the second byte completes the 8-4-4-4-12 grouping.
            if (i == 1) {
                text += '-';
            }
        }
        return text + '}';
    }
    const std::size_t length =
        std::min<std::size_t>(row.PhysicalAddressLength, IF_MAX_PHYS_ADDRESS_LENGTH);
    const UCHAR* permanent = row.PermanentPhysicalAddress;
    // With length 0 the range is empty and any_of is false, so the name is used.
    if (std::any_of(permanent, permanent + length, [](UCHAR b) { return b != 0; })) {
        std::string text = "mac:";
        for (std::size_t i = 0; i < length; ++i) {
            if (i != 0) {
                text += '-';
            }
            hex(text, permanent[i], 2);
        }
        return text;
    }
    return "name:" + Utf8Text(row.Alias, IF_MAX_STRING_SIZE + 1);
}

std::uint64_t LinkSpeed(const MIB_IF_ROW2& row) {
    // An unknown speed reads as all ones.
    constexpr ULONG64 unknown = ~ULONG64{0};
    // Unknown becomes 0 before the comparison, as all ones would win it: an unknown receive speed
    // beside a transmit speed of 1000000000 gives 1000000000.
    const ULONG64 receive = row.ReceiveLinkSpeed == unknown ? 0 : row.ReceiveLinkSpeed;
    const ULONG64 transmit = row.TransmitLinkSpeed == unknown ? 0 : row.TransmitLinkSpeed;
    return std::max(receive, transmit);
}

std::string IPv4Text(DWORD address) {
    std::string text;
    for (int octet = 0; octet < 4; ++octet) {
        char field[8];
        // The first octet is in the lowest byte: 0x0100000A gives 10, 0, 0, 1 as the value shifts
        // right.
        std::snprintf(field, sizeof field, "%3u.", static_cast<unsigned>(address & 0xFF));
        text += field;
        address >>= 8;
    }
    text.pop_back();
    return text;
}

std::string IPv6Text(const UCHAR (&address)[16]) {
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i) {
        groups[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
    }
    const bool mapped = std::all_of(groups, groups + 5, [](std::uint16_t g) { return g == 0; }) &&
                        groups[5] == 0xFFFF;
    if (mapped) {
        char text[32];
        std::snprintf(text, sizeof text, "::ffff:%u.%u.%u.%u", address[12], address[13],
                      address[14], address[15]);
        return text;
    }
    int bestStart = -1;
    int bestLength = 1; // a single zero group is not shortened
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < 8 && groups[end] == 0) {
            ++end;
        }
        // The strict comparison keeps the first of equal runs, and the starting length of 1 rules
        // out a lone zero group.
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    std::string text;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += "::";
            // The loop's own increment steps over the last group of the run. In 2001:db8::1 the
            // run starts at 2 with length 5, so i becomes 6 and then 7.
            i += bestLength - 1;
            continue;
        }
        // No colon is added after "::", which already separates the groups.
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        char group[8];
        std::snprintf(group, sizeof group, "%x", static_cast<unsigned>(groups[i]));
        text += group;
    }
    return text;
}

std::string UnicastAddressText(const MIB_UNICASTIPADDRESS_ROW& row) {
    std::string text;
    if (row.Address.si_family == AF_INET) {
        UCHAR octets[4];
        // The address is stored in network order, so its bytes are copied as they lie and need no
        // swap.
        std::memcpy(octets, &row.Address.Ipv4.sin_addr, sizeof octets);
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", octets[0], octets[1], octets[2],
                      octets[3]);
        text = dotted;
    } else if (row.Address.si_family == AF_INET6) {
        UCHAR bytes[16];
        std::memcpy(bytes, &row.Address.Ipv6.sin6_addr, sizeof bytes);
        text = IPv6Text(bytes);
    } else {
        return {};
    }
    return text + '/' + std::to_string(row.OnLinkPrefixLength);
}

TInterfaceKind InterfaceKind(const MIB_IF_ROW2& row) {
    switch (row.Type) {
    case IfTypeLoopback:
        return TInterfaceKind::Loopback;
    case IfTypeTunnel:
        return TInterfaceKind::Tunnel;
    case IfTypeWireless:
        return TInterfaceKind::Wireless;
    default:
        break;
    }
    // Reached only after the types above, so a wireless row stays Wireless even without the
    // hardware flag, while an Ethernet row without it becomes Virtual.
    if (IsVirtualInterface(row)) {
        return TInterfaceKind::Virtual;
    }
    return row.Type == IfTypeEthernet ? TInterfaceKind::Ethernet : TInterfaceKind::Other;
}

// Goes by the flag alone, so it can be true for a row that InterfaceKind calls Loopback or Tunnel.
bool IsVirtualInterface(const MIB_IF_ROW2& row) {
    return !row.InterfaceAndOperStatusFlags.HardwareInterface;
}

TIpHelperPlatform SetIpHelperPlatform(TIpHelperPlatform platform) {
    return Seam().Replace(std::move(platform));
}
