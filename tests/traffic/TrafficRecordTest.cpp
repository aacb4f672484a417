// Construction, address lookup and the per-update arithmetic of TTraffic.
#include "AddressCaptions.h"
#include "TrafficTestSupport.h"
#include "TrafficUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;

namespace {

// Checks how a TTraffic record is filled from an interface row, how it finds its address and how
// each update changes its figures. The arithmetic cases replay a list of steps on one record, once
// per direction, and compare all figures at the end. The construction cases vary the row's
// description and hardware address, and the lookup cases compare a single lookup with the captions
// made from a whole table. Construction reads the address table, so a scripted one must be in
// place before each record is built.
const TDateTime Epoch = TDateTime{} + std::chrono::hours(24 * 365 * 30);

// ---------------------------------------------------------------------------
// Arithmetic

enum class TOp { Update, Freeze, Unfreeze, Reset };

// Only an Update step uses counter, speed and after. The counter is the absolute reading of the
// interface, not the octets added since the last step.
struct TStep {
    TOp op;
    std::uint64_t counter = 0;
    std::uint64_t speed = 0;
    std::uint64_t after = 1; // polling intervals since the previous update
};

constexpr std::uint64_t Gigabit = 1'000'000'000;

TStep U(std::uint64_t counter, std::uint64_t speed = Gigabit) {
    return {TOp::Update, counter, speed};
}
// An update that comes `after` intervals late (sleep, a stopped process).
TStep Late(std::uint64_t after, std::uint64_t counter, std::uint64_t speed = Gigabit) {
    return {TOp::Update, counter, speed, after};
}
const TStep Freeze{TOp::Freeze};
const TStep Unfreeze{TOp::Unfreeze};
const TStep Reset{TOp::Reset};

// One direction's figures, so that a case can be checked inbound and outbound.
struct TFigures {
    // The order of the fields is the order of the braces in the case tables. All six share one
    // type, so swapping two would still compile and only shift the expected values.
    std::uint64_t perSec;
    std::uint64_t total;
    // The largest per-second rate, not the largest amount in one update: 2000 octets over two
    // intervals give a peak of 1000.
    std::uint64_t peak;
    // Intervals covered by updates that brought octets. An update without traffic adds none, and
    // one that spans three intervals adds three.
    std::uint64_t activeTicks;
    // Total divided by active ticks, rounded down, while perSec is rounded to nearest. 5000 octets
    // over 3 intervals give 1667 per second but an average of 1666. Without active ticks it is 0.
    std::uint64_t average;
    // The reading of the last running update. Frozen updates leave it alone, so the first update
    // after Unfreeze picks up what passed meanwhile.
    std::uint64_t lastOctets;
    bool operator==(const TFigures&) const = default;
};

// googletest finds this by argument lookup, so it has to stay in the namespace of TFigures. A
// failed comparison then names the figures.
void PrintTo(const TFigures& f, std::ostream* os) {
    *os << "{perSec " << f.perSec << ", total " << f.total << ", peak " << f.peak << ", active "
        << f.activeTicks << ", avg " << f.average << ", last " << f.lastOctets << "}";
}

TFigures InFigures(const TTraffic& t) {
    return {t.InPerSec, t.TotalIn, t.PeakInPerSec, t.InActiveTicks, t.AvgInPerSec, t.LastInOctets};
}

// Must list the fields in the same order as InFigures, or the outbound half of a case would
// compare different figures.
TFigures OutFigures(const TTraffic& t) {
    return {t.OutPerSec,      t.TotalOut,     t.PeakOutPerSec,
            t.OutActiveTicks, t.AvgOutPerSec, t.LastOutOctets};
}

struct TArithmeticCase {
    const char* name;
    std::uint64_t start; // the counter the record is built from
    std::vector<TStep> steps;
    TFigures expected;
    // Ticks since construction or the last Reset, with frozen updates included.
    std::uint64_t elapsed;
    // The speed of the last running update; a frozen one does not change it, and Reset keeps it.
    std::uint64_t speed;
    bool running;
};

// Unknown until the first running update brings one.
constexpr std::uint32_t RowSpeed = 0;
// The counter of the direction that a case does not drive.
constexpr std::uint32_t IdleCounter = 77;
// Widened before the shift, because shifting a 32-bit one by 32 is undefined. A reading of 2^32 -
// 296 that falls to 200 has either wrapped, which means 296 + 200 = 496 octets, or restarted,
// which adds nothing.
constexpr std::uint64_t TwoTo32 = std::uint64_t{1} << 32;

// A fall counts as a wrap only if the old reading fits 32 bits and the link could carry the
// difference. At 1000 bits per second, 125 octets fit in one interval, so 496 mean a restart. At
// 8'000'000 bits per second, 2'000'000 octets need two intervals, so a pass late by eight accepts
// them. With speed 0 the small wrap of 496 counts, but a fall from 100 to 50 does not. After a
// restart the new reading is the base: 300 to 2300 adds 2000.
const std::vector<TArithmeticCase> ArithmeticCases = {
    {"ThousandNothingTwoThousand",
     5000,
     {U(6000), U(6000), U(8000)},
     {2000, 3000, 2000, 2, 1500, 8000},
     3,
     Gigabit,
     true},
    {"AverageTruncates",
     0,
     {U(1), U(2), U(1000)},
     {998, 1000, 998, 3, 333, 1000},
     3,
     Gigabit,
     true},
    {"PeakKeepsLargest", 0, {U(3000), U(3100)}, {100, 3100, 3000, 2, 1550, 3100}, 2, Gigabit, true},
    {"NoTrafficNoAverage", 7, {U(7, 1), U(7, 2)}, {0, 0, 0, 0, 0, 7}, 2, 2, true},
    {"FrozenUpdatesOnlyCountTicks",
     100,
     {Freeze, U(500, 999), U(900, 999), U(1300, 999)},
     {0, 0, 0, 0, 0, 100},
     3,
     RowSpeed,
     false},
    // The first running update after the freeze stands for the three
    // intervals since the last running one: 800 / 3 per second.
    {"FrozenSpanSharedByItsIntervals",
     100,
     {U(200), Freeze, U(500, 7), U(900, 7), Unfreeze, U(1000)},
     {267, 900, 267, 4, 225, 1000},
     4,
     Gigabit,
     true},
    {"FrozenSpanBeyondFourGiB",
     0,
     {Freeze, U(3'000'000'000), U(6'000'000'000), Unfreeze, U(9'000'000'000)},
     {3'000'000'000, 9'000'000'000, 3'000'000'000, 3, 3'000'000'000, 9'000'000'000},
     3,
     Gigabit,
     true},
    {"ResetCountsFromLastRunningUpdate",
     0,
     {U(1000), U(3000), Reset, U(3500)},
     {500, 500, 500, 1, 500, 3500},
     1,
     Gigabit,
     true},
    {"ResetClearsAveragesKeepsLastAndSpeed",
     0,
     {U(1000, 55), U(3000, 55), Reset},
     {0, 0, 0, 0, 0, 3000},
     0,
     55,
     true},
    // The octets since the last running update, three intervals before.
    {"ResetWhileFrozen",
     0,
     {U(1000), Freeze, U(5000, 7), Reset, U(6000, 7), Unfreeze, U(6000)},
     {1667, 5000, 1667, 3, 1666, 6000},
     2,
     Gigabit,
     true},
    {"LateByTwo", 0, {Late(2, 2000)}, {1000, 2000, 1000, 2, 1000, 2000}, 2, Gigabit, true},
    {"LateByTwoRoundsHalfUp", 0, {Late(2, 3)}, {2, 3, 2, 2, 1, 3}, 2, Gigabit, true},
    {"LateByThree", 0, {U(500), Late(3, 1500)}, {333, 1500, 500, 4, 375, 1500}, 4, Gigabit, true},
    {"LateByAnHour",
     0,
     {U(100), Late(3600, 100 + 3600 * 5000)},
     {5000, 100 + 3600 * 5000, 5000, 3601, 4998, 100 + 3600 * 5000},
     3601,
     Gigabit,
     true},
    {"MoreThanFourGiBInOneUpdate",
     0,
     {U(10'000'000'000, 100 * Gigabit)},
     {10'000'000'000, 10'000'000'000, 10'000'000'000, 1, 10'000'000'000, 10'000'000'000},
     1,
     100 * Gigabit,
     true},
    {"TotalPassesFourGiB",
     0,
     {U(4'000'000'000), U(8'000'000'000), U(12'000'000'000)},
     {4'000'000'000, 12'000'000'000, 4'000'000'000, 3, 4'000'000'000, 12'000'000'000},
     3,
     Gigabit,
     true},
    {"CounterRestartAddsNothing",
     5'000'000'000,
     {U(1000)},
     {0, 0, 0, 0, 0, 1000},
     1,
     Gigabit,
     true},
    {"CountingGoesOnAfterRestart",
     5000,
     {U(6000), U(300), U(2300)},
     {2000, 3000, 2000, 2, 1500, 2300},
     3,
     Gigabit,
     true},
    // A 32-bit counter in the 64-bit field: wraps the link could carry count.
    {"ThirtyTwoBitWrapWithinSpeed",
     TwoTo32 - 296,
     {U(200)},
     {496, 496, 496, 1, 496, 200},
     1,
     Gigabit,
     true},
    {"ThirtyTwoBitWrapBeyondSpeedIsRestart",
     TwoTo32 - 296,
     {U(200, 1000)},
     {0, 0, 0, 0, 0, 200},
     1,
     1000,
     true},
    {"ThirtyTwoBitWrapSpeedUnknown",
     TwoTo32 - 296,
     {U(200, 0)},
     {496, 496, 496, 1, 496, 200},
     1,
     0,
     true},
    {"ThirtyTwoBitFallSpeedUnknownIsRestart", 100, {U(50, 0)}, {0, 0, 0, 0, 0, 50}, 1, 0, true},
    // A late update gives the wrap more time to be plausible.
    {"ThirtyTwoBitWrapLate",
     TwoTo32 - 1'000'000,
     {Late(8, 1'000'000, 8'000'000)},
     {250'000, 2'000'000, 250'000, 8, 250'000, 1'000'000},
     8,
     8'000'000,
     true},
    // Only a broken counter gets near 2^64 octets; the total stops there.
    {"TotalSaturates",
     0,
     {U(~std::uint64_t{0} - 5), U(0), U(100)},
     {100, ~std::uint64_t{0}, ~std::uint64_t{0} - 5, 2, ~std::uint64_t{0} / 2, 100},
     3,
     Gigabit,
     true},
    {"CounterAboveThirtyTwoBitsFallingIsRestart",
     TwoTo32 + 10,
     {U(5)},
     {0, 0, 0, 0, 0, 5},
     1,
     Gigabit,
     true},
};

void PrintTo(const TArithmeticCase& c, std::ostream* os) {
    *os << c.name;
}

enum class TDirection { In, Out };

void PrintTo(TDirection d, std::ostream* os) {
    *os << (d == TDirection::In ? "in" : "out");
}

// The fixed clock and the empty address table keep each record independent of the machine the
// tests run on.
class TrafficArithmetic : public ::testing::TestWithParam<std::tuple<TArithmeticCase, TDirection>> {
protected:
    TScriptedAddressTable addresses;
    TFixedClock clock{Epoch};
};

TEST_P(TrafficArithmetic, FiguresAfterSteps) {
    const auto& [c, direction] = GetParam();
    const bool in = direction == TDirection::In;
    auto row = MakeRow({.index = 4, .speed = RowSpeed});
    // The counters are passed as 64-bit values because the row's DWORD fields cannot hold starts
    // such as 5'000'000'000. The direction under test gets the start of the case, the other one a
    // constant.
    TTraffic t(*row, in ? c.start : IdleCounter, in ? IdleCounter : c.start, RowSpeed, {});
    for (const TStep& step : c.steps) {
        switch (step.op) {
        case TOp::Update:
            // The time stamp and the interval count are built from the same number, so they agree.
            // Time is measured from the previous update, frozen or not; in
            // FrozenSpanSharedByItsIntervals three such steps put the last one three intervals
            // after the last running update.
            t.Update(in ? step.counter : IdleCounter, in ? IdleCounter : step.counter, step.speed,
                     t.LastUpdateAt + step.after * PollingInterval, step.after);
            break;
        case TOp::Freeze:
            t.Freeze();
            break;
        case TOp::Unfreeze:
            t.Unfreeze();
            break;
        case TOp::Reset:
            t.ResetCounters();
            break;
        }
    }
    // The direction that is not driven must keep its starting counter and zeros elsewhere, which
    // shows that the two directions do not mix.
    const TFigures idle{0, 0, 0, 0, 0, IdleCounter};
    EXPECT_EQ(in ? InFigures(t) : OutFigures(t), c.expected);
    EXPECT_EQ(in ? OutFigures(t) : InFigures(t), idle);
    EXPECT_EQ(t.ElapsedTicks, c.elapsed);
    EXPECT_EQ(t.Speed, c.speed);
    EXPECT_EQ(t.Running, c.running);
    EXPECT_TRUE(t.Connected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficArithmetic,
                         ::testing::Combine(::testing::ValuesIn(ArithmeticCases),
                                            ::testing::Values(TDirection::In, TDirection::Out)),
                         [](const auto& caseInfo) {
                             // The suffix keeps the names unique, since every case runs twice:
                             // LateByTwo_In and LateByTwo_Out.
                             return std::string(std::get<0>(caseInfo.param).name) +
                                    (std::get<1>(caseInfo.param) == TDirection::In ? "_In"
                                                                                   : "_Out");
                         });

// The same figures whether the record is built from the row's 32-bit
// counters or from 64-bit ones of the same value.
TEST(TrafficConstruction, RowCountersAreTheStartingPoint) {
    TScriptedAddressTable addresses;
    auto row = MakeRow({.index = 4, .inOctets = 1000, .outOctets = 3000, .speed = 77});
    TTraffic t(*row, {});
    EXPECT_EQ(t.LastInOctets, 1000u);
    EXPECT_EQ(t.LastOutOctets, 3000u);
    EXPECT_EQ(t.Speed, 77u);
    // Only the growth counts: 1500 - 1000 = 500 in and 3100 - 3000 = 100 out, although the row
    // held nonzero counters.
    t.Update(1500, 3100, 1'000'000'000);
    EXPECT_EQ(t.InPerSec, 500u);
    EXPECT_EQ(t.OutPerSec, 100u);
}

TEST(TrafficIntervals, SpanRoundsToNearestIntervalAtLeastOne) {
    using std::chrono::milliseconds;
    // Halves round up: 1499 ms is one interval, 1500 ms two and 2500 ms three. Zero and negative
    // spans still give one, so a pass never covers nothing. The last case is 1000 days, whose
    // milliseconds exceed 32 bits.
    const std::vector<std::pair<milliseconds, std::uint64_t>> cases = {
        {milliseconds(-5), 1},           {milliseconds(0), 1},
        {milliseconds(499), 1},          {milliseconds(1000), 1},
        {milliseconds(1499), 1},         {milliseconds(1500), 2},
        {milliseconds(2400), 2},         {milliseconds(2500), 3},
        {milliseconds(3'600'000), 3600}, {milliseconds(86'400'000'000LL), 86'400'000},
    };
    for (const auto& [span, intervals] : cases) {
        EXPECT_EQ(IntervalsIn(span), intervals) << span.count() << " ms";
    }
}

// ---------------------------------------------------------------------------
// Construction

struct TDescriptionCase {
    const char* name;
    // Literals with a zero byte inside need the s suffix; a plain literal would end at the first
    // zero.
    std::string bytes; // what bDescr holds; the rest of the field is zero
    // Set apart from the size of bytes, so that a case can claim fewer or more bytes than it
    // wrote.
    DWORD descrLen;
    std::string expected;
};

// The length is first limited to the 256 bytes of the field, the text ends at the first zero
// within it, and bytes up to 32 are trimmed from both ends. Blanks inside stay. Bytes such as 0xE9
// and 0xFF are kept, so the trimming must compare them as unsigned; as signed values they would
// lie below 32.
const std::vector<TDescriptionCase> DescriptionCases = {
    {"LengthZero", "eth0", 0, ""},
    {"LengthOneTerminatorOnly", "\0"s, 1, ""},
    // Wine does not count the terminator in dwDescrLen.
    {"TerminatorNotCounted", "lo", 2, "lo"},
    {"LengthOneWithoutTerminator", "eth0", 1, "e"},
    {"BlanksAndZeroByteTrimmed", "  Intel(R) PRO/1000 MT  \0"s, 25, "Intel(R) PRO/1000 MT"},
    {"ControlBytesTrimmed", "\x01\t\r\n veth0 \x1f\0"s, 13, "veth0"},
    {"ByteAbove32Kept", " \x21\x7f "s, 5, "\x21\x7f"},
    {"EndsAtFirstZero", "a\0b\tc\0"s, 6, "a"},
    {"NonUtf8BytesKept", "\xE9tape \xFF\0"s, 8, "\xE9tape \xFF"},
    {"OnlyBlanks", "   \0"s, 4, ""},
    {"LengthCutsText", "abcdef", 4, "abcd"},
    {"Full255Bytes", std::string(255, 'x') + '\0', 256, std::string(255, 'x')},
    {"FieldWithoutTerminator", std::string(256, 'y'), 256, std::string(256, 'y')},
    {"LengthBeyondFieldClamped", std::string(256, 'z'), 1000, std::string(256, 'z')},
    {"LengthMaxClamped", std::string(256, 'z'), 0xFFFFFFFFu, std::string(256, 'z')},
};

void PrintTo(const TDescriptionCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficDescription : public ::testing::TestWithParam<TDescriptionCase> {
protected:
    TScriptedAddressTable addresses;
};

TEST_P(TrafficDescription, TakesBytesUpToTerminatorTrimmed) {
    const TDescriptionCase& c = GetParam();
    auto row = MakeRow({});
    SetDescription(*row, c.bytes, c.descrLen);
    TTraffic t(*row, {});
    EXPECT_EQ(t.Description, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficDescription, ::testing::ValuesIn(DescriptionCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct TMacCase {
    DWORD length;
    const char* expected;
};

class TrafficMacAddress : public ::testing::TestWithParam<TMacCase> {
protected:
    TScriptedAddressTable addresses;
};

TEST_P(TrafficMacAddress, TakesValidBytesOfRow) {
    auto row = MakeRow({});
    // Fills all eight bytes of the field, so the length alone decides how many are shown.
    const BYTE mac[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70};
    std::copy(std::begin(mac), std::end(mac), row->bPhysAddr);
    row->dwPhysAddrLen = GetParam().length;
    TTraffic t(*row, {});
    EXPECT_EQ(t.MACAddress, GetParam().expected);
}

// A length of 0 gives six zero groups, not an empty text and not the bytes the row happens to
// hold.
INSTANTIATE_TEST_SUITE_P(Cases, TrafficMacAddress,
                         ::testing::Values(TMacCase{6, "00-1A-2B-3C-4D-5E"},
                                           TMacCase{3, "00-1A-2B"},
                                           TMacCase{0, "00-00-00-00-00-00"}));

// What the record holds when OnAdded runs, taken inside the call.
struct TAddedSnapshot {
    int calls = 0;
    TTraffic* sender = nullptr;
    std::string ip, mac, description, state, duration;
    std::uint64_t index = 0, lastIn = 0, lastOut = 0, speed = 0, elapsed = 0;
    TFigures in{}, out{};
    TDateTime startedAt;
    // seen, onFreezeSet and onUnfreezeSet start as true because false is expected; a handler that
    // never ran could not pass for a correct one.
    bool running = false, connected = false, seen = true, onFreezeSet = true, onUnfreezeSet = true;
};

TEST(TrafficConstruction, NewRecordIsCompleteWhenOnAddedRuns) {
    TScriptedAddressTable addresses{AddressRow(192, 168, 1, 10, 12)};
    TFixedClock clock{Epoch};
    auto row = MakeRow({.index = 12, .inOctets = 111, .outOctets = 222, .speed = 100000000});
    row->dwPhysAddrLen = 2;
    row->bPhysAddr[0] = 0xAB;
    row->bPhysAddr[1] = 0x01;
    // Eleven bytes with the terminator; the blanks around the name are there to be trimmed.
    SetDescription(*row, " Loopback \0"s, 11);

    TAddedSnapshot s;
    // Runs inside the constructor, so it reads through sender while t is still being built. Values
    // are copied out, because later changes to the record would hide what was set too late.
    TTraffic t(*row, [&s](TTraffic* sender) {
        ++s.calls;
        s.sender = sender;
        s.ip = sender->IPAddress;
        s.mac = sender->MACAddress;
        s.description = sender->Description;
        s.state = sender->StateText();
        s.duration = sender->DurationText();
        s.index = sender->InterfaceIndex;
        s.lastIn = sender->LastInOctets;
        s.lastOut = sender->LastOutOctets;
        s.speed = sender->Speed;
        s.elapsed = sender->ElapsedTicks;
        s.in = InFigures(*sender);
        s.out = OutFigures(*sender);
        s.startedAt = sender->StartedAt;
        s.running = sender->Running;
        s.connected = sender->Connected;
        s.seen = sender->Seen;
        s.onFreezeSet = static_cast<bool>(sender->OnFreeze);
        s.onUnfreezeSet = static_cast<bool>(sender->OnUnfreeze);
    });

    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.sender, &t);
    // Each octet is padded with blanks to three characters, so 1 becomes two blanks and a 1.
    EXPECT_EQ(s.ip, "192.168.  1. 10");
    EXPECT_EQ(s.mac, "AB-01");
    EXPECT_EQ(s.description, "Loopback");
    EXPECT_EQ(s.state, "Connected, Running");
    EXPECT_EQ(s.duration, "00:00:00");
    EXPECT_EQ(s.index, 12u);
    EXPECT_EQ(s.speed, 100000000u);
    EXPECT_EQ(s.elapsed, 0u);
    EXPECT_EQ(s.in, (TFigures{0, 0, 0, 0, 0, 111}));
    EXPECT_EQ(s.out, (TFigures{0, 0, 0, 0, 0, 222}));
    EXPECT_EQ(s.startedAt, Epoch);
    EXPECT_TRUE(s.running);
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.seen);
    EXPECT_FALSE(s.onFreezeSet);
    EXPECT_FALSE(s.onUnfreezeSet);

    // Nothing changes after the notification.
    EXPECT_EQ(t.IPAddress, s.ip);
    EXPECT_EQ(t.Description, s.description);
    EXPECT_EQ(InFigures(t), s.in);
    EXPECT_EQ(OutFigures(t), s.out);
    EXPECT_EQ(t.StartedAt, Epoch);
}

// ---------------------------------------------------------------------------
// Address lookup

struct TLookupCase {
    const char* name;
    std::vector<MIB_IPADDRROW> rows; // in the order the table delivers them
    DWORD index;
    const char* expected;
};

// The caption is that of the first row with the wanted index. An empty table and a table without
// that index give the same text.
const std::vector<TLookupCase> LookupCases = {
    {"EmptyTable", {}, 7, "!not_found!"},
    {"NoRowForIndex", {AddressRow(10, 0, 0, 1, 3), AddressRow(10, 0, 0, 9, 8)}, 7, "!not_found!"},
    {"FirstOfSortedAddresses",
     {AddressRow(10, 0, 0, 2, 7), AddressRow(10, 0, 0, 5, 7)},
     7,
     " 10.  0.  0.  2"},
    // The record does not sort: the table's order decides.
    {"FirstListedWins",
     {AddressRow(10, 0, 0, 5, 7), AddressRow(10, 0, 0, 2, 7)},
     7,
     " 10.  0.  0.  5"},
    {"SkipsOtherInterfaces",
     {AddressRow(1, 2, 3, 4, 3), AddressRow(127, 0, 0, 1, 7), AddressRow(200, 0, 0, 1, 9)},
     7,
     "127.  0.  0.  1"},
};

void PrintTo(const TLookupCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficLookup : public ::testing::TestWithParam<TLookupCase> {};

TEST_P(TrafficLookup, FirstAddressOfInterface) {
    const TLookupCase& c = GetParam();
    // Must be in place before the lookup, which takes its rows from the current platform.
    TScriptedAddressTable addresses{c.rows};
    EXPECT_EQ(TTraffic::LookupIPAddress(c.index), c.expected);
}

// The window captions many interfaces from one table at once; it must give
// each the caption a single lookup gives.
TEST_P(TrafficLookup, CaptionsOfAWholeTableAgree) {
    const TLookupCase& c = GetParam();
    // The rows are passed in directly, so no scripted table is needed here. Both forms, the
    // prepared object and the static call, must agree with the single lookup.
    EXPECT_EQ(TAddressCaptions(c.rows).Of(c.index), c.expected);
    EXPECT_EQ(TAddressCaptions::Of(c.rows, c.index), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficLookup, ::testing::ValuesIn(LookupCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TrafficLookupFailure, UnavailableTableGivesNotFound) {
    // A failed table read gives the same text as a missing row, and the record is still built.
    auto addresses = TScriptedAddressTable::Unavailable();
    EXPECT_EQ(TTraffic::LookupIPAddress(7), "!not_found!");
    auto row = MakeRow({.index = 7});
    TTraffic t(*row, {});
    EXPECT_EQ(t.IPAddress, "!not_found!");
}

TEST(TrafficConstruction, ReadsAddressTableOnlyOnce) {
    TScriptedAddressTable addresses{AddressRow(10, 0, 0, 1, 7)};
    auto row = MakeRow({.index = 7});
    TTraffic t(*row, {});
    EXPECT_EQ(addresses.Reads(), 1);
    t.Update(10, 10, 1);
    t.Freeze();
    t.Unfreeze();
    t.ResetCounters();
    t.Update(20, 20, 1);
    t.MarkDisconnected();
    // The address is looked up at construction only. Updates, freezing, reset and disconnect keep
    // the caption and start no further read.
    EXPECT_EQ(addresses.Reads(), 1);
    EXPECT_EQ(t.IPAddress, " 10.  0.  0.  1");
}

} // namespace
