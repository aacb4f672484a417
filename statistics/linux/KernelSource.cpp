#include "KernelSource.h"

#include <libmnl/libmnl.h>
#include <linux/ethtool.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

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
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::uint32_t NextSequence() {
    static std::atomic<std::uint32_t> sequence{static_cast<std::uint32_t>(time(nullptr))};
    return ++sequence;
}

template <typename FamilyHeader, typename Record>
TDumpStatus Dump(std::uint16_t type, const FamilyHeader& familyHeader,
                 TMessageParse (*parse)(const nlmsghdr*, Record&), std::vector<Record>& records) {
    // A netlink socket answers for the network namespace its creator was in.
    // One socket per dump follows the calling thread into whatever namespace
    // it is in now, with nothing to track, and a dump abandoned half way (an
    // interrupted one) leaves no replies behind for the next. Open, bind and
    // close add three cheap system calls to the dump's own send and receives.
    const std::unique_ptr<mnl_socket, TSocketCloser> socket(
        mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC));
    if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        return TDumpStatus::Failed;
    }

    alignas(nlmsghdr) std::byte request[MNL_NLMSG_HDRLEN + MNL_ALIGN(sizeof(FamilyHeader))] = {};
    nlmsghdr* header = mnl_nlmsg_put_header(request);
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = NextSequence();
    void* family = mnl_nlmsg_put_extra_header(header, sizeof(FamilyHeader));
    std::memcpy(family, &familyHeader, sizeof(FamilyHeader));
    if (mnl_socket_sendto(socket.get(), header, header->nlmsg_len) < 0) {
        return TDumpStatus::Failed;
    }

    const std::uint32_t sequence = header->nlmsg_seq;
    const std::uint32_t portId = mnl_socket_get_portid(socket.get());
    const auto onMessage = [&](const nlmsghdr* message) {
        Record record;
        const TMessageParse result = parse(message, record);
        if (result == TMessageParse::Parsed) {
            records.push_back(std::move(record));
        }
        return result;
    };
    std::vector<std::uint32_t> buffer(kReceiveBufferSize / sizeof(std::uint32_t));
    for (;;) {
        const ssize_t received =
            mnl_socket_recvfrom(socket.get(), buffer.data(), buffer.size() * sizeof buffer[0]);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return TDumpStatus::Failed;
        }
        const std::span<const std::byte> datagram(reinterpret_cast<const std::byte*>(buffer.data()),
                                                  static_cast<std::size_t>(received));
        const TDumpStatus status = ParseDump(datagram, sequence, portId, onMessage);
        if (status != TDumpStatus::More) {
            return status;
        }
    }
}

} // namespace

TDumpStatus DumpKernelLinks(std::vector<TLinkInfo>& links) {
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    return Dump(RTM_GETLINK, header, &ParseLinkMessage, links);
}

TDumpStatus DumpKernelAddresses(std::vector<TAddressInfo>& addresses) {
    ifaddrmsg header{};
    header.ifa_family = AF_INET;
    return Dump(RTM_GETADDR, header, &ParseAddressMessage, addresses);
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
    // Namespaces are per thread; /proc/self would name the main thread's.
    struct stat status {};
    if (stat("/proc/thread-self/ns/net", &status) == 0 || stat("/proc/self/ns/net", &status) == 0) {
        return static_cast<std::uint64_t>(status.st_ino);
    }
    return 0;
}

TKernelSource KernelSource() {
    return {&DumpKernelLinks, &DumpKernelAddresses, &KernelLinkSpeedMbps, &CurrentNetworkNamespace};
}

} // namespace ostrel::rtnl
