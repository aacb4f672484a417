// A network namespace of the benchmark's own, holding loopback and as many
// ifb devices as a benchmark asks for; every other one carries an IPv4
// address, and so does loopback.
//
// The namespace is made with unshare() on the calling thread, so it is
// bound to nothing in /run/netns: the kernel deletes it, devices and all,
// when the process ends, however it ends. Commands that shape it run as
// child processes, which start in the calling thread's namespace.
//
// Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and iproute2.
#pragma once

#include <cstdint>
#include <string>

class TBenchNetwork {
public:
    // Moves the calling thread into a new network namespace; throws when
    // that cannot be done.
    TBenchNetwork();
    // Moves the thread back; the namespace goes with its last user.
    ~TBenchNetwork();
    TBenchNetwork(const TBenchNetwork&) = delete;
    TBenchNetwork& operator=(const TBenchNetwork&) = delete;

    // Makes the namespace hold exactly `links` links, loopback included.
    void Resize(int links);
    int Links() const { return links_; }
    // How many of the links carry an IPv4 address.
    int AddressedLinks() const;

    // Adds and deletes one address on loopback and sets loopback's alias to
    // "lo", through rtnetlink: address and link notifications as real
    // changes send them, and nothing that a row shows changes. A reader that
    // keeps tables while nothing changes has to read them afresh after this.
    void AnnounceChanges();

private:
    static std::string DeviceName(int i);
    static std::string AddressOf(int i);
    static void RunBatch(const std::string& commands);

    int original_ = -1;
    int links_ = 1;
};
