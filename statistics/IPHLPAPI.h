// Interface and IPv4 address rows as the IP Helper library lays them out.
//
// The rows are kept whole, byte for byte, so the layout below must match the
// platform's exactly: every field the readers and the traffic record use sits
// at a fixed offset, checked at compile time. All integers are little-endian.
//
// MIB_IFROW carries 32-bit counters and a 32-bit speed; MIB_IF_ROW2, the
// library's newer interface row, carries them in 64 bits, with the names,
// identity and kind of the interface beside them.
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
// winsock2.h before it, and declares MIB_IF_ROW2 only after ws2ipdef.h.
#include <winsock2.h>
#include <ws2ipdef.h>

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

using UCHAR = std::uint8_t;
using ULONG64 = std::uint64_t;
using BOOLEAN = std::uint8_t;
using NET_IFINDEX = ULONG;

inline constexpr std::size_t IF_MAX_STRING_SIZE = 256;
inline constexpr std::size_t IF_MAX_PHYS_ADDRESS_LENGTH = 32;

union NET_LUID {
    ULONG64 Value;
    struct {
        ULONG64 Reserved : 24;
        ULONG64 NetLuidIndex : 24;
        ULONG64 IfType : 16;
    } Info;
};

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// The enumerations of the row are 32-bit integers in the platform's ABI.
struct MIB_IF_ROW2 {
    NET_LUID InterfaceLuid;
    NET_IFINDEX InterfaceIndex;
    GUID InterfaceGuid;
    WCHAR Alias[IF_MAX_STRING_SIZE + 1];
    WCHAR Description[IF_MAX_STRING_SIZE + 1];
    ULONG PhysicalAddressLength;
    UCHAR PhysicalAddress[IF_MAX_PHYS_ADDRESS_LENGTH];
    UCHAR PermanentPhysicalAddress[IF_MAX_PHYS_ADDRESS_LENGTH];
    ULONG Mtu;
    ULONG Type;
    std::uint32_t TunnelType;
    std::uint32_t MediaType;
    std::uint32_t PhysicalMediumType;
    std::uint32_t AccessType;
    std::uint32_t DirectionType;
    struct {
        BOOLEAN HardwareInterface : 1;
        BOOLEAN FilterInterface : 1;
        BOOLEAN ConnectorPresent : 1;
        BOOLEAN NotAuthenticated : 1;
        BOOLEAN NotMediaConnected : 1;
        BOOLEAN Paused : 1;
        BOOLEAN LowPower : 1;
        BOOLEAN EndPointInterface : 1;
    } InterfaceAndOperStatusFlags;
    std::uint32_t OperStatus;
    std::uint32_t AdminStatus;
    std::uint32_t MediaConnectState;
    GUID NetworkGuid;
    std::uint32_t ConnectionType;
    ULONG64 TransmitLinkSpeed;
    ULONG64 ReceiveLinkSpeed;
    ULONG64 InOctets;
    ULONG64 InUcastPkts;
    ULONG64 InNUcastPkts;
    ULONG64 InDiscards;
    ULONG64 InErrors;
    ULONG64 InUnknownProtos;
    ULONG64 InUcastOctets;
    ULONG64 InMulticastOctets;
    ULONG64 InBroadcastOctets;
    ULONG64 OutOctets;
    ULONG64 OutUcastPkts;
    ULONG64 OutNUcastPkts;
    ULONG64 OutDiscards;
    ULONG64 OutErrors;
    ULONG64 OutUcastOctets;
    ULONG64 OutMulticastOctets;
    ULONG64 OutBroadcastOctets;
    ULONG64 OutQLen;
};

// Allocated by the library as one block; FreeMibTable releases it.
struct MIB_IF_TABLE2 {
    ULONG NumEntries;
    MIB_IF_ROW2 Table[1];
};

using PMIB_IF_TABLE2 = MIB_IF_TABLE2*;

#endif

using TMIBIfArray = std::vector<MIB_IFROW>;
using TMibIPAddrArray = std::vector<MIB_IPADDRROW>;
using TMIBIfRow2Array = std::vector<MIB_IF_ROW2>;

// Interface types (IFTYPE) of both rows that the window tells apart.
inline constexpr DWORD IfTypeOther = 1;
inline constexpr DWORD IfTypeEthernet = 6;
inline constexpr DWORD IfTypePpp = 23;
inline constexpr DWORD IfTypeLoopback = 24;
inline constexpr DWORD IfTypeWireless = 71;
inline constexpr DWORD IfTypeTunnel = 131;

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

static_assert(sizeof(MIB_IF_ROW2) == 1352);
static_assert(offsetof(MIB_IF_ROW2, InterfaceIndex) == 8);
static_assert(offsetof(MIB_IF_ROW2, InterfaceGuid) == 12);
static_assert(offsetof(MIB_IF_ROW2, Alias) == 28);
static_assert(offsetof(MIB_IF_ROW2, Description) == 542);
static_assert(offsetof(MIB_IF_ROW2, PhysicalAddressLength) == 1056);
static_assert(offsetof(MIB_IF_ROW2, PhysicalAddress) == 1060);
static_assert(offsetof(MIB_IF_ROW2, PermanentPhysicalAddress) == 1092);
static_assert(offsetof(MIB_IF_ROW2, Type) == 1128);
static_assert(offsetof(MIB_IF_ROW2, InterfaceAndOperStatusFlags) == 1152);
static_assert(offsetof(MIB_IF_ROW2, OperStatus) == 1156);
static_assert(offsetof(MIB_IF_ROW2, TransmitLinkSpeed) == 1192);
static_assert(offsetof(MIB_IF_ROW2, ReceiveLinkSpeed) == 1200);
static_assert(offsetof(MIB_IF_ROW2, InOctets) == 1208);
static_assert(offsetof(MIB_IF_ROW2, OutOctets) == 1280);
static_assert(offsetof(MIB_IF_TABLE2, Table) == 8);
