/*
 * Drives a TUsageRecorder with scripted interface counters and hand-moved clocks, then compares
 * what it reports from memory with what reached its SQLite file. The fixture turns its interface
 * list into samples and passes them to Record; tests change the counters between passes and read
 * the file through a separate TUsageStore or after Close. A first pass sets the baseline, so a
 * test that expects octets needs at least two. Many of the pass counts are chosen to end just
 * before, on or after a 60-second write, so adding or dropping a pass can change what a test
 * proves.
 */
#include "UsageRecorder.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
// A recorder over a file of its own, with passes once a second of
// monotonic and wall-clock time from a given local start.
class RecorderTest : public testing::Test {
protected:
    fs::path File() const { return folder / "usage.sqlite"; }

    void Pass(seconds step = seconds(1)) { Pass(step, step); }
    // The clocks move before the sample is taken, so the first pass is already one step after the
    // fixture's start time. Separate steps let a test make the wall clock jump while monotonic
    // time runs on evenly.
    void Pass(seconds monotonicStep, seconds wallStep) {
        monotonic += monotonicStep;
        wall += wallStep;
        const std::vector<TUsageSample> samples = Samples(interfaces);
        recorder.Record(samples, monotonic, wall);
    }
    // Every interface's counters go up by `in` and `out`, then a pass.
    void Carry(std::uint64_t in, std::uint64_t out, seconds step = seconds(1)) {
        for (TScriptedInterface& i : interfaces) {
            i.In += in;
            i.Out += out;
        }
        Pass(step);
    }
    TUsageTotals Stored(const std::string& identity) { return StoredTotal(File(), identity); }

    TTempFolder folder;
    // Built from File(), which reads `folder`, so `folder` must stay declared above it. Members
    // are destroyed in reverse order, so the recorder also goes before its folder does.
    TUsageRecorder recorder{File()};
    // The counters start above zero, so a first sample wrongly counted as traffic would show in
    // the totals.
    std::vector<TScriptedInterface> interfaces{
        {"52:54:00:00:00:01", "eth0", 1000, 2000, 1'000'000'000}};
    steady_clock::time_point monotonic{hours(1000)};
    system_clock::time_point wall = Local(2024, 5, 10, 10);
};

TEST_F(RecorderTest, CountsDeltasFromTheSecondPassOn) {
    ASSERT_EQ(recorder.Open(true), "");
    Pass(); // the first sample only sets where counting starts
    Carry(100, 10);
    Carry(200, 20);
    // Pending octets are both directions together: 100 + 200 in and 10 + 20 out.
    EXPECT_EQ(recorder.PendingOctets(), 330u);
    EXPECT_EQ(recorder.Summary(interfaces[0].Identity, wall).Today, (TUsageTotals{300, 30}));
    recorder.Close();
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{300, 30}));
}

TEST_F(RecorderTest, WritesOnlyEverySixtySecondsOfMonotonicTime) {
    recorder.Open(true);
    Pass();
    // A second connection to the same file sees only what the recorder has committed, so it can
    // tell a write from figures still in memory.
    TUsageStore reader(File());
    reader.Open();
    for (int second = 1; second < 60; ++second) {
        Carry(1, 1);
        ASSERT_EQ(StoredTotal(reader, interfaces[0].Identity), (TUsageTotals{}))
            << "written after " << second << " s";
    }
    // 59 passes of 1 in and 1 out make 118. The next pass is 60 seconds after the first one and
    // writes all of it.
    EXPECT_EQ(recorder.PendingOctets(), 118u);
    Carry(1, 1);
    EXPECT_EQ(StoredTotal(reader, interfaces[0].Identity), (TUsageTotals{60, 60}));
    EXPECT_EQ(recorder.PendingOctets(), 0u);
    // Wall-clock jumps do not make a flush; only monotonic time counts.
    Pass(seconds(1), hours(5));
    Carry(1, 1);
    // The jump goes from 10:01:01 to 15:01:01, still 10 May, so the change of day does not cause a
    // write either. The last 2 octets stay in memory.
    EXPECT_EQ(StoredTotal(reader, interfaces[0].Identity), (TUsageTotals{60, 60}));
}

TEST_F(RecorderTest, WritesAtAChangeOfDayAndPutsEachPassOnItsDay) {
    wall = Local(2024, 5, 10, 23, 59, 56);
    recorder.Open(true);
    Pass();       // 23:59:57
    Carry(10, 0); // 23:59:58
    Carry(10, 0); // 23:59:59
    TUsageStore reader(File());
    reader.Open();
    EXPECT_EQ(StoredTotal(reader, interfaces[0].Identity), (TUsageTotals{}));
    // The whole delta since 23:59:59 goes on the day of the pass that measured it. Only three
    // seconds have passed since the first pass, so it is the new date that brings on the write,
    // and both days are in it.
    Carry(7, 0); // 00:00:00, the next day
    const auto days = reader.Days(interfaces[0].Identity, Day(2024, 5, 1), Day(2024, 6, 1));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days.at(Day(2024, 5, 10)).In, 20u);
    EXPECT_EQ(days.at(Day(2024, 5, 11)).In, 7u);
}

TEST_F(RecorderTest, RestartedCounterAddsNothingAndCountingGoesOnFromIt) {
    recorder.Open(true);
    // Above 2^32 (4,294,967,296), so the later fall to 50 cannot be taken for a 32-bit counter
    // wrapping.
    interfaces[0].In = 5'000'000'000;
    Pass();
    Carry(100, 0);
    interfaces[0].In = 50; // driver reloaded
    Pass();
    Carry(25, 0);
    // 100 before the restart and 25 after it. The pass at 50 adds nothing but becomes the new
    // baseline.
    EXPECT_EQ(recorder.Summary(interfaces[0].Identity, wall).Today.In, 125u);
}

TEST_F(RecorderTest, ThirtyTwoBitWrapCountsWithinTheLinksReach) {
    // 500 octets short of the wrap, so reading 400 next means 500 + 400 = 900, which fits the 1000
    // the link can carry in that second.
    interfaces[0].In = (std::uint64_t{1} << 32) - 500;
    interfaces[0].BitsPerSecond = 8000; // 1000 octets a second
    recorder.Open(true);
    Pass();
    interfaces[0].In = 400; // wrapped: 900 octets
    Pass();
    // Taken as a wrap, 400 to 100 would be 2^32 - 300 octets in one second, so the fall counts as
    // a restart and the total stays at 900.
    interfaces[0].In = 100; // down again: a wrap would be far beyond 1000 a second
    Pass();
    EXPECT_EQ(recorder.Summary(interfaces[0].Identity, wall).Today.In, 900u);
}

// Within a run, an interface that misses passes is judged by the rules of
// UsageCatchUp.h when it comes back, not by CounterDelta: a long gap would
// pass for room to wrap in.
TEST_F(RecorderTest, InterfaceBackAfterAnAbsenceCountsOnlyWhatItsCountersAllow) {
    interfaces.push_back({"eth1", "eth1", 0, 0, 0, 7});
    recorder.Open(true);
    Pass();
    Carry(10, 10);
    // Takes eth1 out, runs one pass without it and returns the entry with its counters as last
    // seen, so the edits below are relative to those. Each call also gives the remaining interface
    // 10 in and 10 out.
    const auto leave = [this] {
        TScriptedInterface away = interfaces[1];
        interfaces.pop_back();
        Carry(10, 10);
        return away;
    };
    const auto eth1 = [this] { return recorder.Summary("eth1", wall).Today; };

    // Back having carried 30 in and 5 out meanwhile: counted.
    TScriptedInterface away = leave();
    // On top of the 10 and 10 counted before it left, this makes 40 in and 15 out; the 35 octets
    // gained are what the note at the end reports.
    away.In += 30;
    away.Out += 5;
    interfaces.push_back(away);
    Pass();
    EXPECT_EQ(eth1(), (TUsageTotals{40, 15}));
    // Back with counters that started over: nothing, and counting goes on
    // from them.
    away = leave();
    // In falls from 40 to 3 while Out rises from 15 to 500. A fall in one direction rejects both,
    // so the rise of 485 is not counted, and only the 1 and 1 of the following Carry are.
    away.In = 3;
    away.Out = 500;
    interfaces.push_back(away);
    Pass();
    Carry(1, 1);
    EXPECT_EQ(eth1(), (TUsageTotals{41, 16}));
    // Made again under the same identity: another index, higher counters,
    // nothing from the old ones.
    away = leave();
    // The counters only rise here, so without the changed index these 1000 octets would pass for
    // traffic during the absence.
    away.In += 1000;
    away.InterfaceIndex = 8;
    interfaces.push_back(away);
    Pass();
    Carry(1, 1);
    EXPECT_EQ(eth1(), (TUsageTotals{42, 17}));
    // The interface that stayed has 10 from the first Carry, 3 * 10 from the calls of `leave` and
    // 2 * 1 from the others, so eth1's comings and goings did not disturb it.
    EXPECT_EQ(recorder.Summary(interfaces[0].Identity, wall).Today, (TUsageTotals{42, 42}));

    std::string notes;
    for (const std::string& note : recorder.TakeNotes()) {
        notes += note + "\n";
    }
    EXPECT_NE(notes.find("went down"), std::string::npos) << notes;
    EXPECT_NE(notes.find("new index"), std::string::npos) << notes;
    EXPECT_NE(notes.find("eth1 35 octets"), std::string::npos) << notes;
    // Taking the notes empties the list, so each is handed over once.
    EXPECT_TRUE(recorder.TakeNotes().empty());
}

TEST_F(RecorderTest, SecondSampleOfAnIdentityInOnePassIsIgnored) {
    recorder.Open(true);
    Pass();
    interfaces.push_back(interfaces[0]);
    // Far from the first entry's 1000, so mixing the two up would look like restarts and jumps.
    // Carry raises both entries, yet the total is 20, not 40.
    interfaces[1].In = 1; // a second interface claiming the same identity
    Carry(10, 10);
    Carry(10, 10);
    EXPECT_EQ(recorder.Summary(interfaces[0].Identity, wall).Today, (TUsageTotals{20, 20}));
}

TEST_F(RecorderTest, KeepsTheLatestNameAndDescription) {
    recorder.Open(true);
    Pass();
    Carry(1, 1);
    // Puts the old name in the file first, so the later write has to replace a stored name, not
    // merely choose between two in memory.
    recorder.Flush();
    interfaces[0].Name = "wan0";
    Carry(1, 1);
    recorder.Close();
    TUsageStore store(File());
    store.Open();
    std::vector<std::string> names;
    store.ForEachDay([&](const TStoredDay& row) { names.push_back(row.Name); });
    EXPECT_EQ(names, std::vector<std::string>{"wan0"});
}

TEST_F(RecorderTest, OtherWindowRecordsSoThisOneCountsNothingUntilItTakesOver) {
    recorder.Open(false);
    EXPECT_EQ(recorder.Status().State, TRecordingState::OtherRecords);
    Pass();
    // 70 passes go beyond the minute at which a recording window would have written.
    for (int i = 0; i < 70; ++i) {
        Carry(10, 1);
    }
    EXPECT_EQ(recorder.PendingOctets(), 0u);
    EXPECT_FALSE(recorder.Flush());
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{}));
    // The other window exits: counting starts from the last pass's counters,
    // not from the first this window saw.
    recorder.SetRecording(true);
    EXPECT_EQ(recorder.Status().State, TRecordingState::Recording);
    // The passes spent waiting kept moving the baseline, so just this Carry counts. Measured from
    // the first pass, it would have been 710 in and 71 out.
    Carry(10, 1);
    recorder.Close();
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{10, 1}));
}

TEST_F(RecorderTest, GivingUpRecordingWritesWhatIsInMemoryFirst) {
    recorder.Open(true);
    Pass();
    Carry(10, 1);
    recorder.SetRecording(false);
    // The recorder is still open here, so the figures were written by SetRecording, not by Close.
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{10, 1}));
}

TEST_F(RecorderTest, SummaryMergesStoredAndInMemoryDaysOverMonthPeriods) {
    const std::string id = interfaces[0].Identity;
    {
        // Fills the file in a scope of its own, so this store is gone before the recorder opens
        // the same file.
        TUsageStore store(File());
        store.Open();
        TInterfaceBatch batch;
        batch.Identity = id;
        // The In values are distinct powers of two, so a sum shows exactly which days went into
        // it.
        batch.Days = {
            {Day(2024, 3, 27), {1, 0}},  // before the last period
            {Day(2024, 3, 28), {2, 0}},  // last period's first day
            {Day(2024, 4, 27), {4, 0}},  // last period's last day
            {Day(2024, 4, 28), {8, 0}},  // this period's first day
            {Day(2024, 5, 9), {16, 0}},  // yesterday
            {Day(2024, 5, 10), {32, 3}}, // today
        };
        batch.Settings = TInterfaceSettings{28, 100};
        store.Write({batch});
    }
    recorder.Open(true);
    wall = Local(2024, 5, 10, 12);
    Pass();
    Carry(64, 0);
    const TUsageSummary summary = recorder.Summary(id, wall);
    EXPECT_EQ(summary.Today, (TUsageTotals{96, 3}));
    EXPECT_EQ(summary.Yesterday, (TUsageTotals{16, 0}));
    // 8 + 16 + 32 from the file and 64 from memory. The last period is 2 + 4, which leaves out the
    // 1 of 27 March.
    EXPECT_EQ(summary.ThisPeriod, (TUsageTotals{120, 3}));
    EXPECT_EQ(summary.LastPeriod, (TUsageTotals{6, 0}));
    EXPECT_EQ(summary.Period, (TMonthPeriod{Day(2024, 4, 28), Day(2024, 5, 28)}));
    // 28 April up to but not including 28 May. Index 0 is 28 April, 3 is 1 May, 11 is 9 May and 12
    // is today; 29 is 27 May, still to come and so zero.
    ASSERT_EQ(summary.PeriodDays.size(), 30u);
    EXPECT_EQ(summary.PeriodDays[0].In, 8u);
    EXPECT_EQ(summary.PeriodDays[11].In, 16u);
    EXPECT_EQ(summary.PeriodDays[12], (TUsageTotals{96, 3}));
    EXPECT_EQ(summary.PeriodDays[29], (TUsageTotals{}));
    EXPECT_EQ(summary.Level, TAllowanceLevel::Alarm);
    // The allowance covers both directions: 120 + 3 against 100.
    EXPECT_DOUBLE_EQ(summary.SharePercent, 123.0);

    // Starting on day 1 regroups the same stored days: May has 16 + 96 = 112, April 4 + 8 = 12.
    // 115 of 1000 is 11.5 percent, so the level drops to Normal.
    recorder.SetSettings(id, {1, 1000});
    const TUsageSummary monthly = recorder.Summary(id, wall);
    EXPECT_EQ(monthly.Period, (TMonthPeriod{Day(2024, 5, 1), Day(2024, 6, 1)}));
    EXPECT_EQ(monthly.ThisPeriod, (TUsageTotals{112, 3}));
    EXPECT_EQ(monthly.LastPeriod, (TUsageTotals{12, 0}));
    EXPECT_EQ(monthly.Level, TAllowanceLevel::Normal);
}

TEST_F(RecorderTest, SettingsAreValidatedAndZeroAllowanceMeansNone) {
    recorder.Open(true);
    recorder.SetSettings("eth9", {40, 0});
    // A start day of 40 is brought down to 28, and 0 below is brought up to 1. The second check
    // reads the file, so the corrected value is what gets stored.
    EXPECT_EQ(recorder.Settings("eth9"), (TInterfaceSettings{28, std::nullopt}));
    recorder.SetSettings("eth9", {0, 5});
    recorder.Close();
    TUsageStore store(File());
    store.Open();
    EXPECT_EQ(store.Settings("eth9"), (TInterfaceSettings{1, 5}));
}

TEST_F(RecorderTest, FullDiskKeepsEverythingInMemoryAndRetries) {
    recorder.Open(true);
    // SQLite keeps max_page_count per connection, so the limit has to be set on the recorder's own
    // connection to affect its writes.
    TSqliteDatabase& db = recorder.Store().Database();
    // No page beyond those the file has: the next write needs more.
    db.Execute("PRAGMA max_page_count = " + std::to_string(db.QueryInteger("PRAGMA page_count")));
    for (int i = 0; i < 300; ++i) {
        interfaces.push_back({"identity-" + std::to_string(i), "x", 0, 0, 0});
    }
    Pass();
    Carry(1000, 1);
    const std::uint64_t counted = recorder.PendingOctets();
    // 300 added interfaces and the fixture's own, each with 1000 in and 1 out.
    ASSERT_EQ(counted, 301u * 1001u);
    EXPECT_FALSE(recorder.Flush());
    const TUsageStatus status = recorder.Status();
    EXPECT_EQ(status.State, TRecordingState::NotRecorded);
    EXPECT_NE(status.Reason.find("full"), std::string::npos) << status.Reason;
    // A failed write leaves the pending figures whole, and the summary goes on showing them.
    EXPECT_EQ(recorder.PendingOctets(), counted);
    EXPECT_EQ(recorder.Summary("identity-7", wall).Today, (TUsageTotals{1000, 1}));
    // The automatic retry a minute later fails as well, and loses nothing.
    for (int i = 0; i < 60; ++i) {
        Carry(1, 0);
    }
    EXPECT_EQ(recorder.Status().State, TRecordingState::NotRecorded);
    EXPECT_EQ(recorder.PendingOctets(), counted + 301u * 60u);
    // Room again: the next flush writes it all.
    db.Execute("PRAGMA max_page_count = 1000000");
    // Counted from the first pass, the first Carry was second 1, the 60 passes above were 2 to 61
    // and these are 62 to 120, so the last one lands on the second minute mark.
    for (int i = 0; i < 59; ++i) {
        Carry(1, 0);
    }
    EXPECT_EQ(recorder.Status().State, TRecordingState::Recording);
    EXPECT_EQ(recorder.PendingOctets(), 0u);
    recorder.Close();
    // 1000 + 60 + 59 in. Out moved only in the first Carry.
    EXPECT_EQ(Stored("identity-7"), (TUsageTotals{1119, 1}));
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{1119, 1}));
}

TEST_F(RecorderTest, UnusableFolderIsRetriedAndNothingCountedIsLost) {
    // A regular file under the folder's name makes it impossible to create the folder or open a
    // database in it, whatever the user's rights.
    const fs::path blocker = folder / "data";
    WriteFileBytes(blocker, "a file where the folder should be");
    TUsageRecorder blocked(blocker / "usage.sqlite");
    EXPECT_NE(blocked.Open(true), "");
    EXPECT_EQ(blocked.Status().State, TRecordingState::NotRecorded);
    EXPECT_NE(blocked.Status().Reason.find("data"), std::string::npos) << blocked.Status().Reason;
    std::vector<TUsageSample> samples = Samples(interfaces);
    blocked.Record(samples, monotonic, wall);
    // The sample before the loop is the baseline, so 61 passes give 610 octets. The retry due at
    // second 60 fails because the blocker is still there.
    for (int i = 1; i <= 61; ++i) {
        interfaces[0].In += 10;
        samples = Samples(interfaces);
        blocked.Record(samples, monotonic + seconds(i), wall + seconds(i));
    }
    EXPECT_EQ(blocked.Status().State, TRecordingState::NotRecorded);
    EXPECT_EQ(blocked.PendingOctets(), 610u);
    // Nothing here creates the folder, so the recorder has to do it on its retry. Passes 62 to 120
    // add 590 octets, and the write at second 120 stores all 1200.
    fs::remove(blocker);
    for (int i = 62; i <= 120; ++i) {
        interfaces[0].In += 10;
        samples = Samples(interfaces);
        blocked.Record(samples, monotonic + seconds(i), wall + seconds(i));
    }
    EXPECT_EQ(blocked.Status().State, TRecordingState::Recording);
    EXPECT_EQ(blocked.PendingOctets(), 0u);
    blocked.Close();
    EXPECT_EQ(StoredTotal(blocker / "usage.sqlite", interfaces[0].Identity).In, 1200u);
}

TEST_F(RecorderTest, DamagedFileIsReportedOnceAndRecordingGoesOn) {
    // These bytes lack the header SQLite expects, so the file is not taken for a database.
    WriteFileBytes(File(), std::string(5000, '\x01'));
    const std::string message = recorder.Open(true);
    EXPECT_NE(message.find("moved to usage.damaged-"), std::string::npos) << message;
    const TUsageStatus status = recorder.Status();
    EXPECT_EQ(status.State, TRecordingState::Recording);
    // A non-empty result from Open does not always mean failure: here recording works, and the
    // message is kept as a notice beside the Recording state.
    EXPECT_EQ(status.Notice, message);
    Pass();
    Carry(5, 5);
    recorder.Close();
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{5, 5}));
}

TEST_F(RecorderTest, NewerFileIsShownReadOnlyAndNothingIsWritten) {
    {
        TUsageStore store(File());
        store.Open();
        TInterfaceBatch batch;
        batch.Identity = interfaces[0].Identity;
        batch.Days = {{LocalDay(wall), {7, 7}}};
        store.Write({batch});
        // Raised only after the batch is written, because from then on the file counts as newer
        // and is opened read-only.
        store.Database().Execute("PRAGMA user_version = 9");
    }
    EXPECT_NE(recorder.Open(true).find("newer version"), std::string::npos);
    EXPECT_EQ(recorder.Status().State, TRecordingState::ReadOnly);
    Pass();
    Carry(5, 5);
    EXPECT_FALSE(recorder.Flush());
    // The 7 in the file plus 5 counted in this run. The 5 are shown while the recorder runs but
    // never reach the file, as the last check confirms.
    EXPECT_EQ(recorder.Summary(interfaces[0].Identity, wall).Today, (TUsageTotals{12, 12}));
    recorder.Close();
    EXPECT_EQ(Stored(interfaces[0].Identity), (TUsageTotals{7, 7}));
}
} // namespace

namespace {
TEST_F(RecorderTest, ViewerRetriesAFileItCouldNotOpen) {
    const fs::path blocker = folder / "later";
    WriteFileBytes(blocker, "");
    TUsageRecorder viewer(blocker / "usage.sqlite");
    viewer.Open(false);
    EXPECT_EQ(viewer.Store().State(), TStoreState::Closed);
    fs::remove(blocker);
    {
        // Stands in for the recording window: it creates the folder and file that the viewer could
        // not open before.
        TUsageStore store(blocker / "usage.sqlite");
        store.Open();
        TInterfaceBatch batch;
        batch.Identity = "eth0";
        batch.Days = {{LocalDay(wall), {42, 0}}};
        store.Write({batch});
    }
    std::vector<TScriptedInterface> none;
    // Passes without any interface still drive the retry, which falls due at second 60. The wall
    // clock stands still, so a change of day plays no part.
    for (int second = 0; second <= 60; ++second) {
        viewer.Record(Samples(none), monotonic + seconds(second), wall);
    }
    EXPECT_EQ(viewer.Store().State(), TStoreState::Writable);
    EXPECT_EQ(viewer.Summary("eth0", wall).Today.In, 42u);
    // The store's state and the recorder's role are separate: the file is open and writable, yet
    // this window still leaves the recording to the other. The reason for the failed opening is
    // cleared.
    EXPECT_EQ(viewer.Status().State, TRecordingState::OtherRecords);
    EXPECT_EQ(viewer.Status().Reason, "");
}
} // namespace

namespace {
// What the usage page lists: every interface stored or seen, with today's
// and its own period's figures from the store and from memory alike.
TEST_F(RecorderTest, OverviewListsEveryInterfaceStoredOrSeenWithItsOwnPeriod) {
    {
        TUsageStore store(File());
        store.Open();
        TInterfaceBatch wan;
        wan.Identity = "guid:{WAN}";
        wan.Name = "wan";
        wan.Description = "LTE modem";
        wan.Settings = TInterfaceSettings{12, 1000};
        wan.Days = {{Day(2024, 5, 11), {1, 1}}, // before the period, to come
                    {Day(2024, 5, 9), {100, 300}},
                    {Day(2024, 4, 12), {500, 0}},
                    {Day(2024, 4, 11), {7, 7}}};
        TInterfaceBatch old;
        old.Identity = "name:gone0";
        old.Name = "gone0";
        old.Days = {{Day(2024, 5, 10), {4, 4}}};
        store.Write({wan, old});
    }
    recorder.Open(true);
    Pass();
    Carry(60, 6);
    const std::vector<TInterfaceOverview> overview = recorder.Overview(wall);
    ASSERT_EQ(overview.size(), 3u);
    // The rows are expected in the order of their identities as text, so the interface known from
    // this run comes before the stored ones.
    EXPECT_EQ(overview[0].Identity, "52:54:00:00:00:01");
    EXPECT_EQ(overview[0].Name, "eth0");
    EXPECT_EQ(overview[0].Description, "scripted interface");
    EXPECT_EQ(overview[0].Today, (TUsageTotals{60, 6}));
    EXPECT_EQ(overview[0].ThisPeriod, (TUsageTotals{60, 6}));
    EXPECT_EQ(overview[0].Level, TAllowanceLevel::None);
    EXPECT_EQ(overview[1].Identity, "guid:{WAN}");
    EXPECT_EQ(overview[1].Description, "LTE modem");
    EXPECT_EQ(overview[1].Period, (TMonthPeriod{Day(2024, 4, 12), Day(2024, 5, 12)}));
    EXPECT_EQ(overview[1].Today, TUsageTotals{});
    // 100 of 9 May and 500 of 12 April. 11 April is one day before the period, and 11 May is
    // inside it but later than today, so neither counts. With 300 out, that is 900 of 1000, or 90
    // percent.
    EXPECT_EQ(overview[1].ThisPeriod, (TUsageTotals{600, 300}));
    EXPECT_EQ(overview[1].Level, TAllowanceLevel::Warning);
    EXPECT_DOUBLE_EQ(overview[1].SharePercent, 90.0);
    EXPECT_EQ(overview[2].Identity, "name:gone0");
    EXPECT_EQ(overview[2].Today, (TUsageTotals{4, 4}));
}

TEST_F(RecorderTest, DayHoursAndTheOutlookComeFromStoreAndMemory) {
    wall = Local(2024, 5, 10, 9, 59, 57);
    recorder.Open(true);
    Pass();
    Carry(5, 1); // 09:59:59
    Carry(7, 2); // 10:00:00
    recorder.Flush();
    Carry(11, 3); // 10:00:01, in memory only
    const std::array<TUsageTotals, 24> hours =
        recorder.DayHours(interfaces[0].Identity, Day(2024, 5, 10));
    EXPECT_EQ(hours[9], (TUsageTotals{5, 1}));
    // 7 + 11 in and 2 + 3 out: the flushed part and the part still in memory are added within the
    // same hour.
    EXPECT_EQ(hours[10], (TUsageTotals{18, 5}));
    EXPECT_EQ(hours[11], TUsageTotals{});
    EXPECT_EQ(recorder.DayHours(interfaces[0].Identity, Day(2024, 5, 9)),
              (std::array<TUsageTotals, 24>{}));

    // Without an allowance there is nothing to look ahead to, so the outlook is empty.
    EXPECT_FALSE(recorder.Summary(interfaces[0].Identity, wall).Outlook);
    recorder.SetSettings(interfaces[0].Identity, {1, 2900});
    const TUsageSummary summary = recorder.Summary(interfaces[0].Identity, wall);
    ASSERT_TRUE(summary.Outlook);
    // 29 is everything carried so far, both ways: 6 + 9 + 14. Today counts among the days left, so
    // 10 to 31 May is 22 days, and 2871 / 22 rounds down to 130.
    EXPECT_EQ(summary.Outlook->Left, 2900u - 29u);
    EXPECT_EQ(summary.Outlook->DaysLeft, 22);
    EXPECT_EQ(summary.Outlook->LeftPerDay, (2900u - 29u) / 22);
    // About 9.4 of May's 31 days have passed, so an even pace would end near 95 octets; the test
    // asks only for more than 87.
    EXPECT_GT(summary.Outlook->Projected, 29u * 3);
}
} // namespace
