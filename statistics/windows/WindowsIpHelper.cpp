// On Windows the readers call IPHLPAPI.DLL directly: its rows are the ones
// the readers copy, so there is nothing to translate.
#include "IPHelper.h"

#include <functional>
#include <memory>

namespace {

void WINAPI AddressChanged(void* context, PMIB_UNICASTIPADDRESS_ROW /*row*/,
                           MIB_NOTIFICATION_TYPE /*type*/) {
    (*static_cast<const std::function<void()>*>(context))();
}

std::function<void()> WatchAddressChanges(std::function<void()> changed) {
    // Freed with the stop function, after the cancel has waited out every
    // running callback.
    auto context = std::make_shared<const std::function<void()>>(std::move(changed));
    HANDLE handle = nullptr;
    const DWORD result = ::NotifyUnicastIpAddressChange(
        AF_UNSPEC, &AddressChanged, const_cast<std::function<void()>*>(context.get()), FALSE,
        &handle);
    // Wine answers NO_ERROR without a handle and never calls back: no watch.
    if (result != NO_ERROR || handle == nullptr) {
        return {};
    }
    return [handle, context] { ::CancelMibChangeNotify2(handle); };
}

} // namespace

TIpHelperPlatform SystemIpHelperPlatform() {
    return {&::GetIfTable,   &::GetIpAddrTable,           &::GetIfTable2,
            &::FreeMibTable, &::GetUnicastIpAddressTable, &WatchAddressChanges};
}
