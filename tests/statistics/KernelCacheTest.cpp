// The Linux backend keeps the last address table while the kernel reports no
// address change, and takes only counters while it reports no link change.
// Against a real kernel, in a network namespace of the test's own: a record
// made right after an address change must see it, a read right after a link
// change must show it, and counters must be the kernel's.
#include "IPHelper.h"
#include "KernelSource.h"
#include "OwnNamespace.h"
#include "TrafficUnit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ostrel::testing::Ip;
using ostrel::testing::SkipReason;
using ostrel::testing::TOwnNamespace;

// The texts keep the table's order, so callers compare order as well as content. If nothing is
// read, the list is empty.
std::vector<std::string> AddressTexts() {
    TMibIPAddrArray rows;
    ReadAddressTable(rows);
    std::vector<std::string> texts;
    for (const MIB_IPADDRROW& row : rows) {
        texts.push_back(IPv4Text(row.dwAddr));
    }
    return texts;
}

// Only the index is set in the row. A new record is built on each call, so the address returned is
// the one found at construction, not one carried over from an earlier record.
std::string NewRecordAddress(std::uint32_t index) {
    MIB_IFROW row{};
    row.dwIndex = index;
    const TTraffic record(row, {});
    return record.IPAddress;
}

// Each step changes an address with the ip command and builds a record at once. A table kept from
// before the change would give the previous step's address.
TEST(KernelAddressCache, ANewRecordSeesAnAddressChangedJustBefore) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace space;
    // Must hold before the first ip command: a failure ends the test here, before any device is
    // created outside the test's namespace.
    ASSERT_TRUE(space.Entered());
    ASSERT_EQ(Ip({"link", "add", "oc0", "type", "ifb"}), 0);
    ASSERT_EQ(Ip({"link", "set", "oc0", "up"}), 0);
    // if_nametoindex returns 0 for an unknown name, so 0 is never a valid index here.
    const std::uint32_t index = if_nametoindex("oc0");
    ASSERT_NE(index, 0u);

    // The first records read the table; it is kept from here on.
    EXPECT_EQ(NewRecordAddress(index), "!not_found!");
    EXPECT_EQ(NewRecordAddress(1), "127.  0.  0.  1");
    EXPECT_EQ(NewRecordAddress(index), "!not_found!");

    // Each change, then a record at once: no wait, no second read.
    struct TStep {
        std::vector<std::string> command;
        std::string expected;
    };
    const std::vector<TStep> steps = {
        {{"address", "add", "10.203.0.9/24", "dev", "oc0"}, " 10.203.  0.  9"},
        {{"address", "add", "10.203.0.3/24", "dev", "oc0"}, " 10.203.  0.  3"},
        {{"address", "del", "10.203.0.3/24", "dev", "oc0"}, " 10.203.  0.  9"},
        {{"address", "flush", "dev", "oc0"}, "!not_found!"},
        {{"address", "add", "172.31.0.1/32", "dev", "oc0"}, "172. 31.  0.  1"},
    };
    for (const TStep& step : steps) {
        std::string command;
        for (const std::string& word : step.command) {
            command += " " + word;
        }
        SCOPED_TRACE("ip" + command);
        // Each step builds on the state left by the one before, so a failed command ends the test.
        ASSERT_EQ(Ip(step.command), 0);
        EXPECT_EQ(NewRecordAddress(index), step.expected);
        // With no change in between, the second record must agree with the first, whether or not
        // the table was read again.
        EXPECT_EQ(NewRecordAddress(index), step.expected) << "asked again without a change";
    }

    // Addresses go with their device.
    ASSERT_EQ(Ip({"link", "delete", "oc0"}), 0);
    EXPECT_EQ(AddressTexts(), std::vector<std::string>{"127.  0.  0.  1"});
}

// One thread reads in one namespace, in a second, and in the first again. A kept table must not
// follow the thread into another namespace, even though no address changed in either of them
// between the reads.
TEST(KernelAddressCache, AThreadThatMovesToAnotherNamespaceReadsThatOnesTable) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace first;
    ASSERT_TRUE(first.Entered());
    ASSERT_EQ(Ip({"address", "add", "10.204.0.1/32", "dev", "lo"}), 0);
    const std::vector<std::string> firstTable = {" 10.204.  0.  1", "127.  0.  0.  1"};
    EXPECT_EQ(AddressTexts(), firstTable);
    {
        // The second namespace lives only in this block, so the read after it is made back in the
        // first one.
        TOwnNamespace second;
        ASSERT_TRUE(second.Entered());
        EXPECT_EQ(AddressTexts(), std::vector<std::string>{"127.  0.  0.  1"});
        EXPECT_EQ(NewRecordAddress(1), "127.  0.  0.  1");
    }
    EXPECT_EQ(AddressTexts(), firstTable);
}

// The result points into the given array, so it is valid only while that array lives and is not
// resized. An index without a row gives null, which is how a deleted device shows.
const MIB_IFROW* RowOf(const TMIBIfArray& rows, std::uint32_t index) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [index](const MIB_IFROW& row) { return row.dwIndex == index; });
    return found == rows.end() ? nullptr : &*found;
}

// dwDescrLen counts the terminating zero, so "lo" has a length of 3 and two characters are taken.
// The length must be at least 1.
std::string Description(const MIB_IFROW& row) {
    return std::string(reinterpret_cast<const char*>(row.bDescr), row.dwDescrLen - 1);
}

// Received and sent octets of a device, as /proc shows them to this thread.
std::pair<std::uint64_t, std::uint64_t> ProcCounters(const std::string& device) {
    // A network namespace belongs to a thread, so thread-self is used; /proc/self would follow the
    // main thread of the process.
    std::ifstream file("/proc/thread-self/net/dev");
    for (std::string line; std::getline(file, line);) {
        // The two heading lines contain no colon and are skipped by this test.
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        // Device names are padded on the left to line up, so the spaces must go before the
        // comparison.
        name.erase(0, name.find_first_not_of(' '));
        if (name != device) {
            continue;
        }
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t value = 0;
        std::vector<std::uint64_t> values;
        while (fields >> value) {
            values.push_back(value);
        }
        // Eight receive fields come before the transmit fields, each group starting with its
        // bytes. Received octets are therefore value 0 and sent octets value 8, and fewer than
        // nine values are not enough.
        if (values.size() >= 9) {
            return {values[0], values[8]};
        }
    }
    // An unknown device gives zeros, which the caller's lower bound on the octets then rejects.
    return {0, 0};
}

// Datagrams to this namespace's own loopback address: lo counts them both ways.
void SendOverLoopback(int datagrams, std::size_t bytes) {
    // Returns void because the ASSERT macros need it; a failed one leaves only this helper, not
    // the calling test.
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fixed port will do, as the namespace is the test's own and nothing else is bound there.
    address.sin_port = htons(40999);
    // The receiver is bound before anything is sent, so the first datagram already has a socket to
    // arrive at.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<char> payload(bytes, 'x');
    std::vector<char> buffer(bytes);
    // Each datagram is received before the next is sent, so the socket buffer holds one at most.
    // When the loop ends, all the payload has passed through lo and the counters can be compared.
    for (int i = 0; i < datagrams; ++i) {
        ASSERT_EQ(sendto(sender, payload.data(), payload.size(), 0,
                         reinterpret_cast<sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(bytes));
        ASSERT_EQ(recv(receiver, buffer.data(), buffer.size(), 0), static_cast<ssize_t>(bytes));
    }
    close(sender);
    close(receiver);
}

TEST(KernelLinkCache, CountersBetweenLinkChangesAreTheKernels) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace space;
    ASSERT_TRUE(space.Entered());
    // This first read gives the backend a link table to keep; the reads in the rounds follow with
    // traffic but no link change.
    TMIBIfArray first;
    ReadInterfaceTable(first);
    ASSERT_NE(RowOf(first, 1), nullptr);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // 5, 10 and then 15 datagrams, so the counters move by a different amount each round and a
        // stale value shows.
        SendOverLoopback(5 * round, 700);
        TMIBIfArray rows;
        ReadInterfaceTable(rows);
        // Read after the table with no traffic in between, so both must give exactly the same
        // octets.
        const auto [in, out] = ProcCounters("lo");
        const MIB_IFROW* lo = RowOf(rows, 1);
        ASSERT_NE(lo, nullptr);
        // The row holds 32 bits while /proc gives 64, so the kernel's value is cut to its low 32
        // bits before the comparison.
        EXPECT_EQ(lo->dwInOctets, static_cast<DWORD>(in));
        EXPECT_EQ(lo->dwOutOctets, static_cast<DWORD>(out));
        // A lower bound from this round's payload alone, without headers or earlier rounds. In
        // round 2 it is 7000 octets, while 10500 octets of payload have passed in all. It keeps
        // two equal zeros from passing.
        EXPECT_GE(in, 5u * round * 700u);
        // A read that takes only counters must still return the rest of the row, here the name.
        EXPECT_EQ(Description(*lo), "lo");
    }
}

TEST(KernelLinkCache, AReadRightAfterALinkChangeShowsIt) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace space;
    ASSERT_TRUE(space.Entered());
    // veth, as ifb devices refuse a new MAC address.
    ASSERT_EQ(Ip({"link", "add", "oc0", "type", "veth", "peer", "name", "oc0p"}), 0);
    const std::uint32_t index = if_nametoindex("oc0");
    ASSERT_NE(index, 0u);

    // Each step: a change, then one read at once.
    struct TStep {
        std::vector<std::string> command;
        // Receives the device's row from the read after the command, or null if the table has
        // none.
        std::function<void(const MIB_IFROW*)> check;
    };
    const std::vector<TStep> steps = {
        {{"link", "set", "oc0", "address", "02:0a:0b:0c:0d:0e"},
         [](const MIB_IFROW* row) {
             // Inside a lambda this returns from the check only, which is enough to avoid using a
             // null row; the remaining steps still run.
             ASSERT_NE(row, nullptr);
             EXPECT_EQ(MacAddressText(row->bPhysAddr, row->dwPhysAddrLen), "02-0A-0B-0C-0D-0E");
         }},
        {{"link", "set", "oc0", "up"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
             // Administrative status is 1 for a device set up and 2 for one set down.
             EXPECT_EQ(row->dwAdminStatus, 1u);
         }},
        {{"link", "set", "oc0", "mtu", "1280"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
             EXPECT_EQ(row->dwMtu, 1280u);
         }},
        {{"link", "set", "oc0", "alias", "uplink"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
             // Once an alias is set, the description is the alias and no longer the device name
             // oc0.
             EXPECT_EQ(Description(*row), "uplink");
         }},
        {{"link", "set", "oc0", "down"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
             EXPECT_EQ(row->dwAdminStatus, 2u);
         }},
        {{"link", "delete", "oc0"}, [](const MIB_IFROW* row) { EXPECT_EQ(row, nullptr); }},
    };
    // Reads the table before the first change, so each step, the first included, has an older
    // table that could wrongly be shown.
    TMIBIfArray before;
    ReadInterfaceTable(before);
    ASSERT_NE(RowOf(before, index), nullptr);
    for (const TStep& step : steps) {
        std::string command = "ip";
        for (const std::string& word : step.command) {
            command += " " + word;
        }
        SCOPED_TRACE(command);
        ASSERT_EQ(Ip(step.command), 0);
        TMIBIfArray rows;
        ReadInterfaceTable(rows);
        step.check(RowOf(rows, index));
    }
}

} // namespace

namespace {

using ostrel::testing::Ip;
using ostrel::testing::SkipReason;
using ostrel::testing::TOwnNamespace;

// The addresses of one interface, as the unicast table gives them.
std::vector<std::string> UnicastTexts(ostrel::rtnl::TNetlinkTables& tables, std::uint32_t index) {
    // The call allocates the table and stores it here. On failure the list stays empty, and
    // nothing is freed.
    PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
    std::vector<std::string> texts;
    if (tables.GetUnicastIpAddressTable(AF_UNSPEC, &table) != NO_ERROR) {
        return texts;
    }
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        MIB_UNICASTIPADDRESS_ROW row;
        // Row i is copied out by its byte offset: the start of Table plus i row sizes.
        std::memcpy(&row,
                    reinterpret_cast<const std::byte*>(table) +
                        offsetof(MIB_UNICASTIPADDRESS_TABLE, Table) + i * sizeof row,
                    sizeof row);
        // The table covers every interface of the namespace, so rows of other devices are dropped
        // here.
        if (row.InterfaceIndex == index) {
            texts.push_back(UnicastAddressText(row));
        }
    }
    // The table must be given back after each successful call, and only once the last row has been
    // copied.
    ostrel::rtnl::TNetlinkTables::FreeMibTable(table);
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Uses tables of its own over a source that counts its address dumps. That way the test sees both
// that a change is read and that an unchanged table costs no dump.
TEST(KernelUnicastCache, AReadRightAfterAnAddressChangeShowsItAndASteadyReadDumpsNothing) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace space;
    ASSERT_TRUE(space.Entered());
    ASSERT_EQ(Ip({"link", "add", "ou0", "type", "ifb"}), 0);
    // No link-local address of its own, whose address detection would
    // change the table while the test reads it.
    ASSERT_EQ(Ip({"link", "set", "ou0", "addrgenmode", "none"}), 0);
    ASSERT_EQ(Ip({"link", "set", "ou0", "up"}), 0);
    const std::uint32_t index = if_nametoindex("ou0");
    ASSERT_NE(index, 0u);

    ostrel::rtnl::TKernelSource source = ostrel::rtnl::KernelSource();
    int dumps = 0;
    // The capture copies the original function before the member is replaced, so the wrapper calls
    // the kernel's dump and not itself.
    source.dumpUnicastAddresses = [&dumps, dump = source.dumpUnicastAddresses](
                                      std::vector<ostrel::rtnl::TUnicastAddressInfo>& out) {
        ++dumps;
        return dump(out);
    };
    // Built only after the counting wrapper is in place, so that the dumps it makes are counted.
    ostrel::rtnl::TNetlinkTables tables(source);
    // The first read finds both loopback addresses, which shows that AF_UNSPEC brings IPv4 and
    // IPv6 in one table.
    EXPECT_EQ(UnicastTexts(tables, 1), (std::vector<std::string>{"127.0.0.1/8", "::1/128"}));
    EXPECT_EQ(UnicastTexts(tables, index), std::vector<std::string>{});

    // The kernel announces an IPv4 address, and a removal, before `ip`
    // returns; a new IPv6 address only once its duplicate detection (skipped
    // here, but still run from a work queue) is done, so it is read when the
    // announcement has come.
    struct TStep {
        std::vector<std::string> command;
        std::vector<std::string> expected;
        // True when the announcement is there before ip returns, so that the very first read must
        // already dump. False allows that read to come too early.
        bool announcedAtOnce;
    };
    const std::vector<TStep> steps = {
        {{"address", "add", "2001:db8:6::1/64", "dev", "ou0", "nodad"},
         {"2001:db8:6::1/64"},
         false},
        {{"address", "add", "10.206.0.1/24", "dev", "ou0"},
         {"10.206.0.1/24", "2001:db8:6::1/64"},
         true},
        {{"address", "add", "2001:db8:7::1/48", "dev", "ou0", "nodad"},
         {"10.206.0.1/24", "2001:db8:6::1/64", "2001:db8:7::1/48"},
         false},
        {{"address", "del", "2001:db8:6::1/64", "dev", "ou0"},
         {"10.206.0.1/24", "2001:db8:7::1/48"},
         true},
        {{"address", "flush", "dev", "ou0"}, {}, true},
    };
    for (const TStep& step : steps) {
        std::string command = "ip";
        for (const std::string& word : step.command) {
            command += " " + word;
        }
        SCOPED_TRACE(command);
        ASSERT_EQ(Ip(step.command), 0);
        // Taken after the command and before the read, so the difference counts only the dumps
        // made by reads of this step.
        const int before = dumps;
        std::vector<std::string> texts = UnicastTexts(tables, index);
        if (step.announcedAtOnce) {
            EXPECT_EQ(dumps, before + 1) << "a change is read at once";
        }
        // At most 200 waits of 10 ms, about 2 s, and none if the first read already matches. Each
        // turn reads again, since only a read can pick up a late announcement.
        for (int wait = 0; wait < 200 && texts != step.expected; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            texts = UnicastTexts(tables, index);
        }
        EXPECT_EQ(texts, step.expected);
        const int afterChange = dumps;
        // Only "at least one" is required here, as the number of dumps during the wait depends on
        // when the announcement comes.
        EXPECT_GT(afterChange, before);
        EXPECT_EQ(UnicastTexts(tables, index), step.expected);
        EXPECT_EQ(UnicastTexts(tables, index), step.expected);
        // The two reads above must have been answered from the kept table, so the counter stands
        // where it was when the change was first seen.
        EXPECT_EQ(dumps, afterChange) << "nothing changed since: no dump";
    }
}

} // namespace
