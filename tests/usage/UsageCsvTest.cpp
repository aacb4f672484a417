/*
 * Checks the CSV text octet for octet, first for single fields and then for a whole store. The
 * store tests write batches into a fresh file, let WriteUsageCsv read them back into a string
 * stream and compare everything, header and line ends included.
 */
#include "UsageCsv.h"
#include "UsageStore.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// A comma, a quote, a line feed or a carriage return forces quotes, and inner quotes are doubled.
// Semicolons, tabs and non-ASCII text do not.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"eth0", "eth0"},
        {"", ""},
        {"Intel(R) Ethernet, 2nd port", "\"Intel(R) Ethernet, 2nd port\""},
        {"the \"fast\" one", "\"the \"\"fast\"\" one\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"下载 ; tab\there", "下载 ; tab\there"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

TEST(UsageCsv, ListsEveryStoredDayByDateThenIdentity) {
    TTempFolder folder;
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    auto batch = [](std::string identity, std::string name, std::map<TDay, TUsageTotals> days) {
        TInterfaceBatch b;
        b.Identity = std::move(identity);
        b.Name = std::move(name);
        b.Days = std::move(days);
        return b;
    };
    // wlan0 is written first but must come out last. 9223372036854775807 is 2^63 - 1, the largest
    // integer an SQLite column holds.
    store.Write({
        batch("wlan0", "Wi-Fi, \"home\"", {{Day(2024, 1, 2), {5, 6}}}),
        batch("52:54:00:00:00:01", "eth0",
              {{Day(2024, 1, 2), {1, 2}}, {Day(2023, 12, 31), {9223372036854775807u, 0}}}),
    });
    std::ostringstream csv;
    WriteUsageCsv(store, csv);
    EXPECT_EQ(csv.str(), "date,identity,name,octets_in,octets_out\n"
                         "2023-12-31,52:54:00:00:00:01,eth0,9223372036854775807,0\n"
                         "2024-01-02,52:54:00:00:00:01,eth0,1,2\n"
                         "2024-01-02,wlan0,\"Wi-Fi, \"\"home\"\"\",5,6\n");
}

TEST(UsageCsv, EmptyStoreGivesTheHeaderAlone) {
    TTempFolder folder;
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    std::ostringstream csv;
    WriteUsageCsv(store, csv);
    EXPECT_EQ(csv.str(), "date,identity,name,octets_in,octets_out\n");
}
} // namespace
