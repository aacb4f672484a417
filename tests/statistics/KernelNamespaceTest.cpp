// The readers against a real kernel: two network namespaces of the test's
// own joined by a veth pair, traffic sent across, and every figure checked
// against what sysfs says inside the same namespace.
#include "IPHelper.h"
#include "RunProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// Eight datagrams of 1000 bytes make 8000 bytes, the total that the test expects back. With 28
// bytes of UDP and IP headers each datagram stays below a veth's default MTU of 1500, so none is
// split into fragments.
constexpr int kDatagrams = 8;
constexpr std::size_t kPayload = 1000;
constexpr std::uint16_t kPort = 40123;

// Only the exact text "true" counts. An unset variable gives a null pointer, which has to be ruled
// out before the string_view is built from it.
bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += (text.empty() ? "" : " ") + argument;
    }
    return text;
}

// Network namespaces created through iproute2, deleted with everything in
// them when this goes out of scope, whatever happened in between.
class TNamespaces {
public:
    // Not copyable, because a copy would hold the same names and delete the same namespaces a
    // second time.
    TNamespaces() = default;
    TNamespaces(const TNamespaces&) = delete;
    TNamespaces& operator=(const TNamespaces&) = delete;
    ~TNamespaces() {
        for (const std::string& name : names_) {
            RunProgram({"ip", "netns", "delete", name});
        }
    }
    bool Add(const std::string& name) {
        if (RunProgram({"ip", "netns", "add", name}) != 0) {
            return false;
        }
        // The name is kept only after ip has created the namespace, so the destructor does not
        // delete one that was already there under the same name.
        names_.push_back(name);
        return true;
    }

private:
    std::vector<std::string> names_;
};

struct TEnd {
    std::string space;
    std::string link;
    std::string mac;
    std::string address;
    std::string ipv4Text;
};

// What one namespace looked like at one moment: sysfs first, then the
// readers, with nothing sending in between.
struct TView {
    TMIBIfArray interfaces;
    TMibIPAddrArray addresses;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint32_t index = 0;
    std::uint32_t mtu = 0;
    std::int64_t speedMbps = -1;
    std::string mac;
};

// An empty error means that the measurement ran through; otherwise the other members keep their
// defaults. Element i of before and after belongs to element i of the ends passed in.
struct TReport {
    std::string error;
    TView before[2];
    TView after[2];
    std::uint64_t bytesReceived = 0;
};

// The child's report travels through a pipe as plain bytes.
class TWire {
public:
    // Raw bytes are enough here because writer and reader are the same program on both sides of a
    // fork, with the same type layouts. The assertion keeps out types that hold pointers, which
    // would mean nothing in the other process.
    template <typename T> void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const char*>(&value);
        data_.append(bytes, sizeof value);
    }
    // The element count goes first as 64 bits, so that the reader knows how many elements to take
    // before the next field starts.
    template <typename T> void PutVector(const std::vector<T>& values) {
        Put<std::uint64_t>(values.size());
        for (const T& value : values) {
            Put(value);
        }
    }
    void PutString(const std::string& text) {
        Put<std::uint64_t>(text.size());
        data_ += text;
    }
    // For a TView this overload wins over the template, whose assertion would reject the vectors
    // and the string. GetView must read the fields in exactly this order: nothing in the data
    // names a field, so two swapped fields of equal size would go unnoticed.
    void Put(const TView& view) {
        PutVector(view.interfaces);
        PutVector(view.addresses);
        Put(view.rxBytes);
        Put(view.txBytes);
        Put(view.index);
        Put(view.mtu);
        Put(view.speedMbps);
        PutString(view.mac);
    }

    explicit TWire(std::string data = {}) : data_(std::move(data)) {}
    const std::string& Data() const { return data_; }

    // Copied out with memcpy rather than read through a cast pointer, because strings of odd
    // length before it can leave the value at an unaligned offset.
    template <typename T> T Get() {
        T value;
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return value;
    }
    template <typename T> std::vector<T> GetVector() {
        std::vector<T> values(Get<std::uint64_t>());
        for (T& value : values) {
            value = Get<T>();
        }
        return values;
    }
    std::string GetString() {
        // The length is read in a statement of its own, since both this read and the Take after it
        // move the read position.
        const auto length = Get<std::uint64_t>();
        return std::string(Take(length), length);
    }
    TView GetView() {
        TView view;
        view.interfaces = GetVector<MIB_IFROW>();
        view.addresses = GetVector<MIB_IPADDRROW>();
        view.rxBytes = Get<std::uint64_t>();
        view.txBytes = Get<std::uint64_t>();
        view.index = Get<std::uint32_t>();
        view.mtu = Get<std::uint32_t>();
        view.speedMbps = Get<std::int64_t>();
        view.mac = GetString();
        return view;
    }

private:
    const char* Take(std::size_t length) {
        // read_ never passes the end, so the subtraction cannot wrap, whereas read_ + length could
        // for a huge length. A child that stopped writing halfway is noticed here, and
        // MeasureInChild turns the exception into the report's error.
        if (length > data_.size() - read_) {
            throw std::runtime_error("the child's report is cut short");
        }
        const char* at = data_.data() + read_;
        read_ += length;
        return at;
    }

    std::string data_;
    std::size_t read_ = 0;
};

// The message takes errno as it stands at the call, so this suits only failed calls that set it.
// Other failures throw a runtime_error of their own.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string ReadLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    // This fails for a file that cannot be opened, for an empty one, and for one whose read the
    // kernel refuses. Look relies on the last case for links without a speed.
    if (!std::getline(file, line)) {
        throw std::runtime_error("cannot read " + path);
    }
    return line;
}

// Moves the calling process into a namespace and mounts a sysfs that shows
// that namespace's devices (sysfs shows those of whoever mounted it).
void Enter(const std::string& space) {
    // iproute2 keeps a handle to each named namespace under /run/netns. The descriptor is needed
    // only for setns; once joined, the process stays in the namespace after it is closed.
    const int fd = open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open /run/netns/" + space);
    }
    const int joined = setns(fd, CLONE_NEWNET);
    close(fd);
    if (joined != 0) {
        Fail("setns " + space);
    }
    // Mounting the sysfs already on top again is refused; take it off first.
    umount2("/sys", MNT_DETACH);
    // This has to come after setns, or the new sysfs would show the devices of the namespace just
    // left. It also relies on Measure having made the mounts private, since it would otherwise
    // replace /sys for the whole machine.
    if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        Fail("mount sysfs for " + space);
    }
}

// Leaves the process in the namespace of this end. The caller must see to it that no traffic is
// under way, because the counters from sysfs and those in the tables are read one after the other
// and are later expected to move by the same amount.
TView Look(const TEnd& end) {
    Enter(end.space);
    const std::string device = "/sys/class/net/" + end.link + "/";
    TView view;
    view.rxBytes = std::stoull(ReadLine(device + "statistics/rx_bytes"));
    view.txBytes = std::stoull(ReadLine(device + "statistics/tx_bytes"));
    view.index = static_cast<std::uint32_t>(std::stoul(ReadLine(device + "ifindex")));
    view.mtu = static_cast<std::uint32_t>(std::stoul(ReadLine(device + "mtu")));
    view.mac = ReadLine(device + "address");
    // Speed is the one figure that may be absent. A missing file, a refused read and text that is
    // no number all end as -1, while a failure in any other file ends the whole measurement.
    try {
        view.speedMbps = std::stoll(ReadLine(device + "speed"));
    } catch (const std::exception&) {
        view.speedMbps = -1; // the driver has no speed to tell
    }
    ReadInterfaceTable(view.interfaces);
    ReadAddressTable(view.addresses);
    return view;
}

// With an empty peer the socket is bound to the end's own address and receives; otherwise it is
// connected to the peer, so that send needs no address. A socket stays in the namespace it was
// created in, which is why Enter comes first and why later calls of Enter do not disturb it. The
// caller closes the descriptor.
int UdpSocket(const TEnd& end, const std::string& peer) {
    Enter(end.space);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    inet_pton(AF_INET, peer.empty() ? end.address.c_str() : peer.c_str(), &address.sin_addr);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer.empty() ? bind(fd, raw, sizeof address) : connect(fd, raw, sizeof address)) != 0) {
        Fail("bind or connect in " + end.space);
    }
    return fd;
}

bool Readable(int fd, int milliseconds) {
    pollfd wait{fd, POLLIN, 0};
    // One descriptor is watched, so 1 means that something is there. A timeout gives 0 and an
    // error -1, and both read as false.
    return poll(&wait, 1, milliseconds) == 1;
}

// Runs inside the forked child.
TReport Measure(const TEnd (&ends)[2]) {
    // This must come before the first Enter, which UdpSocket calls. A new mount namespace alone is
    // not enough: where mounts are shared, changes to /sys would still spread back to the original
    // one, so the whole tree is made private too.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        Fail("private mount namespace");
    }
    // The receiver is bound before anything is sent. A datagram to a port nobody listens on would
    // be answered with an ICMP error, which a connected sender gets back as a failed call.
    const int receiver = UdpSocket(ends[1], "");
    const int sender = UdpSocket(ends[0], ends[1].address);

    // A link just set up drops what it is given until the kernel has
    // activated its queue; wait for one datagram to get through, then let
    // the path go quiet.
    char buffer[kPayload] = {};
    bool through = false;
    // At most 100 tries of 50 ms, so about five seconds. The result of send is ignored because
    // losses are expected at this stage.
    for (int attempt = 0; attempt < 100 && !through; ++attempt) {
        send(sender, "warm-up", 7, 0);
        through = Readable(receiver, 50);
    }
    if (!through) {
        throw std::runtime_error("no datagram got across the veth pair");
    }
    // Reads until 200 ms pass in silence. A late warm-up datagram would otherwise be taken for one
    // of the eight and add 7 bytes instead of 1000, and it could still move the counters after the
    // first look.
    while (Readable(receiver, 200)) {
        recv(receiver, buffer, sizeof buffer, 0);
    }

    TReport report;
    // Both ends are looked at before the first measured datagram leaves. The process is then in
    // the second namespace, yet the sender still sends from the first.
    for (int i = 0; i < 2; ++i) {
        report.before[i] = Look(ends[i]);
    }
    std::memset(buffer, 0x5A, sizeof buffer);
    for (int i = 0; i < kDatagrams; ++i) {
        if (send(sender, buffer, kPayload, 0) != static_cast<ssize_t>(kPayload)) {
            Fail("send");
        }
    }
    for (int i = 0; i < kDatagrams; ++i) {
        if (!Readable(receiver, 5000)) {
            throw std::runtime_error("datagram " + std::to_string(i) + " did not arrive");
        }
        const ssize_t received = recv(receiver, buffer, sizeof buffer, 0);
        // A failed recv adds nothing, so it shows up in the test as a total below 8000.
        report.bytesReceived += received > 0 ? static_cast<std::uint64_t>(received) : 0;
    }
    // Only after all eight have been received, so that the counters of both ends already include
    // them.
    for (int i = 0; i < 2; ++i) {
        report.after[i] = Look(ends[i]);
    }
    close(sender);
    close(receiver);
    return report;
}

TReport Failure(const std::string& what) {
    TReport report;
    report.error = what + ": " + std::strerror(errno);
    return report;
}

// The work is done in a child because joining namespaces and mounting over /sys changes the
// process itself, and the test process must stay where it is. The child leaves through _exit, so
// no destructors run in it; the TNamespaces object it inherited would otherwise delete the
// namespaces while the parent still uses them.
TReport MeasureInChild(const TEnd (&ends)[2]) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return Failure("pipe");
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        TWire wire;
        try {
            const TReport report = Measure(ends);
            // The error text comes first, because the parent reads it first and goes on to the
            // views only when it is empty.
            wire.PutString("");
            for (const TView& view : report.before) {
                wire.Put(view);
            }
            for (const TView& view : report.after) {
                wire.Put(view);
            }
            wire.Put(report.bytesReceived);
        } catch (const std::exception& failure) {
            // Starts again with an empty wire, so that the message is the first thing the parent
            // reads, whatever had been put before.
            wire = TWire();
            wire.PutString(failure.what());
        }
        const std::string& data = wire.Data();
        for (std::size_t sent = 0; sent < data.size();) {
            // A pipe may accept only part of the data, so the loop goes on from where the last
            // write stopped. Giving up leaves the parent with a short report, which Take detects.
            const ssize_t n = write(pipeEnds[1], data.data() + sent, data.size() - sent);
            if (n <= 0) {
                _exit(2);
            }
            sent += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    // The parent has to close its own copy of the write end, or read would never report the end of
    // the data and the loop below would hang.
    close(pipeEnds[1]);
    std::string data;
    char chunk[4096];
    // The pipe is emptied before waitpid. Waiting first could block both sides for good once the
    // report is larger than the pipe holds. An interrupted read gives -1, which is appended as
    // zero bytes and tried again.
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno != EINTR) {
            break;
        }
        data.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    } else {
        return Failure("fork");
    }

    TReport report;
    try {
        TWire wire(std::move(data));
        report.error = wire.GetString();
        if (report.error.empty()) {
            for (TView& view : report.before) {
                view = wire.GetView();
            }
            for (TView& view : report.after) {
                view = wire.GetView();
            }
            report.bytesReceived = wire.Get<std::uint64_t>();
        }
    } catch (const std::exception& failure) {
        report.error = failure.what();
    }
    return report;
}

// The pointer leads into rows, so it is valid only as long as that vector lives unchanged. Null
// means that no row has the index.
const MIB_IFROW* RowOf(const TMIBIfArray& rows, std::uint32_t index) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [index](const MIB_IFROW& row) { return row.dwIndex == index; });
    return found == rows.end() ? nullptr : &*found;
}

std::string Description(const MIB_IFROW& row) {
    // dwDescrLen counts the terminating zero, so "lo" has length 3 and two characters are taken.
    return std::string(reinterpret_cast<const char*>(row.bDescr),
                       std::min<std::size_t>(row.dwDescrLen, MAXLEN_IFDESCR) - 1);
}

// "02:0a:d5:00:00:01" as the readers show it.
std::string SysfsMacText(const std::string& sysfs) {
    BYTE bytes[MAXLEN_PHYSADDR] = {};
    DWORD length = 0;
    // Each byte takes two hex digits and a colon, hence the step of 3. The 17 characters of the
    // example are read at 0, 3, 6, 9, 12 and 15 and give 6 bytes.
    for (std::size_t at = 0; at < sysfs.size() && length < MAXLEN_PHYSADDR; at += 3) {
        bytes[length++] = static_cast<BYTE>(std::stoul(sysfs.substr(at, 2), nullptr, 16));
    }
    return MacAddressText(bytes, length);
}

DWORD ExpectedSpeed(std::int64_t mbps) {
    if (mbps <= 0) {
        return 0;
    }
    // The row holds bits per second in 32 bits. 1000 Mb/s gives 1,000,000,000, but 10000 Mb/s
    // gives 10,000,000,000 and is capped at 4,294,967,295. The product is formed in 64 bits, so
    // that it can be compared before it is narrowed.
    return static_cast<DWORD>(std::min<std::int64_t>(mbps * 1'000'000, 0xFFFFFFFF));
}

bool DisableIpv6(const std::string& space) {
    // Left on, IPv6 would send its own packets (DAD, router solicitations)
    // at random moments during the measurement.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            _exit(1);
        }
        // /proc/sys/net shows the namespace of the process that opens it, hence the setns above.
        // "all" reaches the lo that already exists, and "default" is what the veth ends start
        // with, so this has to run before they are added.
        for (const char* path : {"/proc/sys/net/ipv6/conf/all/disable_ipv6",
                                 "/proc/sys/net/ipv6/conf/default/disable_ipv6"}) {
            std::ofstream(path) << "1\n";
        }
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(KernelTables, ListTheVethEndsAndCountTheirTraffic) {
    if (geteuid() != 0 && !InCi()) {
        GTEST_SKIP() << "needs root to create network namespaces and a veth pair; "
                        "under CI=true this test must run";
    }
    // Under CI=true a missing privilege is a failure rather than a skip, so the test cannot
    // silently stop running there.
    ASSERT_EQ(geteuid(), 0u) << "CI=true, but not running as root";
    ASSERT_EQ(RunProgram({"ip", "-V"}), 0) << "iproute2's ip is needed";

    // The process id keeps runs at the same time apart. Even with seven digits, "ovA" and the id
    // make 10 characters, within the 15 that Linux allows for an interface name.
    const std::string id = std::to_string(getpid());
    const TEnd ends[2] = {
        {"ostrelA" + id, "ovA" + id, "02:0a:d5:00:00:01", "10.213.0.1", " 10.213.  0.  1"},
        {"ostrelB" + id, "ovB" + id, "02:0a:d5:00:00:02", "10.213.0.2", " 10.213.  0.  2"},
    };
    TNamespaces spaces;
    for (const TEnd& end : ends) {
        ASSERT_TRUE(spaces.Add(end.space)) << "ip netns add " << end.space;
        ASSERT_TRUE(DisableIpv6(end.space)) << end.space;
    }
    std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "add", ends[0].link, "address", ends[0].mac, "netns", ends[0].space, "type",
         "veth", "peer", "name", ends[1].link, "address", ends[1].mac, "netns", ends[1].space},
    };
    for (int i = 0; i < 2; ++i) {
        const TEnd& end = ends[i];
        const TEnd& peer = ends[1 - i];
        setup.push_back(
            {"ip", "-n", end.space, "address", "add", end.address + "/30", "dev", end.link});
        setup.push_back({"ip", "-n", end.space, "link", "set", "lo", "up"});
        setup.push_back({"ip", "-n", end.space, "link", "set", end.link, "up"});
        // No ARP during the measurement.
        setup.push_back({"ip", "-n", end.space, "neigh", "replace", peer.address, "lladdr",
                         peer.mac, "dev", end.link, "nud", "permanent"});
    }
    for (const std::vector<std::string>& command : setup) {
        ASSERT_EQ(RunProgram(command), 0) << Joined(command);
    }

    const TReport report = MeasureInChild(ends);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.bytesReceived, kDatagrams * kPayload);

    for (int i = 0; i < 2; ++i) {
        const TEnd& end = ends[i];
        SCOPED_TRACE(end.space);
        const TView& before = report.before[i];
        const TView& after = report.after[i];
        EXPECT_EQ(before.mac, end.mac);

        const MIB_IFROW* row = RowOf(before.interfaces, before.index);
        ASSERT_NE(row, nullptr) << end.link << " is not listed under its index " << before.index;
        EXPECT_EQ(Description(*row), end.link);
        EXPECT_EQ(MacAddressText(row->bPhysAddr, row->dwPhysAddrLen), SysfsMacText(before.mac));
        EXPECT_EQ(row->dwMtu, before.mtu);
        EXPECT_EQ(row->dwSpeed, ExpectedSpeed(before.speedMbps));

        const auto lo = std::find_if(before.interfaces.begin(), before.interfaces.end(),
                                     [](const MIB_IFROW& r) { return Description(r) == "lo"; });
        ASSERT_NE(lo, before.interfaces.end()) << "lo is not listed";
        EXPECT_EQ(lo->dwType, 24u);
        EXPECT_EQ(MacAddressText(lo->bPhysAddr, lo->dwPhysAddrLen), "00-00-00-00-00-00");

        std::vector<std::string> addressesOfEnd;
        std::vector<std::string> addressesOfLo;
        for (const MIB_IPADDRROW& address : before.addresses) {
            if (address.dwIndex == before.index) {
                addressesOfEnd.push_back(IPv4Text(address.dwAddr));
            }
            if (address.dwIndex == lo->dwIndex) {
                addressesOfLo.push_back(IPv4Text(address.dwAddr));
            }
        }
        // The whole lists are compared, so an extra or repeated address fails as much as a missing
        // one.
        EXPECT_EQ(addressesOfEnd, std::vector<std::string>{end.ipv4Text});
        EXPECT_EQ(addressesOfLo, std::vector<std::string>{"127.  0.  0.  1"});
        EXPECT_TRUE(std::is_sorted(before.addresses.begin(), before.addresses.end(),
                                   [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
                                       return ntohl(a.dwAddr) < ntohl(b.dwAddr);
                                   }));

        const MIB_IFROW* moved = RowOf(after.interfaces, before.index);
        ASSERT_NE(moved, nullptr);
        // The table counters have 32 bits and may wrap between the two looks, so both differences
        // are taken modulo 2^32. From 0xFFFFFF00 to 0x100 gives 0x200, the 512 bytes that were
        // really counted.
        const auto sysfsIn = static_cast<DWORD>(after.rxBytes - before.rxBytes);
        const auto sysfsOut = static_cast<DWORD>(after.txBytes - before.txBytes);
        EXPECT_EQ(static_cast<DWORD>(moved->dwInOctets - row->dwInOctets), sysfsIn);
        EXPECT_EQ(static_cast<DWORD>(moved->dwOutOctets - row->dwOutOctets), sysfsOut);
        // The datagrams themselves, headers aside, crossed this end.
        EXPECT_GE(i == 0 ? sysfsOut : sysfsIn, kDatagrams * kPayload);
    }
}

} // namespace
