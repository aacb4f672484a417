// inet_pton and in_addr for tests written against the POSIX header; Winsock
// declares both in ws2tcpip.h.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
