// The caption of an interface: the IPv4 text of its first address in the
// address table, or "!not_found!" when the table lists none for it. The
// readers deliver the table sorted by address; "first" is the table's order.
#pragma once

#include "IPHLPAPI.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class TAddressCaptions {
public:
    // For many interfaces: each one's first address is found once.
    explicit TAddressCaptions(const TMibIPAddrArray& table);
    std::string Of(std::uint32_t interfaceIndex) const;

    // For one interface, without indexing the whole table.
    static std::string Of(const TMibIPAddrArray& table, std::uint32_t interfaceIndex);

private:
    std::unordered_map<DWORD, DWORD> firstAddress_;
};
