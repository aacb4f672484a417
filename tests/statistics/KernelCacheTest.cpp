// The Linux backend keeps the last address table while the kernel reports no
// address change, and takes only counters while it reports no link change.
// Against a real kernel, in a network namespace of the test's own: a record
// made right after an address change must see it, a read right after a link
// change must show it, and counters must be the kernel's.
#include "IPHelper.h"
#include "TrafficUnit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Runs `ip` with the given arguments; the child starts in the calling
// thread's network namespace. Its exit status, or -1.
int Ip(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "ip");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Moves the calling thread into a new network namespace for its lifetime.
// Bound to no name, the namespace goes with the thread's last reference.
class TOwnNamespace {
public:
    TOwnNamespace() : previous_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        entered_ = previous_ >= 0 && unshare(CLONE_NEWNET) == 0;
        entered_ = entered_ && Ip({"link", "set", "lo", "up"}) == 0;
    }
    ~TOwnNamespace() {
        if (previous_ >= 0) {
            setns(previous_, CLONE_NEWNET);
            close(previous_);
        }
    }
    TOwnNamespace(const TOwnNamespace&) = delete;
    TOwnNamespace& operator=(const TOwnNamespace&) = delete;
    bool Entered() const { return entered_; }

private:
    int previous_;
    bool entered_ = false;
};

std::string SkipReason() {
    const char* ci = std::getenv("CI");
    if (geteuid() != 0 && !(ci != nullptr && std::string_view(ci) == "true")) {
        return "needs root to make a network namespace; under CI=true this test must run";
    }
    return {};
}

std::vector<std::string> AddressTexts() {
    TMibIPAddrArray rows;
    ReadAddressTable(rows);
    std::vector<std::string> texts;
    for (const MIB_IPADDRROW& row : rows) {
        texts.push_back(IPv4Text(row.dwAddr));
    }
    return texts;
}

std::string NewRecordAddress(std::uint32_t index) {
    MIB_IFROW row{};
    row.dwIndex = index;
    const TTraffic record(row, {});
    return record.IPAddress;
}

TEST(KernelAddressCache, ANewRecordSeesAnAddressChangedJustBefore) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace space;
    ASSERT_TRUE(space.Entered());
    ASSERT_EQ(Ip({"link", "add", "oc0", "type", "ifb"}), 0);
    ASSERT_EQ(Ip({"link", "set", "oc0", "up"}), 0);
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
        ASSERT_EQ(Ip(step.command), 0);
        EXPECT_EQ(NewRecordAddress(index), step.expected);
        EXPECT_EQ(NewRecordAddress(index), step.expected) << "asked again without a change";
    }

    // Addresses go with their device.
    ASSERT_EQ(Ip({"link", "delete", "oc0"}), 0);
    EXPECT_EQ(AddressTexts(), std::vector<std::string>{"127.  0.  0.  1"});
}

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
        TOwnNamespace second;
        ASSERT_TRUE(second.Entered());
        EXPECT_EQ(AddressTexts(), std::vector<std::string>{"127.  0.  0.  1"});
        EXPECT_EQ(NewRecordAddress(1), "127.  0.  0.  1");
    }
    EXPECT_EQ(AddressTexts(), firstTable);
}

const MIB_IFROW* RowOf(const TMIBIfArray& rows, std::uint32_t index) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [index](const MIB_IFROW& row) { return row.dwIndex == index; });
    return found == rows.end() ? nullptr : &*found;
}

std::string Description(const MIB_IFROW& row) {
    return std::string(reinterpret_cast<const char*>(row.bDescr), row.dwDescrLen - 1);
}

// Received and sent octets of a device, as /proc shows them to this thread.
std::pair<std::uint64_t, std::uint64_t> ProcCounters(const std::string& device) {
    std::ifstream file("/proc/thread-self/net/dev");
    for (std::string line; std::getline(file, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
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
        if (values.size() >= 9) {
            return {values[0], values[8]};
        }
    }
    return {0, 0};
}

// Datagrams to this namespace's own loopback address: lo counts them both ways.
void SendOverLoopback(int datagrams, std::size_t bytes) {
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(40999);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<char> payload(bytes, 'x');
    std::vector<char> buffer(bytes);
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
    TMIBIfArray first;
    ReadInterfaceTable(first);
    ASSERT_NE(RowOf(first, 1), nullptr);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SendOverLoopback(5 * round, 700);
        TMIBIfArray rows;
        ReadInterfaceTable(rows);
        const auto [in, out] = ProcCounters("lo");
        const MIB_IFROW* lo = RowOf(rows, 1);
        ASSERT_NE(lo, nullptr);
        EXPECT_EQ(lo->dwInOctets, static_cast<DWORD>(in));
        EXPECT_EQ(lo->dwOutOctets, static_cast<DWORD>(out));
        EXPECT_GE(in, 5u * round * 700u);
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
        std::function<void(const MIB_IFROW*)> check;
    };
    const std::vector<TStep> steps = {
        {{"link", "set", "oc0", "address", "02:0a:0b:0c:0d:0e"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
             EXPECT_EQ(MacAddressText(row->bPhysAddr, row->dwPhysAddrLen), "02-0A-0B-0C-0D-0E");
         }},
        {{"link", "set", "oc0", "up"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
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
             EXPECT_EQ(Description(*row), "uplink");
         }},
        {{"link", "set", "oc0", "down"},
         [](const MIB_IFROW* row) {
             ASSERT_NE(row, nullptr);
             EXPECT_EQ(row->dwAdminStatus, 2u);
         }},
        {{"link", "delete", "oc0"}, [](const MIB_IFROW* row) { EXPECT_EQ(row, nullptr); }},
    };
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
