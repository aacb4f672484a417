// The interface and IPv4 address tables of the running kernel in the IP
// Helper library's size protocol.
//
// A read is two calls: one with no (or too small a) buffer that answers
// ERROR_INSUFFICIENT_BUFFER and the needed size, and one that fills the
// buffer. The kernel is dumped once per read: the first call keeps its
// snapshot for the calling thread and the next fill call on that thread
// consumes it. A fill call with no snapshot waiting dumps afresh.
//
// Link speed costs an ethtool ioctl, so it is asked once per interface and
// asked again only when the interface's carrier change count, name or
// network namespace changes.
//
// The address table is read once per new traffic record, so a first pass
// over a thousand interfaces would dump it a thousand times. A source that
// can tell that no IPv4 address has changed since its last address dump
// (addressesUnchanged) lets a size call answer from that dump instead; the
// answer is then the same as a fresh dump would give.
//
// Likewise for the interface table: while no link changed since the last
// link dump, a read takes only the counters (dumpStats, far cheaper in the
// kernel than a link dump) and every other field from that last dump. A
// stats dump that fails, or does not list exactly the links of the last link
// dump, falls back to a link dump.
//
// The kind of a link (a device behind it, Wi-Fi) is asked of the source once
// per link, with its speed, and again when the speed is.
//
// The unicast table (IPv4 and IPv6) is answered from its last dump while the
// source can tell that no address of either family has changed since.
#pragma once

#include "IPHLPAPI.h"
#include "IPHelper.h"
#include "RtnlMessages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel::rtnl {

// What the system's device tree tells of a link beyond netlink.
struct TLinkKind {
    bool hardware = false; // a device sits behind it
    bool wireless = false; // IEEE 802.11
};

// Where the tables come from; the kernel in production, scripted in tests.
struct TKernelSource {
    // One dump attempt each. Interrupted asks for another attempt.
    std::function<TDumpStatus(std::vector<TLinkInfo>& links)> dumpLinks;
    std::function<TDumpStatus(std::vector<TAddressInfo>& addresses)> dumpAddresses;
    // The speed in Mb/s as the driver reports it (SPEED_UNKNOWN included),
    // or nothing when the driver does not say.
    std::function<std::optional<std::uint32_t>(const std::string& name)> linkSpeedMbps;
    // Identifies the network namespace the last dump ran in (the calling
    // thread's); interface indexes and names only mean something within one.
    std::function<std::uint64_t()> networkNamespace;
    // True only when the IPv4 address table of the calling thread's
    // namespace is certainly as the last dumpAddresses that answered Done
    // found it. Unset or false: dump again.
    std::function<bool()> addressesUnchanged{};
    // One dump attempt of every link's counters, made only when no link of
    // the calling thread's namespace has certainly changed in anything else
    // since the last dumpLinks that answered Done; Failed when that cannot
    // be vouched for. Unset: every read dumps the links.
    std::function<TDumpStatus(std::vector<TLinkStats>& stats)> dumpStats{};
    // The kind of a link of the last link dump. Unset: netlink's facts alone
    // (a parent device means hardware).
    std::function<TLinkKind(const TLinkInfo& link)> linkKind{};
    // One dump attempt of every IPv4 and IPv6 address, and whether both are
    // certainly as the last dump that answered Done found them (unset or
    // false: dump again).
    std::function<TDumpStatus(std::vector<TUnicastAddressInfo>& addresses)> dumpUnicastAddresses{};
    std::function<bool()> unicastAddressesUnchanged{};
};

// Mb/s as ethtool reports it to bits per second: unknown or negative is 0.
std::uint64_t LinkSpeedBitsPerSecond(std::uint32_t mbps);
// The same for the 32-bit field of MIB_IFROW: anything above it is clamped.
DWORD SpeedBitsPerSecond(std::uint32_t mbps);

MIB_IFROW MakeInterfaceRow(const TLinkInfo& link, DWORD speed);
MIB_IFROW MakeInterfaceRow(const TLinkInfo& link, const TLinkCounters& counters, DWORD speed);
// Linux has no interface GUID: InterfaceGuid stays zero. Alias is the
// interface's name, Description what bDescr of MIB_IFROW holds. A link is a
// hardware interface when `kind` says so or the kernel names a parent
// device; Wi-Fi has the type IfTypeWireless.
MIB_IF_ROW2 MakeInterfaceRow2(const TLinkInfo& link, const TLinkCounters& counters,
                              std::uint64_t speed, const TLinkKind& kind = {});
MIB_IPADDRROW MakeAddressRow(const TAddressInfo& address);
// Lifetimes are as of the dump; a link-local IPv6 address is scoped to its
// interface, as Windows scopes it.
MIB_UNICASTIPADDRESS_ROW MakeUnicastAddressRow(const TUnicastAddressInfo& address);

class TNetlinkTables {
public:
    // How often a dump the kernel marks inconsistent is tried in all.
    static constexpr int kDumpAttempts = 4;

    explicit TNetlinkTables(TKernelSource source);

    DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL sort);
    DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort);
    // One snapshot per call, rows in the kernel's order; the table is freed
    // with FreeMibTable.
    DWORD GetIfTable2(PMIB_IF_TABLE2* table);
    // AF_UNSPEC, AF_INET or AF_INET6; rows in the kernel's order, freed with
    // FreeMibTable. ERROR_NOT_FOUND and no table when there are none.
    DWORD GetUnicastIpAddressTable(ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE* table);
    static void FreeMibTable(void* memory);

private:
    struct TLinkEntry {
        std::string name;
        std::optional<std::uint32_t> carrierChanges;
        std::uint8_t operState = 0;
        std::uint64_t speed = 0; // bits per second
        TLinkKind kind;
        std::uint64_t seenInDump = 0;
    };

    // One link dump with the speed and kind of every link.
    struct TLinkTable {
        std::vector<TLinkInfo> links;
        std::vector<std::uint64_t> speeds; // bits per second
        std::vector<TLinkKind> kinds;
        std::unordered_map<std::uint32_t, std::size_t> positions; // by index
    };

    // A link table, and the counters of a later stats dump in its order
    // (none: the table's own). Rows are made only when a fill call copies
    // them out: 860 bytes a link, written once.
    struct TInterfaceSnapshot {
        std::shared_ptr<const TLinkTable> table;
        std::vector<TLinkCounters> counters;
        std::size_t Count() const { return table->links.size(); }
        void Write(BOOL sort, std::byte* out) const;
    };

    // One address dump in the kernel's order and sorted by address, shared
    // by every read that the cache answers.
    struct TAddressSnapshot {
        std::vector<MIB_IPADDRROW> rows;
        std::vector<MIB_IPADDRROW> sorted;
        std::size_t Count() const { return rows.size(); }
        void Write(BOOL sort, std::byte* out) const;
    };

    std::unique_ptr<TInterfaceSnapshot> SnapshotInterfaces();
    std::unique_ptr<TInterfaceSnapshot> SnapshotCounters();
    std::shared_ptr<const TAddressSnapshot> SnapshotAddresses();
    std::shared_ptr<const std::vector<MIB_UNICASTIPADDRESS_ROW>> SnapshotUnicast();
    const TLinkEntry& EntryOf(const TLinkInfo& link);

    TKernelSource source_;
    std::unique_ptr<TInterfaceSnapshot> pendingInterfaces_;
    std::shared_ptr<const TLinkTable> lastLinks_;
    std::vector<TLinkStats> stats_;
    std::shared_ptr<const TAddressSnapshot> pendingAddresses_;
    std::shared_ptr<const TAddressSnapshot> lastAddresses_;
    std::shared_ptr<const std::vector<MIB_UNICASTIPADDRESS_ROW>> lastUnicast_;
    std::uint64_t entriesNamespace_ = 0;
    std::uint64_t linkDumps_ = 0;
    std::unordered_map<std::uint32_t, TLinkEntry> entries_;
};

// The IP Helper functions answered by `tables`, which must outlive them: the
// readers over a kernel source of one's own choosing.
TIpHelperPlatform PlatformOf(TNetlinkTables& tables);

} // namespace ostrel::rtnl
