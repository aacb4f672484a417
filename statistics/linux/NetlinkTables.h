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
#pragma once

#include "IPHLPAPI.h"
#include "RtnlMessages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::rtnl {

// Where the tables come from; the kernel in production, scripted in tests.
struct TKernelSource {
    // One dump attempt each. Interrupted asks for another attempt.
    std::function<TDumpStatus(std::vector<TLinkInfo>& links)> dumpLinks;
    std::function<TDumpStatus(std::vector<TAddressInfo>& addresses)> dumpAddresses;
    // The speed in Mb/s as the driver reports it (SPEED_UNKNOWN included),
    // or nothing when the driver does not say.
    std::function<std::optional<std::uint32_t>(const std::string& name)> linkSpeedMbps;
    // Identifies the calling thread's network namespace; interface indexes
    // and names only mean something within one.
    std::function<std::uint64_t()> networkNamespace;
};

// Mb/s as ethtool reports it to bits per second: unknown or negative is 0,
// anything above the 32-bit field is clamped.
DWORD SpeedBitsPerSecond(std::uint32_t mbps);

MIB_IFROW MakeInterfaceRow(const TLinkInfo& link, DWORD speed);
MIB_IPADDRROW MakeAddressRow(const TAddressInfo& address);

class TNetlinkTables {
public:
    // How often a dump the kernel marks inconsistent is tried in all.
    static constexpr int kDumpAttempts = 4;

    explicit TNetlinkTables(TKernelSource source);

    DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL sort);
    DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort);

private:
    struct TSpeedEntry {
        std::string name;
        std::optional<std::uint32_t> carrierChanges;
        std::uint8_t operState = 0;
        DWORD speed = 0;
    };

    std::optional<std::vector<MIB_IFROW>> SnapshotInterfaces();
    std::optional<std::vector<MIB_IPADDRROW>> SnapshotAddresses();
    DWORD SpeedOf(const TLinkInfo& link);

    TKernelSource source_;
    std::optional<std::vector<MIB_IFROW>> pendingInterfaces_;
    std::optional<std::vector<MIB_IPADDRROW>> pendingAddresses_;
    std::uint64_t speedNamespace_ = 0;
    std::map<std::uint32_t, TSpeedEntry> speeds_;
};

} // namespace ostrel::rtnl
