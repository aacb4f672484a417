// Builds rtnetlink messages and dump datagrams byte by byte, so the parsers
// can be fed what a kernel sends and what it never would.
#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel::testing {

inline constexpr std::uint32_t kSequence = 4711;
inline constexpr std::uint32_t kPortId = 1234;

class TMessage {
public:
    explicit TMessage(std::uint16_t type, std::uint16_t flags = NLM_F_MULTI,
                      std::uint32_t sequence = kSequence, std::uint32_t portId = kPortId);

    TMessage& Link(int index, std::uint16_t arpType, std::uint32_t flags);
    TMessage& Address(std::uint8_t family, std::uint8_t prefixLength, std::uint32_t index,
                      std::uint8_t flags = 0);
    TMessage& Payload(std::span<const std::byte> bytes); // raw bytes after the header
    TMessage& Attribute(std::uint16_t type, std::span<const std::byte> payload);
    TMessage& Attribute(std::uint16_t type, std::string_view text); // NUL added
    TMessage& U8(std::uint16_t type, std::uint8_t value);
    TMessage& U32(std::uint16_t type, std::uint32_t value);
    template <typename T> TMessage& Struct(std::uint16_t type, const T& value) {
        return Attribute(type, std::as_bytes(std::span(&value, 1)));
    }

    // Changes nlmsg_len, the length every bound check starts from.
    TMessage& SetLength(std::uint32_t length);
    std::uint32_t Length() const { return Header()->nlmsg_len; }

    const nlmsghdr* Header() const { return reinterpret_cast<const nlmsghdr*>(storage_.data()); }
    nlmsghdr* Header() { return reinterpret_cast<nlmsghdr*>(storage_.data()); }
    // The message's bytes, nlmsg_len of them.
    std::vector<std::byte> Bytes() const;

private:
    std::vector<std::uint32_t> storage_;
};

// Messages back to back as one datagram, each starting on the netlink
// boundary; the last one is not padded.
std::vector<std::byte> Datagram(std::initializer_list<const TMessage*> messages);

// NLMSG_DONE closing a dump, optionally carrying the dump's error.
TMessage Done(int error = 0, std::uint16_t flags = NLM_F_MULTI);

} // namespace ostrel::testing
