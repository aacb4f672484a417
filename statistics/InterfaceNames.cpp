/*
 * Keeps the texts made from each interface row and compares the raw fields, so an unchanged row
 * needs no conversion. Of marks its entry as listed; Prune clears that mark and erases entries
 * without it, so it belongs after a full pass, not within one. A returned reference holds until
 * Prune erases the entry, but a later Of for the same index may rewrite its texts.
 */
#include "InterfaceNames.h"

#include "IPHelper.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

std::u16string_view View(const WCHAR (&text)[IF_MAX_STRING_SIZE + 1]) {
    const WCHAR* end = std::find(std::begin(text), std::end(text), WCHAR{0});
    return {reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(end - text)};
}

} // namespace

const TInterfaceTexts& TInterfaceNames::Of(const MIB_IF_ROW2& row) {
    TEntry& entry = entries_[row.InterfaceIndex];
    entry.listed = true;
    const std::u16string_view alias = View(row.Alias);
    const std::u16string_view description = View(row.Description);
    // An empty Identity marks an entry just created, whose blank fields could otherwise match a
    // blank row.
    const bool same =
        entry.alias == alias && entry.description == description &&
        entry.addressLength == row.PhysicalAddressLength &&
        std::memcmp(&entry.guid, &row.InterfaceGuid, sizeof entry.guid) == 0 &&
        std::memcmp(entry.permanent, row.PermanentPhysicalAddress, sizeof entry.permanent) == 0 &&
        !entry.texts.Identity.empty();
    if (!same) {
        entry.alias = alias;
        entry.description = description;
        entry.addressLength = row.PhysicalAddressLength;
        std::memcpy(&entry.guid, &row.InterfaceGuid, sizeof entry.guid);
        std::memcpy(entry.permanent, row.PermanentPhysicalAddress, sizeof entry.permanent);
        entry.texts.Identity = InterfaceIdentity(row);
        entry.texts.Name = Utf8Text(row.Alias, IF_MAX_STRING_SIZE + 1);
        entry.texts.Description = Utf8Text(row.Description, IF_MAX_STRING_SIZE + 1);
    }
    return entry.texts;
}

void TInterfaceNames::Prune() {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (std::exchange(entry->second.listed, false)) {
            ++entry;
        } else {
            entry = entries_.erase(entry);
        }
    }
}
