// The window against the real kernel: traffic across a veth pair between two
// namespaces of the test's own shows in the tab of the watched end exactly as
// the kernel counted it, and on the history page as a peak of its height; the
// veth's speed and addresses show as the kernel has them; virtual interfaces
// hide and come back, and usage is stored.
#include "DataFolder.h"
#include "DisplayText.h"
#include "FormFixture.h"
#include "IPHelper.h"
#include "MainFormUnit.h"
#include "THistoryGraph.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TTabSet.h"
#include "TUsageView.h"
#include "TestNetwork.h"
#include "TrafficUnit.h"
#include "UsageTestSupport.h"
#include "WindowColours.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

TEST(WindowOnTheKernel, ABurstShowsOnTheHistoryPageAsAPeakOfItsHeight) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);
    TestNetwork::Enter inA(network.nsA);
    TMonotonicTime at = MonotonicNow();
    const TMonotonicClockScope clock([&at] { return at; });
    TMainForm form;
    const auto pass = [&] {
        at += PollingInterval;
        form.PollInterfaces();
    };
    form.PollInterfaces();
    const int tab = TabOf(form, index);
    ASSERT_NE(tab, -1);
    form.TrafficTabs->SetTabIndex(tab);
    pass();
    pass();

    const std::uint64_t rxBefore = network.Counter(network.nsA, network.ifA, "rx_bytes");
    ASSERT_GT(
        network.SendUdp(network.nsB, network.nsA, network.addressB, network.addressA, 2'000'000),
        0u);
    pass();
    const std::uint64_t received = network.Counter(network.nsA, network.ifA, "rx_bytes") - rxBefore;
    pass();
    pass();
    pass();

    form.pc->SetActivePage(form.tsHistory);
    form.pcChange(form.pc);
    const THistoryGraph& graph = *form.HistoryGraph;
    ASSERT_EQ(graph.Snapshot().interfaceIndex, CurrentTraffic->InterfaceIndex);
    // The burst is the interval three passes back, as the kernel counted it,
    // and the highest point in view.
    const THistoryPoint burst = CurrentTraffic->History.Interval(3);
    EXPECT_EQ(burst.inOctets, received);
    EXPECT_EQ(burst.kind, THistoryKind::Counted);
    EXPECT_TRUE(graph.Description().contains(QStringLiteral("下载最高 ") +
                                             PerSecondText(received, SystemNumberSeparators())))
        << graph.Description().toStdString();

    const QImage image = form.HistoryGraph->grab().toImage();
    const double top = graph.FigureY(static_cast<double>(received));
    const QRectF plot = graph.PlotRect();
    ASSERT_GT(plot.bottom() - top, plot.height() / 2) << "a round scale close above the peak";
    // Its marker at its height, its fill below, nothing beside it.
    EXPECT_EQ(image.pixel(static_cast<int>(graph.PointCentre(3)), static_cast<int>(top)),
              clRed.rgb());
    const int middle = static_cast<int>((top + plot.bottom()) / 2);
    const QRgb under = image.pixel(static_cast<int>(graph.PointCentre(3)), middle);
    EXPECT_EQ(qRed(under), 255);
    EXPECT_LT(qGreen(under), 255) << "the download's fill";
    EXPECT_EQ(image.pixel(static_cast<int>(graph.PointCentre(1)), middle),
              graph.palette().color(QPalette::Base).rgb())
        << "the quiet intervals after it";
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

// Real veth, bridge and ifb interfaces are virtual: hidden together, and one
// of them chosen back, with every address of it in its tab's tool tip.
TEST(WindowOnTheKernel, VirtualInterfacesHideAndComeBackWithTheirAddresses) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::string in = "-n " + network.nsA + " ";
    ASSERT_EQ(TestNetwork::Ip(in + "link add ostrel-br type bridge"), 0);
    ASSERT_EQ(TestNetwork::Ip(in + "link add ostrel-ifb type ifb"), 0);
    // IPv6 on the veth end alone, with no address of its own making.
    ASSERT_EQ(TestNetwork::Ip(in + "link set " + network.ifA + " addrgenmode none"), 0);
    ASSERT_EQ(std::system(("ip netns exec " + network.nsA + " sysctl -qw net.ipv6.conf." +
                           network.ifA + ".disable_ipv6=0")
                              .c_str()),
              0);
    ASSERT_EQ(TestNetwork::Ip(in + "addr add 2001:db8:213::1/64 dev " + network.ifA + " nodad"), 0);
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);
    TestNetwork::Enter inA(network.nsA);
    TMainForm form;
    form.PollInterfaces();
    ASSERT_EQ(form.TrafficTabs->Count(), 4) << "lo, the veth end, the bridge and the ifb";
    int tab = TabOf(form, index);
    ASSERT_NE(tab, -1);
    const auto hint = [&form](int at) { return form.TrafficTabs->TabHint(at).toStdString(); };
    EXPECT_NE(hint(tab).find("类型: 虚拟"), std::string::npos) << hint(tab);
    EXPECT_NE(hint(tab).find("地址: 10.213.0.1/30"), std::string::npos) << hint(tab);
    EXPECT_NE(hint(tab).find("地址: 2001:db8:213::1/64"), std::string::npos) << hint(tab);

    form.SetHideVirtual(true);
    EXPECT_EQ(form.TrafficTabs->Count(), 0);
    form.PollInterfaces();
    EXPECT_EQ(form.TrafficTabs->Count(), 0) << "every interface of the namespace is virtual";
    EXPECT_EQ(form.StatusText->text(), AllHiddenText());

    // The veth end chosen from the menu of the empty strip.
    const std::unique_ptr<QMenu> menu(form.BuildInterfaceMenu(-1));
    int hidden = 0;
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("miInterface")) {
            continue;
        }
        ++hidden;
        if (action->text().contains(QString::fromStdString(network.ifA))) {
            action->trigger();
        }
    }
    EXPECT_EQ(hidden, 4);
    form.PollInterfaces();
    ASSERT_EQ(form.TrafficTabs->Count(), 1);
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, index);

    // An address added now reaches the tool tip at the first pass after the
    // kernel announced it (IPv6 addresses are announced from a work queue).
    ASSERT_EQ(TestNetwork::Ip(in + "addr add 2001:db8:214::9/48 dev " + network.ifA + " nodad"), 0);
    const auto shown = [&hint] {
        return hint(0).find("地址: 2001:db8:214::9/48") != std::string::npos;
    };
    form.PollInterfaces();
    for (int wait = 0; wait < 200 && !shown(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        form.PollInterfaces();
    }
    EXPECT_TRUE(shown()) << hint(0);
}
