// A day of passes, one per second of it, over a table whose counters keep
// moving and whose interfaces come and go now and then: the figures stay
// exact against the model, and the heap does not grow once warmed up.
#include "FormFixture.h"
#include "HeapInUse.h"
#include "THistoryGraph.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "WindowModel.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <random>

namespace {

constexpr int kSecondsPerDay = 86'400;
constexpr int kHour = 3'600;

class DayOfPolling : public FormTest {
protected:
    // The user selects the vanished interface's tab and removes it.
    void RemoveVanished(std::uint32_t index) {
        const int tab = TabOf(*form, index);
        ASSERT_NE(tab, -1);
        ASSERT_FALSE(Tab(tab)->Connected);
        form->TrafficTabs->SetTabIndex(tab);
        model.Click(tab);
        form->RemoveInactiveButton->click();
        model.Remove();
    }

    TWindowModel model;
};

TEST_F(DayOfPolling, FiguresStayExactAndTheHeapStaysFlat) {
    std::mt19937_64 random(86400);
    std::vector<std::uint32_t> listed = {1, 2, 3, 4};
    for (const std::uint32_t index : listed) {
        tables.interfaces.push_back(
            ScriptedTables::Row(index, 0, 0, 1'000'000'000, "adapter " + std::to_string(index)));
        tables.addresses.push_back(
            ScriptedTables::Address(index, "10.0.0." + std::to_string(index)));
    }
    std::uint32_t nextIndex = 100;
    std::uint32_t retired = 0;
    CreateForm();

    std::vector<std::uint64_t> hourly;
    std::uint64_t moved = 0;
    for (int second = 1; second <= kSecondsPerDay; ++second) {
        now += std::chrono::seconds(1);
        monotonic += std::chrono::seconds(1);
        const int inHour = second % kHour;
        for (MIB_IFROW& row : tables.interfaces) {
            // Interface 1 is busy enough to wrap its 32-bit counters every
            // minute or so; the others trickle.
            const std::uint64_t limit = row.dwIndex == 1 ? 120'000'000 : 20'000;
            const auto in = static_cast<std::uint32_t>(random() % limit);
            const auto out = static_cast<std::uint32_t>(random() % limit);
            row.dwInOctets += in;
            row.dwOutOctets += out;
            moved += std::uint64_t{in} + out;
        }
        if (inHour == 1800) {
            tables.Remove(3); // vanishes, then returns under its index
        } else if (inHour == 1805) {
            tables.interfaces.push_back(ScriptedTables::Row(3, 5, 5, 100'000'000, "adapter 3"));
        } else if (inHour == 2400) {
            // One interface goes for good, a new one takes its place.
            retired = listed.back();
            tables.Remove(retired);
            listed.back() = nextIndex++;
            tables.interfaces.push_back(
                ScriptedTables::Row(listed.back(), 0, 0, 10'000'000, "new adapter"));
        }

        form->TimerTimer(form->Timer);
        model.Pass(tables.interfaces, tables.wide, tables.addresses, {}, now, monotonic);

        if (inHour == 1805) {
            RemoveVanished(3);
        } else if (inHour == 2400) {
            RemoveVanished(retired);
        } else if (inHour == 600) {
            form->BTNFreeze->click();
            model.Freeze();
        } else if (inHour == 660) {
            form->BTNUnFreeze->click();
            model.Unfreeze();
        } else if (inHour == 3000 && second % (6 * kHour) == 3000) {
            form->ClearCountersButton->click();
            model.ClearCounters(now);
        }

        const std::string differences = model.Check(*form);
        ASSERT_EQ(differences, "") << "second " << second;
        if (inHour == 0) {
            hourly.push_back(HeapInUse());
        }
    }
    ASSERT_EQ(hourly.size(), 24u);

    // The first hour warms up: Qt's caches fill and every kind of churn has
    // happened once. Every hour after it brings an interface never seen
    // before, and what the program knows of an interface (its usage row, its
    // store id, its counters for catching up) stays for the program's life:
    // hour h may hold h such interfaces more than the first.
    const std::uint64_t warm = hourly.front();
    const std::uint64_t last = hourly.back();
    const auto [low, high] = std::minmax_element(hourly.begin() + 1, hourly.end());
    std::cout << "heap in use after hour 1: " << warm << " bytes, after hour 24: " << last
              << " bytes, hours 2-24 between " << *low << " and " << *high << "; " << moved
              << " octets counted\n";
    RecordProperty("heap_after_hour_1", std::to_string(warm));
    RecordProperty("heap_after_hour_24", std::to_string(last));

    // A leak of one byte a pass would add 80 KB over the day.
    constexpr std::uint64_t kTolerance = 16 * 1024;
    constexpr std::uint64_t kPerNewInterface = 1024;
    for (std::size_t hour = 1; hour < hourly.size(); ++hour) {
        EXPECT_LE(hourly[hour], warm + kTolerance + hour * kPerNewInterface) << "hour " << hour + 1;
    }
    EXPECT_GE(last + kTolerance, warm);
}

// An hour and twenty minutes with the history page in front and the span
// switched every ten minutes; in the last twenty the graph is drawn after
// every pass (before, now and then: drawing costs much under the sanitizers).
// Once the rings are full and drawn, drawing takes no more memory.
TEST_F(DayOfPolling, TheHistoryPageInFrontKeepsTheHeapFlat) {
    for (std::uint32_t index = 1; index <= 4; ++index) {
        tables.interfaces.push_back(ScriptedTables::Row(index, 0, 0, 1'000'000'000));
    }
    CreateForm();
    form->pc->SetActivePage(form->tsHistory);
    form->pcChange(form->pc);
    QImage image(form->HistoryGraph->size(), QImage::Format_RGB32);
    std::mt19937_64 random(4800);
    constexpr int kDrawnFrom = kHour;
    constexpr int kWarm = kDrawnFrom + 300;
    constexpr int kEnd = kDrawnFrom + 1200;
    std::vector<std::uint64_t> heap;
    for (int second = 1; second <= kEnd; ++second) {
        now += std::chrono::seconds(1);
        monotonic += std::chrono::seconds(1);
        for (MIB_IFROW& row : tables.interfaces) {
            row.dwInOctets += static_cast<std::uint32_t>(random() % 50'000'000);
            row.dwOutOctets += static_cast<std::uint32_t>(random() % 5'000'000);
        }
        form->TimerTimer(form->Timer);
        if (second > kDrawnFrom || second % 60 == 0) {
            form->HistoryGraph->render(&image);
        }
        if (second % 600 == 0) {
            form->SetHistorySpan(form->HistorySpan() == THistorySpan::FiveMinutes
                                     ? THistorySpan::OneHour
                                     : THistorySpan::FiveMinutes);
        }
        if (second >= kWarm && second % 60 == 0) {
            heap.push_back(HeapInUse());
        }
    }
    ASSERT_EQ(CurrentTraffic->History.HourCount(), THistory::HourPoints);
    const auto [low, high] = std::minmax_element(heap.begin(), heap.end());
    std::cout << "heap in use with the history page in front: " << heap.front() << " bytes after "
              << kWarm << " passes, between " << *low << " and " << *high << " up to " << kEnd
              << '\n';
    constexpr std::uint64_t kTolerance = 16 * 1024;
    EXPECT_LE(*high, heap.front() + kTolerance);
}

} // namespace
