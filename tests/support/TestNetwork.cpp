/*
 * Builds two network namespaces joined by a veth pair by running ip commands, then sends UDP
 * across the pair and reads interface figures back. The constructor runs its steps in order and
 * stops at the first that fails, leaving the reason in failure_, so callers look at Failure()
 * before using the network. Sockets are made while the thread is inside the right namespace,
 * whereas sysfs is read through a child process. The destructor asks for both namespaces to be
 * deleted, however far construction got.
 */
#include "TestNetwork.h"

#include "RunProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An empty name means the calling thread's current namespace. The path goes through thread-self
// because setns moves one thread, not the process. The caller owns the descriptor.
int OpenNamespace(const std::string& ns) {
    const std::string path = ns.empty() ? "/proc/thread-self/ns/net" : "/run/netns/" + ns;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open network namespace " + path);
    }
    return fd;
}

// A thread's own view of sysfs follows the namespace it mounted in, so read
// /sys/class/net through `ip netns exec`, which mounts the right one.
std::string ReadInNamespace(const std::string& ns, const std::string& path) {
    // The command passes through a shell unquoted, so ns and path must hold no blanks or shell
    // characters.
    const std::string command = "ip netns exec " + ns + " cat " + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed");
    }
    char buffer[256] = {};
    std::string text;
    // A line longer than the buffer arrives in pieces, which the appending joins again.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        text += buffer;
    }
    // The error text went to /dev/null, so a missing namespace or file shows only in this exit
    // status.
    if (pclose(pipe) != 0) {
        throw std::runtime_error("cannot read " + path + " in " + ns);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// Quotes have no meaning here: an argument that itself contains a blank cannot be passed.
int TestNetwork::Ip(const std::string& arguments) {
    std::vector<std::string> words = {"ip"};
    std::istringstream split(arguments);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    return RunProgram(std::move(words), TDiscard::OutputAndErrors);
}

std::string TestNetwork::SkipReason() {
    const char* ci = std::getenv("CI");
    // getenv gives null when CI is unset, so that is tested before a string is built. CI=1 does
    // not count, only the exact word true.
    const bool underCi = ci != nullptr && std::string(ci) == "true";
    if (geteuid() != 0 && !underCi) {
        return "needs root to make network namespaces; run as root or with CI=true";
    }
    return {};
}

TestNetwork::TestNetwork() {
    // The process id keeps test programs running side by side apart, the thread hash helps within
    // one process. Two networks alive on the same thread would get the same names, and the second
    // would fail at its first step.
    const std::string tag =
        std::to_string(getpid()) + "-" +
        std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 10000);
    nsA = "ostrel-a-" + tag;
    nsB = "ostrel-b-" + tag;
    // 10.213.0.0/30 lives only inside these two namespaces.
    addressA = "10.213.0.1";
    addressB = "10.213.0.2";
    // The order matters: namespaces before the link that is placed in them, and the link before
    // its addresses. Both ends are created directly inside their namespaces, so the fixed
    // interface names do not collide with those of another running test.
    const std::string steps[] = {
        "netns add " + nsA,
        "netns add " + nsB,
        "link add " + ifA + " netns " + nsA + " type veth peer name " + ifB + " netns " + nsB,
        "-n " + nsA + " addr add " + addressA + "/30 dev " + ifA,
        "-n " + nsB + " addr add " + addressB + "/30 dev " + ifB,
        "-n " + nsA + " link set lo up",
        "-n " + nsB + " link set lo up",
        "-n " + nsA + " link set " + ifA + " up",
        "-n " + nsB + " link set " + ifB + " up",
    };
    for (const std::string& step : steps) {
        if (Ip(step) != 0) {
            // Returning instead of throwing leaves a complete object, so the destructor still runs
            // and removes what was made.
            failure_ = "ip " + step + " failed";
            return;
        }
    }
    // No spontaneous IPv6 chatter on the pair: counters then move only with
    // the test's own traffic (and the ARP it causes).
    for (const std::string& ns : {nsA, nsB}) {
        // Without IPv6 in the kernel there is nothing to turn off.
        Ip("netns exec " + ns + " sysctl -qw net.ipv6.conf.all.disable_ipv6=1");
    }
}

// The veth pair goes away with its namespaces. After a partial construction a deletion may fail,
// which is ignored.
TestNetwork::~TestNetwork() {
    Ip("netns del " + nsA);
    Ip("netns del " + nsB);
}

// The current namespace is opened before setns, since afterwards the same path would name the new
// one.
TestNetwork::Enter::Enter(const std::string& ns) : previous_(OpenNamespace("")) {
    const int target = OpenNamespace(ns);
    const int result = setns(target, CLONE_NEWNET);
    // The thread's membership does not depend on this descriptor, so it can go whether or not
    // setns worked.
    close(target);
    if (result != 0) {
        // A constructor that throws gets no destructor call, so previous_ is closed by hand.
        close(previous_);
        throw std::runtime_error("setns into " + ns + " failed");
    }
}

// setns acts on the calling thread, so the object must die on the thread that made it, and nested
// ones in reverse order.
TestNetwork::Enter::~Enter() {
    setns(previous_, CLONE_NEWNET);
    close(previous_);
}

std::uint64_t TestNetwork::SendUdp(const std::string& fromNs, const std::string& toNs,
                                   const std::string& fromAddress, const std::string& toAddress,
                                   std::uint64_t bytes, std::size_t datagram) {
    constexpr std::uint16_t Port = 42000;
    std::uint64_t received = 0;
    int receiver = -1;
    {
        // A socket stays in the namespace it was created in. The receiver therefore keeps working
        // after this scope ends, and the reader thread needs no Enter of its own.
        Enter inTarget(toNs);
        receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int big = 8 << 20;
        setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        // One second without a datagram ends the reader, so lost packets cannot block the join for
        // good.
        timeval timeout{1, 0};
        setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(Port);
        inet_pton(AF_INET, toAddress.c_str(), &local.sin_addr);
        if (bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(receiver);
            throw std::runtime_error("bind failed");
        }
    }
    // The receiver is already bound, so datagrams sent before this thread first runs wait in the
    // socket's buffer.
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        while (received < bytes) {
            const ssize_t n = recv(receiver, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                break; // timed out: the rest was dropped
            }
            received += static_cast<std::uint64_t>(n);
        }
    });
    {
        Enter inSource(fromNs);
        const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, fromAddress.c_str(), &source.sin_addr);
        bind(sender, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(Port);
        inet_pton(AF_INET, toAddress.c_str(), &target.sin_addr);
        std::vector<char> payload(datagram, 'x');
        // With 3000 bytes and datagrams of 1400 the sizes are 1400, 1400 and 200. datagram must
        // not be zero, or sent would stand still.
        for (std::uint64_t sent = 0; sent < bytes;) {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(datagram, bytes - sent));
            if (sendto(sender, payload.data(), size, 0, reinterpret_cast<sockaddr*>(&target),
                       sizeof target) == static_cast<ssize_t>(size)) {
                sent += size;
            }
        }
        close(sender);
    }
    // The reader writes received without a lock; the join is what makes reading it below well
    // defined.
    reader.join();
    close(receiver);
    return received;
}

// stoull throws when the file's text does not start with a number.
std::uint64_t TestNetwork::Counter(const std::string& ns, const std::string& ifName,
                                   const std::string& counter) {
    return std::stoull(ReadInNamespace(ns, "/sys/class/net/" + ifName + "/statistics/" + counter));
}

std::uint32_t TestNetwork::IfIndex(const std::string& ns, const std::string& ifName) {
    return static_cast<std::uint32_t>(
        std::stoul(ReadInNamespace(ns, "/sys/class/net/" + ifName + "/ifindex")));
}
