// Interface and IPv4 address rows as the IP Helper library lays them out.
//
// The rows are kept whole, byte for byte, so the layout below must match the
// platform's exactly: every field the readers and the traffic record use sits
// at a fixed offset, checked at compile time. All integers are little-endian.
//
// MIB_IFROW carries 32-bit counters and a 32-bit speed; MIB_IF_ROW2, the
// library's newer interface row, carries them in 64 bits, with the names,
// identity and kind of the interface beside them. MIB_UNICASTIPADDRESS_ROW is
// one IPv4 or IPv6 address of an interface.
//
// On Windows the types, constants and the table functions are the system's
// own; elsewhere this header defines the same names, and a backend provides
// the functions with the library's protocol. The address families (AF_INET,
// AF_INET6) are the platform's own values on either side: Windows' from
// winsock2.h, elsewhere the C library's.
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

#include <sys/socket.h>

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
inline constexpr DWORD ERROR_NOT_FOUND = 1168;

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

using USHORT = std::uint16_t;
using ADDRESS_FAMILY = USHORT;
using UINT8 = std::uint8_t;

// Addresses in network order, as the platform keeps them.
struct IN_ADDR {
    union {
        struct {
            UCHAR s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        ULONG S_addr;
    } S_un;
};

struct IN6_ADDR {
    union {
        UCHAR Byte[16];
        USHORT Word[8];
    } u;
};

struct SOCKADDR_IN {
    ADDRESS_FAMILY sin_family;
    USHORT sin_port;
    IN_ADDR sin_addr;
    char sin_zero[8];
};

struct SOCKADDR_IN6 {
    ADDRESS_FAMILY sin6_family;
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    IN6_ADDR sin6_addr;
    ULONG sin6_scope_id;
};

union SOCKADDR_INET {
    SOCKADDR_IN Ipv4;
    SOCKADDR_IN6 Ipv6;
    ADDRESS_FAMILY si_family;
};

struct SCOPE_ID {
    ULONG Value;
};

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        std::int32_t HighPart;
    } u;
    std::int64_t QuadPart;
};

// NL_PREFIX_ORIGIN, NL_SUFFIX_ORIGIN and NL_DAD_STATE are 32-bit
// enumerations in the platform's ABI.
struct MIB_UNICASTIPADDRESS_ROW {
    SOCKADDR_INET Address;
    NET_LUID InterfaceLuid;
    NET_IFINDEX InterfaceIndex;
    std::uint32_t PrefixOrigin;
    std::uint32_t SuffixOrigin;
    ULONG ValidLifetime;
    ULONG PreferredLifetime;
    UINT8 OnLinkPrefixLength;
    BOOLEAN SkipAsSource;
    std::uint32_t DadState;
    SCOPE_ID ScopeId;
    LARGE_INTEGER CreationTimeStamp;
};

// Allocated by the library as one block; FreeMibTable releases it.
struct MIB_UNICASTIPADDRESS_TABLE {
    ULONG NumEntries;
    MIB_UNICASTIPADDRESS_ROW Table[1];
};

using PMIB_UNICASTIPADDRESS_TABLE = MIB_UNICASTIPADDRESS_TABLE*;

// Values of the row's enumerations.
inline constexpr std::uint32_t IpPrefixOriginOther = 0;
inline constexpr std::uint32_t IpPrefixOriginManual = 1;
inline constexpr std::uint32_t IpPrefixOriginWellKnown = 2;
inline constexpr std::uint32_t IpPrefixOriginDhcp = 3;
inline constexpr std::uint32_t IpPrefixOriginRouterAdvertisement = 4;
inline constexpr std::uint32_t IpSuffixOriginOther = 0;
inline constexpr std::uint32_t IpSuffixOriginManual = 1;
inline constexpr std::uint32_t IpSuffixOriginWellKnown = 2;
inline constexpr std::uint32_t IpSuffixOriginDhcp = 3;
inline constexpr std::uint32_t IpSuffixOriginLinkLayerAddress = 4;
inline constexpr std::uint32_t IpSuffixOriginRandom = 5;
inline constexpr std::uint32_t IpDadStateInvalid = 0;
inline constexpr std::uint32_t IpDadStateTentative = 1;
inline constexpr std::uint32_t IpDadStateDuplicate = 2;
inline constexpr std::uint32_t IpDadStateDeprecated = 3;
inline constexpr std::uint32_t IpDadStatePreferred = 4;

#endif

using TMIBIfArray = std::vector<MIB_IFROW>;
using TMibIPAddrArray = std::vector<MIB_IPADDRROW>;
using TMIBIfRow2Array = std::vector<MIB_IF_ROW2>;
using TMibUnicastAddressArray = std::vector<MIB_UNICASTIPADDRESS_ROW>;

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

static_assert(sizeof(SOCKADDR_IN) == 16 && sizeof(SOCKADDR_IN6) == 28);
static_assert(offsetof(SOCKADDR_IN, sin_addr) == 4);
static_assert(offsetof(SOCKADDR_IN6, sin6_addr) == 8);
static_assert(offsetof(SOCKADDR_IN6, sin6_scope_id) == 24);
static_assert(sizeof(SOCKADDR_INET) == 28);
static_assert(sizeof(MIB_UNICASTIPADDRESS_ROW) == 80);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, InterfaceLuid) == 32);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, InterfaceIndex) == 40);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, PrefixOrigin) == 44);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, ValidLifetime) == 52);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, OnLinkPrefixLength) == 60);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, SkipAsSource) == 61);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, DadState) == 64);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, ScopeId) == 68);
static_assert(offsetof(MIB_UNICASTIPADDRESS_ROW, CreationTimeStamp) == 72);
static_assert(offsetof(MIB_UNICASTIPADDRESS_TABLE, Table) == 8);
