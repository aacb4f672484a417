// The system's only contact with the operating system's network statistics.
//
// The readers never fail towards the caller: on any failure the caller's
// array is left as it was, so callers pass a fresh, empty array and look at
// its length afterwards. A reader's temporary buffer is freed before it
// returns, on every path.
#pragma once

#include "IPHLPAPI.h"
#include "ScopedSeam.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

void ReadInterfaceTable(TMIBIfArray& rows);
void ReadAddressTable(TMibIPAddrArray& rows);
// The interface table with 64-bit counters and speeds, in the platform's own
// order; the same contract as the readers above.
void ReadInterfaceTable2(TMIBIfRow2Array& rows);
// Every IPv4 and IPv6 unicast address of every interface, in the platform's
// own order; the same contract.
void ReadUnicastAddressTable(TMibUnicastAddressArray& rows);

// "00-1A-2B-3C-4D-5E"; "00-00-00-00-00-00" for no valid bytes. At most the
// 8 bytes of the row's field are read, whatever `length` says.
std::string MacAddressText(const BYTE (&address)[MAXLEN_PHYSADDR], DWORD length);

// The link speed of a MIB_IF_ROW2 in bits per second: the faster of its two
// directions, 0 when the platform does not know it.
std::uint64_t LinkSpeed(const MIB_IF_ROW2& row);

// A text of UTF-16 units, up to its terminating zero or the end of the
// field, as UTF-8; a unit that is no character becomes U+FFFD.
std::string Utf8Text(const WCHAR* text, std::size_t capacity);

// A name of the interface that stays the same across restarts of the program
// and of the machine, for what is kept about it: "guid:{…}" where the
// platform gives interfaces GUIDs (Windows), else "mac:…" with its permanent
// hardware address where it has one, else "name:…" with its name.
std::string InterfaceIdentity(const MIB_IF_ROW2& row);

// Each octet in "%3u." form, so the text is always 15 characters:
// " 10.  0.  0.  1". `address` is in network byte order, as in dwAddr.
std::string IPv4Text(DWORD address);

// An IPv6 address in its shortest form (RFC 5952): lower-case digits, the
// longest run of two or more zero groups (the first of equal runs) as "::",
// and an IPv4-mapped address as "::ffff:192.0.2.1".
std::string IPv6Text(const UCHAR (&address)[16]);

// A unicast row's address and on-link prefix as "192.0.2.1/24" or
// "2001:db8::1/64"; empty for a family other than AF_INET and AF_INET6.
std::string UnicastAddressText(const MIB_UNICASTIPADDRESS_ROW& row);

// What an interface is, as far as the row tells.
enum class TInterfaceKind {
    Ethernet, // hardware Ethernet
    Wireless, // IEEE 802.11
    Loopback,
    Virtual, // no hardware behind it: bridges, veth, virtual adapters
    Tunnel,
    Other // see the row's Type
};
// Loopback and tunnel go by their type, then Wi-Fi; of the rest, whatever
// has no hardware behind it is virtual.
TInterfaceKind InterfaceKind(const MIB_IF_ROW2& row);
bool IsVirtualInterface(const MIB_IF_ROW2& row);

// The seam to the operating system: the two table functions with the
// platform's size protocol (ERROR_INSUFFICIENT_BUFFER and the needed size
// when no or too small a buffer is given, NO_ERROR and the table when it
// fits, any other code when no table can be had), and GetIfTable2, which
// allocates the table itself (NO_ERROR and a table that FreeMibTable
// releases, or any other code and no table), and GetUnicastIpAddressTable,
// likewise, for one address family or AF_UNSPEC for all.
//
// WatchAddressChanges, where the platform has it, calls `changed` (from any
// thread) after every change to the addresses of any interface, until the
// function it returns is called; that one returns only when no call of
// `changed` is running or to come. It returns an empty function when no
// watch can be had. While a watch runs, ReadAddressTable and
// ReadUnicastAddressTable serve the rows they last read until `changed` is
// called; without one they ask the platform on every read.
struct TIpHelperPlatform {
    std::function<DWORD(PMIB_IFTABLE table, ULONG* size, BOOL sort)> GetIfTable;
    std::function<DWORD(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort)> GetIpAddrTable;
    std::function<DWORD(PMIB_IF_TABLE2* table)> GetIfTable2;
    std::function<void(void* memory)> FreeMibTable;
    std::function<DWORD(ADDRESS_FAMILY family, PMIB_UNICASTIPADDRESS_TABLE* table)>
        GetUnicastIpAddressTable{};
    std::function<std::function<void()>(std::function<void()> changed)> WatchAddressChanges{};
};

// The backend of the operating system this build targets.
TIpHelperPlatform SystemIpHelperPlatform();

// Puts `platform` in place for the readers and returns the one it replaces;
// tests use it to script the tables. The replaced platform's watch is
// stopped and the rows it kept are dropped; `platform`'s watch is started.
TIpHelperPlatform SetIpHelperPlatform(TIpHelperPlatform platform);

using TIpHelperPlatformScope = TScopedSeam<TIpHelperPlatform, &SetIpHelperPlatform>;
