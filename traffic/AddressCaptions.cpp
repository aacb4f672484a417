/*
 * Turns an interface index into caption text through one shared helper, so the map built by the
 * constructor and the direct table scan give the same answer for the same table.
 */
#include "AddressCaptions.h"

#include "IPHelper.h"

namespace {

// A null pointer means the table has no address for the interface.
std::string CaptionOf(const DWORD* address) {
    return address != nullptr ? IPv4Text(*address) : "!not_found!";
}

} // namespace

TAddressCaptions::TAddressCaptions(const TMibIPAddrArray& table) {
    for (const MIB_IPADDRROW& row : table) {
        // Keeps the row already there: the first.
        firstAddress_.emplace(row.dwIndex, row.dwAddr);
    }
}

std::string TAddressCaptions::Of(std::uint32_t interfaceIndex) const {
    const auto found = firstAddress_.find(interfaceIndex);
    return CaptionOf(found != firstAddress_.end() ? &found->second : nullptr);
}

std::string TAddressCaptions::Of(const TMibIPAddrArray& table, std::uint32_t interfaceIndex) {
    for (const MIB_IPADDRROW& row : table) {
        if (row.dwIndex == interfaceIndex) {
            return CaptionOf(&row.dwAddr);
        }
    }
    return CaptionOf(nullptr);
}
