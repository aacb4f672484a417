// The address table answered from the last dump while the source vouches
// that nothing changed, and dumped afresh as soon as it does not.
#include "IPHelper.h"
#include "NetlinkTables.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ostrel::rtnl;

// The dotted text lands in `address` in network order, since inet_pton writes the bytes as they go
// on the wire. Mask, broadcast and the secondary flag keep their defaults. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
TAddressInfo Address(std::uint32_t index, const char* dotted) {
    TAddressInfo address;
    address.index = index;
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address.address), 1);
    return address;
}

// A kernel whose address table and change watch the test sets.
struct TWatchedKernel {
    std::vector<TAddressInfo> addresses;
    // Handed back by each address dump, along with the rows: a failed dump still fills its output.
    TDumpStatus answer = TDumpStatus::Done;
    bool unchanged = true;
    // Both counters only grow, so tests compare running totals.
    int dumps = 0;
    int questions = 0;

    // The functions capture `this` and read the fields when called. A test can therefore change
    // the kernel between reads, but the kernel must outlive the tables built on its source and
    // stay where it is.
    TKernelSource Source(bool withWatch = true) {
        TKernelSource source;
        source.dumpLinks = [](std::vector<TLinkInfo>&) { return TDumpStatus::Done; };
        source.dumpAddresses = [this](std::vector<TAddressInfo>& out) {
            ++dumps;
            out = addresses;
            return answer;
        };
        source.linkSpeedMbps = [](const std::string&) { return std::nullopt; };
        // The same namespace on each call, so only the watch can give a reason to dump again.
        source.networkNamespace = [] { return std::uint64_t{1}; };
        // Without the watch, `addressesUnchanged` is left unset rather than made to answer false.
        if (withWatch) {
            source.addressesUnchanged = [this] {
                ++questions;
                return unchanged;
            };
        }
        return source;
    }
};

// One read as ReadAddressTable makes it, through the size protocol.
std::vector<std::string> Read(TNetlinkTables& tables, std::vector<DWORD>* indexes = nullptr) {
    TMibIPAddrArray rows;
    {
        // This platform has no address watch of its own, so ReadAddressTable keeps nothing and
        // each read reaches `tables`. The dump counts thus measure the cache in TNetlinkTables
        // alone. The scope ends with the block, before the rows are turned into text.
        TIpHelperPlatform platform;
        platform.GetIpAddrTable = [&tables](PMIB_IPADDRTABLE table, ULONG* size, BOOL sort) {
            return tables.GetIpAddrTable(table, size, sort);
        };
        const TIpHelperPlatformScope scope(std::move(platform));
        ReadAddressTable(rows);
    }
    std::vector<std::string> texts;
    for (const MIB_IPADDRROW& row : rows) {
        texts.push_back(IPv4Text(row.dwAddr));
        if (indexes != nullptr) {
            // Appended without clearing, so the caller passes an empty vector for each read.
            indexes->push_back(row.dwIndex);
        }
    }
    return texts;
}

TEST(AddressCache, AnswersFromTheLastDumpWhileNothingChanged) {
    TWatchedKernel kernel;
    // Listed out of order on purpose: sorted by address, 10, 127 and 192 belong to the indexes 3,
    // 1 and 2, which shows that each row keeps its index when it moves.
    kernel.addresses = {Address(2, "192.168.1.10"), Address(3, "10.0.0.2"),
                        Address(1, "127.0.0.1")};
    TNetlinkTables tables(kernel.Source());

    const std::vector<std::string> sorted = {" 10.  0.  0.  2", "127.  0.  0.  1",
                                             "192.168.  1. 10"};
    EXPECT_EQ(Read(tables), sorted);
    EXPECT_EQ(kernel.dumps, 1);
    for (int read = 0; read < 3; ++read) {
        std::vector<DWORD> indexes;
        EXPECT_EQ(Read(tables, &indexes), sorted);
        EXPECT_EQ(indexes, (std::vector<DWORD>{3, 1, 2}));
    }
    EXPECT_EQ(kernel.dumps, 1) << "the watch said nothing changed: no dump needed";
    // Four reads but three questions: the first read has no earlier dump to ask about.
    EXPECT_EQ(kernel.questions, 3);
}

TEST(AddressCache, DumpsAgainOnceTheWatchSeesAChange) {
    // Each step: what the kernel holds, what the watch says, and what a read
    // must then give. A change always shows, on the very next read.
    struct TStep {
        std::vector<TAddressInfo> addresses;
        bool unchanged;
        int dumps;
        std::vector<std::string> read;
    };
    const std::vector<TStep> steps = {
        {{Address(1, "127.0.0.1")}, true, 1, {"127.  0.  0.  1"}},
        {{Address(1, "127.0.0.1"), Address(2, "10.0.0.5")},
         false,
         2,
         {" 10.  0.  0.  5", "127.  0.  0.  1"}},
        {{Address(1, "127.0.0.1"), Address(2, "10.0.0.5")},
         true,
         2,
         {" 10.  0.  0.  5", "127.  0.  0.  1"}},
        {{Address(1, "127.0.0.1"), Address(2, "10.0.0.5"), Address(2, "10.0.0.2")},
         false,
         3,
         {" 10.  0.  0.  2", " 10.  0.  0.  5", "127.  0.  0.  1"}},
        {{Address(1, "127.0.0.1")}, false, 4, {"127.  0.  0.  1"}},
        {{Address(1, "127.0.0.1")}, true, 4, {"127.  0.  0.  1"}},
    };
    TWatchedKernel kernel;
    // One instance serves all the steps, because each step depends on the rows kept from the one
    // before.
    TNetlinkTables tables(kernel.Source());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        kernel.addresses = steps[i].addresses;
        kernel.unchanged = steps[i].unchanged;
        EXPECT_EQ(Read(tables), steps[i].read);
        EXPECT_EQ(kernel.dumps, steps[i].dumps);
    }
}

TEST(AddressCache, AFailedDumpLeavesNothingToAnswerFrom) {
    TWatchedKernel kernel;
    kernel.addresses = {Address(1, "127.0.0.1")};
    TNetlinkTables tables(kernel.Source());
    ASSERT_EQ(Read(tables).size(), 1u);

    // The watch saw a change, and the dump that follows fails: no table.
    kernel.unchanged = false;
    // The kernel still offers its row along with the failure, so an empty result shows that the
    // status decides and not the rows.
    kernel.answer = TDumpStatus::Failed;
    EXPECT_TRUE(Read(tables).empty());

    // Even if the watch now vouches for the table, the old rows are gone:
    // the next read dumps.
    kernel.unchanged = true;
    kernel.answer = TDumpStatus::Done;
    kernel.addresses = {Address(1, "127.0.0.1"), Address(4, "172.16.0.1")};
    // Taken after the failed read, so the test does not depend on how many dumps that read made.
    const int before = kernel.dumps;
    EXPECT_EQ(Read(tables), (std::vector<std::string>{"127.  0.  0.  1", "172. 16.  0.  1"}));
    EXPECT_EQ(kernel.dumps, before + 1);
}

TEST(AddressCache, WithoutAWatchEveryReadDumps) {
    TWatchedKernel kernel;
    kernel.addresses = {Address(1, "127.0.0.1")};
    TNetlinkTables tables(kernel.Source(false));
    for (int read = 1; read <= 3; ++read) {
        EXPECT_EQ(Read(tables).size(), 1u);
        // Exactly one dump for each read, with no rows carried over from the last.
        EXPECT_EQ(kernel.dumps, read);
    }
}

TEST(AddressCache, KeepsTheKernelsOrderWhenNotAskedToSort) {
    TWatchedKernel kernel;
    kernel.addresses = {Address(2, "192.168.1.10"), Address(3, "10.0.0.2")};
    TNetlinkTables tables(kernel.Source());
    // Alternating the flag shows that sorting leaves the kept rows in the kernel's order: a FALSE
    // after a TRUE must still start with 192.168.1.10.
    for (const BOOL sort : {TRUE, FALSE, TRUE, FALSE}) {
        ULONG size = 0;
        // With no table the call only reports the size needed, which the buffer below is then made
        // to fit.
        ASSERT_EQ(tables.GetIpAddrTable(nullptr, &size, sort), ERROR_INSUFFICIENT_BUFFER);
        std::vector<std::byte> buffer(size);
        auto* table = reinterpret_cast<PMIB_IPADDRTABLE>(buffer.data());
        ASSERT_EQ(tables.GetIpAddrTable(table, &size, sort), NO_ERROR);
        MIB_IPADDRROW first;
        // The rows follow the DWORD that holds their number. Copying the first one out avoids
        // reading a row object in place from a plain byte buffer.
        std::memcpy(&first, buffer.data() + sizeof(DWORD), sizeof first);
        EXPECT_EQ(IPv4Text(first.dwAddr), sort ? " 10.  0.  0.  2" : "192.168.  1. 10");
    }
    EXPECT_EQ(kernel.dumps, 1);
}

} // namespace
