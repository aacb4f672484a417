// The Linux backend keeps the last address table while the kernel reports no
// address change. Against a real kernel, in a network namespace of the
// test's own: a record made right after an address change must see it.
#include "IPHelper.h"
#include "TrafficUnit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

} // namespace
