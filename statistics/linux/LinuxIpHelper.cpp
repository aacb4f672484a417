#include "LinuxIpHelper.h"

#include "IPHelper.h"
#include "KernelSource.h"

namespace {

// One per thread: the snapshot a size call leaves is for the same thread's
// fill call, and a thread may sit in a network namespace of its own.
ostrel::rtnl::TNetlinkTables& Tables() {
    thread_local ostrel::rtnl::TNetlinkTables tables(ostrel::rtnl::KernelSource());
    return tables;
}

} // namespace

DWORD GetIfTable(PMIB_IFTABLE table, ULONG* size, BOOL sort) {
    return Tables().GetIfTable(table, size, sort);
}

DWORD GetIpAddrTable(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort) {
    return Tables().GetIpAddrTable(table, size, sort);
}

DWORD GetIfTable2(PMIB_IF_TABLE2* table) {
    return Tables().GetIfTable2(table);
}

DWORD GetUnicastIpAddressTable(ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE* table) {
    return Tables().GetUnicastIpAddressTable(family, table);
}

void FreeMibTable(void* memory) {
    ostrel::rtnl::TNetlinkTables::FreeMibTable(memory);
}

// No address watch: the tables above already answer from their last dump
// while rtnetlink tells of no change.
TIpHelperPlatform SystemIpHelperPlatform() {
    return {&::GetIfTable,   &::GetIpAddrTable,           &::GetIfTable2,
            &::FreeMibTable, &::GetUnicastIpAddressTable, {}};
}
