// GetIfTable and GetIpAddrTable for Linux, with the IP Helper library's
// signatures and size protocol, read from rtnetlink and ethtool. The sort
// flag orders interfaces by index and addresses in ascending address order;
// without it rows come in the kernel's order.
#pragma once

#include "IPHLPAPI.h"

DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL sort);
DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort);
DWORD GetIfTable2(PMIB_IF_TABLE2* table);
void FreeMibTable(void* memory);
