// The window over a platform that misbehaves: tables that change between
// the size call and the fill call, netlink answers that are cut, interrupted
// or carry what we do not know, interfaces deleted between the link and the
// address dump, and link speeds that no 32-bit field holds. Whatever the
// platform does, a pass either reads a table or changes no record.
#include "FormFixture.h"
#include "NetlinkFixtures.h"
#include "NetlinkTables.h"
#include "TLabeledEdit.h"

#include "DisplayText.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <span>

namespace {

using namespace ostrel::rtnl;
using ostrel::testing::Datagram;
using ostrel::testing::Done;
using ostrel::testing::kPortId;
using ostrel::testing::kSequence;
using ostrel::testing::TMessage;

constexpr std::uint16_t kUnknownAttribute = 0x3FF;

// What the window must show for the records made by a good first pass.
struct TRecordState {
    bool connected;
    std::uint64_t elapsed;
    std::uint64_t inPerSec;
    std::uint64_t totalIn;
    bool operator==(const TRecordState&) const = default;
};

std::vector<TRecordState> States(const TMainForm& form) {
    std::vector<TRecordState> states;
    for (int i = 0; i < form.TrafficTabs->Count(); ++i) {
        const TTraffic* t = form.TrafficTabs->Object(i);
        states.push_back({t->Connected, t->ElapsedTicks, t->InPerSec, t->TotalIn});
    }
    return states;
}

// The platform's size protocol over two tables: the size call answers for
// `first`, the fill call fills from `second` or fails with `fillResult`.
class TChangingTable {
public:
    std::vector<MIB_IFROW> first, second;
    DWORD fillResult = NO_ERROR;

    DWORD operator()(PMIB_IFTABLE table, ULONG* size, BOOL) const {
        const std::vector<MIB_IFROW>& rows = table == nullptr ? first : second;
        const auto needed = static_cast<ULONG>(sizeof(DWORD) + rows.size() * sizeof(MIB_IFROW));
        if (table == nullptr || *size < needed) {
            *size = needed;
            return ERROR_INSUFFICIENT_BUFFER;
        }
        if (fillResult != NO_ERROR) {
            return fillResult;
        }
        table->dwNumEntries = static_cast<DWORD>(rows.size());
        if (!rows.empty()) {
            std::memcpy(reinterpret_cast<std::byte*>(table) + sizeof(DWORD), rows.data(),
                        rows.size() * sizeof(MIB_IFROW));
        }
        return NO_ERROR;
    }
};

// Records are updated from the 64-bit table; the interface rows a new record
// is made from come from a second read, which may find the table changed.
// The new interface then gets its record at a later pass, and nothing else
// suffers.
TEST_F(FormTest, ANewInterfaceWhoseRowCannotBeReadWaitsForTheNextPass) {
    struct TCase {
        const char* name;
        std::vector<std::uint32_t> second; // indexes listed at the fill call
        DWORD fillResult;
        bool made;
    };
    const std::vector<TCase> cases = {
        {"grew", {1, 2, 3, 4}, NO_ERROR, false},
        {"shrank", {1, 2}, NO_ERROR, false},
        {"fill call fails", {1, 2, 3}, ERROR_NOT_SUPPORTED, false},
        {"no rows left", {}, NO_ERROR, false},
        {"read whole", {1, 2, 3}, NO_ERROR, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        tables.interfaces = {ScriptedTables::Row(1, 1000), ScriptedTables::Row(2, 1000)};
        CreateForm();
        Pass();
        ASSERT_EQ(form->TrafficTabs->Count(), 2);

        tables.interfaces = {ScriptedTables::Row(1, 1500), ScriptedTables::Row(2, 1500),
                             ScriptedTables::Row(3, 1500)};
        TChangingTable changing;
        changing.first = tables.interfaces;
        for (const std::uint32_t index : c.second) {
            changing.second.push_back(ScriptedTables::Row(index, 1500));
        }
        changing.fillResult = c.fillResult;
        {
            TIpHelperPlatform platform = tables.Platform();
            platform.GetIfTable = changing;
            TIpHelperPlatformScope scope(platform);
            Pass();
        }
        const TRecordState updated{true, 1, 500, 500};
        EXPECT_EQ(form->TrafficTabs->Count(), c.made ? 3 : 2);
        EXPECT_EQ(States(*form)[0], updated);
        EXPECT_EQ(States(*form)[1], updated);

        Pass();
        ASSERT_EQ(form->TrafficTabs->Count(), 3);
        EXPECT_EQ(Tab(2)->InterfaceIndex, 3u);
    }
}

// A kernel that answers every dump with raw datagrams, read by the parsers
// that read the kernel's own replies.
class TDatagramKernel {
public:
    using TScript = std::vector<std::vector<std::byte>>;

    // Each dump attempt takes the next queued answer, else the standing one.
    std::deque<TScript> nextLinkAnswers, nextAddressAnswers;
    TScript linkAnswer, addressAnswer;
    std::function<std::optional<std::uint32_t>(const std::string&)> speedMbps =
        [](const std::string&) { return std::optional<std::uint32_t>(1000); };
    int linkDumps = 0;

    TKernelSource Source() {
        TKernelSource source;
        source.dumpLinks = [this](std::vector<TLinkInfo>& links) {
            ++linkDumps;
            return Replay(Take(nextLinkAnswers, linkAnswer), &ParseLinkMessage, links);
        };
        source.dumpAddresses = [this](std::vector<TAddressInfo>& addresses) {
            return Replay(Take(nextAddressAnswers, addressAnswer), &ParseAddressMessage, addresses);
        };
        source.linkSpeedMbps = [this](const std::string& name) { return speedMbps(name); };
        source.networkNamespace = [] { return std::uint64_t{1}; };
        return source;
    }

private:
    static TScript Take(std::deque<TScript>& queue, const TScript& standing) {
        if (queue.empty()) {
            return standing;
        }
        TScript next = std::move(queue.front());
        queue.pop_front();
        return next;
    }

    // As the socket loop does: datagram after datagram until the dump ends;
    // a socket with nothing more to read fails the dump.
    template <typename Record>
    static TDumpStatus Replay(const TScript& script,
                              TMessageParse (*parse)(const nlmsghdr*, Record&),
                              std::vector<Record>& records) {
        auto next = script.begin();
        return CollectDump(
            [&]() -> std::optional<std::span<const std::byte>> {
                if (next == script.end()) {
                    return std::nullopt;
                }
                return std::span<const std::byte>(*next++);
            },
            kSequence, kPortId, parse, records);
    }
};

TMessage LinkMessage(int index, const char* name, std::uint64_t rxBytes) {
    rtnl_link_stats64 stats{};
    stats.rx_bytes = rxBytes;
    TMessage message(RTM_NEWLINK);
    message.Link(index, ARPHRD_ETHER, IFF_UP | IFF_RUNNING)
        .Attribute(IFLA_IFNAME, name)
        .U8(IFLA_OPERSTATE, IF_OPER_UP)
        .Struct(IFLA_STATS64, stats);
    return message;
}

TMessage AddressMessage(std::uint32_t index, const char* dotted) {
    std::uint32_t address = 0;
    inet_pton(AF_INET, dotted, &address);
    TMessage message(RTM_NEWADDR);
    message.Address(AF_INET, 24, index).Struct(IFA_LOCAL, address);
    return message;
}

// Serves TNetlinkTables to the readers for the scope.
class TNetlinkPlatform {
public:
    explicit TNetlinkPlatform(TKernelSource source)
        : tables_(std::move(source)), scope_(PlatformOf(tables_)) {}

private:
    TNetlinkTables tables_;
    TIpHelperPlatformScope scope_;
};

TEST_F(FormTest, ANetlinkAnswerIsReadWholeOrChangesNoRecord) {
    const TMessage eth0 = LinkMessage(2, "eth0", 1000);
    const TMessage eth1 = LinkMessage(3, "eth1", 1000);
    const TMessage eth0Later = LinkMessage(2, "eth0", 1500);
    const TMessage eth1Later = LinkMessage(3, "eth1", 1700);
    const TMessage done = Done();

    TMessage interrupted = LinkMessage(3, "eth1", 1700);
    interrupted.Header()->nlmsg_flags |= NLM_F_DUMP_INTR;
    TMessage withUnknowns = LinkMessage(3, "eth1", 1700);
    withUnknowns.Attribute(kUnknownAttribute, std::vector<std::byte>(7, std::byte{0x5A}))
        .U32(IFLA_MAX + 40, 1);
    TMessage unknownType(RTM_MAX + 7);
    unknownType.Payload(std::vector<std::byte>(12, std::byte{1}));
    const TMessage noop(NLMSG_NOOP);
    const TMessage failedDone = Done(-EINTR);
    TMessage error(NLMSG_ERROR);
    nlmsgerr payload{};
    payload.error = -ENOBUFS;
    error.Payload(std::as_bytes(std::span(&payload, 1)));
    TMessage foreign = LinkMessage(3, "eth1", 1700);
    foreign.Header()->nlmsg_seq = kSequence + 1;
    TMessage badMtu = LinkMessage(3, "eth1", 1700);
    badMtu.Attribute(IFLA_MTU, std::vector<std::byte>(2));

    std::vector<std::byte> cutInAMessage = Datagram({&eth0Later, &eth1Later});
    cutInAMessage.resize(cutInAMessage.size() - 20);
    std::vector<std::byte> cutInAHeader = Datagram({&eth0Later});
    cutInAHeader.resize(cutInAHeader.size() + 9, std::byte{0x11});

    using TScript = TDatagramKernel::TScript;
    const TScript whole = {Datagram({&eth0Later}), Datagram({&eth1Later, &done})};
    const TScript interruptedDump = {Datagram({&eth0Later, &interrupted, &done})};

    struct TCase {
        const char* name;
        std::vector<TScript> answers; // one per dump attempt
        bool read;
    };
    const int attempts = TNetlinkTables::kDumpAttempts;
    std::vector<TScript> lastAttemptWhole(attempts - 1, interruptedDump);
    lastAttemptWhole.push_back(whole);
    const std::vector<TCase> cases = {
        {"whole, in two datagrams", {whole}, true},
        {"datagram cut inside a message", {{cutInAMessage, Datagram({&done})}}, false},
        {"datagram cut inside a header", {{cutInAHeader, Datagram({&done})}}, false},
        {"interrupted at every attempt", std::vector<TScript>(attempts, interruptedDump), false},
        {"interrupted once, then whole", {interruptedDump, whole}, true},
        {"whole at the last attempt", lastAttemptWhole, true},
        {"unknown attributes and message types",
         {{Datagram({&noop, &eth0Later, &unknownType}), Datagram({&withUnknowns, &done})}},
         true},
        {"no end of the dump", {{Datagram({&eth0Later, &eth1Later})}}, false},
        {"the dump failed part way", {{Datagram({&eth0Later, &eth1Later, &failedDone})}}, false},
        {"an error instead of the dump", {{Datagram({&error})}}, false},
        {"an answer to another request", {{Datagram({&eth0Later, &foreign, &done})}}, false},
        {"an attribute of the wrong size", {{Datagram({&eth0Later, &badMtu, &done})}}, false},
        {"no links at all", {{Datagram({&done})}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDatagramKernel kernel;
        kernel.linkAnswer = {Datagram({&eth0, &eth1, &done})};
        TNetlinkPlatform platform(kernel.Source());
        CreateForm();
        Pass();
        ASSERT_EQ(form->TrafficTabs->Count(), 2);
        // The 64-bit table, and the rows the new records are made from.
        ASSERT_EQ(kernel.linkDumps, 2);

        kernel.nextLinkAnswers.assign(c.answers.begin(), c.answers.end());
        kernel.linkAnswer = {Datagram({&done})};
        Pass();

        const std::vector<TRecordState> unchanged = {{true, 0, 0, 0}, {true, 0, 0, 0}};
        const std::vector<TRecordState> updated = {{true, 1, 500, 500}, {true, 1, 700, 700}};
        EXPECT_EQ(States(*form), c.read ? updated : unchanged);
        EXPECT_EQ(kernel.linkDumps, 2 + static_cast<int>(c.answers.size()));
        EXPECT_TRUE(kernel.nextLinkAnswers.empty());
    }
}

TEST_F(FormTest, AnInterfaceDeletedBeforeTheAddressDumpHasNoAddress) {
    TDatagramKernel kernel;
    const TMessage eth0 = LinkMessage(2, "eth0", 0);
    const TMessage eth1 = LinkMessage(3, "eth1", 0);
    const TMessage done = Done();
    kernel.linkAnswer = {Datagram({&eth0, &eth1, &done})};
    // The pass reads the addresses, then each new record once more. By the
    // record's reads eth1 and its address are gone, and an address of an
    // index no link has shows up.
    const TMessage address0 = AddressMessage(2, "10.0.0.2");
    const TMessage address1 = AddressMessage(3, "10.0.0.3");
    const TMessage stray = AddressMessage(7, "10.0.0.7");
    kernel.nextAddressAnswers = {{Datagram({&address0, &address1, &done})},
                                 {Datagram({&stray, &address0, &done})}};
    kernel.addressAnswer = {Datagram({&address0, &stray, &done})};
    TNetlinkPlatform platform(kernel.Source());
    CreateForm();
    Pass();

    EXPECT_THAT(Captions(), testing::ElementsAre(" 10.  0.  0.  2", "!not_found!"));
    EXPECT_TRUE(kernel.nextAddressAnswers.empty());
    EXPECT_TRUE(Tab(1)->Connected) << "it was in the link dump of this pass";

    kernel.linkAnswer = {Datagram({&eth0, &done})};
    Pass();
    EXPECT_EQ(form->TrafficTabs->Count(), 2);
    EXPECT_TRUE(Tab(0)->Connected);
    EXPECT_FALSE(Tab(1)->Connected);
}

TEST_F(FormTest, LinkSpeedsShowAsTheDriverGivesThem) {
    struct TCase {
        const char* name;
        std::optional<std::uint32_t> mbps; // as the ethtool ioctl gives it
        std::uint64_t bitsPerSecond;
    };
    const std::vector<TCase> cases = {
        {"the driver does not say", std::nullopt, 0},
        {"unknown (-1)", 0xFFFFFFFFu, 0},
        {"negative", static_cast<std::uint32_t>(-10), 0},
        {"the most negative int", 0x80000000u, 0},
        {"zero", 0, 0},
        {"10 Mb/s", 10, 10'000'000},
        {"the largest that fits 32 bits", 4294, 4'294'000'000u},
        {"just above 32 bits", 4295, 4'295'000'000u},
        {"100 Gb/s", 100'000, 100'000'000'000},
        {"the largest int", 0x7FFFFFFF, 2'147'483'647'000'000},
    };
    const TMessage link = LinkMessage(2, "eth0", 0);
    const TMessage done = Done();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDatagramKernel kernel;
        kernel.linkAnswer = {Datagram({&link, &done})};
        kernel.speedMbps = [&c](const std::string&) { return c.mbps; };
        TNetlinkPlatform platform(kernel.Source());
        CreateForm();
        Pass();
        ASSERT_NE(CurrentTraffic, nullptr);
        EXPECT_EQ(CurrentTraffic->Speed, c.bitsPerSecond);
        EXPECT_EQ(form->ledSpeed->text().toStdString(),
                  FormatBitRate(c.bitsPerSecond, SystemNumberSeparators()));
    }
}

} // namespace
