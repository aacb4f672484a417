// The program's command line, run as a user runs it: the stored usage as
// CSV, the version, help, and a mistake.
#include "UsageTestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <string>

namespace {

struct TRun {
    int status;
    std::string out, err;
};

TRun RunOstrel(const QStringList& arguments) {
    QProcess program;
    program.setProgram(QStringLiteral(OSTREL_PROGRAM));
    program.setArguments(arguments);
    // As text: Windows' console streams end lines with CR LF.
    program.start(QIODevice::ReadWrite | QIODevice::Text);
    program.waitForFinished(30'000);
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput().toStdString(),
            program.readAllStandardError().toStdString()};
}

TEST(CommandLine, UsagePrintsTheStoredDaysAsCsv) {
    const TTempFolder data;
    {
        TUsageStore store(data / "usage.sqlite");
        ASSERT_EQ(store.Open().State, TStoreState::Writable);
        TInterfaceBatch eth;
        eth.Identity = "mac:00-1B-21-AA-BB-0C";
        eth.Name = "eth0";
        eth.Days[Day(2026, 12, 14)] = {1000, 20};
        eth.Days[Day(2026, 12, 15)] = {3000, 40};
        TInterfaceBatch odd;
        odd.Identity = "name:we,ird \"one\"";
        odd.Name = "we,ird \"one\"";
        odd.Days[Day(2026, 12, 15)] = {5, 6};
        store.Write({eth, odd});
    }
    const QString folder = QString::fromStdString(data.Path().string());
    const TRun run = RunOstrel({QStringLiteral("--usage"), QStringLiteral("--data-dir"), folder});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "date,identity,name,octets_in,octets_out\n"
                       "2026-12-14,mac:00-1B-21-AA-BB-0C,eth0,1000,20\n"
                       "2026-12-15,mac:00-1B-21-AA-BB-0C,eth0,3000,40\n"
                       "2026-12-15,\"name:we,ird \"\"one\"\"\",\"we,ird \"\"one\"\"\",5,6\n");

    // A folder without a store: the header alone, and nothing made there.
    const TTempFolder empty;
    const TRun none =
        RunOstrel({QStringLiteral("--data-dir"), QString::fromStdString(empty.Path().string()),
                   QStringLiteral("--usage")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "date,identity,name,octets_in,octets_out\n");
    EXPECT_FALSE(std::filesystem::exists(empty / "usage.sqlite"));
}

TEST(CommandLine, VersionHelpAndMistakes) {
    const TRun version = RunOstrel({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ostrel 2.8\n");

    const TRun help = RunOstrel({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--usage", "--data-dir <folder>", "--version", "--help"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }

    // Needs no display to say what is wrong.
    const TRun wrong = RunOstrel({QStringLiteral("--usage"), QStringLiteral("--bogus")});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("bogus"), std::string::npos) << wrong.err;
}

} // namespace
