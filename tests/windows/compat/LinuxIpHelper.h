// The reader tests include the Linux backend's header for its GetIfTable and
// GetIpAddrTable. On Windows the backend is IPHLPAPI.DLL itself, whose
// declarations come with IPHLPAPI.h, so the same test checks that the system's
// own functions are in place.
#pragma once

#include "IPHLPAPI.h"
