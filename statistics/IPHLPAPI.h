// Interface and IPv4 address rows as the IP Helper library lays them out.
//
// The rows are kept whole, byte for byte, so the layout below must match the
// platform's exactly: every field the readers and the traffic record use sits
// at a fixed offset, checked at compile time. All integers are little-endian.
//
// On Windows the types, constants and the two table functions are the
// system's own; elsewhere this header defines the same names, and a backend
// provides GetIfTable and GetIpAddrTable with the library's protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(_WIN32)

// The build defines WIN32_LEAN_AND_MEAN and NOMINMAX for every user of this
// header: a windows.h included first would otherwise pull in the old
// winsock.h, and its min and max macros break std::min. iphlpapi.h needs
// winsock2.h before it.
#include <winsock2.h>

#include <iphlpapi.h>

#else

using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using WCHAR = char16_t;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

inline constexpr std::size_t MAX_INTERFACE_NAME_LEN = 256;
inline constexpr std::size_t MAXLEN_PHYSADDR = 8;
inline constexpr std::size_t MAXLEN_IFDESCR = 256;

struct MIB_IFROW {
    WCHAR wszName[MAX_INTERFACE_NAME_LEN];
    DWORD dwIndex;
    DWORD dwType;
    DWORD dwMtu;
    DWORD dwSpeed;
    DWORD dwPhysAddrLen;
    BYTE bPhysAddr[MAXLEN_PHYSADDR];
    DWORD dwAdminStatus;
    DWORD dwOperStatus;
    DWORD dwLastChange;
    DWORD dwInOctets;
    DWORD dwInUcastPkts;
    DWORD dwInNUcastPkts;
    DWORD dwInDiscards;
    DWORD dwInErrors;
    DWORD dwInUnknownProtos;
    DWORD dwOutOctets;
    DWORD dwOutUcastPkts;
    DWORD dwOutNUcastPkts;
    DWORD dwOutDiscards;
    DWORD dwOutErrors;
    DWORD dwOutQLen;
    DWORD dwDescrLen;
    BYTE bDescr[MAXLEN_IFDESCR];
};

struct MIB_IPADDRROW {
    DWORD dwAddr;
    DWORD dwIndex;
    DWORD dwMask;
    DWORD dwBCastAddr;
    DWORD dwReasmSize;
    WORD unused1;
    WORD wType;
};

// A table as the platform fills a buffer: the count, then that many rows.
struct MIB_IFTABLE {
    DWORD dwNumEntries;
    MIB_IFROW table[1];
};

struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[1];
};

using PMIB_IFTABLE = MIB_IFTABLE*;
using PMIB_IPADDRTABLE = MIB_IPADDRTABLE*;

#endif

using TMIBIfArray = std::vector<MIB_IFROW>;
using TMibIPAddrArray = std::vector<MIB_IPADDRROW>;

// DWORD is unsigned long on Windows and unsigned int elsewhere; 32 bits both.
static_assert(sizeof(DWORD) == 4 && sizeof(ULONG) == 4);

static_assert(sizeof(MIB_IFROW) == 860);
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, dwSpeed) == 524);
static_assert(offsetof(MIB_IFROW, dwPhysAddrLen) == 528);
static_assert(offsetof(MIB_IFROW, bPhysAddr) == 532);
static_assert(offsetof(MIB_IFROW, dwInOctets) == 552);
static_assert(offsetof(MIB_IFROW, dwOutOctets) == 576);
static_assert(offsetof(MIB_IFROW, dwDescrLen) == 600);
static_assert(offsetof(MIB_IFROW, bDescr) == 604);
static_assert(sizeof(MIB_IFROW::bPhysAddr) == MAXLEN_PHYSADDR && MAXLEN_PHYSADDR == 8);
static_assert(sizeof(MIB_IFROW::bDescr) == MAXLEN_IFDESCR && MAXLEN_IFDESCR == 256);

static_assert(sizeof(MIB_IPADDRROW) == 24);
static_assert(offsetof(MIB_IPADDRROW, dwAddr) == 0);
static_assert(offsetof(MIB_IPADDRROW, dwIndex) == 4);

static_assert(offsetof(MIB_IFTABLE, table) == 4);
static_assert(offsetof(MIB_IPADDRTABLE, table) == 4);
