/*
 * Identity is "linux-boot:" plus the kernel's per-boot id, or empty if reading fails.
 */
#include "BootIdentity.h"

#include <fstream>

std::string BootIdentity(std::string_view /*known*/) {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string identity;
    if (!std::getline(file, identity)) {
        return {};
    }
    return "linux-boot:" + identity;
}
