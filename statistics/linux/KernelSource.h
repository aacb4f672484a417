// The running kernel as a TKernelSource: rtnetlink dumps through libmnl,
// link speed through the ethtool ioctl, and the calling thread's network
// namespace from /proc.
//
// KernelSource() keeps one netlink socket for its dumps and two subscribed
// to link changes (RTNLGRP_LINK) and IPv4 address changes
// (RTNLGRP_IPV4_IFADDR), so that it can tell when a table is still as its
// last dump found it. The kernel queues a change's notification before the
// call that made the change returns, so a change is never missed; a full
// queue (ENOBUFS) counts as a change. The sockets are dropped and opened
// anew when the calling thread has moved to another network namespace or
// the process has forked. Link counters change without notifications; they
// come from RTM_GETSTATS dumps, which carry nothing else.
#pragma once

#include "NetlinkTables.h"

namespace ostrel::rtnl {

TKernelSource KernelSource();

// Single dumps on a socket of their own, for the namespace the calling thread
// is in.
TDumpStatus DumpKernelLinks(std::vector<TLinkInfo>& links);
TDumpStatus DumpKernelAddresses(std::vector<TAddressInfo>& addresses);
std::optional<std::uint32_t> KernelLinkSpeedMbps(const std::string& name);
std::uint64_t CurrentNetworkNamespace();

} // namespace ostrel::rtnl
