// The rtnetlink parsers fed crafted messages: what a kernel sends, and
// lengths and sizes that do not add up.
#include "RtnlMessages.h"
#include "IPHelper.h"
#include "NetlinkFixtures.h"
#include "NetlinkTables.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace ostrel::rtnl;
using ostrel::testing::Datagram;
using ostrel::testing::Done;
using ostrel::testing::kPortId;
using ostrel::testing::kSequence;
using ostrel::testing::TMessage;

// The value must stay one the link parser has no case for, and it leaves the two top flag bits of
// nla_type clear, so the tests that use it exercise an unknown type and nothing else.
constexpr std::uint16_t kUnknownAttribute = 0x3FF;

// Takes ints because a braced list of numbers does not convert to std::byte by itself. Each value
// is cut to its low eight bits, so callers keep to 0 through 255.
std::vector<std::byte> AsBytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (const int v : values) {
        bytes.push_back(static_cast<std::byte>(v));
    }
    return bytes;
}

// The packet counts are fixed because a test depends on them: 10 received packets with 3 multicast
// among them must come out as 7 unicast. Counters not set here stay zero.
rtnl_link_stats64 Stats64(std::uint64_t rxBytes, std::uint64_t txBytes) {
    rtnl_link_stats64 stats{};
    stats.rx_packets = 10;
    stats.tx_packets = 20;
    stats.rx_bytes = rxBytes;
    stats.tx_bytes = txBytes;
    stats.multicast = 3;
    return stats;
}

// The 32-bit block sent with small byte counts that differ from those of Stats64, so a test can
// tell from the row which of the two blocks was read.
rtnl_link_stats Stats32(std::uint32_t rxBytes, std::uint32_t txBytes) {
    rtnl_link_stats stats{};
    stats.rx_bytes = rxBytes;
    stats.tx_bytes = txBytes;
    return stats;
}

// An Ethernet link as a kernel reports it.
TMessage EthernetLink(int index = 3, const char* name = "eth0") {
    // The order of the attributes matters to the tests that damage this message. The name comes
    // first, right after the family header, and the statistics block comes last, so cutting the
    // tail hits the statistics after the name has already been read. Callers may append further
    // attributes to the returned message.
    TMessage message(RTM_NEWLINK);
    message.Link(index, ARPHRD_ETHER, IFF_UP | IFF_RUNNING | IFF_BROADCAST)
        .Attribute(IFLA_IFNAME, name)
        .U32(IFLA_MTU, 1500)
        .U8(IFLA_OPERSTATE, IF_OPER_UP)
        .Attribute(IFLA_ADDRESS, AsBytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}))
        .U32(IFLA_CARRIER_CHANGES, 2)
        .Struct(IFLA_STATS64, Stats64(123456, 654321));
    return message;
}

// The type of the second argument picks the parser. The parser gets no size apart from nlmsg_len
// in the header, so it is the message's own length field that bounds the read. The bytes are held
// in a local because the header pointer points into them during the call.
TMessageParse Parse(const TMessage& message, TLinkInfo& link) {
    const std::vector<std::byte> bytes = message.Bytes();
    return ParseLinkMessage(reinterpret_cast<const nlmsghdr*>(bytes.data()), link);
}

// The IPv4-only counterpart, chosen by passing a TAddressInfo. The overload for
// TUnicastAddressInfo further down reads the same kind of message for both families.
TMessageParse Parse(const TMessage& message, TAddressInfo& address) {
    const std::vector<std::byte> bytes = message.Bytes();
    return ParseAddressMessage(reinterpret_cast<const nlmsghdr*>(bytes.data()), address);
}

// Reads up to the first zero byte, so it relies on the row ending its description with one. It
// does not look at dwDescrLen, which the tests check separately.
std::string Description(const MIB_IFROW& row) {
    return std::string(reinterpret_cast<const char*>(row.bDescr));
}

TEST(ParseLinkMessage, ReadsAKernelLink) {
    TLinkInfo link;
    ASSERT_EQ(Parse(EthernetLink(), link), TMessageParse::Parsed);
    EXPECT_EQ(link.index, 3u);
    EXPECT_EQ(link.type, ARPHRD_ETHER);
    EXPECT_EQ(link.name, "eth0");
    EXPECT_EQ(link.alias, "");
    EXPECT_EQ(link.mtu, 1500u);
    EXPECT_EQ(link.operState, IF_OPER_UP);
    EXPECT_EQ(link.carrierChanges, 2u);
    EXPECT_EQ(link.hardwareAddress,
              (std::vector<std::uint8_t>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(link.counters.rxBytes, 123456u);
    EXPECT_EQ(link.counters.txBytes, 654321u);

    // The speed is an argument because the link message built here does not carry it. It is in
    // bits per second and fits the 32-bit field at this size.
    const MIB_IFROW row = MakeInterfaceRow(link, 1'000'000'000);
    EXPECT_EQ(row.dwIndex, 3u);
    EXPECT_EQ(row.dwSpeed, 1'000'000'000u);
    EXPECT_EQ(row.dwMtu, 1500u);
    EXPECT_EQ(row.dwType, 6u);       // Ethernet
    EXPECT_EQ(row.dwOperStatus, 5u); // operational
    EXPECT_EQ(row.dwPhysAddrLen, 6u);
    // Compares all eight bytes of the field, two more than the address has, so the unused tail
    // must be zero and not leftover data.
    EXPECT_EQ(std::memcmp(row.bPhysAddr, "\x00\x1A\x2B\x3C\x4D\x5E\x00\x00", 8), 0);
    EXPECT_EQ(row.dwInOctets, 123456u);
    EXPECT_EQ(row.dwOutOctets, 654321u);
    // Linux counts multicast packets within rx_packets, while the row keeps the two apart: 10
    // received less 3 multicast leaves 7 unicast.
    EXPECT_EQ(row.dwInUcastPkts, 7u);
    EXPECT_EQ(row.dwInNUcastPkts, 3u);
    EXPECT_EQ(Description(row), "eth0");
    // The length counts the terminating zero: four letters of "eth0" plus one.
    EXPECT_EQ(row.dwDescrLen, 5u);
    EXPECT_EQ(std::u16string(row.wszName), u"eth0");
}

// The 64-bit row keeps what the 32-bit one must cut: counters past 2^32, the
// speed past 4.29 Gb/s, long hardware addresses, and the permanent address.
TEST(MakeInterfaceRow2, CarriesTheLinkInSixtyFourBits) {
    // Both values have high bits that a 32-bit field cannot hold and small, different low parts, 5
    // and 3, so the wrapped results further down can be told apart.
    const std::uint64_t rx = (std::uint64_t{7} << 32) + 5;
    const std::uint64_t tx = (std::uint64_t{1} << 40) + 3;
    TMessage message(RTM_NEWLINK);
    message.Link(9, ARPHRD_ETHER, IFF_UP | IFF_RUNNING)
        .Attribute(IFLA_IFNAME, "enp3s0")
        .Attribute(IFLA_IFALIAS, "uplink")
        .U32(IFLA_MTU, 9000)
        .U8(IFLA_OPERSTATE, IF_OPER_UP)
        .Attribute(IFLA_ADDRESS, AsBytes({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}))
        .Attribute(IFLA_PERM_ADDRESS, AsBytes({0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC}))
        .Struct(IFLA_STATS64, Stats64(rx, tx));
    TLinkInfo link;
    ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
    // The permanent address differs from the current one in every byte, so a parser or row that
    // mixed up the two attributes would fail here or in the comparisons below.
    EXPECT_EQ(link.permanentAddress,
              (std::vector<std::uint8_t>{0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC}));

    // The counters are passed beside the link and not taken from it, so a caller can supply
    // others. The speed of 25,000,000,000 is beyond the largest 32-bit value, 4,294,967,295.
    const MIB_IF_ROW2 row = MakeInterfaceRow2(link, link.counters, 25'000'000'000);
    EXPECT_EQ(row.InterfaceIndex, 9u);
    EXPECT_EQ(row.InOctets, rx);
    EXPECT_EQ(row.OutOctets, tx);
    EXPECT_EQ(row.ReceiveLinkSpeed, 25'000'000'000u);
    EXPECT_EQ(row.TransmitLinkSpeed, 25'000'000'000u);
    // The two names cross over: the row's Alias is the interface name, while its Description is
    // the link's IFLA_IFALIAS text.
    EXPECT_EQ(std::u16string(row.Alias), u"enp3s0");
    EXPECT_EQ(std::u16string(row.Description), u"uplink");
    EXPECT_EQ(row.Type, IfTypeEthernet);
    EXPECT_EQ(row.Mtu, 9000u);
    EXPECT_EQ(row.OperStatus, 1u); // up
    EXPECT_EQ(row.PhysicalAddressLength, 6u);
    // The seventh byte compared lies past the six-byte address and must be zero. The explicit
    // length is needed because these literals may contain zero bytes themselves.
    EXPECT_EQ(std::memcmp(row.PhysicalAddress, "\x02\x11\x22\x33\x44\x55\x00", 7), 0);
    EXPECT_EQ(std::memcmp(row.PermanentPhysicalAddress, "\x00\x1B\x21\xAA\xBB\xCC\x00", 7), 0);
    const GUID none{};
    EXPECT_EQ(std::memcmp(&row.InterfaceGuid, &none, sizeof none), 0) << "Linux has no GUID";

    // The 32-bit row of the same link wraps the counters.
    const MIB_IFROW narrow = MakeInterfaceRow(link, 4'294'967'295u);
    // The cut keeps the value modulo 2^32: 7 * 2^32 + 5 leaves 5, and 2^40 + 3 leaves 3, since
    // 2^40 is a multiple of 2^32. The counter wraps and does not stick at the maximum.
    EXPECT_EQ(narrow.dwInOctets, 5u);
    EXPECT_EQ(narrow.dwOutOctets, 3u);
}

// The link is filled in by hand, without a message, so this checks the row builder's own bounds
// and not the parser's.
TEST(MakeInterfaceRow2, KeepsHardwareAddressesUpToThirtyTwoBytes) {
    TLinkInfo link;
    link.index = 4;
    link.hardwareAddress.assign(20, 0xAB); // an InfiniBand address
    // Forty bytes are more than the field holds, so the copy has to stop at 32. Index 31, checked
    // below, is the last byte that fits.
    link.permanentAddress.assign(40, 0xCD);
    const MIB_IF_ROW2 row = MakeInterfaceRow2(link, {}, 0);
    EXPECT_EQ(row.PhysicalAddressLength, 20u);
    // Index 19 is the last byte of the 20-byte address and index 20 the first one after it, so the
    // pair catches a copy that is one byte short or long.
    EXPECT_EQ(row.PhysicalAddress[19], 0xAB);
    EXPECT_EQ(row.PhysicalAddress[20], 0);
    EXPECT_EQ(row.PermanentPhysicalAddress[31], 0xCD);
    // A link without a name gives an empty string, which also means the field is terminated.
    EXPECT_EQ(std::u16string(row.Alias), u"");
}

TEST(ParseLinkMessage, IgnoresAttributesItDoesNotKnow) {
    TMessage message(RTM_NEWLINK);
    // Seven payload bytes and the four-byte header give nla_len 11, but the next attribute starts
    // at offset 12. A parser that stepped by the raw length would read the name's header one byte
    // early. The empty attribute later on is a bare header of length 4, which is valid and must
    // not end the walk.
    message.Link(7, ARPHRD_ETHER, IFF_UP)
        .Attribute(kUnknownAttribute, AsBytes({1, 2, 3, 4, 5, 6, 7})) // unaligned length
        .Attribute(IFLA_IFNAME, "wan0")
        .Attribute(kUnknownAttribute, AsBytes({}))
        .U32(IFLA_MTU, 9000);
    TLinkInfo link;
    ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
    EXPECT_EQ(link.index, 7u);
    EXPECT_EQ(link.name, "wan0");
    EXPECT_EQ(link.mtu, 9000u);
}

// The message is well formed and would parse as a link but for its type, so the type alone
// decides. Skipped differs from Malformed in that a dump carries on past it.
TEST(ParseLinkMessage, SkipsOtherMessageTypes) {
    TMessage message(RTM_DELLINK);
    message.Link(3, ARPHRD_ETHER, 0).Attribute(IFLA_IFNAME, "eth0");
    TLinkInfo link;
    EXPECT_EQ(Parse(message, link), TMessageParse::Skipped);
}

struct TBrokenCase {
    // Shown by SCOPED_TRACE, because every case runs through the same two expectations and a
    // failure would otherwise not say which one it was.
    std::string name;
    TMessage message;
};

TEST(ParseLinkMessage, RejectsMessagesThatDoNotAddUp) {
    const std::uint32_t full = EthernetLink().Length();
    // The offset of the first attribute: 16 bytes of netlink header and 16 of ifinfomsg, 32 in
    // all. The cases below cut or patch the message relative to it.
    const std::uint32_t familyEnd = NLMSG_HDRLEN + sizeof(ifinfomsg);
    std::vector<TBrokenCase> cases;
    // The statistics block comes last, so its header still claims the full size while four bytes
    // of it now lie past the message's end.
    cases.push_back({"last attribute cut short", EthernetLink().SetLength(full - 4)});
    // Two bytes are left where an attribute header needs four, so nla_len may be there but
    // nla_type is not.
    cases.push_back({"attribute header cut", EthernetLink().SetLength(familyEnd + 2)});
    // Half of the 16-byte ifinfomsg remains. The next case has none of it, only the netlink
    // header.
    cases.push_back({"family header cut", EthernetLink().SetLength(NLMSG_HDRLEN + 8)});
    cases.push_back({"no family header", TMessage(RTM_NEWLINK)});
    {
        TMessage m = EthernetLink();
        // The first attribute claims more bytes than the message holds.
        auto* first =
            reinterpret_cast<nlattr*>(reinterpret_cast<std::byte*>(m.Header()) + familyEnd);
        // The attribute starts 32 bytes into the message, so a length equal to the whole message
        // runs 32 bytes past its end.
        first->nla_len = static_cast<std::uint16_t>(full);
        cases.push_back({"attribute longer than the message", m});
    }
    {
        TMessage m = EthernetLink();
        auto* first =
            reinterpret_cast<nlattr*>(reinterpret_cast<std::byte*>(m.Header()) + familyEnd);
        // nla_len includes the four-byte header, so 2 is impossible. Taken at face value it would
        // make the payload size negative, which as an unsigned number is huge.
        first->nla_len = 2;
        cases.push_back({"attribute shorter than its header", m});
    }
    // The bytes spell 1500 in little-endian order, a sensible MTU, so it is the width alone that
    // condemns the message. The next case is the reverse: a right value in four bytes where one is
    // expected.
    cases.push_back({"MTU of two bytes", TMessage(RTM_NEWLINK)
                                             .Link(3, ARPHRD_ETHER, 0)
                                             .Attribute(IFLA_MTU, AsBytes({0xDC, 0x05}))});
    cases.push_back({"operational state of four bytes",
                     TMessage(RTM_NEWLINK).Link(3, ARPHRD_ETHER, 0).U32(IFLA_OPERSTATE, 6)});
    // Eight bytes hold the first counter, rx_packets, and stop before the byte counters. A block
    // that is shorter than the current struct but reaches them is accepted, as
    // WrapsCountersToTheRowsThirtyTwoBits shows.
    cases.push_back({"statistics block too short",
                     TMessage(RTM_NEWLINK)
                         .Link(3, ARPHRD_ETHER, 0)
                         .Attribute(IFLA_STATS64, AsBytes({1, 2, 3, 4, 5, 6, 7, 8}))});
    cases.push_back(
        {"32-bit statistics too short", TMessage(RTM_NEWLINK)
                                            .Link(3, ARPHRD_ETHER, 0)
                                            .Attribute(IFLA_STATS, AsBytes({1, 2, 3, 4}))});
    // The kernel numbers interfaces from 1, so zero names none. The index field of ifinfomsg is a
    // signed int, which is why a negative one can be sent and has to be refused as well.
    cases.push_back({"index zero", TMessage(RTM_NEWLINK).Link(0, ARPHRD_ETHER, 0)});
    cases.push_back({"negative index", TMessage(RTM_NEWLINK).Link(-4, ARPHRD_ETHER, 0)});

    for (const TBrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkInfo link;
        // A marker to prove that a rejected message leaves the caller's link alone. In the first
        // case the name "eth0" is read before the fault at the end is found, so a parser that
        // wrote straight into its output would fail here.
        link.name = "untouched";
        EXPECT_EQ(Parse(c.message, link), TMessageParse::Malformed);
        EXPECT_EQ(link.name, "untouched");
    }
}

TEST(ParseLinkMessage, DescribesTheLinkByItsAliasWhenItHasOne) {
    struct TCase {
        const char* alias; // nullptr: no IFLA_IFALIAS at all
        std::string description;
    };
    // An alias that is present but empty counts as no alias, the same as a missing attribute: both
    // fall back to the interface name.
    for (const TCase& c : {TCase{"Uplink to the router", "Uplink to the router"}, TCase{"", "eth0"},
                           TCase{nullptr, "eth0"}}) {
        SCOPED_TRACE(c.description);
        TMessage message = EthernetLink();
        if (c.alias != nullptr) {
            message.Attribute(IFLA_IFALIAS, c.alias);
        }
        TLinkInfo link;
        ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
        const MIB_IFROW row = MakeInterfaceRow(link, 0);
        EXPECT_EQ(Description(row), c.description);
        // One more than the text, for the terminating zero, whichever text was chosen. The wide
        // name below stays the interface name even when an alias supplies the description.
        EXPECT_EQ(row.dwDescrLen, c.description.size() + 1);
        EXPECT_EQ(std::u16string(row.wszName), u"eth0");
    }
}

TEST(ParseLinkMessage, CutsOverlongTextsToTheRowsFields) {
    // Longer than the row's 256-character fields and than a name Linux would accept, so the cut is
    // the row builder's work. The two letters differ to show which text ended up in which field.
    const std::string name(300, 'n');
    const std::string alias(300, 'a');
    for (const bool withAlias : {false, true}) {
        SCOPED_TRACE(withAlias ? "alias" : "name");
        TMessage message(RTM_NEWLINK);
        message.Link(9, ARPHRD_ETHER, 0).Attribute(IFLA_IFNAME, name);
        if (withAlias) {
            message.Attribute(IFLA_IFALIAS, alias);
        }
        TLinkInfo link;
        ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
        const MIB_IFROW row = MakeInterfaceRow(link, 0);
        // 255 characters and the terminator fill the field exactly. The wide name is cut in the
        // same way whether or not there is an alias.
        EXPECT_EQ(row.dwDescrLen, 256u);
        EXPECT_EQ(Description(row), std::string(255, withAlias ? 'a' : 'n'));
        EXPECT_EQ(std::u16string(row.wszName), std::u16string(255, u'n'));
        // In Windows' MIB_IFROW the index comes directly after the wide name, so a terminator
        // written one place too far would damage it.
        EXPECT_EQ(row.dwIndex, 9u);
    }
}

TEST(ParseLinkMessage, TakesNamesWithoutTerminatorUpToThePayloadsEnd) {
    TMessage message(RTM_NEWLINK);
    // The name has no zero byte, so the payload's length must end it. The alias has one in the
    // middle, and the text stops there: "up", without the "x" behind it.
    message.Link(2, ARPHRD_ETHER, 0)
        .Attribute(IFLA_IFNAME, AsBytes({'e', 'n', 'p', '1'}))
        .Attribute(IFLA_IFALIAS, AsBytes({'u', 'p', 0, 'x'}));
    TLinkInfo link;
    ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
    EXPECT_EQ(link.name, "enp1");
    EXPECT_EQ(link.alias, "up");
}

TEST(ParseLinkMessage, CarriesUtf8NamesAsUtf16) {
    struct TCase {
        std::string name;
        std::u16string expected;
    };
    // The first name lies beyond the 16-bit range and needs a surrogate pair. Its literal is split
    // because the hex escape would otherwise swallow the "0" as another digit. In the last name,
    // 0xFF is no UTF-8 byte at all and 0xC3 starts a sequence that never continues, so each
    // becomes one replacement character.
    const std::vector<TCase> cases = {
        {"\xF0\x9F\x92\xA9"
         "0",
         u"\U0001F4A90"},
        {"br-\xC3\xA9t\xC3\xA9", u"br-\u00E9t\u00E9"},
        {"bad\xFF\xC3", u"bad\uFFFD\uFFFD"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMessage message(RTM_NEWLINK);
        message.Link(5, ARPHRD_ETHER, 0).Attribute(IFLA_IFNAME, c.name);
        TLinkInfo link;
        ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
        const MIB_IFROW row = MakeInterfaceRow(link, 0);
        EXPECT_EQ(std::u16string(row.wszName), c.expected);
        // The narrow description is not converted: it keeps the name's bytes as they came, the
        // invalid ones included.
        EXPECT_EQ(Description(row), c.name);
    }
}

TEST(ParseLinkMessage, KeepsAtMostEightHardwareAddressBytes) {
    std::vector<std::byte> infiniband;
    // Every byte is different, from 0xA0 to 0xB3, so the comparison below shows that the row keeps
    // the first eight and not some other part.
    for (int i = 0; i < 20; ++i) {
        infiniband.push_back(static_cast<std::byte>(0xA0 + i));
    }
    TMessage message(RTM_NEWLINK);
    message.Link(4, ARPHRD_INFINIBAND, IFF_UP).Attribute(IFLA_ADDRESS, infiniband);
    TLinkInfo link;
    ASSERT_EQ(Parse(message, link), TMessageParse::Parsed);
    // The parser keeps the whole address. Cutting it to eight bytes is left to the 32-bit row,
    // since the 64-bit row has room for more.
    EXPECT_EQ(link.hardwareAddress.size(), 20u);

    const MIB_IFROW row = MakeInterfaceRow(link, 0);
    EXPECT_EQ(row.dwPhysAddrLen, 8u);
    EXPECT_EQ(std::memcmp(row.bPhysAddr, infiniband.data(), 8), 0);
    EXPECT_EQ(row.dwAdminStatus, 1u); // the field after the address is intact
}

TEST(ParseLinkMessage, WrapsCountersToTheRowsThirtyTwoBits) {
    struct TCase {
        std::string name;
        TMessage message;
        DWORD in;
        DWORD out;
    };
    // Modulo 2^32 the first value leaves 16. The second leaves 0xFFFFFFFF, the largest the field
    // can hold, which shows that the cut does not disturb a full low half.
    const std::uint64_t rx = (std::uint64_t{1} << 32) + 16;
    const std::uint64_t tx = (std::uint64_t{5} << 32) + 0xFFFFFFFF;
    std::vector<TCase> cases;
    cases.push_back(
        {"64-bit block above 2^32",
         TMessage(RTM_NEWLINK).Link(2, ARPHRD_ETHER, 0).Struct(IFLA_STATS64, Stats64(rx, tx)), 16,
         0xFFFFFFFF});
    // With no 64-bit block in the message, the 32-bit counters are the ones used.
    cases.push_back(
        {"32-bit block only",
         TMessage(RTM_NEWLINK).Link(2, ARPHRD_ETHER, 0).Struct(IFLA_STATS, Stats32(77, 88)), 77,
         88});
    // Tried in both orders, because a parser that let the last block win would pass one case and
    // fail the other.
    cases.push_back({"64-bit block wins, sent first",
                     TMessage(RTM_NEWLINK)
                         .Link(2, ARPHRD_ETHER, 0)
                         .Struct(IFLA_STATS64, Stats64(rx, tx))
                         .Struct(IFLA_STATS, Stats32(77, 88)),
                     16, 0xFFFFFFFF});
    cases.push_back({"64-bit block wins, sent last",
                     TMessage(RTM_NEWLINK)
                         .Link(2, ARPHRD_ETHER, 0)
                         .Struct(IFLA_STATS, Stats32(77, 88))
                         .Struct(IFLA_STATS64, Stats64(rx, tx)),
                     16, 0xFFFFFFFF});
    {
        // An older kernel's shorter block still carries the byte counters.
        rtnl_link_stats64 stats = Stats64(rx, tx);
        std::vector<std::byte> shorter(sizeof stats);
        std::memcpy(shorter.data(), &stats, sizeof stats);
        // Keeps the first 23 counters, 184 bytes. The byte counters are the third and fourth, well
        // inside, so the parser has to accept a block by what it contains and not by the size of
        // the struct it was compiled with.
        shorter.resize(23 * sizeof(std::uint64_t));
        cases.push_back(
            {"shorter 64-bit block",
             TMessage(RTM_NEWLINK).Link(2, ARPHRD_ETHER, 0).Attribute(IFLA_STATS64, shorter), 16,
             0xFFFFFFFF});
    }
    // A link without any statistics block is still valid, and its counters read zero.
    cases.push_back({"no statistics", TMessage(RTM_NEWLINK).Link(2, ARPHRD_ETHER, 0), 0, 0});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkInfo link;
        ASSERT_EQ(Parse(c.message, link), TMessageParse::Parsed);
        const MIB_IFROW row = MakeInterfaceRow(link, 0);
        EXPECT_EQ(row.dwInOctets, c.in);
        EXPECT_EQ(row.dwOutOctets, c.out);
    }
}

TEST(MakeInterfaceRow, MapsKindAndState) {
    struct TCase {
        std::uint16_t arpType;
        std::uint32_t flags;
        std::uint8_t operState;
        DWORD type;
        DWORD admin;
        DWORD oper;
    };
    // Without IFF_UP the row is administratively down, and its operational status is 0 whatever
    // the link state says: IF_OPER_DOWN gives 2 on a link that is up but 0 on one that is not.
    // When the state is IF_OPER_UNKNOWN, as loopback reports it, IFF_RUNNING decides between 5 and
    // 2. A hardware type with no mapping of its own, such as ARPHRD_IEEE802154, becomes type 1.
    const std::vector<TCase> cases = {
        {ARPHRD_ETHER, IFF_UP | IFF_RUNNING, IF_OPER_UP, 6, 1, 5},
        {ARPHRD_ETHER, IFF_UP, IF_OPER_DOWN, 6, 1, 2},
        {ARPHRD_ETHER, IFF_UP, IF_OPER_LOWERLAYERDOWN, 6, 1, 2},
        {ARPHRD_ETHER, IFF_UP, IF_OPER_DORMANT, 6, 1, 3},
        {ARPHRD_ETHER, 0, IF_OPER_DOWN, 6, 2, 0},
        {ARPHRD_LOOPBACK, IFF_UP | IFF_RUNNING, IF_OPER_UNKNOWN, 24, 1, 5},
        {ARPHRD_LOOPBACK, IFF_UP, IF_OPER_UNKNOWN, 24, 1, 2},
        {ARPHRD_PPP, IFF_UP | IFF_RUNNING, IF_OPER_UP, 23, 1, 5},
        {ARPHRD_NONE, IFF_UP | IFF_RUNNING, IF_OPER_UNKNOWN, 131, 1, 5},
        {ARPHRD_IEEE802154, IFF_UP | IFF_RUNNING, IF_OPER_UP, 1, 1, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("ARPHRD " + std::to_string(c.arpType) + ", flags " + std::to_string(c.flags) +
                     ", state " + std::to_string(c.operState));
        TLinkInfo link;
        link.index = 1;
        link.type = c.arpType;
        link.flags = c.flags;
        link.operState = c.operState;
        const MIB_IFROW row = MakeInterfaceRow(link, 0);
        EXPECT_EQ(row.dwType, c.type);
        EXPECT_EQ(row.dwAdminStatus, c.admin);
        EXPECT_EQ(row.dwOperStatus, c.oper);
        // No hardware address was set on the link, so the length must be zero and not a default of
        // six for Ethernet.
        EXPECT_EQ(row.dwPhysAddrLen, 0u);
    }
}

// The result is in network byte order, as address attributes and the row's address fields hold it,
// so no test converts it. EXPECT is used because ASSERT would not compile in a function that
// returns a value; a bad text records a failure and gives 0.
std::uint32_t Ip(const char* dotted) {
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address), 1);
    return address.s_addr;
}

TEST(ParseAddressMessage, ReadsAnIPv4Address) {
    struct TCase {
        std::string name;
        TMessage message;
        TAddressInfo expected;
    };
    std::vector<TCase> cases;
    // The expected values are in the order index, address, mask, broadcast, secondary. The mask is
    // derived from the prefix length: 24 leading one bits give 255.255.255.0.
    cases.push_back({"broadcast network",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET, 24, 3)
                         .U32(IFA_ADDRESS, Ip("192.168.1.10"))
                         .U32(IFA_LOCAL, Ip("192.168.1.10"))
                         .U32(IFA_BROADCAST, Ip("192.168.1.255"))
                         .Attribute(IFA_LABEL, "eth0"),
                     {3, Ip("192.168.1.10"), Ip("255.255.255.0"), Ip("192.168.1.255"), false}});
    // On such a link IFA_ADDRESS is the peer's address and IFA_LOCAL our own. The peer is sent
    // second here, so a parser that kept the last address it saw would report 10.0.0.2.
    cases.push_back({"point to point: the local end counts",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET, 32, 8)
                         .U32(IFA_LOCAL, Ip("10.0.0.1"))
                         .U32(IFA_ADDRESS, Ip("10.0.0.2")),
                     {8, Ip("10.0.0.1"), Ip("255.255.255.255"), 0, false}});
    // Without IFA_LOCAL the other attribute is used. The prefix length of 0 must give a mask of 0;
    // it is the edge case for a mask made by shifting, since shifting a 32-bit value by 32 is
    // undefined.
    cases.push_back(
        {"address only",
         TMessage(RTM_NEWADDR).Address(AF_INET, 0, 2).U32(IFA_ADDRESS, Ip("172.16.0.9")),
         {2, Ip("172.16.0.9"), 0, 0, false}});
    // Thirty one bits leave two for hosts, so the mask ends in 252. The secondary mark comes from
    // the flags in the address header.
    cases.push_back({"secondary",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET, 30, 4, IFA_F_SECONDARY)
                         .U32(IFA_LOCAL, Ip("10.213.0.1")),
                     {4, Ip("10.213.0.1"), Ip("255.255.255.252"), 0, true}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAddressInfo address;
        ASSERT_EQ(Parse(c.message, address), TMessageParse::Parsed);
        EXPECT_EQ(address.index, c.expected.index);
        EXPECT_EQ(address.address, c.expected.address);
        EXPECT_EQ(address.mask, c.expected.mask);
        EXPECT_EQ(address.broadcast, c.expected.broadcast);
        EXPECT_EQ(address.secondary, c.expected.secondary);

        const MIB_IPADDRROW row = MakeAddressRow(address);
        EXPECT_EQ(row.dwAddr, c.expected.address);
        EXPECT_EQ(row.dwIndex, c.expected.index);
        EXPECT_EQ(row.dwMask, c.expected.mask);
        // The type is 1 for a primary address and 0 for a secondary one, the reverse of the
        // boolean it comes from.
        EXPECT_EQ(row.wType, c.expected.secondary ? 0 : 1);
    }
}

TEST(ParseAddressMessage, SkipsOrRejectsWhatIsNotAnIPv4Address) {
    struct TCase {
        std::string name;
        TMessage message;
        TMessageParse expected;
    };
    // Sixteen zero bytes serve both as an ordinary IPv6 payload and as one of the wrong width for
    // IPv4. What they contain plays no part in the outcome.
    const std::array<std::byte, 16> v6{};
    std::vector<TCase> cases;
    cases.push_back({"IPv6",
                     TMessage(RTM_NEWADDR).Address(AF_INET6, 64, 2).Attribute(IFA_ADDRESS, v6),
                     TMessageParse::Skipped});
    // The parser must look at the message type before it reads anything as an address header, or
    // it would take the link's ifinfomsg for one.
    cases.push_back({"a link message", EthernetLink(), TMessageParse::Skipped});
    cases.push_back({"prefix beyond 32",
                     TMessage(RTM_NEWADDR).Address(AF_INET, 33, 2).U32(IFA_LOCAL, Ip("10.0.0.1")),
                     TMessageParse::Malformed});
    cases.push_back({"index zero",
                     TMessage(RTM_NEWADDR).Address(AF_INET, 8, 0).U32(IFA_LOCAL, Ip("10.0.0.1")),
                     TMessageParse::Malformed});
    // The label alone does not make an address: with neither IFA_LOCAL nor IFA_ADDRESS there is
    // nothing to report, and that is an error, not a message to skip.
    cases.push_back({"no address",
                     TMessage(RTM_NEWADDR).Address(AF_INET, 8, 2).Attribute(IFA_LABEL, "x"),
                     TMessageParse::Malformed});
    cases.push_back({"a 16-byte IPv4 address",
                     TMessage(RTM_NEWADDR).Address(AF_INET, 8, 2).Attribute(IFA_LOCAL, v6),
                     TMessageParse::Malformed});
    // Two of the eight bytes of ifaddrmsg. The family is readable and says IPv4, yet the message
    // is too short to be taken as one.
    cases.push_back({"family header cut", TMessage(RTM_NEWADDR).Payload(AsBytes({AF_INET, 8})),
                     TMessageParse::Malformed});
    {
        TMessage m = TMessage(RTM_NEWADDR).Address(AF_INET, 8, 2).U32(IFA_LOCAL, Ip("10.0.0.1"));
        // The whole message is 32 bytes: 16 of header, 8 of ifaddrmsg and an attribute of 8. With
        // 30 left, the attribute still claims 8 where 6 remain.
        m.SetLength(m.Length() - 2);
        cases.push_back({"address cut short", m, TMessageParse::Malformed});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAddressInfo address;
        // A marker for both outcomes: neither a skipped nor a rejected message may write to the
        // caller's address.
        address.index = 99;
        EXPECT_EQ(Parse(c.message, address), c.expected);
        EXPECT_EQ(address.index, 99u);
    }
}

// Chosen by passing a TUnicastAddressInfo. This parser takes IPv4 as well as IPv6, so what the
// IPv4-only one skips can be valid here.
TMessageParse Parse(const TMessage& message, TUnicastAddressInfo& address) {
    const std::vector<std::byte> bytes = message.Bytes();
    return ParseUnicastAddressMessage(reinterpret_cast<const nlmsghdr*>(bytes.data()), address);
}

std::array<std::uint8_t, 16> V6(const char* text) {
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
    return bytes;
}

// The first `width` bytes, ready to be an attribute's payload. IPv4 callers pass 4, because V4
// puts the address at the front of a 16-byte array; a width above 16 would read past it.
std::vector<std::byte> Raw(const std::array<std::uint8_t, 16>& address, std::size_t width = 16) {
    const auto bytes = std::as_bytes(std::span(address));
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(width)};
}

// The address takes the first four bytes and the other twelve stay zero. The tests compare all
// sixteen, so the parser must leave the same zero tail.
std::array<std::uint8_t, 16> V4(const char* text) {
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(inet_pton(AF_INET, text, bytes.data()), 1) << text;
    return bytes;
}

TEST(ParseUnicastAddressMessage, ReadsBothFamilies) {
    struct TCase {
        std::string name;
        TMessage message;
        TUnicastAddressInfo expected;
    };
    // The two lifetimes differ, so swapping them would be noticed. They are counted in seconds.
    ifa_cacheinfo lifetimes{};
    lifetimes.ifa_valid = 7200;
    lifetimes.ifa_prefered = 3600;
    std::vector<TCase> cases;
    cases.push_back({"IPv6 link-local",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET6, 64, 5, IFA_F_PERMANENT)
                         .Attribute(IFA_ADDRESS, Raw(V6("fe80::1")))
                         .Struct(IFA_CACHEINFO, lifetimes),
                     {5, AF_INET6, V6("fe80::1"), 64, IFA_F_PERMANENT, 0, 7200, 3600}});
    // The peer's address is sent first and our own second. Neither this message nor the next
    // carries IFA_CACHEINFO, and both lifetimes are then expected as 0xFFFFFFFF, the value netlink
    // uses for "forever".
    cases.push_back({"IPv6 with a peer: the local end counts",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET6, 128, 6)
                         .Attribute(IFA_ADDRESS, Raw(V6("2001:db8::2")))
                         .Attribute(IFA_LOCAL, Raw(V6("2001:db8::1"))),
                     {6, AF_INET6, V6("2001:db8::1"), 128, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF}});
    cases.push_back({"IPv4",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET, 24, 3)
                         .Attribute(IFA_ADDRESS, Raw(V4("192.0.2.7"), 4))
                         .Attribute(IFA_LOCAL, Raw(V4("192.0.2.7"), 4)),
                     {3, AF_INET, V4("192.0.2.7"), 24, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF}});
    // The flags field of ifaddrmsg is eight bits wide, and IFA_F_NOPREFIXROUTE is 0x200, so it can
    // arrive only in the 32-bit IFA_FLAGS attribute. The header alone would give just the
    // tentative flag.
    cases.push_back({"flags beyond the header's eight bits",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET6, 64, 2, IFA_F_TENTATIVE)
                         .Attribute(IFA_ADDRESS, Raw(V6("2001:db8::5")))
                         .U32(IFA_FLAGS, IFA_F_TENTATIVE | IFA_F_NOPREFIXROUTE),
                     {2, AF_INET6, V6("2001:db8::5"), 64, IFA_F_TENTATIVE | IFA_F_NOPREFIXROUTE, 0,
                      0xFFFFFFFF, 0xFFFFFFFF}});
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TUnicastAddressInfo address;
        ASSERT_EQ(Parse(c.message, address), TMessageParse::Parsed);
        EXPECT_EQ(address.index, c.expected.index);
        EXPECT_EQ(address.family, c.expected.family);
        EXPECT_EQ(address.address, c.expected.address);
        EXPECT_EQ(address.prefixLength, c.expected.prefixLength);
        EXPECT_EQ(address.flags, c.expected.flags);
        EXPECT_EQ(address.validLifetime, c.expected.validLifetime);
        EXPECT_EQ(address.preferredLifetime, c.expected.preferredLifetime);
    }
}

TEST(ParseUnicastAddressMessage, SkipsOrRejectsWhatIsNoUnicastAddress) {
    struct TCase {
        std::string name;
        TMessage message;
        TMessageParse expected;
    };
    const std::vector<std::byte> v6 = Raw(V6("2001:db8::1"));
    std::vector<TCase> cases;
    // A family that is neither IPv4 nor IPv6 is passed over even though its payload looks like an
    // address. It is not an error, because a dump may contain it.
    cases.push_back({"another family",
                     TMessage(RTM_NEWADDR).Address(AF_PACKET, 0, 2).Attribute(IFA_ADDRESS, v6),
                     TMessageParse::Skipped});
    cases.push_back({"a link message", EthernetLink(), TMessageParse::Skipped});
    cases.push_back({"IPv6 prefix beyond 128",
                     TMessage(RTM_NEWADDR).Address(AF_INET6, 129, 2).Attribute(IFA_ADDRESS, v6),
                     TMessageParse::Malformed});
    // The prefix limit depends on the family: 33 would be fine for IPv6. The address itself has
    // the right width, so the prefix is the one fault.
    cases.push_back({"IPv4 prefix beyond 32",
                     TMessage(RTM_NEWADDR).Address(AF_INET, 33, 2).U32(IFA_LOCAL, 1),
                     TMessageParse::Malformed});
    cases.push_back({"index zero",
                     TMessage(RTM_NEWADDR).Address(AF_INET6, 64, 0).Attribute(IFA_ADDRESS, v6),
                     TMessageParse::Malformed});
    cases.push_back({"no address",
                     TMessage(RTM_NEWADDR).Address(AF_INET6, 64, 2).Attribute(IFA_LABEL, "x"),
                     TMessageParse::Malformed});
    // The width must match the family in the header in both directions: four bytes are refused for
    // IPv6 here, and sixteen for IPv4 in the next case.
    cases.push_back({"a 4-byte IPv6 address",
                     TMessage(RTM_NEWADDR).Address(AF_INET6, 64, 2).U32(IFA_ADDRESS, 1),
                     TMessageParse::Malformed});
    cases.push_back({"a 16-byte IPv4 address",
                     TMessage(RTM_NEWADDR).Address(AF_INET, 8, 2).Attribute(IFA_LOCAL, v6),
                     TMessageParse::Malformed});
    // The address is complete and valid, but a damaged optional attribute still rejects the whole
    // message; the lifetimes do not fall back to their defaults. The same goes for the flags in
    // the next case.
    cases.push_back({"lifetimes cut short",
                     TMessage(RTM_NEWADDR)
                         .Address(AF_INET6, 64, 2)
                         .Attribute(IFA_ADDRESS, v6)
                         .U32(IFA_CACHEINFO, 1),
                     TMessageParse::Malformed});
    cases.push_back(
        {"flags of one byte",
         TMessage(RTM_NEWADDR).Address(AF_INET6, 64, 2).Attribute(IFA_ADDRESS, v6).U8(IFA_FLAGS, 1),
         TMessageParse::Malformed});
    {
        TMessage m = TMessage(RTM_NEWADDR).Address(AF_INET6, 64, 2).Attribute(IFA_ADDRESS, v6);
        // The IPv6 address attribute needs 20 bytes, and cutting two leaves 18, so its last two
        // address bytes are missing.
        m.SetLength(m.Length() - 2);
        cases.push_back({"address cut short", m, TMessageParse::Malformed});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TUnicastAddressInfo address;
        // The index must still be 99 afterwards, whether the message was skipped or rejected.
        address.index = 99;
        EXPECT_EQ(Parse(c.message, address), c.expected);
        EXPECT_EQ(address.index, 99u);
    }
}

TEST(MakeUnicastAddressRow, FillsTheRowAsWindowsWould) {
    TUnicastAddressInfo linkLocal;
    linkLocal.index = 7;
    linkLocal.family = AF_INET6;
    linkLocal.address = V6("fe80::1");
    linkLocal.prefixLength = 64;
    linkLocal.scope = RT_SCOPE_LINK;
    linkLocal.flags = IFA_F_PERMANENT;
    MIB_UNICASTIPADDRESS_ROW row = MakeUnicastAddressRow(linkLocal);
    EXPECT_EQ(row.Address.si_family, AF_INET6);
    EXPECT_EQ(std::memcmp(&row.Address.Ipv6.sin6_addr, linkLocal.address.data(), 16), 0);
    EXPECT_EQ(row.InterfaceIndex, 7u);
    EXPECT_EQ(row.OnLinkPrefixLength, 64);
    // The interface index is repeated in two places, in the row's ScopeId and within the socket
    // address, and the two have to agree.
    EXPECT_EQ(row.ScopeId.Value, 7u) << "a link-local address is scoped to its interface";
    EXPECT_EQ(row.Address.Ipv6.sin6_scope_id, 7u);
    // A permanent address counts as one configured by hand. With no tentative, failed or
    // deprecated flag set, its state is preferred.
    EXPECT_EQ(row.PrefixOrigin, IpPrefixOriginManual);
    EXPECT_EQ(row.DadState, IpDadStatePreferred);
    // The text is the address and prefix length only, without a scope suffix such as "%7",
    // although the row has a scope ID.
    EXPECT_EQ(UnicastAddressText(row), "fe80::1/64");

    struct TDad {
        std::uint32_t flags;
        std::uint32_t state;
    };
    // The second case sets two flags at once: a failed duplicate check must win over the tentative
    // flag, so the order in which the flags are tested matters.
    for (const TDad& dad :
         {TDad{IFA_F_TENTATIVE, IpDadStateTentative},
          TDad{IFA_F_TENTATIVE | IFA_F_DADFAILED, IpDadStateDuplicate},
          TDad{IFA_F_DEPRECATED, IpDadStateDeprecated}, TDad{0, IpDadStatePreferred}}) {
        // The address bytes stay fe80::1 and only the scope changes. The scope ID is nevertheless
        // expected to be 0, so it has to follow from the scope field and not from the address
        // prefix.
        TUnicastAddressInfo global = linkLocal;
        global.scope = RT_SCOPE_UNIVERSE;
        global.flags = dad.flags;
        row = MakeUnicastAddressRow(global);
        EXPECT_EQ(row.DadState, dad.state) << "flags " << dad.flags;
        EXPECT_EQ(row.ScopeId.Value, 0u);
    }

    TUnicastAddressInfo v4;
    v4.index = 3;
    v4.family = AF_INET;
    v4.address = V4("198.51.100.4");
    v4.prefixLength = 24;
    // The same row variable is assigned anew, so what the IPv6 cases left in it does not carry
    // over.
    row = MakeUnicastAddressRow(v4);
    EXPECT_EQ(row.Address.si_family, AF_INET);
    EXPECT_EQ(UnicastAddressText(row), "198.51.100.4/24");
    EXPECT_EQ(row.InterfaceIndex, 3u);
}

// Addresses rich in zero groups, against the C library's own text. glibc
// writes an address whose first six groups are zero as "::a.b.c.d", a form
// RFC 5952 has no place for; those are left out.
TEST(IPv6Text, AgreesWithTheCLibrary) {
    // A fixed seed, and mt19937 gives the same sequence on every platform, so a failing address
    // turns up again in the next run.
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        UCHAR bytes[16];
        for (int group = 0; group < 8; ++group) {
            // Half of the groups are zero, which makes for several runs of zeros of different or
            // equal length. A quarter are below 16, to test that leading zeros are dropped, and
            // the rest cover all 16 bits. The kind is drawn first because a zero group then takes
            // no second number.
            const unsigned kind = random() % 4;
            const unsigned value = kind < 2 ? 0 : kind == 2 ? random() % 16 : random() % 65536;
            // High byte first, the network order that both inet_ntop and IPv6Text expect.
            bytes[2 * group] = static_cast<UCHAR>(value >> 8);
            bytes[2 * group + 1] = static_cast<UCHAR>(value);
        }
        // The test is for six zero groups followed by a non-zero seventh. If the seventh is zero
        // too, as in "::5", glibc writes plain hexadecimal, so those addresses remain in the
        // comparison.
        if (std::all_of(bytes, bytes + 12, [](UCHAR b) { return b == 0; }) &&
            (bytes[12] | bytes[13]) != 0) {
            continue;
        }
        char expected[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes, expected, sizeof expected), nullptr);
        // ASSERT and not EXPECT, so the loop stops at the first difference and does not report
        // thousands of them.
        ASSERT_EQ(IPv6Text(bytes), expected);
    }
}

TEST(ParseLinkMessage, NamesTheDeviceBehindTheLink) {
    TMessage withDevice = EthernetLink();
    withDevice.Attribute(IFLA_PARENT_DEV_NAME, "0000:00:03.0");
    TLinkInfo link;
    ASSERT_EQ(Parse(withDevice, link), TMessageParse::Parsed);
    EXPECT_EQ(link.parentDevice, "0000:00:03.0");
    EXPECT_TRUE(MakeInterfaceRow2(link, {}, 0).InterfaceAndOperStatusFlags.HardwareInterface);

    // Parses into the same link on purpose: the device name from the message before must be gone,
    // so a successful parse has to replace the whole record and not merely the fields it found.
    ASSERT_EQ(Parse(EthernetLink(), link), TMessageParse::Parsed);
    EXPECT_EQ(link.parentDevice, "");
    EXPECT_FALSE(MakeInterfaceRow2(link, {}, 0).InterfaceAndOperStatusFlags.HardwareInterface)
        << "no device and nothing else said: virtual";
    // The last argument adds what the message does not tell. With it the row counts as hardware
    // though no parent device is named, and as wireless though the link's type is still
    // ARPHRD_ETHER.
    const MIB_IF_ROW2 wifi = MakeInterfaceRow2(link, {}, 0, {true, true});
    EXPECT_TRUE(wifi.InterfaceAndOperStatusFlags.HardwareInterface);
    EXPECT_EQ(wifi.Type, IfTypeWireless);
    // The interface type is stored a second time inside the LUID, which must follow the same
    // override.
    EXPECT_EQ(wifi.InterfaceLuid.Info.IfType, IfTypeWireless);
}

// ParseDump: framing, the dump's end and the kernel's inconsistency mark.

struct TDumpCase {
    std::string name;
    // The bytes as one read from a socket would give them, holding several messages, one or none.
    std::vector<std::byte> datagram;
    TDumpStatus expected;
    // Counts the links that parsed before the dump stopped, so it also shows that nothing after a
    // failure was handed on.
    int messagesSeen;
};

std::vector<TDumpCase> DumpCases() {
    const TMessage first = EthernetLink(2, "eth0");
    const TMessage second = EthernetLink(3, "eth1");
    const TMessage done = Done();
    TMessage interrupted = EthernetLink(3, "eth1");
    // The kernel sets this flag when the data changed during the dump, so the records may not fit
    // together and the caller has to start over.
    interrupted.Header()->nlmsg_flags |= NLM_F_DUMP_INTR;
    const TMessage interruptedDone = Done(0, NLM_F_MULTI | NLM_F_DUMP_INTR);
    // The end message carries a status of its own, and a negative errno there means that the dump
    // broke off, although it did reach an end message.
    const TMessage failedDone = Done(-EBUSY);
    TMessage error(NLMSG_ERROR);
    nlmsgerr payload{};
    payload.error = -EPERM;
    error.Payload(std::as_bytes(std::span(&payload, 1)));
    const TMessage noop(NLMSG_NOOP);
    // One value differs from what ParseDump is told to expect, first the sequence number and then,
    // in the next message, the port. Both are otherwise plain link messages, so a reply meant for
    // someone else cannot pass as ours.
    TMessage foreignSequence(RTM_NEWLINK, NLM_F_MULTI, kSequence + 1);
    foreignSequence.Link(2, ARPHRD_ETHER, 0);
    TMessage foreignPort(RTM_NEWLINK, NLM_F_MULTI, kSequence, kPortId + 1);
    foreignPort.Link(2, ARPHRD_ETHER, 0);
    TMessage broken = EthernetLink(4, "eth2");
    // The last attribute now runs past the message's end, but the message still fits its datagram.
    // The framing is therefore in order, and it is the link parser that has to object.
    broken.SetLength(broken.Length() - 4);

    std::vector<std::byte> tooLong = Datagram({&first});
    // The message's length field is unchanged and now points eight bytes past the end of the
    // datagram.
    tooLong.resize(tooLong.size() - 8);
    std::vector<std::byte> trailing = Datagram({&first, &second});
    // Six zero bytes after the last message are too few for a 16-byte header. Both links before
    // them are still seen; then the dump fails.
    trailing.resize(trailing.size() + 6);
    std::vector<std::byte> tiny = Datagram({&first});
    // nlmsg_len includes the 16-byte header, so 8 is impossible, and a reader that moved on by it
    // would land in the middle of this header.
    reinterpret_cast<nlmsghdr*>(tiny.data())->nlmsg_len = 8;

    // A datagram that ends without NLMSG_DONE gives More, and an empty one does so too. A link
    // with the interruption mark is not handed on: that case has two links but counts one. After
    // the malformed link the intact one behind it is not counted either.
    return {
        {"a whole dump", Datagram({&first, &second, &done}), TDumpStatus::Done, 2},
        {"more to come", Datagram({&first, &second}), TDumpStatus::More, 2},
        {"nothing", {}, TDumpStatus::More, 0},
        {"only the end", Datagram({&done}), TDumpStatus::Done, 0},
        {"no-op messages pass", Datagram({&noop, &first, &done}), TDumpStatus::Done, 1},
        {"interrupted at a link", Datagram({&first, &interrupted, &done}), TDumpStatus::Interrupted,
         1},
        {"interrupted at the end", Datagram({&first, &second, &interruptedDone}),
         TDumpStatus::Interrupted, 2},
        {"the dump failed part way", Datagram({&first, &failedDone}), TDumpStatus::Failed, 1},
        {"an error reply", Datagram({&error}), TDumpStatus::Failed, 0},
        {"another request's sequence", Datagram({&first, &foreignSequence}), TDumpStatus::Failed,
         1},
        {"another socket's port", Datagram({&foreignPort}), TDumpStatus::Failed, 0},
        {"a message longer than the datagram", tooLong, TDumpStatus::Failed, 0},
        {"a header cut at the end", trailing, TDumpStatus::Failed, 2},
        {"a length below the header", tiny, TDumpStatus::Failed, 0},
        {"a malformed link", Datagram({&first, &broken, &second, &done}), TDumpStatus::Failed, 1},
    };
}

TEST(ParseDump, FollowsTheDumpToItsEnd) {
    for (const TDumpCase& c : DumpCases()) {
        // A netlink header wants a four-byte boundary. The second pass starts one byte off it and
        // has to give the same status and count.
        for (const std::size_t misalignment : {0, 1}) {
            SCOPED_TRACE(c.name + (misalignment != 0 ? ", misaligned" : ""));
            // Exactly the datagram's bytes on the heap, so ASan sees any
            // read beyond them; shifted by a byte to leave the boundary.
            std::vector<std::byte> storage(c.datagram.size() + misalignment);
            std::copy(c.datagram.begin(), c.datagram.end(), storage.begin() + misalignment);
            const std::span<const std::byte> datagram(storage.data() + misalignment,
                                                      c.datagram.size());
            int seen = 0;
            std::vector<std::string> names;
            const TDumpStatus status =
                ParseDump(datagram, kSequence, kPortId, [&](const nlmsghdr* message) {
                    TLinkInfo link;
                    const TMessageParse result = ParseLinkMessage(message, link);
                    if (result == TMessageParse::Parsed) {
                        ++seen;
                    }
                    return result;
                });
            EXPECT_EQ(status, c.expected);
            EXPECT_EQ(seen, c.messagesSeen);
        }
    }
}

TEST(ParseDump, ReadsAnUnalignedLastMessageNoFurtherThanItsLength) {
    // The last attribute ends three bytes short of the netlink boundary and
    // so does the datagram.
    TMessage message(RTM_NEWLINK);
    message.Link(2, ARPHRD_ETHER, 0).Attribute(IFLA_IFNAME, "e");
    message.SetLength(message.Length() - 2);
    std::vector<std::byte> exact = message.Bytes();
    // Guards the test's own premise: if the length were a multiple of four, there would be no
    // missing padding to test.
    ASSERT_NE(exact.size() % 4, 0u);
    TLinkInfo link;
    const TDumpStatus status = ParseDump(
        exact, kSequence, kPortId, [&](const nlmsghdr* m) { return ParseLinkMessage(m, link); });
    // Rounding the length up to reach the next message goes past the datagram's end. That must
    // count as nothing left, neither as an error nor as a wrapped-around remainder. There is no
    // end message, so the answer is More.
    EXPECT_EQ(status, TDumpStatus::More);
    EXPECT_EQ(link.name, "e");
}

// A dump over several datagrams, as the socket delivers them: the records
// of all of them, no datagram asked for after the end, and a dump the source
// stops giving datagrams for fails with what it had.
TEST(CollectDump, GathersRecordsUntilTheDumpEnds) {
    const TMessage eth0 = EthernetLink(2, "eth0");
    const TMessage eth1 = EthernetLink(3, "eth1");
    const TMessage eth2 = EthernetLink(4, "eth2");
    const TMessage done = Done();
    TMessage broken = EthernetLink(5, "eth3");
    broken.SetLength(broken.Length() - 4);
    struct TCase {
        const char* name;
        // The case owns the bytes, so the spans given to CollectDump stay valid for as long as it
        // runs.
        std::vector<std::vector<std::byte>> datagrams;
        TDumpStatus expected;
        std::vector<std::string> names;
        // Counts every call of the source, including the one answered with nullopt: two datagrams
        // and no end message make three calls.
        std::size_t datagramsAsked;
    };
    // A real socket would block if it were read after the end of the dump, which is why "nothing
    // after the end" expects a single call with a second datagram still waiting. Links gathered
    // before a failure stay in the result, so a caller has to look at the status before relying on
    // the list.
    const TCase cases[] = {
        {"one datagram", {Datagram({&eth0, &eth1, &done})}, TDumpStatus::Done, {"eth0", "eth1"}, 1},
        {"three datagrams",
         {Datagram({&eth0}), Datagram({&eth1, &eth2}), Datagram({&done})},
         TDumpStatus::Done,
         {"eth0", "eth1", "eth2"},
         3},
        {"nothing after the end",
         {Datagram({&eth0, &done}), Datagram({&eth1})},
         TDumpStatus::Done,
         {"eth0"},
         1},
        {"the source runs dry",
         {Datagram({&eth0}), Datagram({&eth1})},
         TDumpStatus::Failed,
         {"eth0", "eth1"},
         3},
        {"no datagram at all", {}, TDumpStatus::Failed, {}, 1},
        {"a malformed link in the second",
         {Datagram({&eth0}), Datagram({&broken, &eth1})},
         TDumpStatus::Failed,
         {"eth0"},
         2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t asked = 0;
        std::vector<TLinkInfo> links;
        const TDumpStatus status = CollectDump(
            [&]() -> std::optional<std::span<const std::byte>> {
                // One counter serves as the index of the next datagram and as the number of calls.
                // This relies on CollectDump stopping at the first nullopt, since the check below
                // matches only the first index past the end.
                const std::size_t at = asked++;
                if (at == c.datagrams.size()) {
                    return std::nullopt;
                }
                return std::span<const std::byte>(c.datagrams[at]);
            },
            kSequence, kPortId, &ParseLinkMessage, links);
        EXPECT_EQ(status, c.expected);
        std::vector<std::string> names;
        for (const TLinkInfo& link : links) {
            names.push_back(link.name);
        }
        // Compares the order as well as the content: records must come out as they arrived, across
        // the borders of the datagrams.
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(asked, c.datagramsAsked);
    }
}

} // namespace
