// The texts of an interface that what is kept about it needs, from its
// MIB_IF_ROW2: the stable identity (InterfaceIdentity), the name (Alias) and
// the description, as UTF-8. Kept per interface index and made again only
// when the row's names or addresses change, so that a pass over a thousand
// interfaces converts nothing; an index no pass listed since the last
// Prune is forgotten then.
#pragma once

#include "IPHLPAPI.h"

#include <cstdint>
#include <string>
#include <unordered_map>

struct TInterfaceTexts {
    std::string Identity;
    std::string Name;
    std::string Description;
};

class TInterfaceNames {
public:
    const TInterfaceTexts& Of(const MIB_IF_ROW2& row);
    void Prune();
    std::size_t Size() const { return entries_.size(); }

private:
    struct TEntry {
        std::u16string alias, description;
        GUID guid{};
        UCHAR permanent[IF_MAX_PHYS_ADDRESS_LENGTH]{};
        ULONG addressLength = 0;
        TInterfaceTexts texts;
        bool listed = true;
    };
    std::unordered_map<std::uint32_t, TEntry> entries_;
};
