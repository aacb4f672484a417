// The readers and the traffic record against the system's own IP Helper.
// Under Wine it serves the host's interfaces, so these tests see the
// machine's real loopback. Traffic goes to 127.0.0.1 and nowhere else.
#include "IPHelper.h"
#include "TrafficUnit.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kLoopbackText[] = "127.  0.  0.  1";

// The table straight from the library, without the reader in between.
std::vector<MIB_IFROW> LibraryInterfaceRows() {
    ULONG size = 0;
    if (::GetIfTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) {
        return {};
    }
    std::vector<std::byte> buffer(size);
    auto* table = reinterpret_cast<PMIB_IFTABLE>(buffer.data());
    if (::GetIfTable(table, &size, FALSE) != NO_ERROR) {
        return {};
    }
    std::vector<MIB_IFROW> rows(table->dwNumEntries);
    std::memcpy(rows.data(), buffer.data() + offsetof(MIB_IFTABLE, table),
                rows.size() * sizeof(MIB_IFROW));
    return rows;
}

std::optional<MIB_IFROW> InterfaceRow(DWORD index) {
    TMIBIfArray rows;
    ReadInterfaceTable(rows);
    for (const MIB_IFROW& row : rows) {
        if (row.dwIndex == index) {
            return row;
        }
    }
    return std::nullopt;
}

std::optional<MIB_IF_ROW2> WideRow(DWORD index) {
    TMIBIfRow2Array rows;
    ReadInterfaceTable2(rows);
    for (const MIB_IF_ROW2& row : rows) {
        if (row.InterfaceIndex == index) {
            return row;
        }
    }
    return std::nullopt;
}

// The indexes of the interfaces whose record shows the loopback address.
std::vector<DWORD> LoopbackIndexes() {
    TMIBIfArray rows;
    ReadInterfaceTable(rows);
    std::vector<DWORD> indexes;
    for (const MIB_IFROW& row : rows) {
        const TTraffic record(row, {});
        if (record.IPAddress == kLoopbackText) {
            indexes.push_back(row.dwIndex);
        }
    }
    return indexes;
}

class TWinsock {
public:
    TWinsock() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~TWinsock() {
        if (started_) {
            WSACleanup();
        }
    }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    bool Started() const { return started_; }

private:
    WSADATA data_{};
    bool started_ = false;
};

class TSocket {
public:
    TSocket() : socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    ~TSocket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    SOCKET Get() const { return socket_; }

private:
    SOCKET socket_;
};

// Sends `datagrams` datagrams of `payload` bytes from one socket on
// 127.0.0.1 to another and reads each before the next goes, so none is
// dropped for want of buffer space. Returns the payload bytes received.
std::uint64_t SendOverLoopback(int datagrams, int payload) {
    TSocket receiver;
    TSocket sender;
    if (receiver.Get() == INVALID_SOCKET || sender.Get() == INVALID_SOCKET) {
        ADD_FAILURE() << "socket: " << WSAGetLastError();
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(receiver.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(receiver.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "bind: " << WSAGetLastError();
        return 0;
    }
    // Only so that a lost datagram fails the test instead of hanging it.
    const DWORD timeoutMs = 5000;
    setsockopt(receiver.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);

    std::vector<char> out(static_cast<std::size_t>(payload), 'o');
    std::vector<char> in(static_cast<std::size_t>(payload) + 1);
    std::uint64_t received = 0;
    for (int i = 0; i < datagrams; ++i) {
        if (sendto(sender.Get(), out.data(), payload, 0, reinterpret_cast<sockaddr*>(&address),
                   sizeof address) != payload) {
            ADD_FAILURE() << "sendto: " << WSAGetLastError();
            break;
        }
        const int got = recv(receiver.Get(), in.data(), static_cast<int>(in.size()), 0);
        if (got <= 0) {
            ADD_FAILURE() << "recv: " << WSAGetLastError();
            break;
        }
        received += static_cast<std::uint64_t>(got);
    }
    return received;
}

TEST(SystemIpHelper, ReaderDeliversTheLibrarysRowsWhole) {
    TMIBIfArray read;
    ReadInterfaceTable(read);
    const std::vector<MIB_IFROW> direct = LibraryInterfaceRows();
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(read.size(), direct.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ", index " + std::to_string(direct[i].dwIndex));
        // The counters may move between the two reads; what names the
        // interface may not.
        EXPECT_EQ(read[i].dwIndex, direct[i].dwIndex);
        EXPECT_EQ(read[i].dwType, direct[i].dwType);
        // Wine leaves the bytes after the name's terminator as they were.
        const auto name = [](const MIB_IFROW& row) {
            return std::wstring(row.wszName, wcsnlen(row.wszName, MAX_INTERFACE_NAME_LEN));
        };
        EXPECT_EQ(name(read[i]), name(direct[i]));
        EXPECT_EQ(read[i].dwPhysAddrLen, direct[i].dwPhysAddrLen);
        // Past the address's length the bytes are whatever Wine left there
        // (the loopback's length is 0), and may differ between two calls.
        EXPECT_EQ(0, std::memcmp(read[i].bPhysAddr, direct[i].bPhysAddr,
                                 std::min<std::size_t>(direct[i].dwPhysAddrLen, MAXLEN_PHYSADDR)));
        EXPECT_EQ(read[i].dwDescrLen, direct[i].dwDescrLen);
        EXPECT_EQ(0, std::memcmp(read[i].bDescr, direct[i].bDescr,
                                 std::min<std::size_t>(direct[i].dwDescrLen, MAXLEN_IFDESCR)));
    }
}

TEST(SystemIpHelper, AddressTableIsSortedAndCarriesTheLoopbackAddress) {
    TMibIPAddrArray rows;
    ReadAddressTable(rows);
    ASSERT_FALSE(rows.empty());
    // Ascending by address, first octet most significant: dwAddr is in
    // network order.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LE(ntohl(rows[i - 1].dwAddr), ntohl(rows[i].dwAddr))
            << IPv4Text(rows[i - 1].dwAddr) << " before " << IPv4Text(rows[i].dwAddr);
    }
    int loopbacks = 0;
    for (const MIB_IPADDRROW& row : rows) {
        if (IPv4Text(row.dwAddr) == kLoopbackText) {
            ++loopbacks;
            EXPECT_EQ(row.dwAddr, htonl(INADDR_LOOPBACK));
        }
    }
    EXPECT_EQ(loopbacks, 1);
}

TEST(SystemIpHelper, LoopbackInterfaceIsListedWithItsAddressText) {
    const std::vector<DWORD> indexes = LoopbackIndexes();
    ASSERT_EQ(indexes.size(), 1u);
    const std::optional<MIB_IFROW> row = InterfaceRow(indexes.front());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(TTraffic::LookupIPAddress(row->dwIndex), kLoopbackText);
}

TEST(SystemIpHelper, LoopbackCountersMoveWithLocalTraffic) {
    const TWinsock winsock;
    ASSERT_TRUE(winsock.Started());
    const std::vector<DWORD> indexes = LoopbackIndexes();
    ASSERT_EQ(indexes.size(), 1u);
    const std::optional<MIB_IFROW> before = InterfaceRow(indexes.front());
    ASSERT_TRUE(before.has_value());
    TTraffic record(*before, {});

    constexpr int kDatagrams = 64;
    constexpr int kPayload = 1000;
    constexpr std::uint32_t kBytes = kDatagrams * kPayload;
    ASSERT_EQ(SendOverLoopback(kDatagrams, kPayload), kBytes);

    const std::optional<MIB_IFROW> after = InterfaceRow(indexes.front());
    ASSERT_TRUE(after.has_value());
    record.Update(after->dwInOctets, after->dwOutOctets, after->dwSpeed);
    // Every datagram went out and came back in through the loopback, headers
    // on top; anything else on the machine's loopback only adds.
    EXPECT_GE(record.InPerSec, kBytes);
    EXPECT_GE(record.OutPerSec, kBytes);
}

// GetIfTable2 describes the interfaces that GetIfTable lists, in 64 bits.
TEST(SystemIpHelper, TheSixtyFourBitTableDescribesTheSameInterfaces) {
    TMIBIfRow2Array wide;
    ReadInterfaceTable2(wide);
    TMIBIfArray narrow;
    ReadInterfaceTable(narrow);
    ASSERT_FALSE(wide.empty());
    ASSERT_EQ(wide.size(), narrow.size());
    for (const MIB_IFROW& row : narrow) {
        SCOPED_TRACE("index " + std::to_string(row.dwIndex));
        const auto found = std::find_if(wide.begin(), wide.end(), [&row](const MIB_IF_ROW2& w) {
            return w.InterfaceIndex == row.dwIndex;
        });
        ASSERT_NE(found, wide.end());
        EXPECT_EQ(found->Type, row.dwType);
        EXPECT_EQ(found->PhysicalAddressLength, row.dwPhysAddrLen);
        EXPECT_EQ(0, std::memcmp(found->PhysicalAddress, row.bPhysAddr,
                                 std::min<std::size_t>(row.dwPhysAddrLen, MAXLEN_PHYSADDR)));
        const std::uint64_t speed = LinkSpeed(*found);
        EXPECT_EQ(std::min<std::uint64_t>(speed, 0xFFFFFFFFu), row.dwSpeed) << speed;
    }
}

TEST(SystemIpHelper, LoopbackSixtyFourBitCountersMoveWithLocalTraffic) {
    const TWinsock winsock;
    ASSERT_TRUE(winsock.Started());
    const std::vector<DWORD> indexes = LoopbackIndexes();
    ASSERT_EQ(indexes.size(), 1u);
    const std::optional<MIB_IFROW> row = InterfaceRow(indexes.front());
    const std::optional<MIB_IF_ROW2> before = WideRow(indexes.front());
    ASSERT_TRUE(row.has_value());
    ASSERT_TRUE(before.has_value());
    TTraffic record(*row, before->InOctets, before->OutOctets, LinkSpeed(*before), {});

    constexpr int kDatagrams = 64;
    constexpr int kPayload = 1000;
    constexpr std::uint64_t kBytes = kDatagrams * kPayload;
    ASSERT_EQ(SendOverLoopback(kDatagrams, kPayload), kBytes);

    const std::optional<MIB_IF_ROW2> after = WideRow(indexes.front());
    ASSERT_TRUE(after.has_value());
    EXPECT_GE(after->InOctets - before->InOctets, kBytes);
    EXPECT_GE(after->OutOctets - before->OutOctets, kBytes);
    record.Update(after->InOctets, after->OutOctets, LinkSpeed(*after));
    EXPECT_GE(record.InPerSec, kBytes);
    EXPECT_GE(record.OutPerSec, kBytes);
}

// The unicast table lists the IPv4 addresses of the address table, each on
// the same interface, and every IPv6 address on a listed interface.
TEST(SystemIpHelper, TheUnicastTableCarriesEveryAddressOfTheAddressTable) {
    TMibUnicastAddressArray unicast;
    ReadUnicastAddressTable(unicast);
    ASSERT_FALSE(unicast.empty());
    TMibIPAddrArray ipv4;
    ReadAddressTable(ipv4);
    TMIBIfRow2Array interfaces;
    ReadInterfaceTable2(interfaces);

    std::vector<std::pair<DWORD, DWORD>> fromUnicast;
    for (const MIB_UNICASTIPADDRESS_ROW& row : unicast) {
        SCOPED_TRACE(UnicastAddressText(row));
        EXPECT_FALSE(UnicastAddressText(row).empty());
        EXPECT_TRUE(std::any_of(interfaces.begin(), interfaces.end(), [&row](const MIB_IF_ROW2& i) {
            return i.InterfaceIndex == row.InterfaceIndex;
        })) << "on no listed interface";
        if (row.Address.si_family == AF_INET) {
            DWORD address = 0;
            std::memcpy(&address, &row.Address.Ipv4.sin_addr, sizeof address);
            fromUnicast.emplace_back(row.InterfaceIndex, address);
            if (address == htonl(INADDR_LOOPBACK)) {
                EXPECT_EQ(UnicastAddressText(row), "127.0.0.1/8");
            }
        }
    }
    std::vector<std::pair<DWORD, DWORD>> fromAddressTable;
    for (const MIB_IPADDRROW& row : ipv4) {
        fromAddressTable.emplace_back(row.dwIndex, row.dwAddr);
    }
    std::sort(fromUnicast.begin(), fromUnicast.end());
    std::sort(fromAddressTable.begin(), fromAddressTable.end());
    EXPECT_EQ(fromUnicast, fromAddressTable);
}

void WINAPI IgnoreAddressChange(void* /*context*/, PMIB_UNICASTIPADDRESS_ROW /*row*/,
                                MIB_NOTIFICATION_TYPE /*type*/) {}

// Where the system watches its addresses (NO_ERROR and a handle to cancel),
// the readers ask for the address tables once until it tells of a change.
// Wine answers NO_ERROR without a handle and never calls back: there they
// ask on every read.
TEST(SystemIpHelper, AddressTablesAreKeptOnlyWhileTheSystemWatchesThem) {
    HANDLE handle = nullptr;
    const DWORD result =
        ::NotifyUnicastIpAddressChange(AF_UNSPEC, &IgnoreAddressChange, nullptr, FALSE, &handle);
    const bool watches = result == NO_ERROR && handle != nullptr;
    if (handle != nullptr) {
        EXPECT_EQ(::CancelMibChangeNotify2(handle), static_cast<DWORD>(NO_ERROR));
    }
    RecordProperty("NotifyUnicastIpAddressChange",
                   std::to_string(result) + (handle != nullptr ? ", a handle" : ", no handle"));

    int addressReads = 0;
    int unicastReads = 0;
    TIpHelperPlatform platform = SystemIpHelperPlatform();
    platform.GetIpAddrTable = [&addressReads](PMIB_IPADDRTABLE table, ULONG* size, BOOL sort) {
        addressReads += table == nullptr ? 1 : 0;
        return ::GetIpAddrTable(table, size, sort);
    };
    platform.GetUnicastIpAddressTable = [&unicastReads](ADDRESS_FAMILY family,
                                                        PMIB_UNICASTIPADDRESS_TABLE* table) {
        ++unicastReads;
        return ::GetUnicastIpAddressTable(family, table);
    };
    const TIpHelperPlatformScope scope(platform);
    for (int i = 0; i < 3; ++i) {
        TMibIPAddrArray addresses;
        ReadAddressTable(addresses);
        EXPECT_FALSE(addresses.empty());
        TMibUnicastAddressArray unicast;
        ReadUnicastAddressTable(unicast);
        EXPECT_FALSE(unicast.empty());
    }
    EXPECT_EQ(addressReads, watches ? 1 : 3);
    EXPECT_EQ(unicastReads, watches ? 1 : 3);
}

} // namespace
