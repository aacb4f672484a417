// Two network namespaces of the test's own, joined by a veth pair, for tests
// that watch real traffic. Traffic only ever crosses this pair: the
// addresses exist nowhere else. Everything is deleted again on destruction.
//
// Needs root and iproute2; Available() says why not when it cannot be had.
#pragma once

#include <cstdint>
#include <string>

class TestNetwork {
public:
    TestNetwork();
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Empty when the network is up, else the reason it could not be made.
    const std::string& Failure() const { return failure_; }

    // GTest helper: skip outside CI when we are not root; fail under CI.
    static std::string SkipReason();

    std::string nsA, nsB;           // namespace names
    std::string ifA = "ostrel-a";   // veth end in nsA
    std::string ifB = "ostrel-b";   // veth end in nsB
    std::string addressA, addressB; // dotted IPv4 of each end

    // Moves the calling thread into a namespace for its lifetime.
    class Enter {
    public:
        explicit Enter(const std::string& ns);
        ~Enter();
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;

    private:
        int previous_;
    };

    // Sends `bytes` of UDP payload in datagrams of at most `datagram` bytes
    // from inside `fromNs` to `toAddress` and waits until a receiver inside
    // `toNs` has read them all. Returns the bytes received.
    std::uint64_t SendUdp(const std::string& fromNs, const std::string& toNs,
                          const std::string& fromAddress, const std::string& toAddress,
                          std::uint64_t bytes, std::size_t datagram = 1400);

    // /sys/class/net/<ifName>/statistics/<counter> read inside `ns`.
    std::uint64_t Counter(const std::string& ns, const std::string& ifName,
                          const std::string& counter);
    // The ifindex of an interface inside `ns`.
    std::uint32_t IfIndex(const std::string& ns, const std::string& ifName);

    // Runs `ip` with the arguments, words split at blanks, its output
    // discarded; returns its exit status (RunProgram.h).
    static int Ip(const std::string& arguments);

private:
    std::string failure_;
};
