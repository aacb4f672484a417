// The real program in a network namespace of the test's own, started and
// ended as a user's session does: what a veth carried while Ostrel was
// closed is counted at its next start within the same boot, and nothing is
// counted from counters of another boot or of an interface made again; a
// SIGTERM closes it as its Exit button does, with everything written.
#include "TestNetwork.h"
#include "UsageStore.h"
#include "UsageTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// `ostrel` in namespace `ns` with its data and settings in `folder`, of the
// boot `boot`, its standard error read by the test.
class TOstrel {
public:
    TOstrel(const std::string& ns, const std::filesystem::path& folder, const std::string& boot) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            environment.emplace_back(*variable);
        }
        environment.push_back("OSTREL_DATA_DIR=" + folder.string());
        environment.push_back("OSTREL_CONFIG_DIR=" + folder.string());
        environment.push_back("OSTREL_BOOT_ID=" + boot);
        // Says when the first pass has filled the tab strip.
        environment.push_back("OSTREL_REPORT_WINDOW=1");
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        const std::string space = "/run/netns/" + ns;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int target = open(space.c_str(), O_RDONLY | O_CLOEXEC);
            if (target < 0 || setns(target, CLONE_NEWNET) != 0) {
                _exit(126);
            }
            dup2(fds[1], STDERR_FILENO);
            char* argv[] = {const_cast<char*>(OSTREL_PROGRAM), nullptr};
            execve(OSTREL_PROGRAM, argv, envp.data());
            _exit(127);
        }
        close(fds[1]);
        err_ = fds[0];
    }
    ~TOstrel() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) {
            close(err_);
        }
    }
    TOstrel(const TOstrel&) = delete;
    TOstrel& operator=(const TOstrel&) = delete;

    // Reads standard error until it has said `text`; false after `wait`.
    bool Await(const std::string& text, std::chrono::seconds wait = std::chrono::seconds(30)) {
        const Clock::time_point until = Clock::now() + wait;
        while (said_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd ready{err_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char chunk[1024];
            const ssize_t n = read(err_, chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            said_.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Sends `signal` and waits for the end; the exit status, or nothing when
    // it did not end normally within the time.
    std::optional<int> End(int signal) {
        kill(pid_, signal);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        status_ = status;
        Await("\x01", std::chrono::seconds(1)); // whatever it said last
        if (!WIFEXITED(status)) {
            return std::nullopt;
        }
        return WEXITSTATUS(status);
    }
    const std::string& Said() const { return said_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::optional<int> status_;
    std::string said_;
};

class KernelRestartTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_EQ(network.Failure(), "");
    }
    // One run of Ostrel: started, its first pass awaited, `during` done while
    // it runs, then SIGTERM. Returns what it said.
    template <typename During = void (*)()>
    std::string Run(
        const std::string& boot, During during = [] {}) {
        TOstrel ostrel(network.nsA, folder.Path(), boot);
        EXPECT_TRUE(ostrel.Await("ostrel: platform")) << ostrel.Said();
        during();
        EXPECT_EQ(ostrel.End(SIGTERM), 0) << ostrel.Said();
        return ostrel.Said();
    }
    std::uint64_t Send(std::uint64_t bytes) {
        const std::uint64_t before = network.Counter(network.nsA, network.ifA, "rx_bytes");
        EXPECT_GT(
            network.SendUdp(network.nsB, network.nsA, network.addressB, network.addressA, bytes),
            bytes / 2);
        return network.Counter(network.nsA, network.ifA, "rx_bytes") - before;
    }
    // What the store holds of the veth end, in.
    std::uint64_t StoredIn() {
        TUsageStore store(folder / "usage.sqlite");
        store.Open();
        for (const TStoredInterface& stored : store.Interfaces()) {
            if (stored.Name == network.ifA) {
                return StoredTotal(store, stored.Identity).In;
            }
        }
        ADD_FAILURE() << "the store does not know " << network.ifA;
        return 0;
    }
    void MakeTheVethAgain() {
        ASSERT_EQ(TestNetwork::Ip("-n " + network.nsA + " link del " + network.ifA), 0);
        const std::string steps[] = {
            "link add " + network.ifA + " netns " + network.nsA + " type veth peer name " +
                network.ifB + " netns " + network.nsB,
            "-n " + network.nsA + " addr add " + network.addressA + "/30 dev " + network.ifA,
            "-n " + network.nsB + " addr add " + network.addressB + "/30 dev " + network.ifB,
            "-n " + network.nsA + " link set " + network.ifA + " up",
            "-n " + network.nsB + " link set " + network.ifB + " up",
        };
        for (const std::string& step : steps) {
            ASSERT_EQ(TestNetwork::Ip(step), 0) << step;
        }
    }

    // Headers and the ARP the test's own traffic causes.
    static constexpr std::uint64_t Slack = 64 * 1024;
    TestNetwork network;
    TTempFolder folder;
};

TEST_F(KernelRestartTest, WhatFlowedWhileClosedIsCountedAtTheNextStart) {
    Run("ostrel-test-boot-1");
    const std::uint64_t first = StoredIn();
    EXPECT_LT(first, Slack);
    const std::uint64_t whileClosed = Send(3'000'000);
    const std::string said = Run("ostrel-test-boot-1");
    EXPECT_NE(said.find("usage while not watched"), std::string::npos) << said;
    const std::uint64_t stored = StoredIn();
    EXPECT_GE(stored, first + whileClosed);
    EXPECT_LT(stored, first + whileClosed + Slack);
}

TEST_F(KernelRestartTest, ACounterOfAnotherBootCountsNothing) {
    Run("ostrel-test-boot-1");
    const std::uint64_t first = StoredIn();
    Send(3'000'000);
    const std::string said = Run("ostrel-test-boot-2");
    EXPECT_NE(said.find("another boot"), std::string::npos) << said;
    EXPECT_LT(StoredIn(), first + Slack);
}

TEST_F(KernelRestartTest, AVethMadeAgainWhileClosedCountsNothingFromTheOldCounters) {
    std::uint64_t counted = 0;
    Run("ostrel-test-boot-1", [&] {
        counted = Send(1'000'000);
        // Two passes take it in.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    const std::uint64_t first = StoredIn();
    EXPECT_GE(first, counted);
    MakeTheVethAgain();
    // The new counters pass the old ones, as growth a link could carry.
    const std::uint64_t since = Send(3'000'000);
    ASSERT_GT(network.Counter(network.nsA, network.ifA, "rx_bytes"), first);
    ASSERT_GT(since, 2 * counted);
    const std::string said = Run("ostrel-test-boot-1");
    EXPECT_NE(said.find("new index"), std::string::npos) << said;
    EXPECT_LT(StoredIn(), first + Slack);
}

TEST_F(KernelRestartTest, SigtermAfterTrafficLeavesItStored) {
    std::uint64_t sent = 0;
    const std::string said = Run("ostrel-test-boot-1", [&] {
        sent = Send(2'000'000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    EXPECT_NE(said.find("closing on SIGTERM"), std::string::npos) << said;
    EXPECT_GE(StoredIn(), sent);
}

} // namespace
