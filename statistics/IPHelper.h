// The system's only contact with the operating system's network statistics.
//
// The readers never fail towards the caller: on any failure the caller's
// array is left as it was, so callers pass a fresh, empty array and look at
// its length afterwards. A reader's temporary buffer is freed before it
// returns, on every path.
#pragma once

#include "IPHLPAPI.h"

#include <functional>
#include <string>
#include <utility>

void ReadInterfaceTable(TMIBIfArray& rows);
void ReadAddressTable(TMibIPAddrArray& rows);

// "00-1A-2B-3C-4D-5E"; "00-00-00-00-00-00" for no valid bytes. At most the
// 8 bytes of the row's field are read, whatever `length` says.
std::string MacAddressText(const BYTE (&address)[MAXLEN_PHYSADDR], DWORD length);

// Each octet in "%3d." form, so the text is always 15 characters:
// " 10.  0.  0.  1". `address` is in network byte order, as in dwAddr.
std::string IPv4Text(DWORD address);

// The seam to the operating system: the two table functions with the
// platform's size protocol (ERROR_INSUFFICIENT_BUFFER and the needed size
// when no or too small a buffer is given, NO_ERROR and the table when it
// fits, any other code when no table can be had).
struct TIpHelperPlatform {
    std::function<DWORD(PMIB_IFTABLE table, ULONG* size, BOOL sort)> GetIfTable;
    std::function<DWORD(PMIB_IPADDRTABLE table, ULONG* size, BOOL sort)> GetIpAddrTable;
};

// The backend of the operating system this build targets.
TIpHelperPlatform SystemIpHelperPlatform();

// Puts `platform` in place for the readers and returns the one it replaces;
// tests use it to script the tables.
TIpHelperPlatform SetIpHelperPlatform(TIpHelperPlatform platform);

// Puts a platform in place for its own lifetime, then the one before it back,
// also when a test leaves early.
class TIpHelperPlatformScope {
public:
    explicit TIpHelperPlatformScope(TIpHelperPlatform platform)
        : previous_(SetIpHelperPlatform(std::move(platform))) {}
    ~TIpHelperPlatformScope() { SetIpHelperPlatform(std::move(previous_)); }
    TIpHelperPlatformScope(const TIpHelperPlatformScope&) = delete;
    TIpHelperPlatformScope& operator=(const TIpHelperPlatformScope&) = delete;

private:
    TIpHelperPlatform previous_;
};
