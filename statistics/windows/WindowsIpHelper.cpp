// On Windows the readers call IPHLPAPI.DLL directly: its rows are the ones
// the readers copy, so there is nothing to translate.
#include "IPHelper.h"

TIpHelperPlatform SystemIpHelperPlatform() {
    return {&::GetIfTable, &::GetIpAddrTable, &::GetIfTable2, &::FreeMibTable,
            &::GetUnicastIpAddressTable};
}
