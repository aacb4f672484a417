// Start at login on Windows: the Run value Ostrel writes, as `reg query`
// reads it, and Windows' startup manager switching it off, as `reg add`
// writes that. Under a key of the test's own, never the user's Run key.
#include "TAutostart.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct TRegAnswer {
    int exitCode = -1;
    QString output;
};

TRegAnswer Reg(const QStringList& arguments) {
    QProcess reg;
    reg.start(QStringLiteral("reg"), arguments);
    if (!reg.waitForFinished(60000)) {
        return {};
    }
    return {reg.exitCode(), QString::fromLocal8Bit(reg.readAllStandardOutput())};
}

class AutostartWindows : public testing::Test {
protected:
    ~AutostartWindows() override {
        Reg({QStringLiteral("delete"), QStringLiteral("HKCU\\") + base_, QStringLiteral("/f")});
    }

    const QString base_ =
        QStringLiteral("Software\\OstrelTest%1").arg(QCoreApplication::applicationPid());
    const QString location_ = base_ + QStringLiteral("\\CurrentVersion");
    const QString run_ = QStringLiteral("HKCU\\") + location_ + QStringLiteral("\\Run");
    const QString approved_ =
        QStringLiteral("HKCU\\") + location_ + QStringLiteral("\\Explorer\\StartupApproved\\Run");
};

TEST_F(AutostartWindows, RunValueIsWhatRegReadsAndTheStartupManagerMaySwitchIt) {
    const QString program = QStringLiteral("C:\\Program Files\\Ostrel\\ostrel.exe");
    TAutostart autostart(program, location_);
    const QStringList queryRun = {QStringLiteral("query"), run_, QStringLiteral("/v"),
                                  QStringLiteral("Ostrel")};
    EXPECT_FALSE(autostart.IsEnabled());
    EXPECT_NE(Reg(queryRun).exitCode, 0);

    ASSERT_TRUE(autostart.SetEnabled(true));
    const TRegAnswer ticked = Reg(queryRun);
    EXPECT_EQ(ticked.exitCode, 0);
    EXPECT_TRUE(ticked.output.contains(QStringLiteral("REG_SZ"))) << ticked.output.toStdString();
    EXPECT_TRUE(
        ticked.output.contains(QStringLiteral("\"") + program + QStringLiteral("\" --minimized")))
        << ticked.output.toStdString();
    EXPECT_TRUE(autostart.IsEnabled());

    // Switched off in Task Manager: an odd first byte.
    ASSERT_EQ(Reg({QStringLiteral("add"), approved_, QStringLiteral("/v"), QStringLiteral("Ostrel"),
                   QStringLiteral("/t"), QStringLiteral("REG_BINARY"), QStringLiteral("/d"),
                   QStringLiteral("030000000000000000000000"), QStringLiteral("/f")})
                  .exitCode,
              0);
    EXPECT_FALSE(autostart.IsEnabled());
    // Ticked again in Ostrel: the switch goes, the value stays.
    ASSERT_TRUE(autostart.SetEnabled(true));
    EXPECT_TRUE(autostart.IsEnabled());
    EXPECT_NE(
        Reg({QStringLiteral("query"), approved_, QStringLiteral("/v"), QStringLiteral("Ostrel")})
            .exitCode,
        0);

    ASSERT_TRUE(autostart.SetEnabled(false));
    EXPECT_NE(Reg(queryRun).exitCode, 0);
    EXPECT_FALSE(autostart.IsEnabled());
    // Unticking what is not there is no failure.
    EXPECT_TRUE(autostart.SetEnabled(false));
}

} // namespace
