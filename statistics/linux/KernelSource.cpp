#include "KernelSource.h"

#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/ethtool.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace ostrel::rtnl {

namespace {

// Big enough for the largest datagram the kernel builds for a dump (it sizes
// them after the reader's buffer, up to 32 KiB); a truncated datagram fails
// the dump rather than losing links.
constexpr std::size_t kReceiveBufferSize = 64 * 1024;

struct TSocketCloser {
    void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
    ~TFileDescriptor() { reset(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

std::uint32_t NextSequence() {
    static std::atomic<std::uint32_t> sequence{static_cast<std::uint32_t>(time(nullptr))};
    return ++sequence;
}

using TSocket = std::unique_ptr<mnl_socket, TSocketCloser>;

TSocket OpenSocket(unsigned groups, int flags) {
    TSocket socket(mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC | flags));
    if (socket && mnl_socket_bind(socket.get(), groups, MNL_SOCKET_AUTOPID) < 0) {
        socket.reset();
    }
    return socket;
}

using TReceiveBuffer = std::vector<std::uint32_t>;

template <typename FamilyHeader, typename Record>
TDumpStatus Dump(mnl_socket* socket, TReceiveBuffer& buffer, std::uint16_t type,
                 const FamilyHeader& familyHeader, TMessageParse (*parse)(const nlmsghdr*, Record&),
                 std::vector<Record>& records) {
    alignas(nlmsghdr) std::byte request[MNL_NLMSG_HDRLEN + MNL_ALIGN(sizeof(FamilyHeader))] = {};
    nlmsghdr* header = mnl_nlmsg_put_header(request);
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = NextSequence();
    void* family = mnl_nlmsg_put_extra_header(header, sizeof(FamilyHeader));
    std::memcpy(family, &familyHeader, sizeof(FamilyHeader));
    if (mnl_socket_sendto(socket, header, header->nlmsg_len) < 0) {
        return TDumpStatus::Failed;
    }

    buffer.resize(kReceiveBufferSize / sizeof(std::uint32_t));
    const auto receive = [socket, &buffer]() -> std::optional<std::span<const std::byte>> {
        for (;;) {
            const ssize_t received =
                mnl_socket_recvfrom(socket, buffer.data(), buffer.size() * sizeof buffer[0]);
            if (received < 0 && errno == EINTR) {
                continue;
            }
            if (received <= 0) {
                return std::nullopt;
            }
            return std::span<const std::byte>(reinterpret_cast<const std::byte*>(buffer.data()),
                                              static_cast<std::size_t>(received));
        }
    };
    return CollectDump(receive, header->nlmsg_seq, mnl_socket_get_portid(socket), parse, records);
}

// One socket per dump: it answers for the namespace the calling thread is in
// now, and a dump abandoned half way leaves no replies behind for the next.
template <typename FamilyHeader, typename Record>
TDumpStatus DumpOnce(std::uint16_t type, const FamilyHeader& familyHeader,
                     TMessageParse (*parse)(const nlmsghdr*, Record&),
                     std::vector<Record>& records) {
    const TSocket socket = OpenSocket(0, 0);
    if (!socket) {
        return TDumpStatus::Failed;
    }
    TReceiveBuffer buffer;
    return Dump(socket.get(), buffer, type, familyHeader, parse, records);
}

ifinfomsg LinkRequest() {
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    return header;
}

// Only the 64-bit counters of each link.
if_stats_msg StatsRequest() {
    if_stats_msg header{};
    header.family = AF_UNSPEC;
    header.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    return header;
}

ifaddrmsg AddressRequest(std::uint8_t family) {
    ifaddrmsg header{};
    header.ifa_family = family;
    return header;
}

// The calling thread's own /proc/<pid>/task/<tid>/ns, opened once per thread
// (and again in a forked child, whose thread is another task).
class TNamespaceDirectory {
public:
    int Get(pid_t process) {
        if (fd_.get() < 0 || process != process_) {
            fd_.reset(open("/proc/thread-self/ns", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            process_ = process;
        }
        return fd_.get();
    }

private:
    TFileDescriptor fd_;
    pid_t process_ = 0;
};

// Namespaces are per thread; /proc/self would name the main thread's.
// Reading the link ("net:[4026531840]") through a directory kept open costs a
// fraction of a stat() of the whole path, which matters when every new
// record's address lookup asks.
std::uint64_t ThreadNamespace(pid_t process) {
    thread_local TNamespaceDirectory directory;
    const int fd = directory.Get(process);
    char link[64];
    const ssize_t length = fd >= 0 ? readlinkat(fd, "net", link, sizeof link - 1) : -1;
    if (length > 0) {
        link[length] = '\0';
        const char* digits = std::strchr(link, '[');
        if (digits != nullptr) {
            return std::strtoull(digits + 1, nullptr, 10);
        }
    }
    struct stat status {};
    if (stat("/proc/thread-self/ns/net", &status) == 0 || stat("/proc/self/ns/net", &status) == 0) {
        return static_cast<std::uint64_t>(status.st_ino);
    }
    return 0;
}

// A netlink socket answers for the network namespace its creator was in, and
// a forked child shares its parent's sockets. So the sockets are kept only
// while the calling process and its thread's namespace stay what they were
// when they were opened.
struct TSocketOwner {
    pid_t process = 0;
    std::uint64_t space = 0;
    bool operator==(const TSocketOwner&) const = default;
};

TSocketOwner CurrentOwner() {
    const pid_t process = getpid();
    return {process, ThreadNamespace(process)};
}

// A socket subscribed to the notifications of one kind of change. Armed and
// drained before a dump, it tells afterwards whether the table can still be
// as that dump found it. The kernel queues a change's notification before
// the call that made the change returns, so nothing slips past; a receive
// queue that overflowed (ENOBUFS: notifications were lost) counts as a
// change too.
class TChangeWatch {
public:
    explicit TChangeWatch(unsigned groups) : groups_(groups) {}

    void BeforeDump(TReceiveBuffer& buffer) {
        dumped_ = false;
        if (!socket_) {
            socket_ = OpenSocket(groups_, SOCK_NONBLOCK);
        }
        if (!socket_) {
            return;
        }
        buffer.resize(kReceiveBufferSize / sizeof(std::uint32_t));
        // Bounded: under a storm of changes the dump goes ahead, and what
        // is left marks the table as changed again.
        for (int i = 0; i < 64; ++i) {
            const ssize_t received = recv(mnl_socket_get_fd(socket_.get()), buffer.data(),
                                          buffer.size() * sizeof buffer[0], MSG_DONTWAIT);
            if (received < 0 && errno != ENOBUFS && errno != EINTR) {
                return;
            }
        }
    }

    void AfterDump(TDumpStatus status) { dumped_ = status == TDumpStatus::Done && socket_; }

    bool Unchanged() {
        if (!dumped_) {
            return false;
        }
        char byte = 0;
        const ssize_t received =
            recv(mnl_socket_get_fd(socket_.get()), &byte, sizeof byte, MSG_PEEK | MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        dumped_ = false;
        return false;
    }

    void Close() {
        socket_.reset();
        dumped_ = false;
    }

private:
    unsigned groups_;
    TSocket socket_;
    bool dumped_ = false;
};

// The kernel source of one TNetlinkTables: a socket kept for its dumps, and
// watches on link and IPv4 address changes.
class TKernelSession {
public:
    TDumpStatus DumpLinks(std::vector<TLinkInfo>& links) {
        return WatchedDump(links_, RTM_GETLINK, LinkRequest(), &ParseLinkMessage, links);
    }

    TDumpStatus DumpStats(std::vector<TLinkStats>& stats) {
        Follow(CurrentOwner());
        if (!links_.Unchanged()) {
            return TDumpStatus::Failed;
        }
        return DumpOn(RTM_GETSTATS, StatsRequest(), &ParseStatsMessage, stats);
    }

    TDumpStatus DumpAddresses(std::vector<TAddressInfo>& addresses) {
        return WatchedDump(addresses_, RTM_GETADDR, AddressRequest(AF_INET), &ParseAddressMessage,
                           addresses);
    }

    TDumpStatus DumpUnicast(std::vector<TUnicastAddressInfo>& addresses) {
        return WatchedDump(unicast_, RTM_GETADDR, AddressRequest(AF_UNSPEC),
                           &ParseUnicastAddressMessage, addresses);
    }

    bool UnicastUnchanged() {
        Follow(CurrentOwner());
        return unicast_.Unchanged();
    }

    // The namespace the last dump ran in: what its indexes and names refer to.
    std::uint64_t DumpedSpace() const {
        return owner_.process != 0 ? owner_.space : CurrentNetworkNamespace();
    }

    bool AddressesUnchanged() {
        Follow(CurrentOwner());
        return addresses_.Unchanged();
    }

private:
    void Follow(const TSocketOwner& owner) {
        if (owner == owner_) {
            return;
        }
        // After a fork these are the parent's sockets too; closing our
        // descriptors leaves theirs open.
        dump_.reset();
        links_.Close();
        addresses_.Close();
        unicast_.Close();
        owner_ = owner;
    }

    // A dump of the table `watch` follows: armed before it, told afterwards
    // whether the dump was whole.
    template <typename FamilyHeader, typename Record>
    TDumpStatus WatchedDump(TChangeWatch& watch, std::uint16_t type, const FamilyHeader& request,
                            TMessageParse (*parse)(const nlmsghdr*, Record&),
                            std::vector<Record>& records) {
        Follow(CurrentOwner());
        watch.BeforeDump(buffer_);
        const TDumpStatus status = DumpOn(type, request, parse, records);
        watch.AfterDump(status);
        return status;
    }

    template <typename FamilyHeader, typename Record>
    TDumpStatus DumpOn(std::uint16_t type, const FamilyHeader& request,
                       TMessageParse (*parse)(const nlmsghdr*, Record&),
                       std::vector<Record>& records) {
        if (!dump_) {
            dump_ = OpenSocket(0, 0);
            if (!dump_) {
                return TDumpStatus::Failed;
            }
        }
        const TDumpStatus status = Dump(dump_.get(), buffer_, type, request, parse, records);
        // Whatever is left of an unfinished dump must not reach the next one.
        if (status != TDumpStatus::Done) {
            dump_.reset();
        }
        return status;
    }

    TSocketOwner owner_;
    TSocket dump_;
    TChangeWatch links_{RTMGRP_LINK};
    TChangeWatch addresses_{RTMGRP_IPV4_IFADDR};
    TChangeWatch unicast_{RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR};
    TReceiveBuffer buffer_;
};

// The first line of a small file, without its line end; empty when it
// cannot be read.
std::string FirstLine(const std::string& path) {
    const TFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return {};
    }
    char text[256];
    const ssize_t length = read(fd.get(), text, sizeof text);
    if (length <= 0) {
        return {};
    }
    const std::string_view read(text, static_cast<std::size_t>(length));
    return std::string(read.substr(0, read.find('\n')));
}

// "02:00:5e:00:53:01", as sysfs writes a link's address.
std::string SysfsAddressText(const std::vector<std::uint8_t>& address) {
    std::string text;
    for (const std::uint8_t byte : address) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += text.empty() ? "" : ":";
        text += digits;
    }
    return text;
}

} // namespace

TDumpStatus DumpKernelLinks(std::vector<TLinkInfo>& links) {
    return DumpOnce(RTM_GETLINK, LinkRequest(), &ParseLinkMessage, links);
}

std::optional<std::uint32_t> KernelLinkSpeedMbps(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ) {
        return std::nullopt;
    }
    const TFileDescriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    ifreq request{};
    std::memcpy(request.ifr_name, name.data(), name.size());

    // ETHTOOL_GLINKSETTINGS takes a handshake: asked with no link mode
    // words, the kernel answers with the negated number it wants.
    constexpr std::size_t kMaxModeWords = 3 * 127;
    alignas(ethtool_link_settings)
        std::byte buffer[sizeof(ethtool_link_settings) + kMaxModeWords * sizeof(std::uint32_t)] =
            {};
    ethtool_link_settings settings{};
    settings.cmd = ETHTOOL_GLINKSETTINGS;
    std::memcpy(buffer, &settings, sizeof settings);
    request.ifr_data = reinterpret_cast<char*>(buffer);
    if (ioctl(fd.get(), SIOCETHTOOL, &request) == 0) {
        std::memcpy(&settings, buffer, sizeof settings);
        const std::int8_t words = settings.link_mode_masks_nwords;
        if (words < 0) {
            std::memset(buffer, 0, sizeof buffer);
            settings = {};
            settings.cmd = ETHTOOL_GLINKSETTINGS;
            settings.link_mode_masks_nwords = static_cast<std::int8_t>(-words);
            std::memcpy(buffer, &settings, sizeof settings);
            if (ioctl(fd.get(), SIOCETHTOOL, &request) == 0) {
                std::memcpy(&settings, buffer, sizeof settings);
                if (settings.link_mode_masks_nwords == -words) {
                    return settings.speed;
                }
            }
        }
    }

    // Drivers older than the link settings call only know ETHTOOL_GSET.
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    request.ifr_data = reinterpret_cast<char*>(&command);
    if (ioctl(fd.get(), SIOCETHTOOL, &request) == 0) {
        return (std::uint32_t{command.speed_hi} << 16) | command.speed;
    }
    return std::nullopt;
}

std::uint64_t CurrentNetworkNamespace() {
    return ThreadNamespace(getpid());
}

TLinkKind SysfsLinkKind(const std::string& sysfsRoot, const TLinkInfo& link) {
    // A name that could climb out of the folder is no name of an interface.
    if (link.name.empty() || link.name == "." || link.name == ".." ||
        link.name.find('/') != std::string::npos) {
        return {};
    }
    const std::string entry = sysfsRoot + "/class/net/" + link.name;
    char target[PATH_MAX];
    const ssize_t length = readlink(entry.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    target[length] = '\0';
    if (FirstLine(entry + "/ifindex") != std::to_string(link.index) ||
        FirstLine(entry + "/address") != SysfsAddressText(link.hardwareAddress)) {
        return {};
    }
    TLinkKind kind;
    kind.hardware = std::strstr(target, "/devices/virtual/net/") == nullptr;
    struct stat status {};
    kind.wireless = stat((entry + "/wireless").c_str(), &status) == 0 ||
                    stat((entry + "/phy80211").c_str(), &status) == 0;
    return kind;
}

TLinkKind LinkKind(const std::string& sysfsRoot, const TLinkInfo& link, bool kernelNamesParents) {
    if (!kernelNamesParents) {
        return SysfsLinkKind(sysfsRoot, link);
    }
    if (link.parentDevice.empty()) {
        return {};
    }
    return {true, SysfsLinkKind(sysfsRoot, link).wireless};
}

bool KernelNamesParentDevices() {
    utsname names{};
    if (uname(&names) != 0) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(names.release, "%u.%u", &major, &minor) != 2) {
        return false;
    }
    return major > 5 || (major == 5 && minor >= 16);
}

TKernelSource KernelSource(std::string sysfsRoot) {
    const auto session = std::make_shared<TKernelSession>();
    return {
        [session](std::vector<TLinkInfo>& links) { return session->DumpLinks(links); },
        [session](std::vector<TAddressInfo>& addresses) {
            return session->DumpAddresses(addresses);
        },
        &KernelLinkSpeedMbps,
        [session] { return session->DumpedSpace(); },
        [session] { return session->AddressesUnchanged(); },
        [session](std::vector<TLinkStats>& stats) { return session->DumpStats(stats); },
        [root = std::move(sysfsRoot), namesParents = KernelNamesParentDevices()](
            const TLinkInfo& link) { return LinkKind(root, link, namesParents); },
        [session](std::vector<TUnicastAddressInfo>& addresses) {
            return session->DumpUnicast(addresses);
        },
        [session] { return session->UnicastUnchanged(); },
    };
}

} // namespace ostrel::rtnl
