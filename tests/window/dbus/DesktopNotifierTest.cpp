// Notifications on a private session bus: what a notification server of
// the tests' own receives, and what happens when there is none, or one
// that never answers.
#include "OstrelBuildFacts.h"
#include "TDesktopNotifier.h"
#include "TestBusCalls.h"
#include "TestNotificationServer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Each test hands a notification to TDesktopNotifier::Send and learns its fate from the Delivered
// and Dropped signals, which two spies count while WaitFor keeps events running. The server object
// only records what reaches it, so a test reads Received or CapabilityQueries after the signal it
// waited for. No server is started by the fixture: a test picks its capabilities in Start, or
// leaves it out to see the failure path. TDesktopLog catches the lines logged on that path.
const QString Summary = QStringLiteral("Ostrel：用量提醒");
// The angle brackets and the ampersand make the plain and the escaped form of this text differ, so
// a comparison tells which one was sent.
const QString Body = QStringLiteral("eth0 <b>90 %</b> & more");

// The lines logged in category ostrel.desktop while it lives.
class TDesktopLog {
public:
    TDesktopLog() {
        // The lines are static because a Qt message handler is a plain function without an object.
        // They outlive each log, so they are emptied before the handler goes in.
        lines().clear();
        previous_ = qInstallMessageHandler(&Collect);
    }
    ~TDesktopLog() { qInstallMessageHandler(previous_); }
    std::vector<std::string> Lines() const {
        // Returns a copy made under the lock, since Qt may call the handler from any thread that
        // logs.
        const std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }
    static void Collect(QtMsgType /*type*/, const QMessageLogContext& context,
                        const QString& message) {
        // Messages of other categories, or without one, are swallowed: they don't reach the
        // previous handler while this one is installed.
        if (context.category != nullptr && std::string(context.category) == "ostrel.desktop") {
            const std::lock_guard<std::mutex> lock(mutex());
            lines().push_back(message.toStdString());
        }
    }
    QtMessageHandler previous_ = nullptr;
};

class DesktopNotifierTest : public testing::Test {
protected:
    // The spies connect to the notifier, so they have to be declared after it: members are built
    // in that order and destroyed in reverse.
    DesktopNotifierTest()
        : delivered(&notifier, &TDesktopNotifier::Delivered),
          dropped(&notifier, &TDesktopNotifier::Dropped) {}

    TTestNotificationServer server;
    TDesktopNotifier notifier;
    QSignalSpy delivered;
    QSignalSpy dropped;
};

TEST_F(DesktopNotifierTest, ServerReceivesTheTextsAsPlainText) {
    ASSERT_TRUE(server.Start({QStringLiteral("body")}));
    notifier.Send(Summary, Body);
    ASSERT_TRUE(WaitFor([&] { return delivered.count() == 1; }));
    const std::vector<TReceivedNotification> received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    const TReceivedNotification& shown = received[0];
    EXPECT_EQ(shown.applicationName, "Ostrel");
    EXPECT_EQ(shown.summary.toStdString(), Summary.toStdString());
    // A server without body-markup shows the body as it is.
    EXPECT_EQ(shown.body.toStdString(), Body.toStdString());
    // In the notification protocol 0 means a new notification rather than the replacement of a
    // shown one.
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.icon.toStdString(), OstrelApplicationId);
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString().toStdString(),
              OstrelApplicationId);
    // -1 leaves the time on screen to the server.
    EXPECT_EQ(shown.timeoutMs, -1);
    EXPECT_TRUE(shown.actions.isEmpty());
    EXPECT_EQ(dropped.count(), 0);
}

TEST_F(DesktopNotifierTest, BodyIsEscapedForAServerThatReadsMarkup) {
    ASSERT_TRUE(server.Start({QStringLiteral("body"), QStringLiteral("body-markup")}));
    notifier.Send(Summary, Body);
    ASSERT_TRUE(WaitFor([&] { return delivered.count() == 1; }));
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].body.toStdString(), "eth0 &lt;b&gt;90 %&lt;/b&gt; &amp; more");
}

TEST_F(DesktopNotifierTest, CapabilitiesAreAskedOnceForNotificationsSentTogether) {
    ASSERT_TRUE(server.Start());
    notifier.Send(QStringLiteral("1"), {});
    // Sent before events run, so the answer to the first question is still outstanding. The third
    // one below is sent after that answer and has to use it again.
    notifier.Send(QStringLiteral("2"), {});
    ASSERT_TRUE(WaitFor([&] { return delivered.count() == 2; }));
    notifier.Send(QStringLiteral("3"), {});
    ASSERT_TRUE(WaitFor([&] { return delivered.count() == 3; }));
    EXPECT_EQ(server.CapabilityQueries(), 1);
    std::vector<std::string> summaries;
    for (const TReceivedNotification& shown : server.Received()) {
        summaries.push_back(shown.summary.toStdString());
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(DesktopNotifierTest, NoServerIsNoNotificationAndOneLoggedLine) {
    const TDesktopLog log;
    notifier.Send(Summary, Body);
    ASSERT_TRUE(WaitFor([&] { return dropped.count() == 1; }));
    // Keeps events running after the drop, so that a late delivery or a second line would still be
    // seen.
    RunEventsFor(100);
    EXPECT_EQ(delivered.count(), 0);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(Summary.toStdString()), std::string::npos) << lines[0];
}

TEST_F(DesktopNotifierTest, AServerThatGoesAndComesBackIsAskedAgain) {
    ASSERT_TRUE(server.Start({QStringLiteral("body-markup")}));
    notifier.Send(QStringLiteral("1"), Body);
    ASSERT_TRUE(WaitFor([&] { return delivered.count() == 1; }));
    server.Stop();
    {
        const TDesktopLog log;
        notifier.Send(QStringLiteral("2"), Body);
        ASSERT_TRUE(WaitFor([&] { return dropped.count() == 1; }));
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    // The new server does not read markup.
    ASSERT_TRUE(server.Start({QStringLiteral("body")}));
    notifier.Send(QStringLiteral("3"), Body);
    // The spy counts across both servers: one delivery from the first and one from the second.
    ASSERT_TRUE(WaitFor([&] { return delivered.count() == 2; }));
    ASSERT_EQ(server.Received().size(), 1u);
    // An answer kept from the first server, which had body-markup, would have given the escaped
    // text here.
    EXPECT_EQ(server.Received()[0].body.toStdString(), Body.toStdString());
}

TEST_F(DesktopNotifierTest, AServerThatNeverAnswersHoldsNothingUp) {
    ASSERT_TRUE(server.Start());
    server.SetAnswering(false);
    notifier.Send(Summary, Body);
    // Send has returned while the server still holds the question: a
    // waiting call would have come back only with its timeout's error.
    EXPECT_EQ(delivered.count() + dropped.count(), 0);
    // The question counts as soon as it arrives, even though it gets no answer.
    ASSERT_TRUE(WaitFor([&] { return server.CapabilityQueries() == 1; }));
    RunEventsFor(100);
    EXPECT_EQ(delivered.count() + dropped.count(), 0);
}

} // namespace
