// The window against the real kernel: traffic across a veth pair between two
// namespaces of the test's own shows in the tab of the watched end exactly as
// the kernel counted it; the veth's speed and addresses show as the kernel
// has them.
#include "DataFolder.h"
#include "DisplayText.h"
#include "FormFixture.h"
#include "IPHelper.h"
#include "MainFormUnit.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TTabSet.h"
#include "TUsageView.h"
#include "TestNetwork.h"
#include "TrafficUnit.h"
#include "UsageTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

#include <string>

TEST(WindowOnTheKernel, TheWatchedEndShowsWhatTheKernelCounted) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);

    TestNetwork::Enter inA(network.nsA);
    // Passes a polling interval apart, however long the sending takes.
    TMonotonicTime at = MonotonicNow();
    const TMonotonicClockScope clock([&at] { return at; });
    TMainForm form;
    form.PollInterfaces();
    const std::uint64_t rxBefore = network.Counter(network.nsA, network.ifA, "rx_bytes");
    const std::uint64_t txBefore = network.Counter(network.nsA, network.ifA, "tx_bytes");

    const int tab = TabOf(form, index);
    ASSERT_NE(tab, -1) << "the namespace's veth end has a tab";
    EXPECT_EQ(form.TrafficTabs->Caption(tab), " 10.213.  0.  1");
    form.TrafficTabs->SetTabIndex(tab);

    ASSERT_GT(
        network.SendUdp(network.nsB, network.nsA, network.addressB, network.addressA, 3'000'000),
        0u);
    ASSERT_GT(
        network.SendUdp(network.nsA, network.nsB, network.addressA, network.addressB, 1'000'000),
        0u);
    at += PollingInterval;
    form.PollInterfaces();
    const std::uint64_t received = network.Counter(network.nsA, network.ifA, "rx_bytes") - rxBefore;
    const std::uint64_t sent = network.Counter(network.nsA, network.ifA, "tx_bytes") - txBefore;

    EXPECT_GE(received, 3'000'000u);
    EXPECT_GE(sent, 1'000'000u);
    EXPECT_EQ(CurrentTraffic->TotalIn, received);
    EXPECT_EQ(CurrentTraffic->TotalOut, sent);
    const TNumberSeparators separators = SystemNumberSeparators();
    EXPECT_EQ(form.ledTotalIN->text().toStdString(), FormatByteCount(received, separators));
    EXPECT_EQ(form.ledOctInSec->text().toStdString(), FormatByteCount(received, separators));
    EXPECT_EQ(form.ledTotalOUT->text().toStdString(), FormatByteCount(sent, separators));
    // veth tells ethtool 10000 Mb/s, beyond the 32 bits of the old row.
    EXPECT_EQ(CurrentTraffic->Speed, 10'000'000'000u);
    EXPECT_EQ(form.ledSpeed->text().toStdString(), FormatBitRate(10'000'000'000, separators));
}

// Addresses given to and taken from a running interface move its caption.
TEST(WindowOnTheKernel, TheCaptionFollowsTheInterfacesAddresses) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);
    TestNetwork::Enter inA(network.nsA);
    TMainForm form;
    form.PollInterfaces();
    const int tab = TabOf(form, index);
    ASSERT_NE(tab, -1);
    const auto caption = [&] {
        form.PollInterfaces();
        return form.TrafficTabs->Caption(tab).toStdString();
    };
    const std::string dev = " dev " + network.ifA;
    const std::string in = "-n " + network.nsA + " addr ";
    ASSERT_EQ(caption(), " 10.213.  0.  1");

    // The first address in ascending order is the caption.
    ASSERT_EQ(TestNetwork::Ip(in + "add 10.7.0.9/32" + dev), 0);
    EXPECT_EQ(caption(), " 10.  7.  0.  9");
    ASSERT_EQ(TestNetwork::Ip(in + "flush" + dev), 0);
    EXPECT_EQ(caption(), "!not_found!");
    EXPECT_TRUE(form.TrafficTabs->Object(tab)->Connected) << "no address is not gone";
    ASSERT_EQ(TestNetwork::Ip(in + "add 192.0.2.77/24" + dev), 0);
    EXPECT_EQ(caption(), "192.  0.  2. 77");
    EXPECT_EQ(form.TrafficTabs->Object(tab)->IPAddress, "192.  0.  2. 77");
}

// Octets through a veth reach the usage store when the window closes, and a
// window started afterwards shows them on its usage page.
TEST(WindowOnTheKernel, UsageOfAVethIsStoredAndShownAfterARestart) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);
    const QTemporaryDir data;
    const TDataFolderScope folder(data.path());
    TestNetwork::Enter inA(network.nsA);

    std::string identity;
    TMIBIfRow2Array rows;
    ReadInterfaceTable2(rows);
    for (const MIB_IF_ROW2& row : rows) {
        if (row.InterfaceIndex == index) {
            identity = InterfaceIdentity(row);
        }
    }
    ASSERT_FALSE(identity.empty());

    std::uint64_t counted = 0;
    {
        TMainForm form;
        form.PollInterfaces();
        ASSERT_GT(network.SendUdp(network.nsB, network.nsA, network.addressB, network.addressA,
                                  2'000'000),
                  0u);
        form.PollInterfaces();
        const int tab = TabOf(form, index);
        ASSERT_NE(tab, -1);
        counted = form.TrafficTabs->Object(tab)->TotalIn;
        ASSERT_GE(counted, 2'000'000u);
    }
    const std::filesystem::path store =
        std::filesystem::path(data.path().toStdU16String()) / "usage.sqlite";
    EXPECT_EQ(StoredTotal(store, identity).In, counted);

    TMainForm restarted;
    restarted.PollInterfaces();
    restarted.TrafficTabs->SetTabIndex(TabOf(restarted, index));
    restarted.pc->SetActivePage(restarted.tsUsage);
    restarted.pcChange(restarted.pc);
    EXPECT_EQ(restarted.UsageView->Figures[TUsageView::Today][TUsageView::In]->text().toStdString(),
              FormatByteCount(counted, SystemNumberSeparators()));
}
