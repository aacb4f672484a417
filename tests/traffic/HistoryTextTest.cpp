// The texts of a snapshot without Qt: its CSV lines and its description,
// in the number separators and the time texts the caller gives.
#include "HistoryText.h"
#include "HistorySnapshotTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Compares the CSV text and the description with complete expected strings, for snapshots that end
// at or just before one fixed moment. The snapshot tables work alike: a helper builds a snapshot
// from points listed newest first, the function under test renders it, and Ago supplies the time
// texts as a callback. Five-minute rows begin with a repeat count, hour rows end with how far back
// the point lies. A separate table covers the placeholder filling that the sentences rely on.
constexpr THistoryKind C = THistoryKind::Counted;
constexpr THistoryKind S = THistoryKind::Spread;
constexpr THistoryKind G = THistoryKind::Gap;

const TDateTime Now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 14h;
const TNumberSeparators English{",", "."};
const TNumberSeparators German{".", ","};
// Only the captions are given here; the sentences around them keep the defaults of
// THistoryCaptions, so the expected texts stay Chinese even in the row with English captions.
const THistoryCaptions Chinese{"下载", "上传", "5 分钟", "1 小时"};

// A time as the seconds before now: "t-5" (or "t-2.5" in milliseconds).
std::string Ago(TDateTime at) {
    // Milliseconds keep a half second visible, which whole seconds would cut off: 500 ms gives
    // "t-500ms", while 2000 ms gives "t-2".
    const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(Now - at).count();
    return ago % 1000 == 0 ? "t-" + std::to_string(ago / 1000) : "t-" + std::to_string(ago) + "ms";
}

TEST(HistoryCsv, OneLinePerPointOldestFirstInWholeOctetsPerSecond) {
    THistorySnapshot halfSecondLater = FiveMinuteSnapshot(Now - 500ms, {{2, 7, 8, C}});
    const struct {
        const char* name;
        THistorySnapshot snapshot;
        // A gap leaves both figures empty ("t-0,,") where a counted zero prints 0. Each line ends
        // in a newline, and an empty snapshot gives no text at all, not even a heading.
        std::string csv;
    } cases[] = {
        {"nothing yet", FiveMinuteSnapshot(Now, {}), ""},
        {"a gap, a late update spread over two, counted intervals",
         FiveMinuteSnapshot(Now, {{1, 0, 0, G}, {1, 25, 3, S}, {1, 25, 4, S}, {1, 300, 30, C}}),
         "t-3,300,30\nt-2,25,4\nt-1,25,3\nt-0,,\n"},
        {"rounded to the nearest, halves up",
         FiveMinuteSnapshot(Now, {{1, 0.49, 0.5, C}, {1, 2.5, 1'000'000.4999, C}}),
         "t-1,3,1000000\nt-0,0,1\n"},
        {"figures beyond what a double counts exactly",
         FiveMinuteSnapshot(Now, {{1, 1.5e15, 123'456'789'012.0, C}}),
         "t-0,1500000000000000,123456789012\n"},
        // Means of ten intervals; the older point ends two after the newest.
        {"hour points", HourSnapshot(Now, {{11.5, 23, C, 0}, {5.5, 0, C, 2}}),
         "t-2,6,0\nt-0,12,23\n"},
        {"the newest ended between two seconds", halfSecondLater, "t-1500ms,7,8\nt-500ms,7,8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryCsvText(c.snapshot, Ago), c.csv);
    }
}

// The peak of each series is sought on its own, so the two times may differ: in the last row 12 is
// highest at t-0 and 4 at t-2. Rates are rounded to whole octets before they are formatted, which
// makes 1000.4 read 1,000.00 and not 1,000.40.
TEST(HistoryDescription, NamesTheSpanEachSeriesHighestAndTheNewestPoint) {
    const struct {
        const char* name;
        THistorySnapshot snapshot;
        THistoryCaptions captions;
        std::string english;
        std::string german;
    } cases[] = {
        {"nothing yet", FiveMinuteSnapshot(Now, {}), Chinese, "最近 5 分钟：尚无数据。",
         "最近 5 分钟：尚无数据。"},
        {"nothing yet in the hour", HourSnapshot(Now, {}), Chinese, "最近 1 小时：尚无数据。",
         "最近 1 小时：尚无数据。"},
        {"nothing counted", FiveMinuteSnapshot(Now, {{4, 0, 0, G}}), Chinese,
         "最近 5 分钟：下载未计数；上传未计数。最新：未计数。",
         "最近 5 分钟：下载未计数；上传未计数。最新：未计数。"},
        // Of equal highest points, the newest is named.
        {"the newest a gap",
         FiveMinuteSnapshot(Now,
                            {{1, 0, 0, G}, {1, 1536, 500, C}, {1, 1536, 200, S}, {1, 100, 500, C}}),
         Chinese,
         "最近 5 分钟：下载最高 1.50 KB/s，于 t-1；上传最高 500.00 B/s，于 t-1。最新：未计数。",
         "最近 5 分钟：下载最高 1,50 KB/s，于 t-1；上传最高 500,00 B/s，于 t-1。最新：未计数。"},
        // Counted, but never above zero: the highest is 0 B/s, at no time.
        {"no upload", FiveMinuteSnapshot(Now, {{1, 1000.4, 0, C}, {1, 2000, 0, S}}), Chinese,
         "最近 5 分钟：下载最高 1.95 KB/s，于 t-1；上传最高 0.00 B/s。最新：下载 1,000.00 "
         "B/s，上传 0.00 B/s。",
         "最近 5 分钟：下载最高 1,95 KB/s，于 t-1；上传最高 0,00 B/s。最新：下载 1.000,00 "
         "B/s，上传 0,00 B/s。"},
        {"the hour in other captions", HourSnapshot(Now, {{11.5, 3, S, 0}, {5.5, 4, C, 2}}),
         THistoryCaptions{"IN", "OUT", "5 min", "1 hour"},
         "最近 1 hour：IN最高 12.00 B/s，于 t-0；OUT最高 4.00 B/s，于 t-2。最新：IN 12.00 B/s，OUT "
         "3.00 B/s。",
         "最近 1 hour：IN最高 12,00 B/s，于 t-0；OUT最高 4,00 B/s，于 t-2。最新：IN 12,00 B/s，OUT "
         "3,00 B/s。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryDescription(c.snapshot, c.captions, English, Ago), c.english);
        EXPECT_EQ(HistoryDescription(c.snapshot, c.captions, German, Ago), c.german);
    }
}

// Placeholder %n takes the value at position n - 1, at each place it occurs. A number beyond the
// values given, such as %3 with one value, and a bare % stay in the text as they are.
TEST(FilledText, ReplacesEachPlaceholderOnceAndLeavesTheRest) {
    const struct {
        const char* format;
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"%1-%2", {"a", "b"}, "a-b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1%1", {"x"}, "xx"},
        {"%1", {"%2"}, "%2"}, // an inserted value is not searched
        {"%3 and %", {"a"}, "%3 and %"},
        {"100 %", {}, "100 %"},
        {"%", {"a"}, "%"},
        {"", {"a"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilledText(c.format, c.values), c.expected) << c.format;
    }
}

// The sentences the window gives in English make an English description.
TEST(HistoryDescription, TakesTheSentencesOfTheCallersLanguage) {
    THistoryCaptions english{"Download", "Upload", "5 min", "1 hour"};
    // Spaces and full stops belong to these strings, since the parts are joined as they stand:
    // "Last %1: " and "no data yet." make "Last 1 hour: no data yet."
    english.span = "Last %1: ";
    english.noData = "no data yet.";
    // %1 is the caption, %2 the rate and %3 the time; a series that never rose above zero takes
    // the next sentence, which has no time to name.
    english.peak = "%1 highest %2 at %3";
    english.noneAboveZero = "%1 highest %2";
    english.notCounted = "%1 not counted";
    english.bothSeries = "%1; %2. ";
    english.latest = "Latest: %1 %2, %3 %4.";
    english.latestNotCounted = "Latest: not counted.";
    EXPECT_EQ(HistoryDescription(FiveMinuteSnapshot(Now, {{1, 1000.4, 0, C}, {1, 2000, 0, S}}),
                                 english, English, Ago),
              "Last 5 min: Download highest 1.95 KB/s at t-1; Upload highest 0.00 B/s. Latest: "
              "Download 1,000.00 B/s, Upload 0.00 B/s.");
    EXPECT_EQ(HistoryDescription(HourSnapshot(Now, {}), english, English, Ago),
              "Last 1 hour: no data yet.");
}

} // namespace
