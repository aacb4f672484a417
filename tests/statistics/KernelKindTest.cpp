// The kinds of real links: veth, bridge and ifb in a network namespace of
// the test's own are virtual, a namespace's link that borrows the name,
// index and address of a hardware link of the first namespace is still
// virtual, and the first namespace's links read as sysfs places them.
#include "IPHelper.h"
#include "KernelSource.h"
#include "OwnNamespace.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using ostrel::testing::Ip;
using ostrel::testing::SkipReason;
using ostrel::testing::TOwnNamespace;
namespace fs = std::filesystem;

std::map<std::string, MIB_IF_ROW2> RowsByName() {
    TMIBIfRow2Array rows;
    ReadInterfaceTable2(rows);
    std::map<std::string, MIB_IF_ROW2> byName;
    for (const MIB_IF_ROW2& row : rows) {
        byName[Utf8Text(row.Alias, IF_MAX_STRING_SIZE + 1)] = row;
    }
    return byName;
}

std::string FirstLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

struct THardwareLink {
    std::string name, index, address;
};

// A link of this namespace with a device behind it, as sysfs shows it.
std::optional<THardwareLink> SomeHardwareLink() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/net", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.find("/devices/virtual/net/") == std::string::npos) {
            return THardwareLink{entry.path().filename().string(),
                                 FirstLine(entry.path() / "ifindex"),
                                 FirstLine(entry.path() / "address")};
        }
    }
    return std::nullopt;
}

TEST(KernelLinkKind, VethBridgeAndIfbAreVirtual) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TOwnNamespace space;
    ASSERT_TRUE(space.Entered());
    ASSERT_EQ(Ip({"link", "add", "ok-veth0", "type", "veth", "peer", "name", "ok-veth1"}), 0);
    ASSERT_EQ(Ip({"link", "add", "ok-br0", "type", "bridge"}), 0);
    ASSERT_EQ(Ip({"link", "add", "ok-ifb0", "type", "ifb"}), 0);
    ASSERT_EQ(Ip({"link", "set", "ok-veth1", "master", "ok-br0"}), 0);

    const std::map<std::string, MIB_IF_ROW2> rows = RowsByName();
    const std::map<std::string, TInterfaceKind> expected = {
        {"lo", TInterfaceKind::Loopback},      {"ok-veth0", TInterfaceKind::Virtual},
        {"ok-veth1", TInterfaceKind::Virtual}, {"ok-br0", TInterfaceKind::Virtual},
        {"ok-ifb0", TInterfaceKind::Virtual},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (const auto& [name, kind] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(rows.count(name), 1u);
        const MIB_IF_ROW2& row = rows.at(name);
        EXPECT_FALSE(row.InterfaceAndOperStatusFlags.HardwareInterface);
        EXPECT_TRUE(IsVirtualInterface(row));
        EXPECT_EQ(InterfaceKind(row), kind);
    }
}

TEST(KernelLinkKind, ANamespacesLinkDoesNotTakeTheKindOfAFirstNamespaceLinkOfItsName) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const std::optional<THardwareLink> hardware = SomeHardwareLink();
    if (!hardware) {
        GTEST_SKIP() << "this machine has no link with a device behind it";
    }
    TOwnNamespace space;
    ASSERT_TRUE(space.Entered());
    // The same name, index and address, on a veth of this namespace: sysfs,
    // which still shows the first namespace, has an entry that fits it.
    ASSERT_EQ(Ip({"link", "add", hardware->name, "index", hardware->index, "address",
                  hardware->address, "type", "veth", "peer", "name", "ok-peer"}),
              0);
    const std::map<std::string, MIB_IF_ROW2> rows = RowsByName();
    ASSERT_EQ(rows.count(hardware->name), 1u);
    const MIB_IF_ROW2& row = rows.at(hardware->name);
    EXPECT_EQ(std::to_string(row.InterfaceIndex), hardware->index);
    if (ostrel::rtnl::KernelNamesParentDevices()) {
        EXPECT_FALSE(row.InterfaceAndOperStatusFlags.HardwareInterface)
            << "the kernel says no device is behind it";
    }

    // Without the kernel's word, sysfs is believed only for its own links:
    // the same name with another index is not the entry's link.
    ASSERT_EQ(Ip({"link", "add", "ok-other", "type", "veth", "peer", "name", "ok-other-peer"}), 0);
    std::vector<ostrel::rtnl::TLinkInfo> links;
    ASSERT_EQ(ostrel::rtnl::DumpKernelLinks(links), ostrel::rtnl::TDumpStatus::Done);
    for (ostrel::rtnl::TLinkInfo& link : links) {
        if (link.name == "ok-other") {
            link.name = hardware->name;
            EXPECT_FALSE(ostrel::rtnl::LinkKind("/sys", link, false).hardware);
        }
    }
}

TEST(KernelLinkKind, TheFirstNamespacesLinksReadAsSysfsPlacesThem) {
    if (const std::string reason = SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const std::map<std::string, MIB_IF_ROW2> rows = RowsByName();
    ASSERT_FALSE(rows.empty());
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        const fs::path entry = fs::path("/sys/class/net") / name;
        std::error_code error;
        const std::string target = fs::read_symlink(entry, error).string();
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(row.InterfaceAndOperStatusFlags.HardwareInterface,
                  target.find("/devices/virtual/net/") == std::string::npos)
            << target;
        const bool wifi = fs::exists(entry / "wireless") || fs::exists(entry / "phy80211");
        EXPECT_EQ(row.Type == IfTypeWireless, wifi);
    }
}

} // namespace
