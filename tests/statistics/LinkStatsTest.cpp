// Counters from RTM_GETSTATS while the links are as the last link dump found
// them; a link dump again when they are not, or when the stats disagree with
// that dump.
#include "IPHelper.h"
#include "NetlinkFixtures.h"
#include "NetlinkTables.h"

#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ostrel::rtnl;
using ostrel::testing::TMessage;

// Apart from index, name and received bytes all links are alike, so these three are what tells one
// step's links from another's.
TLinkInfo Link(std::uint32_t index, std::string name, std::uint64_t rxBytes) {
    TLinkInfo link;
    link.index = index;
    link.type = ARPHRD_ETHER;
    link.flags = IFF_UP | IFF_RUNNING;
    link.name = std::move(name);
    link.carrierChanges = 1;
    link.counters.rxBytes = rxBytes;
    return link;
}

TLinkStats Stats(std::uint32_t index, std::uint64_t rxBytes, std::uint64_t txBytes = 0) {
    TLinkStats stats;
    stats.index = index;
    stats.counters.rxBytes = rxBytes;
    stats.counters.txBytes = txBytes;
    return stats;
}

// A kernel whose links, counters and link watch the test sets.
struct TStatsKernel {
    std::vector<TLinkInfo> links;
    std::vector<TLinkStats> stats;
    bool linksUnchanged = true;
    int linkDumps = 0;
    int statsDumps = 0;
    int speedQuestions = 0;

    // The callbacks hold a pointer to this object, so it must stay in place and outlive the tables
    // built from the source. The tests declare the kernel before the tables for that reason, and
    // change its members between reads to change what the next dump returns.
    TKernelSource Source() {
        TKernelSource source;
        source.dumpLinks = [this](std::vector<TLinkInfo>& out) {
            ++linkDumps;
            out = links;
            return TDumpStatus::Done;
        };
        source.dumpAddresses = [](std::vector<TAddressInfo>&) { return TDumpStatus::Done; };
        source.linkSpeedMbps = [this](const std::string&) -> std::optional<std::uint32_t> {
            ++speedQuestions;
            // Each link is given 100 Mb/s, which appears in the rows as 100'000'000 bits per
            // second.
            return 100;
        };
        // The same identity each time, so the tables see no change of namespace between reads.
        source.networkNamespace = [] { return std::uint64_t{7}; };
        source.dumpStats = [this](std::vector<TLinkStats>& out) {
            // A watch that no longer vouches for the links is played as a failed stats dump. It
            // returns before the count, so statsDumps holds only the dumps that delivered
            // counters.
            if (!linksUnchanged) {
                return TDumpStatus::Failed;
            }
            ++statsDumps;
            out = stats;
            return TDumpStatus::Done;
        };
        return source;
    }
};

struct TRowView {
    DWORD index;
    std::string description;
    DWORD inOctets;
    DWORD outOctets;
    DWORD speed;
    bool operator==(const TRowView&) const = default;
};

// Reads the table the way a caller of the API does: a first call without a buffer to learn the
// size, a second to fill it. The dump counts expected by the tests therefore demand that both
// calls together cost a single dump.
std::vector<TRowView> Read(TNetlinkTables& tables, BOOL sort = FALSE) {
    ULONG size = 0;
    EXPECT_EQ(tables.GetIfTable(nullptr, &size, sort), ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::byte> buffer(size);
    EXPECT_EQ(tables.GetIfTable(reinterpret_cast<PMIB_IFTABLE>(buffer.data()), &size, sort),
              NO_ERROR);
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    std::vector<TRowView> rows;
    for (DWORD i = 0; i < count; ++i) {
        MIB_IFROW row;
        // The buffer is plain bytes: a DWORD with the count, then the rows directly behind it, so
        // row i starts at sizeof(DWORD) + i * sizeof row. Copying avoids reading a row through a
        // pointer into byte storage.
        std::memcpy(&row, buffer.data() + sizeof(DWORD) + i * sizeof row, sizeof row);
        rows.push_back({row.dwIndex,
                        std::string(reinterpret_cast<const char*>(row.bDescr), row.dwDescrLen - 1),
                        row.dwInOctets, row.dwOutOctets, row.dwSpeed});
    }
    return rows;
}

TEST(LinkStats, CountersComeFromStatsDumpsWhileTheLinksStayAsDumped) {
    TStatsKernel kernel;
    kernel.links = {Link(1, "lo", 10), Link(4, "eth0", 20)};
    TNetlinkTables tables(kernel.Source());
    EXPECT_EQ(Read(tables), (std::vector<TRowView>{{1, "lo", 10, 0, 100'000'000},
                                                   {4, "eth0", 20, 0, 100'000'000}}));
    EXPECT_EQ(kernel.linkDumps, 1);
    EXPECT_EQ(kernel.statsDumps, 0);

    // The kernel lists its links in any order; each counter goes to its link.
    kernel.stats = {Stats(4, 0x1'0000'0500, 7), Stats(1, 11)};
    // 0x1'0000'0500 does not fit into a DWORD, and the row carries its low 32 bits, 0x500. The
    // stats list link 4 first, yet the rows stay in the order of the link dump.
    EXPECT_EQ(Read(tables), (std::vector<TRowView>{{1, "lo", 11, 0, 100'000'000},
                                                   {4, "eth0", 0x500, 7, 100'000'000}}));
    kernel.stats = {Stats(1, 12), Stats(4, 0x1'0000'0600, 9)};
    EXPECT_EQ(Read(tables, TRUE), (std::vector<TRowView>{{1, "lo", 12, 0, 100'000'000},
                                                         {4, "eth0", 0x600, 9, 100'000'000}}));
    EXPECT_EQ(kernel.linkDumps, 1);
    EXPECT_EQ(kernel.statsDumps, 2);
    // Two links and three reads give two questions, so the later reads reuse the speed found in
    // the first.
    EXPECT_EQ(kernel.speedQuestions, 2) << "a speed is asked once, not once per pass";
}

TEST(LinkStats, ALinkChangeOrStatsThatDisagreeBringALinkDump) {
    // Each step: the kernel's links and stats, whether the watch vouches for
    // the links, and what a read must give and cost.
    struct TStep {
        std::string name;
        std::vector<TLinkInfo> links;
        std::vector<TLinkStats> stats;
        bool unchanged;
        std::vector<TRowView> rows;
        // Counted from the first step on, not per step: an unchanged number means that the read
        // made do with the stats.
        int linkDumps;
    };
    const DWORD speed = 100'000'000;
    // The steps run in order on one set of tables, so each starts from the links that the last
    // dump left behind. After the third dump links 1, 2 and 3 are known, and stats for 1 and 2
    // only bring the fourth. In "one link twice" the number of records matches the two known
    // links, so comparing counts alone would not notice. In the last step the links carry 0 bytes,
    // so 55 and 65 can only have come from the stats.
    const std::vector<TStep> steps = {
        {"first read",
         {Link(1, "lo", 5), Link(2, "a", 6)},
         {},
         true,
         {{1, "lo", 5, 0, speed}, {2, "a", 6, 0, speed}},
         1},
        {"counters only",
         {Link(1, "lo", 5), Link(2, "a", 6)},
         {Stats(1, 50), Stats(2, 60)},
         true,
         {{1, "lo", 50, 0, speed}, {2, "a", 60, 0, speed}},
         1},
        {"renamed: the watch saw it",
         {Link(1, "lo", 51), Link(2, "wan", 61)},
         {},
         false,
         {{1, "lo", 51, 0, speed}, {2, "wan", 61, 0, speed}},
         2},
        {"a link the last dump did not list",
         {Link(1, "lo", 52), Link(2, "wan", 62), Link(3, "b", 1)},
         {Stats(1, 52), Stats(3, 1)},
         true,
         {{1, "lo", 52, 0, speed}, {2, "wan", 62, 0, speed}, {3, "b", 1, 0, speed}},
         3},
        {"a link missing from the stats",
         {Link(1, "lo", 53), Link(2, "wan", 63)},
         {Stats(1, 53), Stats(2, 63)},
         true,
         {{1, "lo", 53, 0, speed}, {2, "wan", 63, 0, speed}},
         4},
        {"one link twice",
         {Link(1, "lo", 54), Link(2, "wan", 64)},
         {Stats(1, 54), Stats(1, 54)},
         true,
         {{1, "lo", 54, 0, speed}, {2, "wan", 64, 0, speed}},
         5},
        {"agreeing again",
         {Link(1, "lo", 0), Link(2, "wan", 0)},
         {Stats(2, 65), Stats(1, 55)},
         true,
         {{1, "lo", 55, 0, speed}, {2, "wan", 65, 0, speed}},
         5},
    };
    TStatsKernel kernel;
    TNetlinkTables tables(kernel.Source());
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        kernel.links = step.links;
        kernel.stats = step.stats;
        kernel.linksUnchanged = step.unchanged;
        EXPECT_EQ(Read(tables), step.rows);
        EXPECT_EQ(kernel.linkDumps, step.linkDumps);
    }
}

// RTM_NEWSTATS messages as the kernel sends them and as it never would.
TMessage StatsMessage(std::uint32_t index) {
    if_stats_msg header{};
    header.family = AF_UNSPEC;
    header.ifindex = index;
    header.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    TMessage message(RTM_NEWSTATS);
    message.Payload(std::as_bytes(std::span(&header, 1)));
    return message;
}

TEST(ParseStatsMessage, TakesTheSixtyFourBitCountersOfItsLink) {
    rtnl_link_stats64 counters{};
    // Needs more than 32 bits, so a parser that narrowed the counter on the way would be caught.
    counters.rx_bytes = 0x1234'5678'9ABC;
    counters.tx_bytes = 42;
    counters.rx_packets = 3;
    counters.multicast = 1;
    const TMessage message = StatsMessage(9).Struct(IFLA_STATS_LINK_64, counters);
    TLinkStats stats;
    ASSERT_EQ(ParseStatsMessage(message.Header(), stats), TMessageParse::Parsed);
    EXPECT_EQ(stats.index, 9u);
    EXPECT_EQ(stats.counters.rxBytes, 0x1234'5678'9ABCu);
    EXPECT_EQ(stats.counters.txBytes, 42u);
    EXPECT_EQ(stats.counters.rxPackets, 3u);
    EXPECT_EQ(stats.counters.multicast, 1u);
}

TEST(ParseStatsMessage, RefusesWhatDoesNotAddUp) {
    rtnl_link_stats64 counters{};
    struct TCase {
        std::string name;
        TMessage message;
        TMessageParse expected;
    };
    TMessage shortHeader(RTM_NEWSTATS);
    // Four bytes are less than an if_stats_msg, which has 12, so the index cannot be read from
    // this message at all.
    shortHeader.Payload(std::as_bytes(std::span("\0\0\0\0", 4)));
    std::vector<TCase> cases;
    // Another message type is passed over as Skipped, while the cases after it have the right type
    // but contents that cannot be used, and must come out as Malformed.
    cases.push_back({"another message type", TMessage(RTM_NEWLINK), TMessageParse::Skipped});
    cases.push_back({"no counters", StatsMessage(3), TMessageParse::Malformed});
    cases.push_back({"counters of another kind",
                     StatsMessage(3).Struct(IFLA_STATS_LINK_XSTATS, counters),
                     TMessageParse::Malformed});
    // Linux numbers its interfaces from 1, so index 0 names no link even though the counters are
    // complete.
    cases.push_back({"no link", StatsMessage(0).Struct(IFLA_STATS_LINK_64, counters),
                     TMessageParse::Malformed});
    cases.push_back({"counters cut short",
                     StatsMessage(3).Attribute(IFLA_STATS_LINK_64,
                                               std::as_bytes(std::span(&counters, 1)).first(16)),
                     TMessageParse::Malformed});
    cases.push_back({"header cut short", shortHeader, TMessageParse::Malformed});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkStats stats;
        // None of the messages carries the index 77, so a parser that stored the header's index
        // before checking the rest would overwrite it and be noticed.
        stats.index = 77;
        EXPECT_EQ(ParseStatsMessage(c.message.Header(), stats), c.expected);
        EXPECT_EQ(stats.index, 77u) << "a refused message leaves the record alone";
    }
}

} // namespace
