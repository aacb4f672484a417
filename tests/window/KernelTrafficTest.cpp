// The window against the real kernel: traffic across a veth pair between two
// namespaces of the test's own shows in the tab of the watched end exactly as
// the kernel counted it.
#include "DisplayText.h"
#include "MainFormUnit.h"
#include "TLabeledEdit.h"
#include "TTabSet.h"
#include "TestNetwork.h"
#include "TrafficUnit.h"

#include <gtest/gtest.h>

TEST(WindowOnTheKernel, TheWatchedEndShowsWhatTheKernelCounted) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);

    TestNetwork::Enter inA(network.nsA);
    TMainForm form;
    form.PollInterfaces();
    const std::uint64_t rxBefore = network.Counter(network.nsA, network.ifA, "rx_bytes");
    const std::uint64_t txBefore = network.Counter(network.nsA, network.ifA, "tx_bytes");

    int tab = -1;
    for (int i = 0; i < form.TrafficTabs->Count(); ++i) {
        if (form.TrafficTabs->Object(i)->InterfaceIndex == index) {
            tab = i;
        }
    }
    ASSERT_NE(tab, -1) << "the namespace's veth end has a tab";
    EXPECT_EQ(form.TrafficTabs->Caption(tab), " 10.213.  0.  1");
    form.TrafficTabs->SetTabIndex(tab);

    ASSERT_GT(
        network.SendUdp(network.nsB, network.nsA, network.addressB, network.addressA, 3'000'000),
        0u);
    ASSERT_GT(
        network.SendUdp(network.nsA, network.nsB, network.addressA, network.addressB, 1'000'000),
        0u);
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
}
