// The tray icon over the real kernel: its picture follows the traffic
// through the selected veth end of a namespace of the test's own, and while
// the link rests the panel is sent no new picture.
#include "FormFixture.h"
#include "MainFormUnit.h"
#include "TTabSet.h"
#include "TestBusCalls.h"
#include "TestNetwork.h"
#include "TestStatusNotifierWatcher.h"
#include "TrafficUnit.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage Picture(const TTestStatusNotifierWatcher& watcher, const QString& item) {
    const std::vector<TSeenPixmap> pixmaps = watcher.IconPixmaps(item);
    return pixmaps.empty() ? QImage() : pixmaps.front().Image();
}

} // namespace

TEST(TrayOnTheKernel, PictureFollowsTrafficAndRestsWhileTheLinkIsIdle) {
    if (const std::string reason = TestNetwork::SkipReason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TestNetwork network;
    ASSERT_EQ(network.Failure(), "");
    const std::uint32_t index = network.IfIndex(network.nsA, network.ifA);
    TTestStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.Start());

    TestNetwork::Enter inA(network.nsA);
    TMonotonicTime at = MonotonicNow();
    const TMonotonicClockScope clock([&at] { return at; });
    TMainForm form;
    const auto pass = [&] {
        at += PollingInterval;
        form.PollInterfaces();
        RunEventsFor(100);
    };
    form.PollInterfaces();
    const int tab = TabOf(form, index);
    ASSERT_NE(tab, -1);
    form.TrafficTabs->SetTabIndex(tab);
    ASSERT_TRUE(WaitFor([&] { return form.HasTray() && watcher.Items().size() == 1; }));
    const QString item = watcher.Items().value(0);

    pass();
    pass();
    const QImage idle = Picture(watcher, item);
    ASSERT_FALSE(idle.isNull());
    const int newIconsWhenIdle = watcher.SignalCount(QStringLiteral("NewIcon"));

    ASSERT_GT(
        network.SendUdp(network.nsB, network.nsA, network.addressB, network.addressA, 2'000'000),
        0u);
    pass();
    ASSERT_TRUE(WaitFor([&] { return Picture(watcher, item) != idle; }))
        << "the download bar rises with two megabytes in a second";
    EXPECT_GT(watcher.SignalCount(QStringLiteral("NewIcon")), newIconsWhenIdle);

    // The traffic stops: the bars fall back once, then nothing more is sent.
    pass();
    pass();
    const QImage rested = Picture(watcher, item);
    const int newIconsAfter = watcher.SignalCount(QStringLiteral("NewIcon"));
    for (int i = 0; i < 5; ++i) {
        pass();
    }
    EXPECT_EQ(watcher.SignalCount(QStringLiteral("NewIcon")), newIconsAfter);
    EXPECT_EQ(Picture(watcher, item), rested);
}
