/*
 * Checks how raw addresses, interface names and whole interface rows become text, and how an
 * interface is sorted into a kind. Most tests walk a table of inputs and expected results and name
 * the current case in a trace, so a failure points to its row. FromDotted and UnicastRow make
 * their input with inet_pton, which keeps the parsing apart from the formatting under test. Each
 * test builds its own rows, so their order does not matter.
 */
#include "IPHelper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// `length` is what the row claims and need not match the number of bytes given, so a case can
// claim none or far more than the field holds.
struct TMacCase {
    std::vector<BYTE> bytes; // the row's field, zero padded to 8
    DWORD length;
    std::string expected;
};

TEST(MacAddressText, FormatsTheValidBytes) {
    // A length of 0 gives six zero pairs even when the bytes are set. Lengths above 8 are cut to
    // 8: with 0xFFFFFFFF, the single byte 0x80 is followed by the field's seven zeros.
    const std::vector<TMacCase> cases = {
        {{}, 0, "00-00-00-00-00-00"},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0, "00-00-00-00-00-00"},
        {{0x0A}, 1, "0A"},
        {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 6, "00-1A-2B-3C-4D-5E"},
        {{0xAB, 0xCD, 0xEF, 0xFF, 0xFA, 0xCE}, 6, "AB-CD-EF-FF-FA-CE"},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 8, "01-02-03-04-05-06-07-08"},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 9, "01-02-03-04-05-06-07-08"},
        {{0xF0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE1}, 20, "F0-0F-00-00-00-00-00-E1"},
        {{0x80}, 0xFFFFFFFF, "80-00-00-00-00-00-00-00"},
    };
    for (const TMacCase& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", expecting " + c.expected);
        // Exactly the row's 8 bytes, so ASan sees any read past them.
        BYTE field[MAXLEN_PHYSADDR] = {};
        // The copy has no bound of its own, so a case may list at most 8 bytes.
        std::copy(c.bytes.begin(), c.bytes.end(), field);
        EXPECT_EQ(MacAddressText(field, c.length), c.expected);
    }
}

DWORD FromDotted(const char* dotted) {
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address), 1) << dotted;
    return address.s_addr;
}

TEST(IPv4Text, PadsEveryOctetToThreeCharacters) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"0.0.0.0", "  0.  0.  0.  0"},         {"127.0.0.1", "127.  0.  0.  1"},
        {"192.168.1.10", "192.168.  1. 10"},    {"10.0.0.1", " 10.  0.  0.  1"},
        {"255.255.255.255", "255.255.255.255"}, {"1.22.103.4", "  1. 22.103.  4"},
    };
    for (const auto& [dotted, expected] : cases) {
        SCOPED_TRACE(dotted);
        const std::string text = IPv4Text(FromDotted(dotted));
        EXPECT_EQ(text, expected);
        // Four octets of three characters and three dots make 15, whatever the address; the
        // padding is spaces, not zeros.
        EXPECT_EQ(text.size(), 15u);
    }
}

TEST(IPv4Text, ReadsTheLowestByteAsTheFirstOctet) {
    // The lowest byte, 0x7F, is 127 and the highest, 0x01, is the last octet. Plain numbers fix
    // the byte order without going through inet_pton.
    EXPECT_EQ(IPv4Text(0x0100007F), "127.  0.  0.  1");
    EXPECT_EQ(IPv4Text(0x0A01A8C0), "192.168.  1. 10");
}

// The identity of an interface: its GUID, else its permanent address, else
// its name; whichever it is, the kind is part of the text.
TEST(InterfaceIdentity, PrefersGuidThenPermanentAddressThenName) {
    // The same row gains one better identity at a time, so each check also shows that the earlier
    // ones, still present, are passed over.
    MIB_IF_ROW2 row{};
    const char16_t name[] = u"wlp2s0\u00e9";
    // std::end includes the terminator, which ends the name inside the larger field.
    std::copy(std::begin(name), std::end(name), row.Alias);
    EXPECT_EQ(InterfaceIdentity(row), "name:wlp2s0\xC3\xA9");

    // This length also says how many bytes of the permanent address count.
    row.PhysicalAddressLength = 6;
    const UCHAR permanent[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0x0C};
    std::copy(std::begin(permanent), std::end(permanent), row.PermanentPhysicalAddress);
    row.PhysicalAddress[0] = 0x02; // the address in use may differ (randomized Wi-Fi)
    EXPECT_EQ(InterfaceIdentity(row), "mac:00-1B-21-AA-BB-0C");

    // The first three fields print as numbers; of the last eight bytes, B3 and 1D stand before the
    // final dash and the other six after it.
    row.InterfaceGuid = {
        0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    EXPECT_EQ(InterfaceIdentity(row), "guid:{6B29FC40-CA47-1067-B31D-00DD010662DA}");
}

TEST(InterfaceIdentity, AZeroPermanentAddressIsNone) {
    MIB_IF_ROW2 row{};
    // The length alone does not make an address: six zero bytes count as none, and the name is
    // used.
    row.PhysicalAddressLength = 6;
    const char16_t name[] = u"veth0";
    std::copy(std::begin(name), std::end(name), row.Alias);
    EXPECT_EQ(InterfaceIdentity(row), "name:veth0");
}

TEST(Utf8Text, ConvertsUpToTheTerminatorOrTheFieldsEnd) {
    // The pair D83D DE00 is one character, U+1F600, and becomes four bytes. DC00 has no first
    // half, so it becomes the replacement character EF BF BD. The zero ends the text before `c`.
    const WCHAR text[] = {u'a', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xDC00, u'b', 0, u'c'};
    // The literal is split before `b` because a hex escape takes in every hex digit that follows,
    // and `b` is one.
    EXPECT_EQ(Utf8Text(text, std::size(text)), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                               "b");
    EXPECT_EQ(Utf8Text(text, 2), "a\xC3\xA9") << "no terminator within the field";
    const WCHAR cutPair[] = {u'x', 0xD83D};
    EXPECT_EQ(Utf8Text(cutPair, 2), "x\xEF\xBF\xBD") << "half a pair at the field's end";
}

// A colon in the text selects IPv6. Fields other than the family, address and prefix length stay
// zero.
MIB_UNICASTIPADDRESS_ROW UnicastRow(const char* text, UINT8 prefixLength) {
    MIB_UNICASTIPADDRESS_ROW row{};
    row.OnLinkPrefixLength = prefixLength;
    if (std::string_view(text).find(':') != std::string_view::npos) {
        row.Address.Ipv6.sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, text, &row.Address.Ipv6.sin6_addr), 1) << text;
    } else {
        row.Address.Ipv4.sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, text, &row.Address.Ipv4.sin_addr), 1) << text;
    }
    return row;
}

// Only runs of two or more zero groups shrink to `::`, and only one run per address. In
// 0:0:1:0:0:0:0:0 the last five groups win over the first two. Mapped IPv4 addresses end in dotted
// form: c000:0201 is c0, 00, 02, 01, hence 192.0.2.1.
TEST(IPv6Text, WritesTheShortestForm) {
    // {written in full, shortest form}
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"0:0:0:0:0:0:0:0", "::"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"1:0:0:0:0:0:0:0", "1::"},
        {"2001:0db8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:DB8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},          // the longer run
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},    // the first of equal runs
        {"fe80:0:0:0:0a00:27ff:fe4e:66a1", "fe80::a00:27ff:fe4e:66a1"},
        {"0:0:0:0:0:ffff:c000:0201", "::ffff:192.0.2.1"},
        {"0:0:0:0:0:ffff:0:0", "::ffff:0.0.0.0"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"0:0:1:0:0:0:0:0", "0:0:1::"},
    };
    for (const auto& [full, expected] : cases) {
        SCOPED_TRACE(full);
        UCHAR bytes[16] = {};
        // An ASSERT, since text that does not parse leaves no meaningful bytes to format.
        ASSERT_EQ(inet_pton(AF_INET6, full, bytes), 1);
        EXPECT_EQ(IPv6Text(bytes), expected);
    }
}

TEST(UnicastAddressText, GivesTheAddressAndItsPrefix) {
    EXPECT_EQ(UnicastAddressText(UnicastRow("192.0.2.1", 24)), "192.0.2.1/24");
    EXPECT_EQ(UnicastAddressText(UnicastRow("10.0.0.255", 32)), "10.0.0.255/32");
    EXPECT_EQ(UnicastAddressText(UnicastRow("2001:db8::1", 64)), "2001:db8::1/64");
    EXPECT_EQ(UnicastAddressText(UnicastRow("::1", 128)), "::1/128");
    MIB_UNICASTIPADDRESS_ROW other = UnicastRow("192.0.2.1", 24);
    // `si_family` shares its storage with the family of both address forms, so this changes the
    // family and leaves the address bytes. Without a known family the text is empty, with no
    // prefix either.
    other.Address.si_family = AF_UNSPEC;
    EXPECT_EQ(UnicastAddressText(other), "");
}

TEST(InterfaceKind, TypeFirstThenHardware) {
    struct TCase {
        ULONG type;
        bool hardware;
        TInterfaceKind expected;
    };
    // Loopback and tunnel keep their kind without hardware, while Ethernet and PPP then become
    // Virtual. With hardware, a type that has no kind of its own is Other.
    const TCase cases[] = {
        {IfTypeEthernet, true, TInterfaceKind::Ethernet},
        {IfTypeEthernet, false, TInterfaceKind::Virtual}, // veth, bridges, Hyper-V's adapters
        {IfTypeWireless, true, TInterfaceKind::Wireless},
        {IfTypeLoopback, false, TInterfaceKind::Loopback},
        {IfTypeLoopback, true, TInterfaceKind::Loopback},
        {IfTypeTunnel, false, TInterfaceKind::Tunnel},
        {IfTypePpp, true, TInterfaceKind::Other},
        {IfTypePpp, false, TInterfaceKind::Virtual},
        {0, true, TInterfaceKind::Other},
    };
    for (const TCase& c : cases) {
        MIB_IF_ROW2 row{};
        row.Type = c.type;
        row.InterfaceAndOperStatusFlags.HardwareInterface = c.hardware;
        EXPECT_EQ(InterfaceKind(row), c.expected)
            << "type " << c.type << ", hardware " << c.hardware;
        // This answer follows the hardware flag alone, so a software loopback is of kind Loopback
        // and virtual as well.
        EXPECT_EQ(IsVirtualInterface(row), !c.hardware) << "type " << c.type;
    }
}

} // namespace
