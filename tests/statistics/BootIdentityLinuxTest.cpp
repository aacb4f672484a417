// The boot's identity on Linux: the kernel's random boot id, the same for
// every call within one boot.
#include "BootIdentity.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {
TEST(BootIdentity, IsTheKernelsBootIdWhateverWasKnown) {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    ASSERT_TRUE(std::getline(file, id));
    const std::string identity = BootIdentity("");
    EXPECT_EQ(identity, "linux-boot:" + id);
    EXPECT_TRUE(std::regex_match(identity, std::regex("linux-boot:[0-9a-f-]{36}"))) << identity;
    EXPECT_EQ(BootIdentity(identity), identity);
    EXPECT_EQ(BootIdentity("linux-boot:00000000-0000-0000-0000-000000000000"), identity);
}
} // namespace
