// The running kernel as a TKernelSource: rtnetlink dumps through libmnl,
// link speed through the ethtool ioctl, and the calling thread's network
// namespace from /proc.
#pragma once

#include "NetlinkTables.h"

namespace ostrel::rtnl {

TKernelSource KernelSource();

TDumpStatus DumpKernelLinks(std::vector<TLinkInfo>& links);
TDumpStatus DumpKernelAddresses(std::vector<TAddressInfo>& addresses);
std::optional<std::uint32_t> KernelLinkSpeedMbps(const std::string& name);
std::uint64_t CurrentNetworkNamespace();

} // namespace ostrel::rtnl
