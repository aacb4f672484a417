// GetIfTable, GetIpAddrTable, GetIfTable2 and GetUnicastIpAddressTable for
// Linux, with the IP Helper library's signatures and size protocol, read from
// rtnetlink, ethtool and sysfs. The sort flag orders interfaces by index and
// addresses in ascending address order; without it rows come in the kernel's
// order.
#pragma once

#include "IPHLPAPI.h"

DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL sort);
DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort);
DWORD GetIfTable2(PMIB_IF_TABLE2* table);
DWORD GetUnicastIpAddressTable(ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE* table);
void FreeMibTable(void* memory);
