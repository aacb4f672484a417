// The Linux tables' size protocol and their costs: one dump per read, one
// ethtool question per link until the link changes.
#include "NetlinkTables.h"
#include "IPHelper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ostrel::rtnl;

// All bits set, or -1 as a signed number. Both speed conversions must turn it into 0 rather than
// into a huge speed.
constexpr std::uint32_t kSpeedUnknown = 0xFFFFFFFF;

// An Ethernet link that is up and running, so a test states just what it cares about. Passing no
// carrierChanges makes a link without a carrier count, for which the tables have to notice changes
// in another way.
TLinkInfo Link(std::uint32_t index, std::string name, std::optional<std::uint32_t> carrierChanges,
               std::uint64_t rxBytes = 0) {
    TLinkInfo link;
    link.index = index;
    link.type = ARPHRD_ETHER;
    link.flags = IFF_UP | IFF_RUNNING;
    link.operState = IF_OPER_UP;
    link.name = std::move(name);
    // The last byte follows the index, which keeps the addresses of different links apart as long
    // as the indexes stay below 256.
    link.hardwareAddress = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(index)};
    link.carrierChanges = carrierChanges;
    link.counters.rxBytes = rxBytes;
    return link;
}

TAddressInfo Address(std::uint32_t index, const char* dotted) {
    TAddressInfo address;
    address.index = index;
    // Stores the address in network byte order. EXPECT is used because ASSERT needs a function
    // returning void.
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address.address), 1);
    return address;
}

// A kernel whose tables and link speeds the test sets, counting how often
// it is asked.
struct TScriptedKernel {
    std::vector<TLinkInfo> links;
    std::vector<TAddressInfo> addresses;
    std::map<std::string, std::optional<std::uint32_t>> speedsMbps;
    // Stands for the network namespace. A new value must make the tables ask for each link's speed
    // again, even if the links themselves look the same.
    std::uint64_t space = 1;
    // The status of link dumps that are not interrupted. The rows are filled in whatever it says,
    // so a test with Failed or More shows that the status decides and not the rows.
    TDumpStatus linkAnswer = TDumpStatus::Done;
    // How many of the next link dumps answer Interrupted; each one takes one off. Address dumps
    // ignore it.
    int interruptionsToGo = 0;

    int linkDumps = 0;
    int addressDumps = 0;
    std::vector<std::string> speedQuestions;

    // The callables capture this, so they see the fields as they are at the moment of the call,
    // and a test can change the kernel between two reads. The object has to stay in place for as
    // long as they are called. Sources that a test needs beyond these four are assigned by name on
    // the returned value.
    TKernelSource Source() {
        return {
            [this](std::vector<TLinkInfo>& out) {
                // Counted before the outcome is chosen, so interrupted and failed attempts show up
                // in linkDumps too.
                ++linkDumps;
                // A partial result as an interrupted dump leaves it.
                out.push_back(Link(99, "partial", {}));
                if (interruptionsToGo > 0) {
                    --interruptionsToGo;
                    return TDumpStatus::Interrupted;
                }
                // Replaces the partial row, so a completed dump holds exactly the scripted links.
                out = links;
                return linkAnswer;
            },
            [this](std::vector<TAddressInfo>& out) {
                ++addressDumps;
                out = addresses;
                return TDumpStatus::Done;
            },
            [this](const std::string& name) -> std::optional<std::uint32_t> {
                // Recorded before the lookup, so a question without an answer counts as well. A
                // name missing from speedsMbps answers nullopt, as "lo" does in the tests below.
                speedQuestions.push_back(name);
                const auto found = speedsMbps.find(name);
                return found == speedsMbps.end() ? std::nullopt : found->second;
            },
            [this] { return space; },
        };
    }
};

// A buffer of exactly `size` bytes, as a reader would allocate it.
struct TBuffer {
    explicit TBuffer(ULONG size) : bytes(size) {}
    template <typename Table> Table* As() { return reinterpret_cast<Table*>(bytes.data()); }
    DWORD Count() const {
        DWORD count = 0;
        // Copied out with memcpy, since the bytes are raw storage and not a DWORD object. The
        // buffer must hold at least the 4 bytes of the count.
        std::memcpy(&count, bytes.data(), sizeof count);
        return count;
    }
    template <typename Row> Row RowAt(std::size_t i) const {
        Row row;
        // Rows follow the DWORD count without a gap, so row 1 starts at 4 + sizeof(Row). This
        // suits the 32-bit tables; the 64-bit ones are read through offsetof further down. The
        // index is not checked, so callers compare it with Count() first.
        std::memcpy(&row, bytes.data() + sizeof(DWORD) + i * sizeof(Row), sizeof row);
        return row;
    }
    std::vector<std::byte> bytes;
};

// Runs the whole protocol once, a size call and then a fill call with the same sort flag, and
// returns dwIndex in row order so that a test can compare the order itself.
std::vector<std::uint32_t> Indexes(TNetlinkTables& tables, BOOL sort) {
    ULONG size = 0;
    EXPECT_EQ(tables.GetIfTable(nullptr, &size, sort), ERROR_INSUFFICIENT_BUFFER);
    TBuffer buffer(size);
    EXPECT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, sort), NO_ERROR);
    std::vector<std::uint32_t> indexes;
    for (DWORD i = 0; i < buffer.Count(); ++i) {
        indexes.push_back(buffer.RowAt<MIB_IFROW>(i).dwIndex);
    }
    return indexes;
}

// Follows one snapshot through its life: the size call takes it, the fill call uses it up, and a
// second fill call has to dump again.
TEST(NetlinkTables, AnswersTheSizeThenFillsFromTheSameDump) {
    TScriptedKernel kernel;
    kernel.links = {Link(1, "lo", 0), Link(2, "eth0", 1, 500), Link(3, "eth1", 1, 700)};
    TNetlinkTables tables(kernel.Source());

    ULONG size = 0;
    ASSERT_EQ(tables.GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u + 3 * sizeof(MIB_IFROW));
    EXPECT_EQ(kernel.linkDumps, 1);

    // The kernel's table moves on between the calls; the fill call still
    // answers from the snapshot the size call took.
    kernel.links.push_back(Link(4, "eth2", 1));
    // Together with the added link this makes a second dump visible in two ways: the fill call
    // would then find four rows, or 999 octets in place of 500.
    kernel.links[1].counters.rxBytes = 999;
    TBuffer buffer(size);
    ASSERT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, FALSE), NO_ERROR);
    EXPECT_EQ(kernel.linkDumps, 1);
    ASSERT_EQ(buffer.Count(), 3u);
    EXPECT_EQ(buffer.RowAt<MIB_IFROW>(1).dwIndex, 2u);
    EXPECT_EQ(buffer.RowAt<MIB_IFROW>(1).dwInOctets, 500u);
    EXPECT_EQ(buffer.RowAt<MIB_IFROW>(2).dwInOctets, 700u);

    // The snapshot is used up: the next fill call asks the kernel again and
    // sees that it grew.
    EXPECT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u + 4 * sizeof(MIB_IFROW));
    EXPECT_EQ(kernel.linkDumps, 2);
}

// A caller may guess the size and skip the size call. With no snapshot waiting, the fill call
// makes the one dump itself and succeeds because the guess fits exactly.
TEST(NetlinkTables, AFillCallWithoutSnapshotDumpsAfresh) {
    TScriptedKernel kernel;
    kernel.links = {Link(1, "lo", 0)};
    TNetlinkTables tables(kernel.Source());
    ULONG size = 4 + sizeof(MIB_IFROW);
    TBuffer buffer(size);
    ASSERT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, FALSE), NO_ERROR);
    EXPECT_EQ(kernel.linkDumps, 1);
    EXPECT_EQ(buffer.Count(), 1u);
}

// A failed fill must not use up the snapshot. All three calls here, the size call, the short fill
// and the full one, share a single dump.
TEST(NetlinkTables, KeepsTheSnapshotWhenTheFillBufferIsTooSmall) {
    TScriptedKernel kernel;
    kernel.links = {Link(1, "lo", 0), Link(2, "eth0", 1)};
    TNetlinkTables tables(kernel.Source());
    ULONG size = 0;
    ASSERT_EQ(tables.GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    const ULONG needed = size;

    // One byte short is the closest miss, and it gets its own variable so that the needed size
    // written back can be compared with the first answer.
    ULONG small = needed - 1;
    TBuffer tooSmall(small);
    EXPECT_EQ(tables.GetIfTable(tooSmall.As<MIB_IFTABLE>(), &small, FALSE),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, needed);

    TBuffer buffer(needed);
    ASSERT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, FALSE), NO_ERROR);
    EXPECT_EQ(buffer.Count(), 2u);
    EXPECT_EQ(kernel.linkDumps, 1);
}

// A size call replaces a snapshot that was never fetched. Answering from the old one would give
// the size of one row instead of two.
TEST(NetlinkTables, EverySizeCallTakesAFreshSnapshot) {
    TScriptedKernel kernel;
    kernel.links = {Link(1, "lo", 0)};
    TNetlinkTables tables(kernel.Source());
    ULONG size = 0;
    ASSERT_EQ(tables.GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    kernel.links.push_back(Link(2, "eth0", 1));
    size = 0;
    ASSERT_EQ(tables.GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u + 2 * sizeof(MIB_IFROW));
    EXPECT_EQ(kernel.linkDumps, 2);
}

// With no addresses the table is just its 4-byte count. The size call still answers
// ERROR_INSUFFICIENT_BUFFER and not success, so a caller goes through the same two steps as for a
// filled table.
TEST(NetlinkTables, AnEmptyTableHasAValidSize) {
    TScriptedKernel kernel;
    TNetlinkTables tables(kernel.Source());
    ULONG size = 0;
    ASSERT_EQ(tables.GetIpAddrTable(nullptr, &size, TRUE), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u);
    TBuffer buffer(size);
    ASSERT_EQ(tables.GetIpAddrTable(buffer.As<MIB_IPADDRTABLE>(), &size, TRUE), NO_ERROR);
    EXPECT_EQ(buffer.Count(), 0u);
}

// Failed and More both mean the table was not read to its end. The test leaves the exact error
// code open and rules out the two that a caller would take for a usable size or a filled table;
// the size must also stay 0.
TEST(NetlinkTables, ReportsAnUnreadableKernel) {
    for (const TDumpStatus answer : {TDumpStatus::Failed, TDumpStatus::More}) {
        TScriptedKernel kernel;
        kernel.links = {Link(1, "lo", 0)};
        kernel.linkAnswer = answer;
        TNetlinkTables tables(kernel.Source());
        ULONG size = 0;
        const DWORD result = tables.GetIfTable(nullptr, &size, FALSE);
        EXPECT_NE(result, ERROR_INSUFFICIENT_BUFFER);
        EXPECT_NE(result, NO_ERROR);
        EXPECT_EQ(size, 0u);
    }
    TScriptedKernel kernel;
    TNetlinkTables tables(kernel.Source());
    // Without a place for the size there is nothing to answer into, which is reported as the
    // caller's mistake and not as a kernel failure.
    EXPECT_EQ(tables.GetIfTable(nullptr, nullptr, FALSE), ERROR_INVALID_PARAMETER);
}

TEST(NetlinkTables, RetriesADumpTheKernelMarksInconsistent) {
    struct TCase {
        int interruptions;
        bool read;
    };
    // The cases sit on both sides of this limit. With attempts - 1 interruptions the last
    // permitted dump still succeeds, while with attempts interruptions none is left.
    const int attempts = TNetlinkTables::kDumpAttempts;
    for (const TCase c : {TCase{0, true}, TCase{1, true}, TCase{attempts - 1, true},
                          TCase{attempts, false}, TCase{attempts + 5, false}}) {
        SCOPED_TRACE(std::to_string(c.interruptions) + " interruptions");
        TScriptedKernel kernel;
        kernel.links = {Link(1, "lo", 0), Link(2, "eth0", 1)};
        kernel.interruptionsToGo = c.interruptions;
        TNetlinkTables tables(kernel.Source());
        ULONG size = 0;
        const DWORD result = tables.GetIfTable(nullptr, &size, FALSE);
        if (c.read) {
            EXPECT_EQ(result, ERROR_INSUFFICIENT_BUFFER);
            // Nothing of the interrupted attempts survives.
            EXPECT_EQ(size, 4u + 2 * sizeof(MIB_IFROW));
            // One dump for each interruption plus the one that completes: a single interruption
            // makes 2.
            EXPECT_EQ(kernel.linkDumps, c.interruptions + 1);
        } else {
            EXPECT_NE(result, ERROR_INSUFFICIENT_BUFFER);
            EXPECT_NE(result, NO_ERROR);
            // Even with five more interruptions waiting, the tables give up at the limit instead
            // of looping on a kernel that keeps changing.
            EXPECT_EQ(kernel.linkDumps, attempts);
        }
    }
}

TEST(NetlinkTables, SortsOnlyWhenAsked) {
    TScriptedKernel kernel;
    kernel.links = {Link(7, "b", 1), Link(1, "lo", 0), Link(3, "a", 1)};
    kernel.addresses = {Address(2, "192.168.1.10"), Address(3, "127.0.0.1"), Address(4, "10.0.0.2"),
                        Address(5, "10.0.0.1")};
    TNetlinkTables tables(kernel.Source());

    // Without sorting, the rows keep the kernel's order 7, 1, 3; the sorted call orders them by
    // interface index, not by name.
    EXPECT_EQ(Indexes(tables, FALSE), (std::vector<std::uint32_t>{7, 1, 3}));
    EXPECT_EQ(Indexes(tables, TRUE), (std::vector<std::uint32_t>{1, 3, 7}));

    for (const BOOL sort : {FALSE, TRUE}) {
        ULONG size = 0;
        ASSERT_EQ(tables.GetIpAddrTable(nullptr, &size, sort), ERROR_INSUFFICIENT_BUFFER);
        TBuffer buffer(size);
        ASSERT_EQ(tables.GetIpAddrTable(buffer.As<MIB_IPADDRTABLE>(), &size, sort), NO_ERROR);
        std::vector<std::string> order;
        for (DWORD i = 0; i < buffer.Count(); ++i) {
            order.push_back(IPv4Text(buffer.RowAt<MIB_IPADDRROW>(i).dwAddr));
        }
        // By the address, not by dwAddr's value: 10.0.0.2 before 127.0.0.1.
        const std::vector<std::string> expected =
            sort ? std::vector<std::string>{" 10.  0.  0.  1", " 10.  0.  0.  2", "127.  0.  0.  1",
                                            "192.168.  1. 10"}
                 : std::vector<std::string>{"192.168.  1. 10", "127.  0.  0.  1", " 10.  0.  0.  2",
                                            " 10.  0.  0.  1"};
        EXPECT_EQ(order, expected);
    }
    // One dump for each of the two passes, as each fill call used the snapshot of its own size
    // call.
    EXPECT_EQ(kernel.addressDumps, 2);
}

TEST(NetlinkTables, OneDumpPerReadThroughTheReaders) {
    TScriptedKernel kernel;
    kernel.links = {Link(1, "lo", 0), Link(2, "eth0", 1)};
    kernel.addresses = {Address(1, "127.0.0.1")};
    TNetlinkTables tables(kernel.Source());
    // The readers are not handed the tables, so they have to find them through this scope, which
    // is set up before the first read.
    const TIpHelperPlatformScope scope(PlatformOf(tables));

    for (int pass = 1; pass <= 3; ++pass) {
        TMIBIfArray rows;
        ReadInterfaceTable(rows);
        EXPECT_EQ(rows.size(), 2u);
        // After pass 3 there must be 3 dumps. A reader whose size and fill calls each dumped would
        // already show 2 after the first pass.
        EXPECT_EQ(kernel.linkDumps, pass);
    }
    TMibIPAddrArray addresses;
    ReadAddressTable(addresses);
    EXPECT_EQ(addresses.size(), 1u);
    EXPECT_EQ(kernel.addressDumps, 1);
}

// Link speed: asked once, asked again only when the link changed.

struct TSpeedPass {
    // The first four fields are the scripted input of a pass, the last two what it must lead to.
    // The name goes into the trace of a failure.
    std::string name;
    std::vector<TLinkInfo> links;
    std::map<std::string, std::optional<std::uint32_t>> speedsMbps;
    std::uint64_t space;
    // Compared in order, so it also fixes that links are asked in the order of the dump.
    std::vector<std::string> questions;    // ethtool questions this pass
    std::map<std::uint32_t, DWORD> speeds; // dwSpeed by index
};

// All passes run against the same tables object, so each one builds on what the earlier ones left
// remembered. Moving or removing a pass changes what the later ones should expect.
TEST(NetlinkTables, AsksTheLinkSpeedOnlyWhenTheLinkChanged) {
    const auto noCarrierCount = std::nullopt;
    TLinkInfo ppp = Link(5, "ppp0", noCarrierCount);
    TLinkInfo pppDown = ppp;
    // Differs from ppp in the state alone, so a repeated question can have no other cause.
    pppDown.operState = IF_OPER_DOWN;

    // Take index 2. It starts at 1000 Mb/s, or 1,000,000,000 bits, and keeps that while the driver
    // already says 100, because its carrier count is still 1. Count 3 brings the new question and
    // 100,000,000. As "wan" with 10000 Mb/s it no longer fits 32 bits and is clamped. Once gone it
    // is forgotten, so it is asked again although index, name and count are the old ones. Space 2
    // makes even "lo" be asked again; until then its missing answer was remembered like any other.
    const std::vector<TSpeedPass> passes = {
        {"first sight of every link",
         {Link(1, "lo", 0), Link(2, "eth0", 1), ppp},
         {{"eth0", 1000}, {"ppp0", kSpeedUnknown}},
         1,
         {"lo", "eth0", "ppp0"},
         {{1, 0}, {2, 1'000'000'000}, {5, 0}}},
        {"nothing changed, the driver's answer did",
         {Link(1, "lo", 0), Link(2, "eth0", 1), ppp},
         {{"eth0", 100}},
         1,
         {},
         {{1, 0}, {2, 1'000'000'000}, {5, 0}}},
        {"carrier went down and up",
         {Link(1, "lo", 0), Link(2, "eth0", 3), ppp},
         {{"eth0", 100}},
         1,
         {"eth0"},
         {{1, 0}, {2, 100'000'000}, {5, 0}}},
        {"renamed",
         {Link(1, "lo", 0), Link(2, "wan", 3), ppp},
         {{"wan", 10000}},
         1,
         {"wan"},
         {{1, 0}, {2, 4294967295u}, {5, 0}}},
        {"no carrier count: the state stands in",
         {Link(1, "lo", 0), Link(2, "wan", 3), pppDown},
         {{"wan", 10000}, {"ppp0", 0}},
         1,
         {"ppp0"},
         {{1, 0}, {2, 4294967295u}, {5, 0}}},
        {"gone", {Link(1, "lo", 0)}, {}, 1, {}, {{1, 0}}},
        {"back under the same index and name",
         {Link(1, "lo", 0), Link(2, "wan", 3)},
         {{"wan", 25}},
         1,
         {"wan"},
         {{1, 0}, {2, 25'000'000}}},
        {"another network namespace",
         {Link(1, "lo", 0), Link(2, "wan", 3)},
         {{"wan", 40}},
         2,
         {"lo", "wan"},
         {{1, 0}, {2, 40'000'000}}},
    };

    TScriptedKernel kernel;
    TNetlinkTables tables(kernel.Source());
    for (const TSpeedPass& pass : passes) {
        SCOPED_TRACE(pass.name);
        kernel.links = pass.links;
        kernel.speedsMbps = pass.speedsMbps;
        kernel.space = pass.space;
        // Leaves just this pass's questions to compare; the tables keep what they remember.
        kernel.speedQuestions.clear();

        ULONG size = 0;
        ASSERT_EQ(tables.GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
        TBuffer buffer(size);
        ASSERT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, FALSE), NO_ERROR);

        EXPECT_EQ(kernel.speedQuestions, pass.questions);
        // Comparing whole maps also catches a row that is missing or one too many.
        std::map<std::uint32_t, DWORD> speeds;
        for (DWORD i = 0; i < buffer.Count(); ++i) {
            const MIB_IFROW row = buffer.RowAt<MIB_IFROW>(i);
            speeds[row.dwIndex] = row.dwSpeed;
        }
        EXPECT_EQ(speeds, pass.speeds);
    }
}

TEST(NetlinkTables, ServesTheSixtyFourBitTableFromOneDump) {
    TScriptedKernel kernel;
    // The counter of eth0 is just above three times 2^32, so the 64-bit row must show it whole
    // while the 32-bit row keeps the low half, 7.
    kernel.links = {Link(1, "lo", 0, 10), Link(5, "eth0", 1, (std::uint64_t{3} << 32) + 7)};
    kernel.speedsMbps["eth0"] = 100'000;
    TNetlinkTables tables(kernel.Source());

    PMIB_IF_TABLE2 table = nullptr;
    ASSERT_EQ(tables.GetIfTable2(&table), NO_ERROR);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(kernel.linkDumps, 1);
    ASSERT_EQ(table->NumEntries, 2u);
    // The rows are copied out before the table is freed. They start at offsetof and not straight
    // after the count, because a row holds 64-bit fields and may need padding in front of it.
    MIB_IF_ROW2 rows[2];
    std::memcpy(rows, reinterpret_cast<const std::byte*>(table) + offsetof(MIB_IF_TABLE2, Table),
                sizeof rows);
    TNetlinkTables::FreeMibTable(table);
    EXPECT_EQ(rows[0].InterfaceIndex, 1u);
    EXPECT_EQ(rows[1].InterfaceIndex, 5u);
    EXPECT_EQ(rows[1].InOctets, (std::uint64_t{3} << 32) + 7);
    EXPECT_EQ(rows[1].ReceiveLinkSpeed, 100'000'000'000u);
    EXPECT_EQ(rows[0].ReceiveLinkSpeed, 0u) << "lo reports no speed";

    // The 32-bit table of the same kernel clamps the speed, and the link's
    // speed was asked once for both.
    ULONG size = 0;
    ASSERT_EQ(tables.GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    TBuffer buffer(size);
    ASSERT_EQ(tables.GetIfTable(buffer.As<MIB_IFTABLE>(), &size, FALSE), NO_ERROR);
    // 100,000 Mb/s is 100,000,000,000 bits per second: exact in the 64-bit row above, clamped to
    // the largest DWORD here.
    EXPECT_EQ(buffer.RowAt<MIB_IFROW>(1).dwSpeed, 4'294'967'295u);
    EXPECT_EQ(buffer.RowAt<MIB_IFROW>(1).dwInOctets, 7u);
    EXPECT_EQ(kernel.speedQuestions, (std::vector<std::string>{"lo", "eth0"}));
}

TEST(NetlinkTables, GivesNoSixtyFourBitTableWhenTheKernelCannotBeRead) {
    TScriptedKernel kernel;
    kernel.linkAnswer = TDumpStatus::Failed;
    TNetlinkTables tables(kernel.Source());
    // Starts as a non-null pointer, which is not read through, so the check below proves that a
    // failed call clears it. A caller may then test the pointer alone.
    PMIB_IF_TABLE2 table = reinterpret_cast<PMIB_IF_TABLE2>(&kernel);
    EXPECT_NE(tables.GetIfTable2(&table), NO_ERROR);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(tables.GetIfTable2(nullptr), ERROR_INVALID_PARAMETER);
}

// Reads the 64-bit table into a vector the caller owns and frees the table, so tests need not. If
// the call gives no table, the failure is recorded and an empty vector returned, which is why the
// test below asserts the row count before it indexes.
std::vector<MIB_IF_ROW2> Rows2(TNetlinkTables& tables) {
    PMIB_IF_TABLE2 table = nullptr;
    EXPECT_EQ(tables.GetIfTable2(&table), NO_ERROR);
    if (table == nullptr) {
        return {};
    }
    std::vector<MIB_IF_ROW2> rows(table->NumEntries);
    std::memcpy(rows.data(),
                reinterpret_cast<const std::byte*>(table) + offsetof(MIB_IF_TABLE2, Table),
                rows.size() * sizeof(MIB_IF_ROW2));
    TNetlinkTables::FreeMibTable(table);
    return rows;
}

TEST(NetlinkTables, AsksTheKindWithTheSpeedAndKeepsItInTheRows) {
    TScriptedKernel kernel;
    kernel.links = {Link(1, "lo", 0), Link(2, "eth0", 1), Link(3, "wlan0", 1)};
    std::vector<std::string> asked;
    TKernelSource source = kernel.Source();
    // The first flag must come out as HardwareInterface, the second as the wireless type: "lo"
    // gets neither, "eth0" the first, "wlan0" both. The list of names shows when the tables ask.
    source.linkKind = [&asked](const TLinkInfo& link) {
        asked.push_back(link.name);
        return TLinkKind{link.name != "lo", link.name == "wlan0"};
    };
    TNetlinkTables tables(source);

    std::vector<MIB_IF_ROW2> rows = Rows2(tables);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(asked, (std::vector<std::string>{"lo", "eth0", "wlan0"}));
    EXPECT_FALSE(rows[0].InterfaceAndOperStatusFlags.HardwareInterface);
    EXPECT_TRUE(rows[1].InterfaceAndOperStatusFlags.HardwareInterface);
    EXPECT_EQ(rows[1].Type, IfTypeEthernet);
    EXPECT_TRUE(rows[2].InterfaceAndOperStatusFlags.HardwareInterface);
    EXPECT_EQ(rows[2].Type, IfTypeWireless);

    asked.clear();
    rows = Rows2(tables);
    EXPECT_TRUE(asked.empty()) << "nothing changed";
    EXPECT_EQ(rows[2].Type, IfTypeWireless) << "kept from the first answer";

    // One link changes its carrier count, another its name. Each is reason enough to ask again,
    // while the untouched "lo" keeps its answer.
    kernel.links[2].carrierChanges = 2;
    kernel.links[1].name = "lan";
    asked.clear();
    rows = Rows2(tables);
    EXPECT_EQ(asked, (std::vector<std::string>{"lan", "wlan0"}));

    // Counters-only reads keep the kinds of the last link dump.
    source.dumpStats = [&kernel](std::vector<TLinkStats>& stats) {
        for (const TLinkInfo& link : kernel.links) {
            stats.push_back({link.index, link.counters});
        }
        return TDumpStatus::Done;
    };
    // A second tables object starts with nothing remembered, so its first read needs a full link
    // dump before counters can be enough.
    TNetlinkTables steady(source);
    asked.clear();
    Rows2(steady);
    rows = Rows2(steady);
    // Three reads through the first tables made three dumps, and the first read through these
    // makes the fourth. The three questions below belong to that read as well.
    EXPECT_EQ(kernel.linkDumps, 4) << "the second read took only counters";
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(rows[2].Type, IfTypeWireless);
    EXPECT_TRUE(rows[1].InterfaceAndOperStatusFlags.HardwareInterface);
}

TUnicastAddressInfo Unicast(std::uint32_t index, int family, const char* text,
                            std::uint8_t prefix) {
    TUnicastAddressInfo address;
    address.index = index;
    address.family = static_cast<std::uint8_t>(family);
    address.prefixLength = prefix;
    // Writes 4 bytes for AF_INET and 16 for AF_INET6 into the same array, so the family decides
    // how much of it counts.
    EXPECT_EQ(inet_pton(family, text, address.address.data()), 1) << text;
    return address;
}

// Turns each row into text such as "2 fe80::2/64", with the interface index in front, so that one
// comparison covers index, address, prefix and order. Pass the expected error where the call
// should fail; the list is then empty if no table came back. The table is freed here.
std::vector<std::string> UnicastTexts(TNetlinkTables& tables, ADDRESS_FAMILY family,
                                      DWORD expected = NO_ERROR) {
    PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
    EXPECT_EQ(tables.GetUnicastIpAddressTable(family, &table), expected);
    std::vector<std::string> texts;
    if (table == nullptr) {
        return texts;
    }
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        MIB_UNICASTIPADDRESS_ROW row;
        std::memcpy(&row,
                    reinterpret_cast<const std::byte*>(table) +
                        offsetof(MIB_UNICASTIPADDRESS_TABLE, Table) + i * sizeof row,
                    sizeof row);
        texts.push_back(std::to_string(row.InterfaceIndex) + " " + UnicastAddressText(row));
    }
    TNetlinkTables::FreeMibTable(table);
    return texts;
}

TEST(NetlinkTables, AnswersUnicastAddressesFromTheLastDumpWhileNoneChanged) {
    std::vector<TUnicastAddressInfo> kernelAddresses = {
        Unicast(1, AF_INET, "127.0.0.1", 8), Unicast(1, AF_INET6, "::1", 128),
        Unicast(2, AF_INET6, "fe80::2", 64), Unicast(2, AF_INET, "192.0.2.2", 24)};
    int dumps = 0;
    int interruptions = 0;
    bool unchanged = false;
    TKernelSource source = TScriptedKernel{}.Source();
    // Interrupted dumps leave an address that no expected list contains, so a partial row that got
    // through would show.
    source.dumpUnicastAddresses = [&](std::vector<TUnicastAddressInfo>& out) {
        ++dumps;
        if (interruptions > 0) {
            --interruptions;
            out.push_back(Unicast(9, AF_INET, "10.9.9.9", 8));
            return TDumpStatus::Interrupted;
        }
        out = kernelAddresses;
        return TDumpStatus::Done;
    };
    // Captures the flag by reference, so setting it later changes the answer for tables that
    // already exist.
    source.unicastAddressesUnchanged = [&unchanged] { return unchanged; };
    TNetlinkTables tables(source);

    const std::vector<std::string> all = {"1 127.0.0.1/8", "1 ::1/128", "2 fe80::2/64",
                                          "2 192.0.2.2/24"};
    EXPECT_EQ(UnicastTexts(tables, AF_UNSPEC), all) << "the kernel's order";
    EXPECT_EQ(dumps, 1);
    EXPECT_EQ(UnicastTexts(tables, AF_UNSPEC), all);
    EXPECT_EQ(dumps, 2) << "not vouched for: dumped again";

    // The last dump was made for all families, so it can serve either one: the family is picked
    // from the remembered rows, without a new dump.
    unchanged = true;
    EXPECT_EQ(UnicastTexts(tables, AF_INET6),
              (std::vector<std::string>{"1 ::1/128", "2 fe80::2/64"}));
    EXPECT_EQ(UnicastTexts(tables, AF_INET),
              (std::vector<std::string>{"1 127.0.0.1/8", "2 192.0.2.2/24"}));
    EXPECT_EQ(dumps, 2) << "both answered from the last dump";

    unchanged = false;
    interruptions = 2;
    kernelAddresses = {Unicast(3, AF_INET6, "2001:db8::3", 64)};
    EXPECT_EQ(UnicastTexts(tables, AF_UNSPEC), (std::vector<std::string>{"3 2001:db8::3/64"}))
        << "an inconsistent dump is tried again, and its partial rows dropped";
    // Two dumps before, two interrupted ones and the one that completed.
    EXPECT_EQ(dumps, 5);
    // The dump succeeds but holds a single IPv6 address. A family without rows is reported as
    // ERROR_NOT_FOUND and not as an empty table.
    UnicastTexts(tables, AF_INET, ERROR_NOT_FOUND);

    PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
    EXPECT_EQ(tables.GetUnicastIpAddressTable(AF_PACKET, &table), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tables.GetUnicastIpAddressTable(AF_UNSPEC, nullptr), ERROR_INVALID_PARAMETER);

    interruptions = TNetlinkTables::kDumpAttempts;
    // Taken here because the calls since the last check may have dumped too, so the final count
    // rests on the difference.
    const int beforeFailure = dumps;
    table = reinterpret_cast<PMIB_UNICASTIPADDRESS_TABLE>(&tables);
    EXPECT_EQ(tables.GetUnicastIpAddressTable(AF_UNSPEC, &table), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(table, nullptr) << "no table when the kernel gives none";
    // Even when told that nothing changed, the tables must dump once more, since the failed read
    // left no rows that this could refer to.
    unchanged = true;
    interruptions = 0;
    UnicastTexts(tables, AF_UNSPEC);
    EXPECT_EQ(dumps, beforeFailure + TNetlinkTables::kDumpAttempts + 1)
        << "a failed dump leaves nothing to answer from";
}

TEST(LinkSpeedBitsPerSecond, ConvertsWithoutClamping) {
    // 0x7FFFFFFF is the largest speed that still counts, and its product needs 64 bits. From
    // 0x80000000 on, the value is negative as a signed number and gives 0.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {
        {0, 0},
        {10'000, 10'000'000'000},
        {400'000, 400'000'000'000},
        {0x7FFFFFFF, 2'147'483'647'000'000},
        {0x80000000, 0},
        {kSpeedUnknown, 0},
    };
    for (const auto& [mbps, bps] : cases) {
        EXPECT_EQ(LinkSpeedBitsPerSecond(mbps), bps) << mbps << " Mb/s";
    }
}

TEST(SpeedBitsPerSecond, ConvertsAndClamps) {
    // The limit lies between 4294 and 4295 Mb/s: 4,294,000,000 still fits below 4,294,967,295,
    // while 4,295,000,000 does not and is clamped. Multiplying in 32 bits would wrap instead,
    // turning a fast link into a slow one.
    const std::vector<std::pair<std::uint32_t, DWORD>> cases = {
        {0, 0},
        {10, 10'000'000},
        {1000, 1'000'000'000},
        {4294, 4'294'000'000u},
        {4295, 4294967295u},
        {10000, 4294967295u},
        {0x7FFFFFFF, 4294967295u},
        {0x80000000, 0}, // negative as the driver's int
        {0xFFFFFFFE, 0},
        {kSpeedUnknown, 0},
    };
    for (const auto& [mbps, bps] : cases) {
        EXPECT_EQ(SpeedBitsPerSecond(mbps), bps) << mbps << " Mb/s";
    }
}

} // namespace
