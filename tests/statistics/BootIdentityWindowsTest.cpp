// The boot's identity on Windows: the boot time to the minute, stable
// across calls, and an identity known from before kept while it lies
// within 90 s of the boot time, never further.
#include "BootIdentity.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {
long long MinuteOf(const std::string& identity) {
    return std::stoll(identity.substr(std::string("windows-boot:").size()));
}

TEST(BootIdentity, IsTheBootMinuteAndKeepsAKnownOneNearIt) {
    const std::string identity = BootIdentity("");
    ASSERT_TRUE(std::regex_match(identity, std::regex("windows-boot:\\d+"))) << identity;
    EXPECT_EQ(BootIdentity(""), identity);
    EXPECT_EQ(BootIdentity(identity), identity);
    const long long minute = MinuteOf(identity);
    // Within 30 s of the minute, so a neighbour is within 90 s.
    for (const long long near : {minute - 1, minute + 1}) {
        const std::string known = "windows-boot:" + std::to_string(near);
        EXPECT_EQ(BootIdentity(known), known);
    }
    for (const long long far : {minute - 3, minute + 3, 0LL}) {
        EXPECT_EQ(BootIdentity("windows-boot:" + std::to_string(far)), identity) << far;
    }
    for (const char* foreign : {"linux-boot:1", "windows-boot:", "windows-boot:12x", "x"}) {
        EXPECT_EQ(BootIdentity(foreign), identity) << foreign;
    }
}
} // namespace
