// The program's command line, run as a user runs it: the stored usage in
// each format, the version, help, and mistakes.
#include "OpenMetricsCheck.h"
#include "UsageTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <string>

namespace {

// Starts the real program as a child process and judges it by what a user would see: exit status,
// standard output and standard error. Tests that need stored usage write it through TUsageStore
// into a temporary folder, let go of the store, and then point the program at that folder with
// --data-dir. The expected statuses are 0 for success, 1 for an option the program doesn't have
// and 2 for an option value it can't use.
struct TRun {
    // A crash is recorded as -1, which no test expects, so it can't pass for one of the program's
    // own statuses.
    int status;
    std::string out, err;
};

// Blocks until the child has ended and only then reads both streams, so each test gets the
// complete output in one piece. OSTREL_PROGRAM has to be a string literal, because QStringLiteral
// works on literals alone.
TRun RunOstrel(const QStringList& arguments) {
    QProcess program;
    program.setProgram(QStringLiteral(OSTREL_PROGRAM));
    program.setArguments(arguments);
    // As text: Windows' console streams end lines with CR LF.
    program.start(QIODevice::ReadWrite | QIODevice::Text);
    // QProcess goes on collecting output while it waits, so a long listing can't fill the pipe and
    // stall the child.
    program.waitForFinished(30'000);
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput().toStdString(),
            program.readAllStandardError().toStdString()};
}

TEST(CommandLine, UsagePrintsTheStoredDaysAsCsv) {
    const TTempFolder data;
    {
        // The inner braces end the store's life before the program starts, so the two processes
        // don't hold the same file open together.
        TUsageStore store(data / "usage.sqlite");
        ASSERT_EQ(store.Open().State, TStoreState::Writable);
        TInterfaceBatch eth;
        eth.Identity = "mac:00-1B-21-AA-BB-0C";
        eth.Name = "eth0";
        eth.Days[Day(2026, 12, 14)] = {1000, 20};
        eth.Days[Day(2026, 12, 15)] = {3000, 40};
        TInterfaceBatch odd;
        // The comma and the quotes force CSV quoting: the field is wrapped in quotes and each
        // inner quote is doubled, so we,ird "one" must come out as "we,ird ""one""".
        odd.Identity = "name:we,ird \"one\"";
        odd.Name = "we,ird \"one\"";
        odd.Days[Day(2026, 12, 15)] = {5, 6};
        store.Write({eth, odd});
    }
    const QString folder = QString::fromStdString(data.Path().string());
    const TRun run = RunOstrel({QStringLiteral("--usage"), QStringLiteral("--data-dir"), folder});
    EXPECT_EQ(run.status, 0) << run.err;
    // Rows run by date first. On the 15th, which both interfaces share, the mac: identity comes
    // before the name: one.
    EXPECT_EQ(run.out, "date,identity,name,octets_in,octets_out\n"
                       "2026-12-14,mac:00-1B-21-AA-BB-0C,eth0,1000,20\n"
                       "2026-12-15,mac:00-1B-21-AA-BB-0C,eth0,3000,40\n"
                       "2026-12-15,\"name:we,ird \"\"one\"\"\",\"we,ird \"\"one\"\"\",5,6\n");

    // A folder without a store: the header alone, and nothing made there.
    const TTempFolder empty;
    // The options stand in the opposite order from the run above; both orders must work.
    const TRun none =
        RunOstrel({QStringLiteral("--data-dir"), QString::fromStdString(empty.Path().string()),
                   QStringLiteral("--usage")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "date,identity,name,octets_in,octets_out\n");
    EXPECT_FALSE(std::filesystem::exists(empty / "usage.sqlite"));
}

// An interface name with a quote, a backslash and a line break, beside a
// plain one, with usage today.
void WriteHostileStore(const TTempFolder& data) {
    // The store is a local, so it is closed when this function returns and callers can start the
    // program at once.
    TUsageStore store(data / "usage.sqlite");
    store.Open();
    // The day changes with each run, so the tests look for figures and parts of rows and never for
    // this date.
    const TDay today = LocalDay(std::chrono::system_clock::now());
    TInterfaceBatch eth;
    eth.Identity = "mac:00-1B-21-AA-BB-0C";
    eth.Name = "eth0";
    // The second figure is the allowance, which the JSON test reads back as 5000.
    eth.Settings = TInterfaceSettings{1, 5000};
    eth.Days[today] = {1000, 20};
    // Hours are keyed by day and hour. Only eth0 has any, which gives the hourly listing exactly
    // one entry to find.
    eth.Hours[{today, 3}] = {1000, 20};
    TInterfaceBatch odd;
    odd.Identity = "name:a\"b\\c\nd";
    odd.Name = "a\"b\\c\nd";
    odd.Description = "x,\"y\"";
    odd.Days[today] = {5, 6};
    store.Write({eth, odd});
}

// Sends one store through JSON, OpenMetrics and CSV, each with its own escaping rules. The JSON is
// parsed back rather than compared as text, so any valid way of escaping passes.
TEST(CommandLine, UsageInEveryFormatKeepsHostileNamesIntact) {
    const TTempFolder data;
    WriteHostileStore(data);
    const QStringList base{QStringLiteral("--usage"), QStringLiteral("--data-dir"),
                           QString::fromStdString(data.Path().string())};

    const TRun json = RunOstrel(
        base + QStringList{QStringLiteral("--format=json"), QStringLiteral("--period=hourly")});
    ASSERT_EQ(json.status, 0) << json.err;
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
    // Stops here on bad JSON, since the lookups below would only report missing values.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    EXPECT_EQ(document[QStringLiteral("period")].toString(), QStringLiteral("hourly"));
    const QJsonArray interfaces = document[QStringLiteral("interfaces")].toArray();
    ASSERT_EQ(interfaces.size(), 2);
    EXPECT_EQ(interfaces[1][QStringLiteral("name")].toString().toStdString(), "a\"b\\c\nd");
    EXPECT_EQ(interfaces[1][QStringLiteral("description")].toString().toStdString(), "x,\"y\"");
    EXPECT_EQ(interfaces[0][QStringLiteral("allowance")].toInteger(), 5000);
    const QJsonArray hours = interfaces[0][QStringLiteral("usage")].toArray();
    ASSERT_EQ(hours.size(), 1);
    EXPECT_EQ(hours[0][QStringLiteral("hour")].toInt(), 3);
    EXPECT_EQ(hours[0][QStringLiteral("in")].toInteger(), 1000);

    // No period is given here, and the samples must then carry period="day".
    const TRun metrics = RunOstrel(base + QStringList{QStringLiteral("--format=openmetrics")});
    ASSERT_EQ(metrics.status, 0) << metrics.err;
    EXPECT_EQ(OpenMetricsFault(metrics.out), "") << metrics.out;
    // In a raw string the backslashes are literal: the line break in the name has to appear as the
    // two characters \n, because a real one would split the sample.
    EXPECT_NE(metrics.out.find(R"(ostrel_usage_octets{interface="a\"b\\c\nd",)"), std::string::npos)
        << metrics.out;
    EXPECT_NE(metrics.out.find(R"(direction="in",period="day"} 1000)"), std::string::npos);

    // The period's value follows as a separate argument here and after an equals sign above; both
    // spellings must work. With no format named, CSV is expected.
    const TRun csv =
        RunOstrel(base + QStringList{QStringLiteral("--period"), QStringLiteral("monthly"),
                                     QStringLiteral("--interface=eth0")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // A month covers a range, so the single date column gives way to first_day and last_day.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "first_day,last_day,identity,name,octets_in,octets_out");
    // The search starts at the comma after the two dates, which depend on when the test runs.
    EXPECT_NE(csv.out.find(",mac:00-1B-21-AA-BB-0C,eth0,1000,20\n"), std::string::npos);
    EXPECT_EQ(csv.out.find("a\"b"), std::string::npos) << "only the interface asked for";
}

// A value that is not known: a message, nothing printed, status 2.
TEST(CommandLine, UnknownValuesOfTheUsageOptionsPrintNothing) {
    const TTempFolder data;
    WriteHostileStore(data);
    const TTempFolder empty;
    const QString folder = QString::fromStdString(data.Path().string());
    // The second member is a piece of text that the error message must contain.
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{QStringLiteral("--usage"), QStringLiteral("--format=xml")}, "xml"},
        {{QStringLiteral("--usage"), QStringLiteral("--format=JSON")}, "JSON"},
        {{QStringLiteral("--usage"), QStringLiteral("--format=")}, "--format"},
        {{QStringLiteral("--usage"), QStringLiteral("--period=weekly")}, "weekly"},
        {{QStringLiteral("--usage"), QStringLiteral("--interface"), QStringLiteral("eth9")},
         "eth9"},
        {{QStringLiteral("--format=json")}, "--usage"},
        {{QStringLiteral("--period=daily"), QStringLiteral("--interface=eth0")}, "--usage"},
    };
    // JSON in capitals is refused, so format names are case-sensitive. An empty value has nothing
    // to quote, so the message must name the option instead. The last two cases leave out --usage,
    // which the other options need, and the message must say so.
    for (const auto& c : cases) {
        const TRun run = RunOstrel(c.arguments + QStringList{QStringLiteral("--data-dir"), folder});
        const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.status, 2) << what << ": " << run.err;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << what << ": " << run.err;
    }
    // No store: no interface of that name either.
    const TRun none =
        RunOstrel({QStringLiteral("--usage"), QStringLiteral("--interface=eth0"),
                   QStringLiteral("--data-dir"), QString::fromStdString(empty.Path().string())});
    // The same kind of empty folder gives status 0 and a bare header when no interface is asked
    // for; naming one turns it into an error.
    EXPECT_EQ(none.status, 2) << none.err;
    EXPECT_EQ(none.out, "");
}

TEST(CommandLine, VersionHelpAndMistakes) {
    const TRun version = RunOstrel({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ostrel 2.8\n");

    const TRun help = RunOstrel({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--usage", "--format <format>", "--period <period>", "--interface <name or identity>",
          "--data-dir <folder>", "--minimized", "--version", "--help"}) {
        // Looks for each option's text anywhere in the help, which leaves wording and layout free
        // to change.
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }

    // Needs no display to say what is wrong.
    const TRun wrong = RunOstrel({QStringLiteral("--usage"), QStringLiteral("--bogus")});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("bogus"), std::string::npos) << wrong.err;
}

} // namespace
