/*
 * Gives the calling thread a private network namespace and reshapes it by two routes. Bulk device
 * work is written as text for one `ip -batch` child, while address and alias changes are
 * hand-built rtnetlink messages that share a send-and-acknowledge helper. Both routes act on the
 * caller's current namespace, so they must run on the thread that constructed the object. Resize
 * starts from the count it stored last and adds or removes devices only at the top of the
 * numbering.
 */
#include "BenchNetwork.h"

#include "RunProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Sends one rtnetlink request that asks for an acknowledgement, and waits
// for it; `change` names the request in what is thrown.
void SendAcknowledged(const nlmsghdr& request, const std::string& change) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        Fail("netlink socket");
    }
    // The header must be the first member of the whole message, because nlmsg_len also counts the
    // payload and send reads that many bytes from the header's address.
    if (send(fd, &request, request.nlmsg_len, 0) < 0) {
        close(fd);
        Fail("netlink send");
    }
    alignas(nlmsghdr) char answer[1024];
    const ssize_t received = recv(fd, answer, sizeof answer, 0);
    close(fd);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    // A failed recv gives -1, which this test rejects too; the signed cast keeps -1 from comparing
    // as a huge unsigned number.
    if (received < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) ||
        header->nlmsg_type != NLMSG_ERROR) {
        throw std::runtime_error("no acknowledgement of " + change);
    }
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
    // An acknowledgement is itself an NLMSG_ERROR message with code 0. A refusal carries a
    // negative errno, so -EPERM becomes EPERM for Fail to print.
    if (error->error != 0) {
        errno = -error->error;
        Fail(change);
    }
}

// One RTM_NEWADDR or RTM_DELADDR on loopback.
void ChangeLoopbackAddress(std::uint16_t type, const char* dotted) {
    struct {
        nlmsghdr header;
        ifaddrmsg address;
        alignas(NLMSG_ALIGNTO) char attributes[64];
    } request{};
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags =
        NLM_F_REQUEST | NLM_F_ACK | (type == RTM_NEWADDR ? NLM_F_CREATE : 0);
    request.header.nlmsg_seq = 1;
    request.address.ifa_family = AF_INET;
    request.address.ifa_prefixlen = 32;
    request.address.ifa_index = 1; // loopback is 1 in every namespace
    std::uint32_t value = 0;
    inet_pton(AF_INET, dotted, &value);
    std::size_t length = NLMSG_LENGTH(sizeof(ifaddrmsg));
    // Each attribute takes 8 bytes, 4 of header and 4 of address, so the length grows from 24 to
    // 32 to 40.
    for (const std::uint16_t attributeType : {IFA_LOCAL, IFA_ADDRESS}) {
        auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + length);
        attribute->rta_type = attributeType;
        attribute->rta_len = RTA_LENGTH(sizeof value);
        std::memcpy(RTA_DATA(attribute), &value, sizeof value);
        length += RTA_ALIGN(attribute->rta_len);
    }
    request.header.nlmsg_len = static_cast<std::uint32_t>(length);
    SendAcknowledged(request.header, "an address change on lo");
}

// Sets loopback's alias to "lo", which changes nothing a row shows, but the
// kernel announces it as a link change.
void AnnounceLoopbackChange() {
    struct {
        nlmsghdr header;
        ifinfomsg link;
        alignas(NLMSG_ALIGNTO) char attributes[16];
    } request{};
    request.header.nlmsg_type = RTM_NEWLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.header.nlmsg_seq = 1;
    request.link.ifi_family = AF_UNSPEC;
    request.link.ifi_index = 1;
    auto* attribute = reinterpret_cast<rtattr*>(request.attributes);
    attribute->rta_type = IFLA_IFALIAS;
    // RTA_LENGTH(2) is 6 and leaves out the padding, which only the message's total counts: 32 + 8
    // = 40 bytes.
    attribute->rta_len = RTA_LENGTH(2);
    std::memcpy(RTA_DATA(attribute), "lo", 2);
    request.header.nlmsg_len =
        static_cast<std::uint32_t>(NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(attribute->rta_len));
    SendAcknowledged(request.header, "setting loopback's alias");
}

} // namespace

TBenchNetwork::TBenchNetwork() {
    // Network namespaces belong to threads, and plain "self" would name the main thread's. The
    // open descriptor is what the destructor hands to setns.
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
        Fail("open /proc/thread-self/ns/net");
    }
    if (unshare(CLONE_NEWNET) != 0) {
        close(original_);
        Fail("unshare(CLONE_NEWNET) (needs root)");
    }
    // A new namespace's loopback is down and has no address. IPv6 is off so
    // that nothing in here changes on its own while we measure.
    RunBatch("link set lo up\n");
    // "all" covers the interfaces that exist now, "default" the ones Resize creates later.
    for (const char* setting :
         {"net.ipv6.conf.all.disable_ipv6=1", "net.ipv6.conf.default.disable_ipv6=1"}) {
        RunProgram({"sysctl", "-qw", setting}, TDiscard::Output);
    }
}

TBenchNetwork::~TBenchNetwork() {
    if (original_ >= 0) {
        setns(original_, CLONE_NEWNET);
        close(original_);
    }
}

std::string TBenchNetwork::DeviceName(int i) {
    return "ob" + std::to_string(i);
}

// 10.201.0.0/16 exists only inside this namespace; nothing is ever sent.
std::string TBenchNetwork::AddressOf(int i) {
    return "10.201." + std::to_string(i >> 8) + "." + std::to_string(i & 0xFF) + "/16";
}

int TBenchNetwork::AddressedLinks() const {
    // Loopback plus the odd-numbered devices below links_: with 4 links those are ob1 and ob3, so
    // 1 + 4 / 2 = 3.
    return 1 + links_ / 2;
}

void TBenchNetwork::RunBatch(const std::string& commands) {
    if (RunProgram({"ip", "-batch", "-"}, TDiscard::Output, commands) != 0) {
        throw std::runtime_error("ip -batch failed on:\n" + commands.substr(0, 200));
    }
}

void TBenchNetwork::Resize(int links) {
    if (links < 1) {
        links = 1;
    }
    std::string commands;
    // Number 0 stands for loopback, so names start at ob1. Going from 3 to 5 links adds ob3, with
    // an address, and ob4; going back deletes ob4, then ob3.
    for (int i = links_; i < links; ++i) {
        const std::string name = DeviceName(i);
        commands += "link add " + name + " type ifb\n";
        commands += "link set " + name + " up\n";
        if (i % 2 == 1) {
            commands += "address add " + AddressOf(i) + " dev " + name + "\n";
        }
    }
    for (int i = links_ - 1; i >= links; --i) {
        commands += "link delete " + DeviceName(i) + "\n";
    }
    if (!commands.empty()) {
        RunBatch(commands);
    }
    links_ = links;
}

void TBenchNetwork::AnnounceChanges() {
    ChangeLoopbackAddress(RTM_NEWADDR, "10.254.254.254");
    ChangeLoopbackAddress(RTM_DELADDR, "10.254.254.254");
    AnnounceLoopbackChange();
}
