#include "RtnlMessages.h"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace ostrel::rtnl {

namespace {

const std::byte* Bytes(const void* p) {
    return static_cast<const std::byte*>(p);
}

// Calls `visit` for every attribute after the family header. Unlike
// mnl_attr_parse this stops at the message's exact length: the aligned tail
// that mnl_attr_parse walks to can lie past the end of a datagram whose last
// message has an unaligned length.
template <typename Visit>
bool ForEachAttribute(const nlmsghdr* message, std::size_t familyHeaderSize, Visit&& visit) {
    const std::size_t end = message->nlmsg_len;
    std::size_t offset = MNL_NLMSG_HDRLEN + MNL_ALIGN(familyHeaderSize);
    while (offset < end) {
        const auto* attribute = reinterpret_cast<const nlattr*>(Bytes(message) + offset);
        const std::size_t remaining = std::min<std::size_t>(end - offset, INT_MAX);
        if (!mnl_attr_ok(attribute, static_cast<int>(remaining))) {
            return false;
        }
        if (!visit(attribute)) {
            return false;
        }
        offset += MNL_ALIGN(attribute->nla_len);
    }
    return true;
}

// `parse` of the family header of a message of `type`. Without calling it:
// Skipped for a message of another type, Malformed for one too short to hold
// the header.
template <typename FamilyHeader, typename Parse>
TMessageParse WithFamilyHeader(const nlmsghdr* message, std::uint16_t type, Parse&& parse) {
    if (message->nlmsg_type != type) {
        return TMessageParse::Skipped;
    }
    if (message->nlmsg_len < MNL_NLMSG_HDRLEN + sizeof(FamilyHeader)) {
        return TMessageParse::Malformed;
    }
    FamilyHeader header;
    std::memcpy(&header, mnl_nlmsg_get_payload(message), sizeof header);
    return parse(std::as_const(header));
}

// `parse` of the header of an RTM_NEWADDR message of IPv4, or of IPv6 too
// when `withIPv6`, and of the width of its addresses in bytes. Without
// calling it: Skipped for other messages and families, Malformed for a
// prefix longer than the address or no interface.
template <typename Parse>
TMessageParse WithAddressHeader(const nlmsghdr* message, bool withIPv6, Parse&& parse) {
    return WithFamilyHeader<ifaddrmsg>(message, RTM_NEWADDR, [&](const ifaddrmsg& header) {
        std::size_t width = 0;
        if (header.ifa_family == AF_INET) {
            width = 4;
        } else if (withIPv6 && header.ifa_family == AF_INET6) {
            width = 16;
        } else {
            return TMessageParse::Skipped;
        }
        if (header.ifa_prefixlen > 8 * width || header.ifa_index == 0) {
            return TMessageParse::Malformed;
        }
        return parse(header, width);
    });
}

template <typename T> T PayloadAs(const nlattr* attribute) {
    T value;
    std::memcpy(&value, mnl_attr_get_payload(attribute), sizeof value);
    return value;
}

bool ReadU32(const nlattr* attribute, std::uint32_t& value) {
    if (mnl_attr_validate(attribute, MNL_TYPE_U32) < 0) {
        return false;
    }
    value = PayloadAs<std::uint32_t>(attribute);
    return true;
}

// The kernel terminates its strings, a crafted message need not: take the
// bytes up to the first NUL or the end of the payload.
std::string ReadString(const nlattr* attribute) {
    const char* text = static_cast<const char*>(mnl_attr_get_payload(attribute));
    const std::size_t length = mnl_attr_get_payload_len(attribute);
    return std::string(text, std::find(text, text + length, '\0'));
}

std::vector<std::uint8_t> ReadBytes(const nlattr* attribute) {
    const auto* bytes = static_cast<const std::uint8_t*>(mnl_attr_get_payload(attribute));
    return {bytes, bytes + mnl_attr_get_payload_len(attribute)};
}

// Both statistics structs have grown over kernel versions; older kernels
// send a shorter one. Everything up to `multicast` has been there from the
// start, so shorter than that is not a statistics block.
template <typename Stats> bool ReadStats(const nlattr* attribute, TLinkCounters& counters) {
    const std::size_t length = mnl_attr_get_payload_len(attribute);
    if (length < offsetof(Stats, multicast) + sizeof(Stats::multicast)) {
        return false;
    }
    Stats stats{};
    std::memcpy(&stats, mnl_attr_get_payload(attribute), std::min(length, sizeof stats));
    counters.rxPackets = stats.rx_packets;
    counters.txPackets = stats.tx_packets;
    counters.rxBytes = stats.rx_bytes;
    counters.txBytes = stats.tx_bytes;
    counters.rxErrors = stats.rx_errors;
    counters.txErrors = stats.tx_errors;
    counters.rxDropped = stats.rx_dropped;
    counters.txDropped = stats.tx_dropped;
    counters.multicast = stats.multicast;
    return true;
}

} // namespace

TMessageParse ParseLinkMessage(const nlmsghdr* message, TLinkInfo& link) {
    return WithFamilyHeader<ifinfomsg>(message, RTM_NEWLINK, [&](const ifinfomsg& header) {
        if (header.ifi_index <= 0) {
            return TMessageParse::Malformed;
        }

        TLinkInfo parsed;
        parsed.index = static_cast<std::uint32_t>(header.ifi_index);
        parsed.type = header.ifi_type;
        parsed.flags = header.ifi_flags;
        bool haveStats64 = false;
        const bool wellFormed =
            ForEachAttribute(message, sizeof header, [&](const nlattr* attribute) {
                switch (mnl_attr_get_type(attribute)) {
                case IFLA_IFNAME:
                    parsed.name = ReadString(attribute);
                    return true;
                case IFLA_IFALIAS:
                    parsed.alias = ReadString(attribute);
                    return true;
                case IFLA_ADDRESS:
                    parsed.hardwareAddress = ReadBytes(attribute);
                    return true;
                case IFLA_PERM_ADDRESS:
                    parsed.permanentAddress = ReadBytes(attribute);
                    return true;
                case IFLA_MTU:
                    return ReadU32(attribute, parsed.mtu);
                case IFLA_OPERSTATE:
                    if (mnl_attr_validate(attribute, MNL_TYPE_U8) < 0) {
                        return false;
                    }
                    parsed.operState = PayloadAs<std::uint8_t>(attribute);
                    return true;
                case IFLA_PARENT_DEV_NAME:
                    parsed.parentDevice = ReadString(attribute);
                    return true;
                case IFLA_CARRIER_CHANGES: {
                    std::uint32_t changes = 0;
                    if (!ReadU32(attribute, changes)) {
                        return false;
                    }
                    parsed.carrierChanges = changes;
                    return true;
                }
                case IFLA_STATS64:
                    haveStats64 = true;
                    return ReadStats<rtnl_link_stats64>(attribute, parsed.counters);
                case IFLA_STATS:
                    // The 32-bit block wraps early; it only counts when there is no other.
                    return haveStats64 || ReadStats<rtnl_link_stats>(attribute, parsed.counters);
                default:
                    return true;
                }
            });
        if (!wellFormed) {
            return TMessageParse::Malformed;
        }
        link = std::move(parsed);
        return TMessageParse::Parsed;
    });
}

TMessageParse ParseAddressMessage(const nlmsghdr* message, TAddressInfo& address) {
    return WithAddressHeader(message, false, [&](const ifaddrmsg& header, std::size_t) {
        std::optional<std::uint32_t> local;
        std::optional<std::uint32_t> peer;
        std::uint32_t broadcast = 0;
        const bool wellFormed =
            ForEachAttribute(message, sizeof header, [&](const nlattr* attribute) {
                std::uint32_t value = 0;
                switch (mnl_attr_get_type(attribute)) {
                case IFA_LOCAL:
                    if (!ReadU32(attribute, value)) {
                        return false;
                    }
                    local = value;
                    return true;
                case IFA_ADDRESS:
                    if (!ReadU32(attribute, value)) {
                        return false;
                    }
                    peer = value;
                    return true;
                case IFA_BROADCAST:
                    return ReadU32(attribute, broadcast);
                default:
                    return true;
                }
            });
        // IFA_LOCAL is this host's end; IFA_ADDRESS differs from it only on
        // point-to-point links, where it names the peer.
        if (!wellFormed || (!local && !peer)) {
            return TMessageParse::Malformed;
        }
        const std::uint32_t hostMask =
            header.ifa_prefixlen == 0 ? 0 : 0xFFFFFFFFu << (32 - header.ifa_prefixlen);
        address.index = header.ifa_index;
        address.address = local ? *local : *peer;
        address.mask = htonl(hostMask);
        address.broadcast = broadcast;
        address.secondary = (header.ifa_flags & IFA_F_SECONDARY) != 0;
        return TMessageParse::Parsed;
    });
}

TMessageParse ParseUnicastAddressMessage(const nlmsghdr* message, TUnicastAddressInfo& address) {
    return WithAddressHeader(message, true, [&](const ifaddrmsg& header, std::size_t width) {
        TUnicastAddressInfo parsed;
        parsed.index = header.ifa_index;
        parsed.family = header.ifa_family;
        parsed.prefixLength = header.ifa_prefixlen;
        parsed.flags = header.ifa_flags;
        parsed.scope = header.ifa_scope;
        bool haveLocal = false;
        bool havePeer = false;
        std::array<std::uint8_t, 16> peer{};
        const auto readAddress = [width](const nlattr* attribute,
                                         std::array<std::uint8_t, 16>& out) {
            if (mnl_attr_get_payload_len(attribute) != width) {
                return false;
            }
            std::memcpy(out.data(), mnl_attr_get_payload(attribute), width);
            return true;
        };
        const bool wellFormed =
            ForEachAttribute(message, sizeof header, [&](const nlattr* attribute) {
                switch (mnl_attr_get_type(attribute)) {
                case IFA_LOCAL:
                    haveLocal = readAddress(attribute, parsed.address);
                    return haveLocal;
                case IFA_ADDRESS:
                    havePeer = readAddress(attribute, peer);
                    return havePeer;
                case IFA_FLAGS:
                    // The 8-bit field of the header cannot hold the newer flags.
                    return ReadU32(attribute, parsed.flags);
                case IFA_CACHEINFO: {
                    if (mnl_attr_get_payload_len(attribute) < sizeof(ifa_cacheinfo)) {
                        return false;
                    }
                    const auto info = PayloadAs<ifa_cacheinfo>(attribute);
                    parsed.validLifetime = info.ifa_valid;
                    parsed.preferredLifetime = info.ifa_prefered;
                    return true;
                }
                default:
                    return true;
                }
            });
        // As for IPv4 alone: IFA_LOCAL is this host's end, IFA_ADDRESS the peer's
        // on a point-to-point link and the same address elsewhere. IPv6 sends
        // only IFA_ADDRESS unless a peer was set.
        if (!wellFormed || (!haveLocal && !havePeer)) {
            return TMessageParse::Malformed;
        }
        if (!haveLocal) {
            parsed.address = peer;
        }
        address = parsed;
        return TMessageParse::Parsed;
    });
}

TMessageParse ParseStatsMessage(const nlmsghdr* message, TLinkStats& stats) {
    return WithFamilyHeader<if_stats_msg>(message, RTM_NEWSTATS, [&](const if_stats_msg& header) {
        if (header.ifindex == 0) {
            return TMessageParse::Malformed;
        }
        TLinkStats parsed;
        parsed.index = header.ifindex;
        bool counted = false;
        const bool wellFormed =
            ForEachAttribute(message, sizeof header, [&](const nlattr* attribute) {
                if (mnl_attr_get_type(attribute) != IFLA_STATS_LINK_64) {
                    return true;
                }
                counted = ReadStats<rtnl_link_stats64>(attribute, parsed.counters);
                return counted;
            });
        if (!wellFormed || !counted) {
            return TMessageParse::Malformed;
        }
        stats = parsed;
        return TMessageParse::Parsed;
    });
}

TDumpStatus ParseDump(std::span<const std::byte> datagram, std::uint32_t sequence,
                      std::uint32_t portId,
                      const std::function<TMessageParse(const nlmsghdr*)>& onMessage) {
    // Headers are read in place; bytes that do not start on a header boundary
    // (a fuzzer's input, say) are copied first.
    std::vector<std::uint32_t> alignedCopy;
    const std::byte* data = datagram.data();
    if (!datagram.empty() && reinterpret_cast<std::uintptr_t>(data) % alignof(nlmsghdr) != 0) {
        alignedCopy.resize(datagram.size() / sizeof(std::uint32_t) + 1);
        std::memcpy(alignedCopy.data(), data, datagram.size());
        data = Bytes(alignedCopy.data());
    }

    std::size_t offset = 0;
    while (offset < datagram.size()) {
        const std::size_t remaining = datagram.size() - offset;
        if (remaining < sizeof(nlmsghdr)) {
            return TDumpStatus::Failed;
        }
        const auto* message = reinterpret_cast<const nlmsghdr*>(data + offset);
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > remaining) {
            return TDumpStatus::Failed;
        }
        if (message->nlmsg_seq != sequence || message->nlmsg_pid != portId) {
            return TDumpStatus::Failed;
        }
        // Set on every message after the kernel noticed the table change
        // under the dump, NLMSG_DONE included: what came so far may miss or
        // repeat entries.
        if ((message->nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
            return TDumpStatus::Interrupted;
        }
        switch (message->nlmsg_type) {
        case NLMSG_DONE: {
            // A dump that failed part way says so in the DONE payload.
            int error = 0;
            if (mnl_nlmsg_get_payload_len(message) >= sizeof error) {
                std::memcpy(&error, mnl_nlmsg_get_payload(message), sizeof error);
            }
            return error < 0 ? TDumpStatus::Failed : TDumpStatus::Done;
        }
        case NLMSG_ERROR:
        case NLMSG_OVERRUN:
            return TDumpStatus::Failed;
        case NLMSG_NOOP:
            break;
        default:
            if (message->nlmsg_type >= NLMSG_MIN_TYPE &&
                onMessage(message) == TMessageParse::Malformed) {
                return TDumpStatus::Failed;
            }
            break;
        }
        offset += MNL_ALIGN(message->nlmsg_len);
    }
    return TDumpStatus::More;
}

} // namespace ostrel::rtnl
