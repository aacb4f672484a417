// The running kernel as a TKernelSource: rtnetlink dumps through libmnl,
// link speed through the ethtool ioctl, and the calling thread's network
// namespace from /proc. A source answers for the namespace the calling
// thread is in; it can tell when the links or the IPv4 addresses are still
// as its last dump found them, and then asks only for the counters.
#pragma once

#include "NetlinkTables.h"

namespace ostrel::rtnl {

TKernelSource KernelSource();

// One link dump on a socket of its own, for the namespace the calling thread
// is in.
TDumpStatus DumpKernelLinks(std::vector<TLinkInfo>& links);
std::optional<std::uint32_t> KernelLinkSpeedMbps(const std::string& name);
std::uint64_t CurrentNetworkNamespace();

} // namespace ostrel::rtnl
