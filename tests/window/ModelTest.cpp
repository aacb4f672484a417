// The window's logic against an independent model of it, over a seeded
// stream of hostile interface tables and user commands, checked after every
// step. A failure names its seed and step and the last steps before it;
// OSTREL_MODEL_SEED=<seed> replays one seed, OSTREL_MODEL_STEPS sets the
// number of steps per seed.
#include "FormFixture.h"
#include "TPageControl.h"
#include "TRzBitBtn.h"
#include "WindowModel.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace {

// Few enough indexes that interfaces keep returning under an index that
// already has a record.
constexpr std::uint32_t kIndexes = 10;
// The first seed has a second role: its case does the replay when OSTREL_MODEL_SEED is set, while
// the others skip.
constexpr std::uint64_t kSeeds[] = {1, 2, 3, 0x5EED, 20261215, 0xC0FFEE, 987654321, 42424242};

// Unset and empty both give `otherwise`. Base 0 accepts hexadecimal as well as decimal, so
// "0x5EED" and "24301" name the same seed; a leading 0 means octal.
std::uint64_t EnvNumber(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : otherwise;
}

// What one index carries from pass to pass. It outlives an absence: an adapter that returns goes
// on with its old counters, speed and MAC byte.
struct TAdapter {
    bool present = false;
    // 64-bit counters; a narrow adapter's driver keeps them in 32 bits.
    std::uint64_t in = 0, out = 0, speed = 100'000'000;
    bool narrow = false;
    std::string description;
    // Becomes the first byte of the row's physical address, so a takeover usually changes the
    // address too.
    BYTE macByte = 0;
    // No hardware behind it: a bridge, a veth, a tunnel.
    bool isVirtual = false;
};

// Each step does the same thing to the form and to model_, then Run compares the two. A step that
// moves only one of them shows up as a difference.
class WindowModelTest : public FormTest, public testing::WithParamInterface<std::uint64_t> {
protected:
    // Uniform over 0 to n - 1. n must not be 0: n - 1 would wrap and the draw could be any 64-bit
    // number, so callers that index a list rule out an empty one first.
    std::uint64_t Below(std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_);
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    std::uint32_t Word() { return static_cast<std::uint32_t>(random_()); }

    void Run(std::uint64_t seed, std::uint64_t steps);

    // Counters that stand still, creep, leap, wrap, or start over.
    void Advance(std::uint64_t& counter, bool narrow);
    std::string Description(std::uint32_t index);
    std::vector<MIB_IFROW> NextTable();
    void NewAddresses();

    void Step();
    void PollStep();
    void CommandStep();
    // The strip's menu and the keys that step through the tabs.
    void InterfaceStep(std::uint64_t kind);
    // A command button as the user reaches it, or its handler called while
    // the user could not: the handlers must stay safe either way.
    template <typename Handler> bool Press(QPushButton* button, Handler handler);

    // The one source of chance in the stream. Adding, dropping or reordering a draw changes
    // everything after it, so a seed noted earlier then replays a different run. The standard
    // distributions also differ between library implementations.
    std::mt19937_64 random_;
    std::array<TAdapter, kIndexes + 1> adapters_;
    TWindowModel model_;
    std::deque<std::string> recent_;
    std::ostringstream step_;
    // How often interfaces come and go; changed now and then, so that the
    // strip is sometimes crowded and sometimes down to a tab or two.
    double appear_ = 0.05, vanish_ = 0.04;
    // What the steps made happen, to show the stream reaches every case.
    std::map<std::string, std::uint64_t> events_;
};

// Of 20 equally likely draws, 0 to 5 stand still, 6 to 14 creep through the default case, and 15
// to 19 take one special move each.
void WindowModelTest::Advance(std::uint64_t& counter, bool narrow) {
    switch (Below(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        break;
    case 15:
        counter += Word();
        break;
    case 16:
        // A narrow counter keeps only the low 32 bits of such a leap, through the mask at the end.
        counter += Below(std::uint64_t{1} << 40); // more than 4 GiB at once
        ++events_["leaps past 32 bits"];
        break;
    case 17:
        counter = Below(1000); // the interface restarted its counters
        ++events_["counters restarted"];
        break;
    case 18:
        // Parks the counter at most 999 below a 32-bit boundary, so that the next growth is likely
        // to cross it. A wide counter keeps its high half: 0x100000005 becomes 0x1FFFFFFFF less
        // the draw. A counter already near the boundary can step back a little.
        counter = (narrow ? 0xFFFFFFFFu : counter | 0xFFFFFFFFu) - Below(1000);
        break;
    case 19:
        counter += Below(250'000'000);
        break;
    default:
        counter += Below(100'000);
        break;
    }
    if (narrow) {
        // Wraps as a 32-bit driver counter does: 4,000,000,000 plus 1,000,000,000 leaves
        // 705,032,704.
        counter &= 0xFFFFFFFFu;
    }
}

// The first two forms depend on the index alone, so a redrawn description can equal the old one;
// the default form differs by a number from 0 to 99. Blanks at the ends and a 255-character text
// are there to try the reading of descriptions.
std::string WindowModelTest::Description(std::uint32_t index) {
    switch (Below(4)) {
    case 0:
        return "  adapter " + std::to_string(index) + " \t";
    case 1:
        return std::string(255, static_cast<char>('a' + index));
    default:
        return "adapter " + std::to_string(index) + "." + std::to_string(Below(100));
    }
}

// Gives each index none, one or two addresses, whether or not its adapter is present. The table
// can therefore list addresses of interfaces that have no row.
void WindowModelTest::NewAddresses() {
    tables.addresses.clear();
    for (std::uint32_t index = 1; index <= kIndexes; ++index) {
        const std::uint64_t count = Below(3);
        for (std::uint64_t k = 0; k < count; ++k) {
            tables.addresses.push_back(ScriptedTables::Address(
                index, "10." + std::to_string(index) + "." + std::to_string(Below(3)) + "." +
                           std::to_string(1 + Below(254))));
        }
    }
}

// Moves every adapter on by one pass and returns the 32-bit rows. The 64-bit counters, the virtual
// indexes and at times the addresses are changed in `tables` on the way; entries of a vanished
// index stay there.
std::vector<MIB_IFROW> WindowModelTest::NextTable() {
    // Holds the largest 32-bit speed and two above it, which the narrow row can only show capped.
    static constexpr std::uint64_t kSpeeds[] = {
        0, 10'000'000, 100'000'000, 1'000'000'000, 4'294'967'295u, 10'000'000'000, 400'000'000'000};
    std::vector<MIB_IFROW> rows;
    for (std::uint32_t index = 1; index <= kIndexes; ++index) {
        TAdapter& a = adapters_[index];
        if (!a.present) {
            if (Chance(appear_)) {
                a.present = true;
                step_ << " +" << index;
                // Half of the arrivals keep the description they had before, the other half draw a
                // new one, so both a returning adapter and a differently described one turn up
                // under a known index.
                if (Chance(0.5)) {
                    a.description = Description(index);
                }
            }
        } else if (Chance(vanish_)) {
            a.present = false;
            step_ << " -" << index;
            continue;
        } else {
            Advance(a.in, a.narrow);
            Advance(a.out, a.narrow);
            if (Chance(0.03)) {
                a.speed = kSpeeds[Below(std::size(kSpeeds))];
            }
            if (Chance(0.01)) {
                // Another adapter under the same index.
                a.description = Description(index);
                a.macByte = static_cast<BYTE>(Word());
                a.isVirtual = Chance(0.4);
                a.narrow = Chance(0.3);
                // The random shift spreads the sizes: a shift of 0 can fill all 64 bits, one of 63
                // leaves 0 or 1. Unshifted, half of the values would lie at 2^63 or above.
                a.in = a.narrow ? Word() : random_() >> Below(64);
                a.out = a.narrow ? Word() : random_() >> Below(64);
                step_ << " takeover " << index;
            }
        }
        if (a.present) {
            // The 32-bit row carries the low bits, as the platform's does.
            MIB_IFROW row = ScriptedTables::Row(
                index, static_cast<std::uint32_t>(a.in), static_cast<std::uint32_t>(a.out),
                static_cast<std::uint32_t>(std::min<std::uint64_t>(a.speed, 0xFFFFFFFFu)),
                a.description);
            row.bPhysAddr[0] = a.macByte;
            rows.push_back(row);
            // Here the values are whole. With `in` at 5,000,000,000 the row says 705,032,704, and
            // a speed of 10,000,000,000 is capped in the row at 4,294,967,295, not cut to its low
            // bits.
            tables.wide[index] = {a.in, a.out, a.speed};
            if (a.isVirtual) {
                tables.virtualIndexes.insert(index);
            } else {
                tables.virtualIndexes.erase(index);
            }
        }
    }
    // Rows are built in ascending index order, so without this the window would hardly meet any
    // other order.
    if (Chance(0.05)) {
        std::shuffle(rows.begin(), rows.end(), random_);
        step_ << " shuffled";
    }
    if (!rows.empty() && Chance(0.04)) {
        // Both rows of the index carry its one set of 64-bit counters.
        const MIB_IFROW twice = rows[Below(rows.size())];
        // `twice` is a copy because the insertion moves rows. Below(size + 1) lets the second row
        // also land at the very end.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(Below(rows.size() + 1)), twice);
        step_ << " index " << twice.dwIndex << " twice";
    }
    if (Chance(0.05)) {
        NewAddresses();
    }
    return rows;
}

// Moves the clocks, prepares the tables and the faults, fires the timer handler directly, then
// gives the model the same input. The order matters: the form must read exactly what the model is
// told.
void WindowModelTest::PollStep() {
    // Mostly on time; now and then late, as after a stopped process or sleep.
    const std::uint64_t late = Below(1000);
    // Of 1000 draws, 20 give a delay of 1500 to 5499 ms, one gives an hour, and the rest give 900
    // to 1099 ms.
    const std::chrono::milliseconds after =
        late < 20    ? std::chrono::milliseconds(1500 + Below(4000))
        : late == 20 ? std::chrono::hours(1)
                     : std::chrono::milliseconds(900 + Below(200));
    if (after > std::chrono::milliseconds(1499)) {
        step_ << " [late " << after.count() << " ms]";
        ++events_["late passes"];
    }
    // Both clocks move by the same amount and before the timer handler runs, since the model is
    // given these same values.
    now += after;
    monotonic += after;
    std::vector<MIB_IFROW> rows = NextTable();
    tables.interfaces = rows;
    // At most one fault per pass: 0 to 2 a failed read, 3 to 5 an empty table, 6 a throwing
    // interface read, 7 and 8 a throwing address read. The other 91 of 100 are undisturbed.
    const std::uint64_t kind = Below(100);
    if (kind < 3) {
        step_ << " [read fails]";
        tables.failInterfaceRead = true;
        // The model's copy is emptied, so to the model a failed read and an empty table are the
        // same thing.
        rows.clear();
    } else if (kind < 6) {
        step_ << " [empty table]";
        tables.interfaces.clear();
        rows.clear();
    }
    const bool readThrows = kind == 6;
    const bool addressThrows = kind == 7 || kind == 8;
    tables.throwOnInterfaceRead = readThrows;
    tables.throwOnAddressRead = addressThrows;
    if (readThrows) {
        step_ << " [read throws]";
    }
    if (addressThrows) {
        step_ << " [address read throws]";
    }

    if (readThrows || addressThrows) {
        // Keeps the expected error report out of the test output and lets it be checked. The
        // capture has to be ended before another can begin.
        testing::internal::CaptureStderr();
    }
    form->TimerTimer(form->Timer);
    if (readThrows || addressThrows) {
        const std::string report = testing::internal::GetCapturedStderr();
        // A pass without a table reads no addresses.
        const bool reported = report.find("scripted") != std::string::npos;
        // Kinds 7 and 8 leave `rows` alone, so it is empty here only when no adapter was present.
        EXPECT_TRUE(reported || (addressThrows && rows.empty())) << report;
    }
    EXPECT_TRUE(form->Timer->isActive()) << "the polling must go on";

    // When the interface read throws, the model is not told of a pass at all, so the next Check
    // expects the records as they stood before.
    if (!readThrows) {
        const std::set<std::uint32_t> virtualIndexes(tables.virtualIndexes.begin(),
                                                     tables.virtualIndexes.end());
        model_.Pass(rows, tables.wide, tables.addresses, virtualIndexes, now, monotonic,
                    addressThrows);
    }
    ++events_[readThrows || addressThrows ? "passes that throw"
              : rows.empty()              ? "passes without a table"
                                          : "passes"];
    // Counts the model's records that have no object at this point, after the model's pass and
    // before this step's Check.
    events_["records made"] += static_cast<std::uint64_t>(
        std::count_if(model_.tabs.begin(), model_.tabs.end(),
                      [](const TModelRecord& record) { return record.object == nullptr; }));
    // The faults last for one pass; left set, they would still be on during the commands that
    // follow.
    tables.failInterfaceRead = tables.throwOnInterfaceRead = tables.throwOnAddressRead = false;
}

// Returns whether the command was carried out, by click or by handler. The caller moves the model
// only on true.
template <typename Handler> bool WindowModelTest::Press(QPushButton* button, Handler handler) {
    // isHidden() reports only a widget's own hiding, not that of its parent, so the panel is asked
    // separately.
    if (!form->pnlBottom->isHidden() && !button->isHidden() && button->isEnabled()) {
        step_ << " (clicked)";
        ++events_["buttons clicked"];
        button->click();
        return true;
    }
    if (Chance(0.5)) {
        step_ << " (handler)";
        ++events_["handlers called out of reach"];
        handler();
        return true;
    }
    step_ << " (out of reach)";
    return false;
}

// Takes 0 to 11 from CommandStep. Menus are built anew for each command, so their items reflect
// the current state, and the unique_ptr frees them afterwards.
void WindowModelTest::InterfaceStep(std::uint64_t kind) {
    const int count = form->TrafficTabs->Count();
    if (kind < 4) {
        // Now and then the menu of no tab: the hide item is then disabled.
        const int tab = count == 0 || Chance(0.1)
                            ? -1
                            : static_cast<int>(Below(static_cast<std::uint64_t>(count)));
        step_ << "hide tab " << tab;
        const std::unique_ptr<QMenu> menu(form->BuildInterfaceMenu(tab));
        QAction* hide = menu->findChild<QAction*>(QStringLiteral("miHideInterface"));
        // Triggering a disabled action does nothing, so the model must not hide anything then
        // either.
        if (hide->isEnabled()) {
            hide->trigger();
            model_.Hide(tab);
            ++events_["interfaces hidden"];
        }
    } else if (kind < 6) {
        const std::unique_ptr<QMenu> menu(form->BuildInterfaceMenu(-1));
        QAction* toggle = menu->findChild<QAction*>(QStringLiteral("miHideVirtual"));
        // Logged before the trigger, which flips the check mark; the model below is given the
        // state after it.
        step_ << (toggle->isChecked() ? "show" : "hide") << " virtual ones";
        toggle->trigger();
        model_.HideVirtual(toggle->isChecked());
        ++events_["virtual ones toggled"];
    } else if (kind < 7) {
        step_ << "show all";
        const std::unique_ptr<QMenu> menu(form->BuildInterfaceMenu(-1));
        menu->findChild<QAction*>(QStringLiteral("miShowAll"))->trigger();
        model_.ShowAll();
        ++events_["show all"];
    } else if (kind < 10) {
        const std::unique_ptr<QMenu> menu(form->BuildInterfaceMenu(-1));
        std::vector<QAction*> items;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("miInterface")) {
                items.push_back(action);
            }
        }
        // Has to come before the draw, as Below(0) has no valid result.
        if (items.empty()) {
            step_ << "nothing to choose";
            return;
        }
        QAction* item = items[Below(items.size())];
        const std::string identity = item->data().toString().toStdString();
        // The suffix, "already hidden", only decides the log text and which event is counted. The
        // model gets the identity in both cases.
        const bool hiddenOne = item->text().endsWith(QStringLiteral("（已隐藏）"));
        step_ << "choose " << identity << (hiddenOne ? " (hidden)" : "");
        ++events_[hiddenOne ? "hidden ones chosen" : "interfaces chosen"];
        item->trigger();
        model_.Choose(identity);
    } else if (kind < 11) {
        step_ << "next tab";
        form->SelectNextTab();
        model_.Next();
    } else {
        step_ << "previous tab";
        form->SelectPreviousTab();
        model_.Previous();
    }
}

void WindowModelTest::CommandStep() {
    // The bounds are cumulative weights: freeze and unfreeze 15 each, clear 10, remove 20, tabs
    // 30, pages 4, span 3, stay on top 3, and 12 for InterfaceStep.
    const std::uint64_t kind = Below(112);
    if (kind >= 100) {
        InterfaceStep(kind - 100);
        return;
    }
    if (kind < 15) {
        step_ << "freeze";
        if (Press(form->BTNFreeze, [this] { form->BTNFreezeClick(form->BTNFreeze); })) {
            model_.Freeze();
        }
    } else if (kind < 30) {
        step_ << "unfreeze";
        if (Press(form->BTNUnFreeze, [this] { form->BTNUnFreezeClick(form->BTNUnFreeze); })) {
            model_.Unfreeze();
        }
    } else if (kind < 40) {
        step_ << "clear counters";
        if (Press(form->ClearCountersButton,
                  [this] { form->ClearCountersButtonClick(form->ClearCountersButton); })) {
            model_.ClearCounters(now);
        }
    } else if (kind < 60) {
        step_ << "remove";
        if (Press(form->RemoveInactiveButton,
                  [this] { form->RemoveInactiveButtonClick(form->RemoveInactiveButton); })) {
            // The form has already acted, but the model has not, so its size still includes the
            // record to be removed. Three tabs count as "leaving 2"; four or more count as "more".
            const TModelRecord* current = model_.Current();
            if (current != nullptr && !current->connected) {
                const std::size_t left = model_.tabs.size() - 1;
                ++events_["removal leaving " + (left < 3 ? std::to_string(left) : "more") +
                          " tabs"];
            }
            model_.Remove();
        }
    } else if (kind < 90) {
        const int count = form->TrafficTabs->Count();
        if (count == 0) {
            step_ << "no tab to click";
            return;
        }
        // Often a vanished one, so that Remove has something to do.
        std::vector<int> vanished;
        for (int i = 0; i < count; ++i) {
            if (!form->TrafficTabs->Object(i)->Connected) {
                vanished.push_back(i);
            }
        }
        const int tab = !vanished.empty() && Chance(0.5)
                            ? vanished[Below(vanished.size())]
                            : static_cast<int>(Below(static_cast<std::uint64_t>(count)));
        TTabSet* strip = form->TrafficTabs;
        const QRect place = strip->TabRect(tab);
        bool inView = strip->rect().contains(place);
        for (const QToolButton* scroll : strip->findChildren<QToolButton*>()) {
            // A tab under a visible scroll button cannot be clicked at its centre, since the
            // button would take the click. Such a tab is selected through SetTabIndex instead.
            inView = inView && (scroll->isHidden() || !scroll->geometry().intersects(place));
        }
        ++events_[inView ? "tab clicks" : "tab selections"];
        if (inView) {
            step_ << "click on tab " << tab;
            QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, place.center());
        } else {
            step_ << "select tab " << tab;
            form->TrafficTabs->SetTabIndex(tab);
        }
        model_.Click(tab);
    } else if (kind < 94) {
        // To one of the pages not in front, in the strip's order.
        const auto target = static_cast<TWindowModel::TPage>(
            (model_.page + 1 + Below(TWindowModel::PageCount - 1)) % TWindowModel::PageCount);
        // The target is never the page in front, because the offset runs from 1 to PageCount - 1.
        // With three pages and page 2 in front, a draw of 0 gives 3 % 3 = 0.
        step_ << "page switch to " << target;
        QTabBar* pages = form->pc->TabBar();
        QTest::mouseClick(pages, Qt::LeftButton, Qt::NoModifier,
                          pages->tabRect(static_cast<int>(target)).center());
        model_.ShowPage(target);
        ++events_["page switches"];
    } else if (kind < 97) {
        const THistorySpan span = model_.span == THistorySpan::FiveMinutes
                                      ? THistorySpan::OneHour
                                      : THistorySpan::FiveMinutes;
        QToolButton* toggle = span == THistorySpan::OneHour ? form->sbOneHour : form->sbFiveMinutes;
        // The toggle is clicked only with the history page in front; from elsewhere the span is
        // set by call. The model expects the same result from both.
        if (model_.page == TWindowModel::HistoryPage) {
            step_ << "span toggle (clicked)";
            toggle->click();
        } else {
            // As the remembered span is put back at start.
            step_ << "span set";
            form->SetHistorySpan(span);
        }
        model_.ShowSpan(span);
        ++events_["span changes"];
    } else {
        step_ << "stay on top";
        // Unlike Press, this never forces the switch: with the panel hidden, neither form nor
        // model changes.
        if (form->pnlBottom->isHidden()) {
            step_ << " (out of reach)";
            return;
        }
        form->cbOnTop->click();
        model_.StayOnTop(!model_.onTop);
        ++events_["stay on top switches"];
    }
}

void WindowModelTest::Step() {
    step_.str("");
    if (Below(250) == 0) {
        // In the long run an adapter is present for appear / (appear + vanish) of the passes:
        // about 56 % in the first pair, 5 % in the second and 97 % in the third, or roughly six,
        // at most one, and nearly all of ten.
        static constexpr std::pair<double, double> kRegimes[] = {
            {0.05, 0.04}, {0.01, 0.2}, {0.3, 0.01}};
        std::tie(appear_, vanish_) = kRegimes[Below(std::size(kRegimes))];
    }
    if (Chance(0.5)) {
        step_ << "pass";
        PollStep();
    } else {
        CommandStep();
    }
    // Stored after the step has run and before Run checks it, so the last line of a failure's list
    // is the step that failed.
    recent_.push_back(step_.str());
    if (recent_.size() > 25) {
        recent_.pop_front();
    }
}

void WindowModelTest::Run(std::uint64_t seed, std::uint64_t steps) {
    random_.seed(seed);
    for (std::uint32_t index = 1; index <= kIndexes; ++index) {
        // Indexes 1 to 3 start present, multiples of 3 are narrow and even ones virtual, so the
        // first pass already meets a plain, a virtual and a narrow adapter.
        adapters_[index].present = index <= 3;
        adapters_[index].narrow = index % 3 == 0;
        adapters_[index].description = Description(index);
        adapters_[index].macByte = static_cast<BYTE>(index);
        adapters_[index].isVirtual = index % 2 == 0;
    }
    NewAddresses();
    CreateForm();

    for (std::uint64_t step = 1; step <= steps; ++step) {
        Step();
        const std::string differences = model_.Check(*form);
        // HasFailure() catches the EXPECT checks inside a step, which do not stop the run by
        // themselves.
        if (!differences.empty() || HasFailure()) {
            std::ostringstream replay;
            for (const std::string& recent : recent_) {
                replay << "  " << recent << '\n';
            }
            // FAIL returns from Run at once. The printed step count ends the replay at the failing
            // step, and the filter picks case 0, the only one that replays.
            FAIL() << "seed " << seed << ", step " << step
                   << "; replay with OSTREL_MODEL_SEED=" << seed << " OSTREL_MODEL_STEPS=" << step
                   << " window_model_tests --gtest_filter='Seeds/*/0'\n"
                   << differences << "last steps:\n"
                   << replay.str();
        }
    }
    // Every record is freed exactly once; AddressSanitizer tells otherwise.
    form.reset();
    // The records went with the form, so the global must no longer point to one.
    EXPECT_EQ(CurrentTraffic, nullptr);
    std::cout << "seed " << seed << ", " << steps << " steps:";
    for (const auto& [event, count] : events_) {
        std::cout << ' ' << event << ' ' << count << ';';
    }
    std::cout << '\n';
}

TEST_P(WindowModelTest, AgreesWithTheModelAfterEveryStep) {
    const std::uint64_t steps = EnvNumber("OSTREL_MODEL_STEPS", 25'000);
    std::uint64_t seed = GetParam();
    if (std::getenv("OSTREL_MODEL_SEED") != nullptr) {
        // Only the case of the first seed goes on; otherwise the same replay would run once per
        // listed seed. A variable set but empty also skips the others, and the first case then
        // keeps its own seed.
        if (seed != kSeeds[0]) {
            GTEST_SKIP() << "replaying the seed of OSTREL_MODEL_SEED in the first case only";
        }
        seed = EnvNumber("OSTREL_MODEL_SEED", seed);
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Run(seed, steps);
    // Reached after a failed Run too, since FAIL leaves only Run.
    RecordProperty("steps", std::to_string(steps));
}

// Cases are numbered in the order of kSeeds. The name Seeds is part of the replay filter that Run
// prints, so the two must change together.
INSTANTIATE_TEST_SUITE_P(Seeds, WindowModelTest, testing::ValuesIn(kSeeds));

} // namespace
