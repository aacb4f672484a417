// ostrel --usage's formats over a small store: the rows of each period,
// the JSON and OpenMetrics shapes, names that try to break them, and the
// choice of interfaces.
#include "UsageExport.h"
#include "OpenMetricsCheck.h"
#include "UsageStore.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {
// A name with a quote, a backslash, a line break and a byte that is no UTF-8.
const std::string HostileName = "we\"ird\\one\nx\xFF";
// The identity carries the same bytes as the name, so each format has to escape both.
const std::string HostileIdentity = "name:" + HostileName;

class UsageExportTest : public testing::Test {
protected:
    // Each test gets its own store with two interfaces: eth0 with settings, and a second one with
    // a hostile name and no settings, which shows the defaults.
    UsageExportTest() {
        store.Open();
        TInterfaceBatch eth;
        eth.Identity = "mac:52-54-00-00-00-01";
        eth.Name = "eth0";
        eth.Description = "Intel";
        // Billing day 15 and an allowance of 1,000,000 octets. The days below lie on both sides of
        // the 15th in May and June, so a period cut at the wrong day changes the sums.
        eth.Settings = TInterfaceSettings{15, 1'000'000};
        // The amounts double from day to day, so a sum tells which days went into it: 60 can only
        // be 20 + 40.
        eth.Days = {{Day(2024, 5, 14), {10, 1}},
                    {Day(2024, 5, 15), {20, 2}},
                    {Day(2024, 6, 14), {40, 4}},
                    {Day(2024, 6, 15), {80, 8}}};
        // The two hours add up to the day's totals, 30 + 50 = 80 and 3 + 5 = 8.
        eth.Hours = {{{Day(2024, 6, 15), 0}, {30, 3}}, {{Day(2024, 6, 15), 23}, {50, 5}}};
        TInterfaceBatch odd;
        odd.Identity = HostileIdentity;
        odd.Name = HostileName;
        odd.Description = "有线 \"1\"";
        odd.Days = {{Day(2024, 6, 15), {5, 6}}};
        odd.Hours = {{{Day(2024, 6, 15), 0}, {5, 6}}};
        store.Write({eth, odd});
    }
    // Runs one export with today fixed at 15 June 2024, so results do not depend on the clock.
    // Without an interface it covers all of them.
    std::string Export(TExportFormat format, TExportPeriod period,
                       std::optional<std::string> interface = std::nullopt) {
        std::ostringstream out;
        // Each call overwrites the result, so a test has to look at last before it exports again.
        last =
            WriteUsageExport(&store, {format, period, std::move(interface), Day(2024, 6, 15)}, out);
        return out.str();
    }

    // Must stay above the store: members are built in order and destroyed in reverse, so the
    // folder exists before the store opens its file and outlives it.
    TTempFolder folder;
    TUsageStore store{folder / "usage.sqlite"};
    TExportResult last = TExportResult::Written;
};

// Rows are sorted by their time first and by identity second, so the interfaces interleave. In the
// monthly form last_day is inclusive, unlike the end of a TMonthPeriod: eth0's period from 15 May
// shows 14 June.
TEST_F(UsageExportTest, CsvPerHourDayAndMonthPeriod) {
    // CSV doubles the quotes and leaves the backslash, the line break and even the invalid byte as
    // they are; the other two formats replace that byte.
    const std::string odd = "\"name:we\"\"ird\\one\nx\xFF\",\"we\"\"ird\\one\nx\xFF\"";
    EXPECT_EQ(Export(TExportFormat::Csv, TExportPeriod::Hourly),
              "date,hour,identity,name,octets_in,octets_out\n"
              "2024-06-15,0,mac:52-54-00-00-00-01,eth0,30,3\n"
              "2024-06-15,0," +
                  odd +
                  ",5,6\n"
                  "2024-06-15,23,mac:52-54-00-00-00-01,eth0,50,5\n");
    EXPECT_EQ(Export(TExportFormat::Csv, TExportPeriod::Daily),
              "date,identity,name,octets_in,octets_out\n"
              "2024-05-14,mac:52-54-00-00-00-01,eth0,10,1\n"
              "2024-05-15,mac:52-54-00-00-00-01,eth0,20,2\n"
              "2024-06-14,mac:52-54-00-00-00-01,eth0,40,4\n"
              "2024-06-15,mac:52-54-00-00-00-01,eth0,80,8\n"
              "2024-06-15," +
                  odd + ",5,6\n");
    // eth0's periods begin on the 15th, the other's on the 1st.
    EXPECT_EQ(Export(TExportFormat::Csv, TExportPeriod::Monthly),
              "first_day,last_day,identity,name,octets_in,octets_out\n"
              "2024-04-15,2024-05-14,mac:52-54-00-00-00-01,eth0,10,1\n"
              "2024-05-15,2024-06-14,mac:52-54-00-00-00-01,eth0,60,6\n"
              "2024-06-01,2024-06-30," +
                  odd +
                  ",5,6\n"
                  "2024-06-15,2024-07-14,mac:52-54-00-00-00-01,eth0,80,8\n");
}

// Here the rows are grouped under their interface instead of interleaved by time, and commas stand
// between items only, never after the last one.
TEST_F(UsageExportTest, JsonGroupsRowsByInterfaceAndEscapesTheirTexts) {
    // The invalid byte turns into U+FFFD, the octets EF BF BD. Raw string literals do not process
    // escapes, so those octets sit in ordinary literals between the raw pieces. The missing
    // settings show as billing day 1 and a null allowance.
    const std::string odd = R"({"identity":"name:we\"ird\\one\nx)"
                            "\xEF\xBF\xBD"
                            R"(",)"
                            R"("name":"we\"ird\\one\nx)"
                            "\xEF\xBF\xBD"
                            R"(",)"
                            R"("description":"有线 \"1\"","billing_day":1,"allowance":null,)";
    const std::string eth = R"({"identity":"mac:52-54-00-00-00-01","name":"eth0",)"
                            R"("description":"Intel","billing_day":15,"allowance":1000000,)";
    EXPECT_EQ(Export(TExportFormat::Json, TExportPeriod::Hourly),
              "{\"period\":\"hourly\",\"interfaces\":[\n" + eth +
                  "\"usage\":[\n"
                  R"({"date":"2024-06-15","hour":0,"in":30,"out":3},)"
                  "\n"
                  R"({"date":"2024-06-15","hour":23,"in":50,"out":5})"
                  "\n]},\n" +
                  odd +
                  "\"usage\":[\n"
                  R"({"date":"2024-06-15","hour":0,"in":5,"out":6})"
                  "\n]}\n]}\n");
    // Picking by name leaves eth0 alone. Its four days fall into three periods: 10, then 20 + 40 =
    // 60, then 80.
    EXPECT_EQ(Export(TExportFormat::Json, TExportPeriod::Monthly, "eth0"),
              "{\"period\":\"monthly\",\"interfaces\":[\n" + eth +
                  "\"usage\":[\n"
                  R"({"first_day":"2024-04-15","last_day":"2024-05-14","in":10,"out":1},)"
                  "\n"
                  R"({"first_day":"2024-05-15","last_day":"2024-06-14","in":60,"out":6},)"
                  "\n"
                  R"({"first_day":"2024-06-15","last_day":"2024-07-14","in":80,"out":8})"
                  "\n]}\n]}\n");
}

// Today is eth0's billing day, so its month period has just begun and equals the day: 80 in and 8
// out. The 40 octets of 14 June belong to the period before.
TEST_F(UsageExportTest, OpenMetricsGivesTodayAndTheMonthPeriodOfEveryInterface) {
    const std::string odd = R"(interface="we\"ird\\one\nx)"
                            "\xEF\xBF\xBD"
                            R"(",identity="name:we\"ird\\one\nx)"
                            "\xEF\xBF\xBD"
                            "\"";
    const std::string eth = R"(interface="eth0",identity="mac:52-54-00-00-00-01")";
    // The allowance family lists eth0 only, because the other interface has none; a 0 there would
    // read as a real limit.
    const std::string text = Export(TExportFormat::OpenMetrics, TExportPeriod::Daily);
    EXPECT_EQ(text,
              "# TYPE ostrel_usage_octets gauge\n"
              "# UNIT ostrel_usage_octets octets\n"
              "# HELP ostrel_usage_octets Octets an interface carried today (period day) or in its "
              "current month period from its billing day (period month), local time.\n"
              "ostrel_usage_octets{" +
                  eth +
                  ",direction=\"in\",period=\"day\"} 80\n"
                  "ostrel_usage_octets{" +
                  eth +
                  ",direction=\"out\",period=\"day\"} 8\n"
                  "ostrel_usage_octets{" +
                  eth +
                  ",direction=\"in\",period=\"month\"} 80\n"
                  "ostrel_usage_octets{" +
                  eth +
                  ",direction=\"out\",period=\"month\"} 8\n"
                  "ostrel_usage_octets{" +
                  odd +
                  ",direction=\"in\",period=\"day\"} 5\n"
                  "ostrel_usage_octets{" +
                  odd +
                  ",direction=\"out\",period=\"day\"} 6\n"
                  "ostrel_usage_octets{" +
                  odd +
                  ",direction=\"in\",period=\"month\"} 5\n"
                  "ostrel_usage_octets{" +
                  odd +
                  ",direction=\"out\",period=\"month\"} 6\n"
                  "# TYPE ostrel_usage_allowance_octets gauge\n"
                  "# UNIT ostrel_usage_allowance_octets octets\n"
                  "# HELP ostrel_usage_allowance_octets The octets an interface's month period may "
                  "carry, both directions together.\n"
                  "ostrel_usage_allowance_octets{" +
                  eth +
                  "} 1000000\n"
                  "# EOF\n");
    // The comparison above pins the exact text, while this asks the checker whether that text
    // obeys the format's rules.
    EXPECT_EQ(OpenMetricsFault(text), "");
    // The period asked for does not change it.
    EXPECT_EQ(Export(TExportFormat::OpenMetrics, TExportPeriod::Hourly), text);
}

// The fixture's eth0 stays in the store, so after this write two identities share the name eth0,
// and one interface is named like another's identity.
TEST_F(UsageExportTest, InterfacesArePickedByIdentityOrElseByName) {
    TInterfaceBatch renamed;
    renamed.Identity = "mac:52-54-00-00-00-02";
    renamed.Name = "eth0"; // the same name, another adapter
    renamed.Days = {{Day(2024, 6, 1), {1, 1}}};
    TInterfaceBatch named;
    named.Identity = "eth0-identity";
    named.Name = "mac:52-54-00-00-00-01"; // a name that is another's identity
    named.Days = {{Day(2024, 6, 1), {2, 2}}};
    store.Write({renamed, named});
    // Collects the distinct identities in the daily CSV; the set folds an interface's several days
    // into one entry.
    const auto identities = [this](const std::string& wanted) {
        std::set<std::string> found;
        std::istringstream lines(Export(TExportFormat::Csv, TExportPeriod::Daily, wanted));
        std::string line;
        // Skips the header line, which would otherwise be cut up as a row.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            // A date has 10 characters and a comma follows, so the identity starts at 11. In
            // "2024-06-01,eth0-identity," the next comma is at 24, which leaves 13 characters.
            // This works only while no identity needs CSV quotes.
            found.insert(line.substr(11, line.find(',', 11) - 11));
        }
        return found;
    };
    // A match by identity ends the search: the interface that merely bears this text as its name
    // is left out.
    EXPECT_EQ(identities("mac:52-54-00-00-00-01"), std::set<std::string>{"mac:52-54-00-00-00-01"});
    // No identity reads "eth0", so the name decides, and every interface bearing it is exported.
    EXPECT_EQ(identities("eth0"),
              (std::set<std::string>{"mac:52-54-00-00-00-01", "mac:52-54-00-00-00-02"}));
    // Still the result of the export inside the call just above.
    EXPECT_EQ(last, TExportResult::Written);
    for (const TExportFormat format :
         {TExportFormat::Csv, TExportFormat::Json, TExportFormat::OpenMetrics}) {
        // An unknown interface writes nothing at all, not even a header, so a caller has to look
        // at the result to tell why the output is empty.
        EXPECT_EQ(Export(format, TExportPeriod::Daily, "eth9"), "");
        EXPECT_EQ(last, TExportResult::UnknownInterface);
    }
}

// A null store stands for having no recorded usage. Readers still get a complete document in each
// format: a header, an empty list or a text the checker accepts.
TEST(UsageExport, WithoutAStoreEveryFormatIsEmptyButWhole) {
    const auto run = [](TExportFormat format) {
        std::ostringstream out;
        WriteUsageExport(nullptr, {format, TExportPeriod::Daily, std::nullopt, Day(2024, 1, 1)},
                         out);
        return out.str();
    };
    EXPECT_EQ(run(TExportFormat::Csv), "date,identity,name,octets_in,octets_out\n");
    EXPECT_EQ(run(TExportFormat::Json), "{\"period\":\"daily\",\"interfaces\":[\n]}\n");
    EXPECT_EQ(OpenMetricsFault(run(TExportFormat::OpenMetrics)), "");
    std::ostringstream out;
    // Naming an interface changes the outcome, because without a store no name can be found.
    EXPECT_EQ(WriteUsageExport(nullptr,
                               {TExportFormat::Csv, TExportPeriod::Daily, "eth0", Day(2024, 1, 1)},
                               out),
              TExportResult::UnknownInterface);
}

// The checker the tests above lean on finds what would break a scraper.
TEST(OpenMetricsCheck, FindsTheFaultsOfBrokenTexts) {
    // A correct opening for one family. It goes in front of each broken tail, so the fault found
    // comes from the tail.
    const std::string head = "# TYPE a_octets gauge\n# UNIT a_octets octets\n# HELP a_octets A.\n";
    // Proves that the opening itself passes; otherwise every check below could succeed for the
    // wrong reason.
    EXPECT_EQ(OpenMetricsFault(head + "a_octets{x=\"1\"} 2\n# EOF\n"), "");
    const char* broken[] = {
        "a_octets{x=\"1\"} 2\n",                             // no # EOF
        "a_octets{x=\"1\"} 2\n# EOF\nmore\n",                // after # EOF
        "a_octets{x=\"a\"b\"} 2\n# EOF\n",                   // a bare quote
        "a_octets{x=\"a\nb\"} 2\n# EOF\n",                   // a bare line break
        "a_octets{x=\"a\\b\"} 2\n# EOF\n",                   // an unknown escape
        "a_octets{x=\"1\"} 2\na_octets{x=\"1\"} 3\n# EOF\n", // a series twice
        "a_octets{x=\"1\",x=\"2\"} 2\n# EOF\n",              // a label twice
        "a_octets{x=\"1\"} two\n# EOF\n",                    // no number
        "b_octets{x=\"1\"} 2\n# EOF\n",                      // outside its family
        "\n# EOF\n",                                         // an empty line
        "a_octets 1\n\xFF\n# EOF\n",                         // not UTF-8
    };
    // Only the presence of a fault is asked for, not its wording, so the messages can change
    // freely.
    for (const char* tail : broken) {
        EXPECT_NE(OpenMetricsFault(head + tail), "") << tail;
    }
    // The family's name ends in octets, so a unit of bytes contradicts it.
    EXPECT_NE(OpenMetricsFault("# TYPE a_octets gauge\n# UNIT a_octets bytes\n# EOF\n"), "");
    // A sample has to follow the TYPE line of its family.
    EXPECT_NE(OpenMetricsFault("a_octets 1\n# TYPE a_octets gauge\n# EOF\n"), "");
    // The a_octets family is taken up again after b has begun; the lines of one family have to
    // stay together.
    EXPECT_NE(
        OpenMetricsFault(head + "a_octets 1\n# TYPE b gauge\nb 1\n# HELP a_octets B.\n# EOF\n"),
        "");
}

TEST(UsageExport, FormatAndPeriodNames) {
    EXPECT_EQ(ParseExportFormat("csv"), TExportFormat::Csv);
    EXPECT_EQ(ParseExportFormat("json"), TExportFormat::Json);
    EXPECT_EQ(ParseExportFormat("openmetrics"), TExportFormat::OpenMetrics);
    EXPECT_EQ(ParseExportPeriod("hourly"), TExportPeriod::Hourly);
    EXPECT_EQ(ParseExportPeriod("daily"), TExportPeriod::Daily);
    EXPECT_EQ(ParseExportPeriod("monthly"), TExportPeriod::Monthly);
    // Names must match exactly, without folding case or trimming spaces. "daily" is a valid period
    // but no format, so swapped arguments are noticed.
    for (const char* wrong : {"", "CSV", "json ", "prometheus", "daily"}) {
        EXPECT_FALSE(ParseExportFormat(wrong)) << wrong;
    }
    for (const char* wrong : {"", "Daily", "weekly", "csv"}) {
        EXPECT_FALSE(ParseExportPeriod(wrong)) << wrong;
    }
}

// Every octet that cannot be part of a valid sequence is replaced by its own U+FFFD: the three
// octets of a surrogate give three marks, and the four of a code point that is too high give four.
TEST(UsageExport, TextsBecomeValidUtf8AndAreEscapedForEachFormat) {
    const struct {
        const char* text;
        const char* utf8;
        const char* json;
        const char* label;
    } cases[] = {
        {"eth0", "eth0", "\"eth0\"", "eth0"},
        {"a\"b\\c\nd", "a\"b\\c\nd", R"("a\"b\\c\nd")", R"(a\"b\\c\nd)"},
        {"tab\tcr\r\x01", "tab\tcr\r\x01", R"("tab\tcr\r\u0001")", "tab\tcr\r\x01"},
        {"以太网", "以太网", "\"以太网\"", "以太网"},
        // A lone continuation byte, a cut sequence, an overlong '/', a
        // UTF-16 surrogate, a code point past U+10FFFF.
        {"\x80", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\"", "\xEF\xBF\xBD"},
        {"\xE4\xBB", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x92\xA9"
         "0",
         "\xF0\x9F\x92\xA9"
         "0",
         "\"\xF0\x9F\x92\xA9"
         "0\"",
         "\xF0\x9F\x92\xA9"
         "0"},
    };
    for (const auto& c : cases) {
        // The last case shows that a valid four-octet sequence passes whole and does not swallow
        // the 0 after it. That 0 is a separate literal, or it would be read as part of the hex
        // escape.
        EXPECT_EQ(ValidUtf8(c.text), c.utf8) << c.text;
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
        EXPECT_EQ(OpenMetricsLabelValue(c.text), c.label) << c.text;
    }
}
} // namespace
