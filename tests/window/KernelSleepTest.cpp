// The window process stopped for several seconds under steady traffic, as a
// machine that sleeps would be: once it runs again, its first pass shows the
// traffic per second, not the whole stopped span in one second, and its
// duration has kept wall time.
#include "TestNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the real window process in a network namespace, feeds it steady UDP, stops it with signals
// and checks the figures it prints afterwards. TWindowProcess forks the program and turns its
// piped output into TLine values stamped with the time they were taken; TSteadyStream keeps
// traffic flowing on two threads meanwhile. The test waits for a first record, learns the usual
// rate from the running stream, then stops and continues the process. Rate and duration are both
// judged against the steady clock of the test, which goes on while the process is stopped.
struct TLine {
    Clock::time_point at;
    std::string text;
    std::uint64_t elapsed = 0, inPerSec = 0, totalIn = 0;
    bool hasRecord = false;
};

// The window process inside a namespace, its output read line by line.
class TWindowProcess {
public:
    TWindowProcess(const std::string& ns, std::uint32_t index) {
        int fds[2];
        // Both ends close on exec. The copy that dup2 puts on the child's standard output does not
        // carry that flag, so it alone stays open in the program.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // setns moves just the forked child, so the test's own thread stays in its namespace.
            // If this or the exec fails, the child exits and the parent sees the end of the pipe
            // as an empty result from Next.
            const int space = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (space < 0 || setns(space, CLONE_NEWNET) != 0) {
                _exit(126);
            }
            dup2(fds[1], STDOUT_FILENO);
            const std::string argument = std::to_string(index);
            execl(OSTREL_WINDOW_PROCESS, OSTREL_WINDOW_PROCESS, argument.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // While the parent held a write end, read would never report the end of output after the
        // child has gone.
        close(fds[1]);
        out_ = fds[0];
    }
    // waitpid reaps the child, so no zombie outlives the object. The check on pid_ matters because
    // kill takes -1 as every process the caller may signal.
    ~TWindowProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    TWindowProcess(const TWindowProcess&) = delete;
    TWindowProcess& operator=(const TWindowProcess&) = delete;

    bool Started() const { return pid_ > 0 && out_ >= 0; }
    // Call it only once Started() has returned true, for the same reason as in the destructor.
    void Signal(int signal) const { kill(pid_, signal); }

    // The next line, or nothing within `wait`.
    std::optional<TLine> Next(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        // The deadline is fixed once, so output arriving in small pieces cannot stretch the wait.
        const Clock::time_point until = Clock::now() + wait;
        for (;;) {
            // A read may bring half a line or several. Complete lines already in buffer_ are
            // handed out before the pipe is touched again, and an unfinished one stays for the
            // next round.
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                TLine line;
                line.at = Clock::now();
                line.text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                std::istringstream fields(line.text);
                // A line that does not begin with three numbers is still returned, with hasRecord
                // false, so the caller decides whether to wait for another.
                line.hasRecord =
                    static_cast<bool>(fields >> line.elapsed >> line.inPerSec >> line.totalIn);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd ready{out_, POLLIN, 0};
            // The remaining time is checked first because poll takes a negative timeout as
            // endless.
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// UDP at a steady rate from one end of the pair to a receiver at the other.
class TSteadyStream {
public:
    TSteadyStream(TestNetwork& network) {
        {
            // A socket belongs to the namespace its thread was in when it was created and stays
            // there. The two threads can therefore use these sockets without entering a namespace
            // themselves.
            TestNetwork::Enter inA(network.nsA);
            receiver_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local = At(network.addressA);
            bind(receiver_, reinterpret_cast<sockaddr*>(&local), sizeof local);
            // recv gives up after 200 ms, so the draining thread notices stop_ even when nothing
            // arrives.
            timeval timeout{0, 200'000};
            setsockopt(receiver_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        }
        {
            TestNetwork::Enter inB(network.nsB);
            sender_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        }
        // Set before the threads start, and only read afterwards, so it needs no lock.
        target_ = At(network.addressA);
        drain_ = std::thread([this] {
            std::vector<char> buffer(65536);
            while (!stop_) {
                recv(receiver_, buffer.data(), buffer.size(), 0);
            }
        });
        send_ = std::thread([this] {
            const std::vector<char> payload(1400, 'x');
            auto next = Clock::now();
            while (!stop_) {
                // 64 datagrams every 10 ms: about 9 MB a second.
                for (int i = 0; i < 64; ++i) {
                    sendto(sender_, payload.data(), payload.size(), 0,
                           reinterpret_cast<const sockaddr*>(&target_), sizeof target_);
                }
                // The next time is counted from the planned one, not from now, so a late round is
                // caught up and the average rate holds: 64 × 1400 octets × 100 rounds is 8.96 MB a
                // second.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~TSteadyStream() {
        // The flag comes first, then the joins, then the closing, so neither thread ever uses a
        // descriptor that is already closed.
        stop_ = true;
        send_.join();
        drain_.join();
        close(sender_);
        close(receiver_);
    }

private:
    static sockaddr_in At(const std::string& address) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(42100);
        inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        return at;
    }
    int receiver_ = -1, sender_ = -1;
    sockaddr_in target_{};
    std::atomic<bool> stop_{false};
    std::thread drain_, send_;
};

TEST(WindowOnTheKernel, AStoppedWindowResumesWithTrueFiguresAndDuration) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);

    TWindowProcess window(network.nsA, index);
    ASSERT_TRUE(window.Started());
    std::optional<TLine> first;
    // Early lines may come before the interface has a record, so up to five are taken until one
    // has figures.
    for (int i = 0; i < 5 && !(first && first->hasRecord); ++i) {
        first = window.Next();
    }
    ASSERT_TRUE(first && first->hasRecord) << "the window never listed the veth end";

    // Declared after the window and the network, so it is destroyed first: sending ends before the
    // process is killed and the network is taken down.
    const TSteadyStream stream(network);
    std::vector<std::uint64_t> steady;
    for (int i = 0; i < 4; ++i) {
        const std::optional<TLine> line = window.Next();
        ASSERT_TRUE(line && line->hasRecord);
        if (i > 0) { // the first may hold part of a second
            steady.push_back(line->inPerSec);
        }
    }
    // Three rates remain, and the middle one is index 3 / 2 = 1, so a single uneven second does
    // not set the yardstick.
    std::sort(steady.begin(), steady.end());
    const std::uint64_t rate = steady[steady.size() / 2];
    ASSERT_GT(rate, 1'000'000u) << "the stream did not reach the window";

    window.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    window.Signal(SIGCONT);

    const std::optional<TLine> resumed = window.Next();
    ASSERT_TRUE(resumed && resumed->hasRecord);
    std::optional<TLine> last;
    for (int i = 0; i < 2; ++i) {
        last = window.Next();
        ASSERT_TRUE(last && last->hasRecord);
    }

    // Stopped, the span was one pass; it holds about seven seconds of octets.
    EXPECT_GT(resumed->inPerSec, rate / 2) << resumed->text;
    // At 9 MB a second the limits are 4.5 and 13.5 MB. Seven seconds of octets shown as one second
    // would be about 63 MB and fail here.
    EXPECT_LT(resumed->inPerSec, rate * 3 / 2) << resumed->text;
    const double wall = std::chrono::duration<double>(last->at - first->at).count();
    const double counted = static_cast<double>(last->elapsed - first->elapsed);
    // A duration that missed the six stopped seconds would fall well outside the two allowed for
    // whole seconds and the delay in reading lines.
    EXPECT_NEAR(counted, wall, 2.0) << "duration " << counted << " s over " << wall << " s";
}

} // namespace
