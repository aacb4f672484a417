// The running kernel as a TKernelSource: rtnetlink dumps through libmnl,
// link speed through the ethtool ioctl, the kind of a link from sysfs, and
// the calling thread's network namespace from /proc. A source answers for
// the namespace the calling thread is in; it can tell when the links or the
// addresses are still as its last dump found them, and then asks only for
// the counters.
#pragma once

#include "NetlinkTables.h"

#include <string>

namespace ostrel::rtnl {

// `sysfsRoot` is where sysfs is mounted ("/sys"); tests point it at a folder
// laid out the same way.
TKernelSource KernelSource(std::string sysfsRoot = "/sys");

// The kind of `link` from <sysfsRoot>/class/net/<name>: hardware unless its
// device sits under devices/virtual/net/, Wi-Fi when it has a "wireless" or
// "phy80211" entry.
//
// sysfs shows the interfaces of the network namespace that mounted it, not
// those of the calling thread's: a thread that moved into another namespace
// (setns, as the tests and benchmarks do) finds the first namespace's
// entries there. So an entry is believed only when its ifindex and address
// are the link's own; otherwise the answer is "not hardware, not Wi-Fi".
TLinkKind SysfsLinkKind(const std::string& sysfsRoot, const TLinkInfo& link);

// The kind the backend gives a link. A kernel that names parent devices
// (IFLA_PARENT_DEV_NAME, Linux 5.16 on) says in any namespace whether a
// device is behind the link, and sysfs is asked only whether that device is
// Wi-Fi; with an older kernel sysfs answers both. In a foreign namespace
// sysfs has nothing to say, so Wi-Fi there reads as Ethernet, and with an
// older kernel every link there reads as virtual.
TLinkKind LinkKind(const std::string& sysfsRoot, const TLinkInfo& link, bool kernelNamesParents);

// Whether the running kernel sends IFLA_PARENT_DEV_NAME.
bool KernelNamesParentDevices();

// One link dump on a socket of its own, for the namespace the calling thread
// is in.
TDumpStatus DumpKernelLinks(std::vector<TLinkInfo>& links);
std::optional<std::uint32_t> KernelLinkSpeedMbps(const std::string& name);
std::uint64_t CurrentNetworkNamespace();

} // namespace ostrel::rtnl
