// The kind of a link from a folder laid out as sysfs lays out
// /sys/class/net: devices behind links, virtual links, Wi-Fi, and entries
// that belong to another namespace's links of the same name.
#include "KernelSource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ostrel::rtnl;
namespace fs = std::filesystem;

class SysfsFixture : public testing::Test {
protected:
    SysfsFixture() {
        char pattern[] = "/tmp/ostrel-sysfs.XXXXXX";
        root_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~SysfsFixture() override {
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    // <root>/devices/<device>/net/<name> with its ifindex and address, and
    // <root>/class/net/<name> linking to it as sysfs does.
    fs::path Link(const std::string& device, const std::string& name, int index,
                  const std::string& address) {
        const fs::path folder = fs::path(root_) / "devices" / device / "net" / name;
        fs::create_directories(folder);
        std::ofstream(folder / "ifindex") << index << '\n';
        std::ofstream(folder / "address") << address << '\n';
        fs::create_directories(fs::path(root_) / "class/net");
        fs::create_symlink(fs::path("../../devices") / device / "net" / name,
                           fs::path(root_) / "class/net" / name);
        return folder;
    }

    static TLinkInfo Info(const std::string& name, std::uint32_t index,
                          std::vector<std::uint8_t> address) {
        TLinkInfo link;
        link.name = name;
        link.index = index;
        link.hardwareAddress = std::move(address);
        return link;
    }

    std::string root_;
};

TEST_F(SysfsFixture, TellsDevicesFromVirtualLinksAndWifi) {
    ASSERT_FALSE(root_.empty());
    Link("pci0000:00/0000:00:03.0/virtio2", "eth0", 2, "02:fc:00:00:00:01");
    Link("virtual", "lo", 1, "00:00:00:00:00:00");
    Link("virtual", "veth0", 5, "4a:1b:00:00:00:05");
    Link("virtual", "wg0", 6, "");
    const fs::path wlan = Link("pci0000:00/0000:00:14.3", "wlan0", 3, "3c:58:c2:00:00:03");
    fs::create_directory(wlan / "wireless");
    const fs::path phy = Link("pci0000:00/0000:02:00.0", "wlp2s0", 4, "3c:58:c2:00:00:04");
    fs::create_directories(fs::path(root_) / "class/ieee80211/phy0");
    fs::create_symlink(fs::path(root_) / "class/ieee80211/phy0", phy / "phy80211");
    // A radio simulator's device is virtual, but not a virtual network link.
    Link("virtual/mac80211_hwsim/hwsim0", "wlan9", 9, "02:00:00:00:09:00");
    fs::create_directory(fs::path(root_) /
                         "devices/virtual/mac80211_hwsim/hwsim0/net/wlan9/wireless");

    struct TCase {
        TLinkInfo link;
        bool hardware;
        bool wireless;
    };
    const TCase cases[] = {
        {Info("eth0", 2, {0x02, 0xFC, 0, 0, 0, 0x01}), true, false},
        {Info("lo", 1, {0, 0, 0, 0, 0, 0}), false, false},
        {Info("veth0", 5, {0x4A, 0x1B, 0, 0, 0, 0x05}), false, false},
        {Info("wg0", 6, {}), false, false},
        {Info("wlan0", 3, {0x3C, 0x58, 0xC2, 0, 0, 0x03}), true, true},
        {Info("wlp2s0", 4, {0x3C, 0x58, 0xC2, 0, 0, 0x04}), true, true},
        {Info("wlan9", 9, {0x02, 0, 0, 0, 0x09, 0}), true, true},
        // Another namespace's link of the same name: not this entry.
        {Info("eth0", 7, {0x02, 0xFC, 0, 0, 0, 0x01}), false, false},
        {Info("eth0", 2, {0x02, 0xFC, 0, 0, 0, 0x02}), false, false},
        {Info("eth0", 2, {0x02, 0xFC, 0, 0, 0}), false, false},
        {Info("eth1", 8, {0x02, 0xFC, 0, 0, 0, 0x08}), false, false}, // no entry at all
        // Names that would lead out of the folder.
        {Info("..", 2, {}), false, false},
        {Info("../net/eth0", 2, {0x02, 0xFC, 0, 0, 0, 0x01}), false, false},
        {Info("", 2, {}), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("\"" + c.link.name + "\", index " + std::to_string(c.link.index));
        const TLinkKind kind = SysfsLinkKind(root_, c.link);
        EXPECT_EQ(kind.hardware, c.hardware);
        EXPECT_EQ(kind.wireless, c.wireless);
    }
}

TEST_F(SysfsFixture, AKernelThatNamesParentDevicesDecidesWhatIsHardware) {
    ASSERT_FALSE(root_.empty());
    const fs::path wlan = Link("pci0000:00/0000:00:14.3", "wlan0", 3, "3c:58:c2:00:00:03");
    fs::create_directory(wlan / "wireless");
    Link("pci0000:00/0000:00:03.0", "eth0", 2, "02:fc:00:00:00:01");

    TLinkInfo wifi = Info("wlan0", 3, {0x3C, 0x58, 0xC2, 0, 0, 0x03});
    TLinkInfo ethernet = Info("eth0", 2, {0x02, 0xFC, 0, 0, 0, 0x01});
    // Without a parent device the kernel says no device is behind the link,
    // whatever a sysfs entry of the same name says.
    for (const TLinkInfo& link : {wifi, ethernet}) {
        const TLinkKind kind = LinkKind(root_, link, true);
        EXPECT_FALSE(kind.hardware) << link.name;
        EXPECT_FALSE(kind.wireless) << link.name;
    }
    wifi.parentDevice = "0000:00:14.3";
    ethernet.parentDevice = "0000:00:03.0";
    EXPECT_TRUE(LinkKind(root_, wifi, true).hardware);
    EXPECT_TRUE(LinkKind(root_, wifi, true).wireless);
    EXPECT_TRUE(LinkKind(root_, ethernet, true).hardware);
    EXPECT_FALSE(LinkKind(root_, ethernet, true).wireless);

    // A device in a namespace whose links sysfs does not show: hardware,
    // and Wi-Fi cannot be told.
    TLinkInfo moved = Info("wlan5", 12, {0x3C, 0x58, 0xC2, 0, 0, 0x05});
    moved.parentDevice = "0000:00:15.0";
    EXPECT_TRUE(LinkKind(root_, moved, true).hardware);
    EXPECT_FALSE(LinkKind(root_, moved, true).wireless);

    // An older kernel: sysfs answers both, as far as its entries are the
    // link's own.
    EXPECT_TRUE(LinkKind(root_, Info("wlan0", 3, {0x3C, 0x58, 0xC2, 0, 0, 0x03}), false).wireless);
    EXPECT_FALSE(LinkKind(root_, moved, false).hardware);
}

} // namespace
