// Parsing of rtnetlink dump replies into plain records.
//
// Everything here works on raw bytes so that crafted or fuzzed input can be
// fed in directly: nothing outside the given buffer or the message's own
// length is ever read, and a message that does not add up is reported as
// malformed rather than half trusted.
#pragma once

#include <linux/netlink.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::rtnl {

// The counters of one link, widened to 64 bits whatever the kernel sent.
struct TLinkCounters {
    std::uint64_t rxPackets = 0;
    std::uint64_t txPackets = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t rxErrors = 0;
    std::uint64_t txErrors = 0;
    std::uint64_t rxDropped = 0;
    std::uint64_t txDropped = 0;
    std::uint64_t multicast = 0;
};

// One RTM_NEWLINK message.
struct TLinkInfo {
    std::uint32_t index = 0;
    std::uint16_t type = 0;  // ARPHRD_*
    std::uint32_t flags = 0; // IFF_*
    std::string name;
    std::string alias;
    std::vector<std::uint8_t> hardwareAddress;  // as long as the kernel sent it
    std::vector<std::uint8_t> permanentAddress; // the device's own, when it has one
    std::uint32_t mtu = 0;
    std::uint8_t operState = 0; // IF_OPER_*
    std::optional<std::uint32_t> carrierChanges;
    // The device behind the link (IFLA_PARENT_DEV_NAME, Linux 5.16 on): a
    // PCI or USB device, say; empty for virtual links and on older kernels.
    std::string parentDevice;
    TLinkCounters counters;
};

// One RTM_NEWADDR message of family AF_INET. Addresses in network order.
struct TAddressInfo {
    std::uint32_t index = 0;
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t broadcast = 0;
    bool secondary = false;
};

// One RTM_NEWADDR message of family AF_INET or AF_INET6.
struct TUnicastAddressInfo {
    std::uint32_t index = 0;
    std::uint8_t family = 0;                // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> address{}; // network order; IPv4 in the first 4
    std::uint8_t prefixLength = 0;
    std::uint32_t flags = 0; // IFA_F_*
    std::uint8_t scope = 0;  // RT_SCOPE_*
    // Seconds, as of the dump; all ones for ever.
    std::uint32_t validLifetime = 0xFFFFFFFF;
    std::uint32_t preferredLifetime = 0xFFFFFFFF;
};

// One RTM_NEWSTATS message: the link's 64-bit counters (IFLA_STATS_LINK_64),
// which the kernel builds for a fraction of what a whole RTM_NEWLINK costs.
struct TLinkStats {
    std::uint32_t index = 0;
    TLinkCounters counters;
};

enum class TMessageParse {
    Parsed,   // the record was filled
    Skipped,  // well formed, but not something we list (other type or family)
    Malformed // the message's bytes do not add up
};

// `message` must have nlmsg_len readable bytes; ParseDump guarantees that.
TMessageParse ParseLinkMessage(const nlmsghdr* message, TLinkInfo& link);
TMessageParse ParseAddressMessage(const nlmsghdr* message, TAddressInfo& address);
// Either family; other families are skipped.
TMessageParse ParseUnicastAddressMessage(const nlmsghdr* message, TUnicastAddressInfo& address);
// A message without the 64-bit counters is malformed: they were asked for.
TMessageParse ParseStatsMessage(const nlmsghdr* message, TLinkStats& stats);

enum class TDumpStatus {
    More,        // every message handled, the dump is not finished yet
    Done,        // NLMSG_DONE seen
    Interrupted, // the kernel marked the dump inconsistent (NLM_F_DUMP_INTR)
    Failed       // NLMSG_ERROR, a foreign message or broken framing
};

// Walks one datagram of a dump reply. Messages of our request (matching
// `sequence` and `portId`) with a type at or above NLMSG_MIN_TYPE go to
// `onMessage`; a Malformed answer from it fails the dump.
TDumpStatus ParseDump(std::span<const std::byte> datagram, std::uint32_t sequence,
                      std::uint32_t portId,
                      const std::function<TMessageParse(const nlmsghdr*)>& onMessage);

// A whole dump: datagram after datagram from `next` until the dump ends, each
// record that `parse` makes of a message appended to `records`. When `next`
// has no datagram (nullopt), the dump fails.
template <typename NextDatagram, typename Record>
TDumpStatus CollectDump(NextDatagram&& next, std::uint32_t sequence, std::uint32_t portId,
                        TMessageParse (*parse)(const nlmsghdr*, Record&),
                        std::vector<Record>& records) {
    const std::function<TMessageParse(const nlmsghdr*)> onMessage =
        [parse, &records](const nlmsghdr* message) {
            Record record;
            const TMessageParse result = parse(message, record);
            if (result == TMessageParse::Parsed) {
                records.push_back(std::move(record));
            }
            return result;
        };
    for (;;) {
        const std::optional<std::span<const std::byte>> datagram = next();
        if (!datagram) {
            return TDumpStatus::Failed;
        }
        const TDumpStatus status = ParseDump(*datagram, sequence, portId, onMessage);
        if (status != TDumpStatus::More) {
            return status;
        }
    }
}

} // namespace ostrel::rtnl
