/*
 * Each builder call writes into one fixed zeroed buffer through libmnl and moves nlmsg_len
 * forward, so that field is both the message's size and the place where the next piece goes. Calls
 * therefore chain in wire order: the constructor's header, then a family header or raw payload,
 * then attributes, and SetLength last. Bytes() copies out what nlmsg_len covers, and Datagram
 * joins such copies into what one receive would deliver.
 */
#include "NetlinkFixtures.h"

#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <stdexcept>

namespace ostrel::testing {

namespace {
constexpr std::size_t kCapacity = 64 * 1024;
}

TMessage::TMessage(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence,
                   std::uint32_t portId)
    : storage_(kCapacity / sizeof(std::uint32_t)) {
    // Puts nlmsg_len at the bare header's 16 bytes, which the later appends grow from.
    nlmsghdr* header = mnl_nlmsg_put_header(storage_.data());
    header->nlmsg_type = type;
    header->nlmsg_flags = flags;
    header->nlmsg_seq = sequence;
    header->nlmsg_pid = portId;
}

TMessage& TMessage::Link(int index, std::uint16_t arpType, std::uint32_t flags) {
    auto* link = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(Header(), sizeof(ifinfomsg)));
    link->ifi_family = AF_UNSPEC;
    link->ifi_index = index;
    link->ifi_type = arpType;
    link->ifi_flags = flags;
    return *this;
}

TMessage& TMessage::Address(std::uint8_t family, std::uint8_t prefixLength, std::uint32_t index,
                            std::uint8_t flags) {
    auto* address =
        static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(Header(), sizeof(ifaddrmsg)));
    address->ifa_family = family;
    address->ifa_prefixlen = prefixLength;
    address->ifa_index = index;
    address->ifa_flags = flags;
    return *this;
}

TMessage& TMessage::Payload(std::span<const std::byte> bytes) {
    void* at = mnl_nlmsg_put_extra_header(Header(), bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    return *this;
}

TMessage& TMessage::Attribute(std::uint16_t type, std::span<const std::byte> payload) {
    // Checks the room left before writing, so a message that would outgrow kCapacity throws and
    // stays as it was.
    if (!mnl_attr_put_check(Header(), kCapacity, type, payload.size(), payload.data())) {
        throw std::length_error("fixture message full");
    }
    return *this;
}

TMessage& TMessage::Attribute(std::uint16_t type, std::string_view text) {
    // The extra element starts as zero and becomes the terminator: "eth0" gives a payload of 5
    // bytes.
    std::vector<std::byte> payload(text.size() + 1);
    std::memcpy(payload.data(), text.data(), text.size());
    return Attribute(type, payload);
}

TMessage& TMessage::U8(std::uint16_t type, std::uint8_t value) {
    return Struct(type, value);
}

TMessage& TMessage::U32(std::uint16_t type, std::uint32_t value) {
    return Struct(type, value);
}

TMessage& TMessage::SetLength(std::uint32_t length) {
    // Leaves the buffer's contents alone. Bytes() then cuts the message short or, for a larger
    // value within kCapacity, adds the zeros behind it.
    Header()->nlmsg_len = length;
    return *this;
}

std::vector<std::byte> TMessage::Bytes() const {
    const auto* begin = reinterpret_cast<const std::byte*>(storage_.data());
    return {begin, begin + Length()};
}

std::vector<std::byte> Datagram(std::initializer_list<const TMessage*> messages) {
    std::vector<std::byte> datagram;
    for (const TMessage* message : messages) {
        const std::vector<std::byte> bytes = message->Bytes();
        // Pads the previous message with zeros: after 18 bytes the next one starts at 20.
        datagram.resize(MNL_ALIGN(datagram.size()));
        datagram.insert(datagram.end(), bytes.begin(), bytes.end());
    }
    return datagram;
}

TMessage Done(int error, std::uint16_t flags) {
    TMessage done(NLMSG_DONE, flags);
    done.Payload(std::as_bytes(std::span(&error, 1)));
    return done;
}

} // namespace ostrel::testing
