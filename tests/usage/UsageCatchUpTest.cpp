// When what an interface's counters grew while Ostrel was not watching is
// counted, and when the counters are a new baseline: every rule in one table.
#include "UsageCatchUp.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono;

namespace {
const system_clock::time_point Then = Utc(2025, 3, 14, 9, 30);
// Each case starts from this mark. Its counters are well above zero, so a case can lower them
// without wrapping the unsigned values.
const TCounterMark Before{"linux-boot:5e1f", 3, 1'000'000, 500'000, Then};
constexpr std::uint64_t Top = UINT64_MAX;

// Every verdict other than Counted comes with zero growth: a refused difference is dropped whole,
// never cut down to what would fit.
struct TCatchUpCase {
    const char* what;
    // Receives both marks because some rules depend on the earlier one, such as a missing boot
    // identity or a counter near its top.
    std::function<void(TCounterMark& before, TCounterMark& now)> change;
    // 0 stands for an unknown speed, for which a fixed bound of 2^31 octets a second applies.
    std::uint64_t bitsPerSecond;
    TCatchUpVerdict verdict;
    TUsageTotals growth;
    // Within one run the boot is not asked.
    bool withinBoot = false;
};

const TCatchUpCase Cases[] = {
    {"growth a gigabit link carries in ten seconds",
     [](auto&, auto& now) {
         now.In += 5'000'000;
         now.Out += 1'000'000;
         now.At += seconds(10);
     },
     1'000'000'000,
     TCatchUpVerdict::Counted,
     {5'000'000, 1'000'000}},
    {"nothing moved",
     [](auto&, auto& now) { now.At += hours(3); },
     0,
     TCatchUpVerdict::Counted,
     {}},
    {"exactly speed / 8 x seconds x 1.02",
     [](auto&, auto& now) {
         // 8,000,000 bits are 1,000,000 octets a second; times 10 seconds and 1.02 that is
         // 10,200,000. The bound itself still counts.
         now.In += 10'200'000;
         now.At += seconds(10);
     },
     8'000'000,
     TCatchUpVerdict::Counted,
     {10'200'000, 0}},
    {"one octet more than the link carries",
     [](auto&, auto& now) {
         now.In += 10'200'001;
         now.At += seconds(10);
     },
     8'000'000,
     TCatchUpVerdict::BeyondLink,
     {}},
    {"upload beyond the link, download within",
     [](auto&, auto& now) {
         // Each direction is held against the link by itself. The single downloaded octet would
         // fit, but the upload's excess refuses both.
         now.In += 1;
         now.Out += 10'200'001;
         now.At += seconds(10);
     },
     8'000'000,
     TCatchUpVerdict::BeyondLink,
     {}},
    {"unknown speed: 2^31 octets a second",
     [](auto&, auto& now) {
         // The bound for an unknown speed has no 2 % on top: one octet above 10 x 2^31 is refused
         // in the next case.
         now.In += 10 * (std::uint64_t{1} << 31);
         now.At += seconds(10);
     },
     0,
     TCatchUpVerdict::Counted,
     {10 * (std::uint64_t{1} << 31), 0}},
    {"unknown speed: one octet more",
     [](auto&, auto& now) {
         now.In += 10 * (std::uint64_t{1} << 31) + 1;
         now.At += seconds(10);
     },
     0,
     TCatchUpVerdict::BeyondLink,
     {}},
    {"unknown speed over half a second",
     [](auto&, auto& now) {
         // Half of 2^31 is 2^30, so elapsed time must be kept finer than seconds; rounded down to
         // 0 seconds, nothing would be allowed.
         now.Out += std::uint64_t{1} << 30;
         now.At += milliseconds(500);
     },
     0,
     TCatchUpVerdict::Counted,
     {0, std::uint64_t{1} << 30}},
    {"no time at all, some growth",
     [](auto&, auto& now) { now.In += 1; },
     1'000'000'000,
     TCatchUpVerdict::BeyondLink,
     {}},
    {"a year at 400 Gb/s without overflow",
     [](auto&, auto& now) {
         // The link could carry about 1.6 x 10^18 octets in that year, and 2^60 is about 1.15 x
         // 10^18. Multiplying bits, seconds and the margin before dividing would pass 64 bits.
         now.In += std::uint64_t{1} << 60;
         now.At += days(365);
     },
     400'000'000'000,
     TCatchUpVerdict::Counted,
     {std::uint64_t{1} << 60, 0}},
    {"a speed no link has",
     [](auto&, auto& now) {
         // Scaling this speed up by the margin before dividing by 8 would overflow and could turn
         // a huge bound into a small one.
         now.In += 10'000'000'000'000'000;
         now.At += seconds(1);
     },
     Top,
     TCatchUpVerdict::Counted,
     {10'000'000'000'000'000, 0}},
    {"counters near the top of 64 bits",
     [](auto& before, auto& now) {
         before.In = Top - 1000;
         now.In = Top;
         now.At += seconds(1);
     },
     1'000'000'000,
     TCatchUpVerdict::Counted,
     {1000, 0}},
    {"another boot",
     [](auto&, auto& now) { now.BootIdentity = "linux-boot:77aa"; },
     0,
     TCatchUpVerdict::OtherBoot,
     {}},
    {"another boot with plausible growth",
     [](auto&, auto& now) {
         // Ten octets in a minute fit any bound here, so only the boot identity can refuse them.
         now.BootIdentity = "linux-boot:77aa";
         now.In += 10;
         now.At += minutes(1);
     },
     1'000'000'000,
     TCatchUpVerdict::OtherBoot,
     {}},
    {"no boot stored",
     [](auto& before, auto& now) {
         before.BootIdentity.clear();
         now.In += 10;
         now.At += minutes(1);
     },
     0,
     TCatchUpVerdict::OtherBoot,
     {}},
    {"neither boot known is not the same boot",
     [](auto& before, auto& now) {
         // Two empty identities compare equal as strings, so emptiness has to be tested separately
         // from inequality.
         before.BootIdentity.clear();
         now.BootIdentity.clear();
         now.At += minutes(1);
     },
     0,
     TCatchUpVerdict::OtherBoot,
     {}},
    {"within one run the boot is not asked",
     [](auto& before, auto& now) {
         // The same marks as in "no boot stored", but the flag at the end of the case selects
         // CatchUpWithinBoot, and the 10 octets count.
         before.BootIdentity.clear();
         now.In += 10;
         now.At += minutes(1);
     },
     0,
     TCatchUpVerdict::Counted,
     {10, 0},
     true},
    {"made again: another index, counters higher",
     [](auto&, auto& now) {
         // The growth is plausible for a gigabit link over five minutes; the index changing from 3
         // to 9 alone makes the counters a new baseline.
         now.InterfaceIndex = 9;
         now.In += 1000;
         now.Out += 1000;
         now.At += minutes(5);
     },
     1'000'000'000,
     TCatchUpVerdict::OtherIndex,
     {}},
    {"made again within one run",
     [](auto&, auto& now) { now.InterfaceIndex = 4; },
     0,
     TCatchUpVerdict::OtherIndex,
     {},
     true},
    {"download counter went down",
     [](auto&, auto& now) {
         // One falling counter refuses both directions, so the 100 uploaded octets are not counted
         // either.
         now.In -= 1;
         now.Out += 100;
         now.At += minutes(1);
     },
     0,
     TCatchUpVerdict::CounterDown,
     {}},
    {"upload counter went down",
     [](auto&, auto& now) {
         now.Out = 0;
         now.At += minutes(1);
     },
     0,
     TCatchUpVerdict::CounterDown,
     {}},
    {"a 64-bit counter that wrapped while away",
     [](auto& before, auto& now) {
         // Unsigned subtraction would give a believable 31 octets here. A wrap looks the same as a
         // reset, so any decrease starts over.
         before.In = Top - 10;
         now.In = 20;
         now.At += seconds(1);
     },
     1'000'000'000,
     TCatchUpVerdict::CounterDown,
     {}},
    {"the clock went back a second",
     [](auto&, auto& now) {
         now.In += 10;
         now.At -= seconds(1);
     },
     1'000'000'000,
     TCatchUpVerdict::ClockBack,
     {}},
    {"the clock went back within one run",
     [](auto&, auto& now) { now.At -= hours(1); },
     0,
     TCatchUpVerdict::ClockBack,
     {},
     true},
    {"away more than a year",
     [](auto&, auto& now) {
         // One octet would pass the speed bound, so the length of the absence is what refuses it.
         // The case of 365 days below still counts.
         now.In += 1;
         now.At += days(367);
     },
     0,
     TCatchUpVerdict::AwayTooLong,
     {}},
    {"away just under a year",
     [](auto&, auto& now) {
         now.In += 1;
         now.At += days(365);
     },
     0,
     TCatchUpVerdict::Counted,
     {1, 0}},
};

class CatchUpRules : public testing::TestWithParam<TCatchUpCase> {};

TEST_P(CatchUpRules, CountOrStartOver) {
    const TCatchUpCase& c = GetParam();
    // Both marks are copies of the same baseline, so a case names only what differs.
    TCounterMark before = Before;
    TCounterMark now = Before;
    c.change(before, now);
    const TCatchUp caught = c.withinBoot ? CatchUpWithinBoot(before, now, c.bitsPerSecond)
                                         : CatchUp(before, now, c.bitsPerSecond);
    // Comparing the reasons makes a failure print words instead of enum numbers. The std::string
    // ensures that characters are compared, not pointers.
    EXPECT_EQ(CatchUpReason(caught.Verdict), std::string(CatchUpReason(c.verdict)));
    EXPECT_EQ(caught.Growth, c.growth);
}

// GoogleTest wants unique names of letters, digits and underscores, so two descriptions must not
// differ in punctuation alone: "another boot" becomes "another_boot".
INSTANTIATE_TEST_SUITE_P(Table, CatchUpRules, testing::ValuesIn(Cases), [](const auto& param) {
    std::string name = param.param.what;
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can hold.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});
} // namespace
