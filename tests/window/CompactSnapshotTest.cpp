// The compact views' snapshot of the selected interface: one per pass, the
// figures the traffic page shows, today's usage from the store, and nothing
// allocated to make one once the window is warm. Allocations are counted by
// this program's own operator new.
#include "CompactSnapshotFeed.h"
#include "DataFolder.h"
#include "DisplayText.h"
#include "FormFixture.h"
#include "TLabeledEdit.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>

namespace {
// Follows the compact views' snapshot through passes, commands and tab changes, and measures what
// making one allocates. The fixture listens to the form's feed, counting the snapshots and keeping
// the latest for comparison with the expected values and the traffic page. For the measuring, the
// program's global operator new and delete are replaced by versions over malloc and free that
// count while this flag is set. Flag and counter are per thread, so other threads don't disturb
// the figure.
thread_local bool countAllocations = false;
// It only grows; a test sets it to zero before each measurement.
thread_local std::size_t allocations = 0;

// malloc may return null for zero bytes, which would look like a failure, so at least one byte is
// requested. A real failure comes back as null for the callers to handle.
void* Allocate(std::size_t size) noexcept {
    if (countAllocations) {
        ++allocations;
    }
    return std::malloc(size == 0 ? 1 : size);
}
// For the plain forms of new, which must throw and may not return null.
void* AllocateOrThrow(std::size_t size) {
    if (void* memory = Allocate(size)) {
        return memory;
    }
    throw std::bad_alloc();
}
} // namespace

// This and the forms below serve the whole test program. Memory taken straight from malloc doesn't
// pass through here and isn't counted.
void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
// Every form of delete has to end in free, because every form of new above takes its memory from
// malloc. A null pointer is fine for free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
// The size is a hint for allocators that can use it; free needs none.
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
// The language calls this form only when a constructor throws after a nothrow new.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

// GoogleTest finds this by the argument's namespace to print a failed comparison, so it must stay
// outside the unnamed namespaces around it.
void PrintTo(const TCompactSnapshot& s, std::ostream* out) {
    *out << "{selected " << s.Selected << ", '" << s.Caption << "', '" << s.Description
         << "', per second " << s.InPerSec << "/" << s.OutPerSec << ", minute's peak "
         << s.MinutePeakIn << "/" << s.MinutePeakOut << ", today ";
    // None means that no usage is known, which is different from a known usage of 0/0.
    if (s.TodayUsage) {
        *out << s.TodayUsage->In << "/" << s.TodayUsage->Out;
    } else {
        *out << "none";
    }
    *out << ", connected " << s.Connected << ", running " << s.Running << "}";
}

namespace {

class CompactSnapshotTest : public FormTest {
protected:
    // Hides the fixture's own CreateForm, so these tests are listening before their first pass.
    // The feed is also the connection's context, so the connection ends with it.
    void CreateForm() {
        FormTest::CreateForm();
        TCompactSnapshotFeed& feed = form->CompactSnapshots();
        QObject::connect(&feed, &TCompactSnapshotFeed::Made, &feed,
                         [this](const TCompactSnapshot& snapshot) {
                             ++made;
                             // Assigning into the same object lets its strings reuse their
                             // storage, which the allocation test depends on.
                             last = snapshot;
                         });
    }
    // Moves the counters on by one interval's octets. The interface must be in the table, as the
    // result of Find isn't checked.
    void Add(std::uint32_t index, std::uint32_t in, std::uint32_t out) {
        tables.Find(index)->dwInOctets += in;
        tables.Find(index)->dwOutOctets += out;
    }
    // What the snapshot must agree with on the traffic page.
    void ExpectTheTrafficPage() const {
        // The page holds formatted text, so the snapshot's numbers are formatted the same way
        // before comparing.
        const TNumberSeparators separators = SystemNumberSeparators();
        EXPECT_EQ(last.Caption,
                  form->TrafficTabs->Caption(form->TrafficTabs->TabIndex()).toStdString());
        EXPECT_EQ(last.Description, form->ledAdapterDescription->text().toStdString());
        EXPECT_EQ(FormatByteCount(last.InPerSec, separators),
                  form->ledOctInSec->text().toStdString());
        EXPECT_EQ(FormatByteCount(last.OutPerSec, separators),
                  form->ledOctOUTSec->text().toStdString());
    }

    int made = 0;
    TCompactSnapshot last;
};

TEST_F(CompactSnapshotTest, OneIsMadeForEveryPassWhateverThePassDoes) {
    tables.interfaces = {ScriptedTables::Row(1), ScriptedTables::Row(2)};
    tables.addresses = {ScriptedTables::Address(1, "10.0.0.1"),
                        ScriptedTables::Address(2, "10.0.0.2")};
    CreateForm();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(form->CompactSnapshots().Latest(), TCompactSnapshot{});
    // A hidden interface has no tab number to be found by, so its identity is worked out
    // beforehand.
    const std::string third = tables.Identity(ScriptedTables::Row(3));
    // The steps run in order on one form and build on each other: the interface hidden and chosen
    // again is the one added three steps earlier. The failed read comes last because the flag
    // stays set.
    const struct {
        const char* what;
        std::function<void()> before;
    } passes[] = {
        {"the first: records made, a tab selected", [] {}},
        {"a steady one", [] {}},
        {"a new interface", [&] { tables.interfaces.push_back(ScriptedTables::Row(3)); }},
        {"an interface gone", [&] { tables.Remove(2); }},
        {"an address changed",
         [&] { tables.addresses[0] = ScriptedTables::Address(1, "10.0.0.9"); }},
        {"a hidden interface chosen again: selected by the pass",
         [&] {
             form->HideInterface(TabOf(*form, 3));
             form->ChooseInterface(third);
         }},
        {"a failed read", [&] { tables.failInterfaceRead = true; }},
    };
    for (const auto& pass : passes) {
        pass.before();
        // Reset after the step's preparation, which may make snapshots of its own, so that only
        // those of the pass are counted.
        made = 0;
        Pass();
        EXPECT_EQ(made, 1) << pass.what;
        EXPECT_EQ(last, form->CompactSnapshots().Latest()) << pass.what;
        EXPECT_EQ(last.Caption,
                  form->TrafficTabs->Caption(form->TrafficTabs->TabIndex()).toStdString())
            << pass.what;
    }
    // The selection must also have survived the failed read that followed.
    EXPECT_EQ(CurrentTraffic->InterfaceIndex, 3u) << "the pass selected the chosen interface";
}

// Without a store: today's usage is none throughout.
TEST_F(CompactSnapshotTest, CarriesTheSelectedRecordsFigures) {
    const TDataFolderScope noStore{QString()};
    const std::string longDescription = "Intel Corporation Ethernet Controller I225-V, port 2";
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 100'000'000, "adapter one"),
                         ScriptedTables::Row(2, 0, 0, 100'000'000, longDescription)};
    tables.addresses = {ScriptedTables::Address(1, "10.0.0.1")};
    CreateForm();
    // This pass only takes the starting counters; the loop's intervals are counted from here.
    Pass();
    // Interval 10 lies just outside the last minute, interval 11 just inside.
    for (std::uint32_t interval = 1; interval <= 70; ++interval) {
        // After interval 70 the last minute covers intervals 11 to 70. The 90,000 of interval 10
        // is out, so the peak in is the 51,000 of interval 40, while the 7,000 out of interval 11
        // still counts. The current rate in is 1,000 + 70 = 1,070.
        Add(1, interval == 10 ? 90'000 : (interval == 40 ? 51'000 : 1'000 + interval),
            interval == 11 ? 7'000 : 10);
        Add(2, 500, 50);
        Pass();
    }
    TCompactSnapshot expected{true,  " 10.  0.  0.  1", "adapter one", 1'070, 10, 51'000,
                              7'000, std::nullopt,      true,          true};
    EXPECT_EQ(last, expected) << "steady";
    ExpectTheTrafficPage();

    // No pass follows: changing the tab must make a snapshot by itself. Interface 2 has no
    // address, hence the caption.
    form->TrafficTabs->SetTabIndex(1);
    EXPECT_EQ(last, (TCompactSnapshot{true, "!not_found!", longDescription, 500, 50, 500, 50,
                                      std::nullopt, true, true}))
        << "another tab selected";
    ExpectTheTrafficPage();
    form->TrafficTabs->SetTabIndex(0);
    EXPECT_EQ(last, expected) << "selected again";

    form->BTNFreeze->click();
    // Freezing changes this flag alone; the rates and peaks keep their last values.
    expected.Running = false;
    EXPECT_EQ(last, expected) << "frozen";
    for (int pass = 0; pass < 5; ++pass) {
        Add(1, 1'000'000, 1'000'000);
        Pass();
    }
    // Five frozen intervals count as none; interval 11 has left the minute.
    expected.MinutePeakOut = 10;
    // The minute now covers intervals 16 to 75. That still holds the 51,000 in of interval 40, but
    // the largest figure out is 10. The million octets of each frozen pass must not show in any
    // figure.
    EXPECT_EQ(last, expected) << "frozen for five passes";
    ExpectTheTrafficPage();
    form->BTNUnFreeze->click();
    expected.Running = true;
    EXPECT_EQ(last, expected) << "running again";

    tables.Remove(1);
    Pass();
    // A vanished interface counts as not running too, although it was unfrozen just before.
    expected.Connected = expected.Running = false;
    EXPECT_EQ(last, expected) << "its interface gone";
    ExpectTheTrafficPage();

    form->TrafficTabs->SetTabIndex(1);
    form->ClearCountersButton->click();
    EXPECT_EQ(last, (TCompactSnapshot{true, "!not_found!", longDescription, 0, 0, 0, 0,
                                      std::nullopt, true, true}))
        << "cleared";

    form->TrafficTabs->SetTabIndex(0);
    form->RemoveInactiveButton->click();
    EXPECT_EQ(last.Description, longDescription) << "the one left is selected";
    // Removing interface 1 left interface 2 on tab 0. Hiding it leaves nothing selected, and the
    // snapshot must return to its default values.
    form->HideInterface(0);
    EXPECT_EQ(last, TCompactSnapshot{}) << "nothing selected";
    Pass();
    EXPECT_EQ(last, TCompactSnapshot{}) << "nothing selected after a pass";
}

TEST_F(CompactSnapshotTest, TodaysUsageIsTheStoresAndAtMostTodayUsageAgeOld) {
    const QTemporaryDir folder;
    const TDataFolderScope store{folder.path()};
    tables.interfaces = {ScriptedTables::Row(1, 0, 0), ScriptedTables::Row(2, 0, 0)};
    CreateForm();
    Pass();
    // With a store and no traffic yet, the usage is a known zero and not none.
    EXPECT_EQ(last.TodayUsage, (TUsageTotals{0, 0}));

    // What the store has counted at each second since the first pass.
    std::vector<TUsageTotals> first{{0, 0}};
    TUsageTotals second;
    const int passes = 3 * static_cast<int>(TodayUsageAge.count());
    for (int pass = 1; pass <= passes; ++pass) {
        Add(1, 100, 10);
        Add(2, 7, 1);
        Pass();
        // Entry k holds the total after k passes: 100 times k in and 10 times k out.
        first.push_back({first.back().In + 100, first.back().Out + 10});
        second += {7, 1};
        ASSERT_TRUE(last.TodayUsage) << pass;
        // Never older than TodayUsageAge.
        const std::size_t oldest =
            first.size() - 1 -
            std::min(first.size() - 1, static_cast<std::size_t>(TodayUsageAge.count()));
        // Accepts each total of the last TodayUsageAge seconds. Were the age 10, pass 15 would
        // allow entries 5 to 15, or 500 to 1,500 octets in. The minimum keeps the index from going
        // below 0 in the early passes.
        EXPECT_NE(std::find(first.begin() + static_cast<std::ptrdiff_t>(oldest), first.end(),
                            *last.TodayUsage),
                  first.end())
            << "pass " << pass << ": " << last.TodayUsage->In;
    }

    form->TrafficTabs->SetTabIndex(1);
    // Compared exactly: after a change of interface no older figure is accepted.
    EXPECT_EQ(last.TodayUsage, second) << "read at once for another interface";

    form->pc->SetActivePage(form->tsUsage);
    form->pcChange(form->pc);
    for (int pass = 1; pass <= 3; ++pass) {
        Add(2, 7, 1);
        Pass();
        second += {7, 1};
        EXPECT_EQ(last.TodayUsage, second) << "the usage page in front reads it every pass";
    }

    // The higher tab goes first, so that the other keeps its number.
    form->HideInterface(1);
    form->HideInterface(0);
    EXPECT_EQ(last, TCompactSnapshot{});
    form.reset(); // before its store's folder goes
}

TEST_F(CompactSnapshotTest, MakingOneAllocatesNothingOnceWarm) {
    const QTemporaryDir folder;
    const TDataFolderScope store{folder.path()};
    // Texts longer than any string keeps inside itself.
    const std::string description(80, 'd');
    tables.interfaces = {ScriptedTables::Row(1, 0, 0, 100'000'000, description)};
    tables.addresses = {ScriptedTables::Address(1, "192.168.100.200")};
    CreateForm();
    // These passes let the strings of the feed and of last grow to their full size, so the
    // measured snapshot can reuse them.
    for (int pass = 0; pass < 3; ++pass) {
        Add(1, 1'000, 100);
        Pass();
    }
    ASSERT_TRUE(last.TodayUsage);
    ASSERT_EQ(last.Description, description);
    // As the next steady pass makes it, with a view that keeps a copy.
    const int before = made;
    allocations = 0;
    countAllocations = true;
    // Called directly and not through Pass, so that only the snapshot and the listener's copy of
    // it are counted.
    form->MakeCompactSnapshot();
    // Switched off before the checks, which may allocate for themselves.
    countAllocations = false;
    EXPECT_EQ(made, before + 1);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(last.Description, description);

    // The counting works: a copy of the snapshot into nothing allocates.
    allocations = 0;
    countAllocations = true;
    // Guards against a zero that only means nothing was being counted: the new string has no
    // storage yet and must allocate for 80 characters.
    const TCompactSnapshot copy = last;
    countAllocations = false;
    EXPECT_GT(allocations, 0u);
    EXPECT_EQ(copy, last);
    // The form belongs to the fixture and would otherwise outlive the folder, a local of this
    // test.
    form.reset(); // before its store's folder goes
}

} // namespace
