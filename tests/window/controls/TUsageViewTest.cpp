// The usage view from what it is handed alone: summaries and statuses in;
// texts, colours, pixels and the edits it reports out; the list of every
// interface and the choices it reports.
#include "TUsageView.h"
#include "DisplayText.h"
#include "TUsageListModel.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

using namespace std::chrono;

namespace {
// The units are powers of 1024 held in 64 bits, so products such as 1024 * 1024 * GiB (2^50) fit.
// The view writes them as KB, MB and GB: 3 * MiB + 1 * MiB is expected as "4.00 MB".
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;
const std::string Identity = "52:54:00:aa:bb:cc";
// The tests hand this day to Show as today, so what they expect does not depend on the date of the
// run.
constexpr TDay May10 = year{2024} / 5 / 10;

// Builds expected texts with the formatter and separators of the running system, so comparisons
// hold under any locale. They therefore check which figure stands where; the form of the text is
// pinned separately by a few literals such as "4" + decimal + "00 MB".
QString Quantity(std::uint64_t octets) {
    return QString::fromStdString(FormatByteCount(octets, SystemNumberSeparators()));
}

// May 2024 as a billing day of 1 gives it: the 1st, the 9th and today (the
// 10th) carried something.
TUsageSummary MaySummary(TInterfaceSettings settings = {}) {
    // The period figures are the sums of the three filled days: in 500 + 1 GiB + 3 MiB, out 24 + 0
    // + 1 MiB. Level, share and outlook keep their defaults, so a test that needs them sets them
    // afterwards. With a billing day other than 1 the entries 0, 8 and 9 fall on other dates,
    // because they count from the period's first day.
    TUsageSummary summary;
    summary.Today = {3 * MiB, 1 * MiB};
    summary.Yesterday = {1 * GiB, 0};
    summary.ThisPeriod = {1 * GiB + 3 * MiB + 500, 1 * MiB + 24};
    summary.LastPeriod = {2 * KiB, 2 * KiB};
    summary.Period = MonthPeriodOf(May10, settings.BillingDay);
    // One entry per day of the period, all zero at first. The fixed indexes below need at least
    // ten days, which any monthly period has.
    summary.PeriodDays.assign(static_cast<std::size_t>(summary.Period.DayCount()), {});
    summary.PeriodDays[0] = {500, 24};
    summary.PeriodDays[8] = summary.Yesterday;
    summary.PeriodDays[9] = summary.Today;
    summary.Settings = settings;
    return summary;
}

// Plays the window around the view: it records each reported edit and, while echo is set, shows
// the edited settings again from inside the signal. The edit cases thus also cover Show being
// called while the view is still reporting.
class UsageViewTest : public testing::Test {
protected:
    UsageViewTest() {
        QObject::connect(&view, &TUsageView::SettingsEdited, &view,
                         [this](const std::string& identity, const TInterfaceSettings& settings) {
                             // The edit is copied into the list before Show runs, so the record
                             // holds whatever that call does to the view.
                             edits.emplace_back(identity, settings);
                             if (echo) {
                                 // As the window does: the settings kept, then shown.
                                 view.Show(identity, MaySummary(settings), {}, May10);
                             }
                         });
    }
    QString Figure(TUsageView::TRow row, TUsageView::TColumn column) const {
        return view.Figures[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
            ->text();
    }
    // The colour at the middle of a device-independent pixel, at any scale.
    QColor Pixel(QPoint at) {
        // Grabs the whole view anew on each call, so a sample reflects the latest Show. Half a
        // pixel is added before scaling to hit the middle: x = 10 reads column 10 at scale 1,
        // column 15 at 1.5 and column 21 at 2.
        const QImage image = view.grab().toImage();
        const double scale = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>((at.x() + 0.5) * scale),
                                static_cast<int>((at.y() + 0.5) * scale));
    }
    // Drops the identities so that the reports can be compared with a table in one step, in the
    // order they came.
    std::vector<TInterfaceSettings> EditedSettings() const {
        std::vector<TInterfaceSettings> settings;
        for (const auto& edit : edits) {
            settings.push_back(edit.second);
        }
        return settings;
    }

    TUsageView view{nullptr};
    std::vector<std::pair<std::string, TInterfaceSettings>> edits;
    // Cleared by a test that must control itself what is shown after an edit.
    bool echo = true;
};

TEST_F(UsageViewTest, ShowsEachFigureOfTheSummaryInItsPlace) {
    TUsageSummary summary = MaySummary();
    // Every figure different, so that no two places can be mixed up.
    summary.Today = {1, 20};
    summary.Yesterday = {300, 4'000};
    summary.ThisPeriod = {50'000, 600'000};
    summary.LastPeriod = {7'000'000, 80'000'000};
    view.Show(Identity, summary, {}, May10);
    EXPECT_TRUE(view.isEnabled());
    EXPECT_EQ(view.Identity(), Identity);
    // Pairs each row with the totals it must show. The combined column is not handed to the view
    // as such; it is expected to equal Both(), the sum of in and out.
    const std::pair<TUsageView::TRow, TUsageTotals> rows[] = {
        {TUsageView::Today, summary.Today},
        {TUsageView::Yesterday, summary.Yesterday},
        {TUsageView::ThisMonth, summary.ThisPeriod},
        {TUsageView::LastMonth, summary.LastPeriod},
    };
    for (const auto& [row, totals] : rows) {
        EXPECT_EQ(Figure(row, TUsageView::In), Quantity(totals.In)) << row;
        EXPECT_EQ(Figure(row, TUsageView::Out), Quantity(totals.Out)) << row;
        EXPECT_EQ(Figure(row, TUsageView::Both), Quantity(totals.Both())) << row;
    }
    const QString decimal = QString::fromStdString(SystemNumberSeparators().decimal);
    // A second Show must replace the first one's figures. Here 3 MiB in and 1 MiB out give 4.00
    // MB, written out with only the decimal sign taken from the system.
    view.Show(Identity, MaySummary(), {}, May10);
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::Both), "4" + decimal + "00 MB");
    // The label's object name joins row and column, and must lead to the same widget as the
    // Figures table.
    EXPECT_EQ(view.findChild<QLabel*>("ThisMonthIn"),
              view.Figures[TUsageView::ThisMonth][TUsageView::In]);
    EXPECT_EQ(view.lblShare->text(), QStringLiteral("未设限额"));
    EXPECT_EQ(view.StatusLine->text(), "");
    EXPECT_TRUE(edits.empty()) << "showing is no edit";
}

// The level and the share are handed to the view independently, so a case can pair a share with a
// level that its rounded text would not suggest.
struct TLevelCase {
    const char* what;
    TAllowanceLevel level;
    double share;
    const char* shareText;
};

// Two rows sit where rounding hides the boundary: 89.96 is written as 90.0 but stays Normal, and
// 100.000001 is written as 100.0 but is Alarm. Colour must follow the level handed over, not the
// text shown.
const TLevelCase LevelCases[] = {
    {"none", TAllowanceLevel::None, 0.0, "未设限额"},
    {"half", TAllowanceLevel::Normal, 50.0, "50.0"},
    {"just under 90 %", TAllowanceLevel::Normal, 89.96, "90.0"},
    {"90 %", TAllowanceLevel::Warning, 90.0, "90.0"},
    {"all of it", TAllowanceLevel::Warning, 100.0, "100.0"},
    {"past it", TAllowanceLevel::Alarm, 100.000001, "100.0"},
    {"twice", TAllowanceLevel::Alarm, 200.8, "200.8"},
};

// GoogleTest finds this by argument type and prints the case's name in failures; without it the
// parameter would appear as raw bytes.
void PrintTo(const TLevelCase& c, std::ostream* out) {
    *out << c.what;
}

class UsageViewLevels : public UsageViewTest, public testing::WithParamInterface<TLevelCase> {};

TEST_P(UsageViewLevels, MonthFigureShareAndBarTakeTheLevelsColour) {
    const TLevelCase& c = GetParam();
    // The allowance is present for every level but None. Its 2 GiB need not agree with the share,
    // because level and percentage are overwritten just below.
    TUsageSummary summary =
        MaySummary({1, c.level == TAllowanceLevel::None ? std::nullopt
                                                        : std::optional<std::uint64_t>(2 * GiB)});
    summary.Level = c.level;
    summary.SharePercent = c.share;
    view.Show(Identity, summary, {}, May10);
    const QColor expected = view.LevelColor(c.level);
    // Without an allowance the colour is that of ordinary text; every other level, Normal
    // included, has to stand out from it.
    if (c.level == TAllowanceLevel::None) {
        EXPECT_EQ(expected, view.palette().color(QPalette::WindowText));
    } else {
        EXPECT_NE(expected, view.palette().color(QPalette::WindowText));
    }
    for (QLabel* figure : view.Figures[TUsageView::ThisMonth]) {
        EXPECT_EQ(figure->palette().color(QPalette::WindowText), expected) << c.what;
    }
    // Today's figure is the control: the level may colour the period's row but must leave other
    // rows in the ordinary text colour.
    EXPECT_EQ(
        view.Figures[TUsageView::Today][TUsageView::Both]->palette().color(QPalette::WindowText),
        view.palette().color(QPalette::WindowText));
    EXPECT_EQ(view.lblShare->palette().color(QPalette::WindowText), expected);
    EXPECT_TRUE(view.lblShare->text().contains(QString::fromUtf8(c.shareText)))
        << c.what << ": " << view.lblShare->text().toStdString();

    // Samples lie three pixels inside either end, clear of the edge. At 50 % the left sample is
    // filled and the right one empty; at 200.8 % both are filled, as the bar cannot grow past its
    // area.
    const QRect bar = view.ShareBarRect();
    const QColor start = Pixel({bar.left() + 3, bar.center().y()});
    const QColor end = Pixel({bar.right() - 3, bar.center().y()});
    if (c.level == TAllowanceLevel::None) {
        EXPECT_EQ(start, TUsageView::BarBackgroundColor);
    } else {
        EXPECT_EQ(start, expected) << c.what;
        // Full from 99.7 % on; below that the bar's end is still empty.
        EXPECT_EQ(end, c.share >= 99.7 ? expected : TUsageView::BarBackgroundColor) << c.what;
    }
}

// Cases are named by index because GoogleTest accepts only letters, digits and underscores in
// names, which "just under 90 %" would break.
INSTANTIATE_TEST_SUITE_P(Table, UsageViewLevels, testing::ValuesIn(LevelCases),
                         [](const auto& param) { return std::to_string(param.index); });

// Where today's bar stands depends on the period's first day.
TEST_F(UsageViewTest, DrawsABarPerDayOfThePeriodWithTodayDarker) {
    // Billing day 1 gives 1 to 31 May, 31 days with the 10th at index 9. Billing day 28 gives 28
    // April to 27 May, 30 days: three days of April come first, so the 10th of May is at index 12.
    const struct {
        unsigned billingDay;
        int days;
        int today;
    } periods[] = {{1, 31, 9}, {28, 30, 12}};
    for (const auto& period : periods) {
        TUsageSummary summary = MaySummary({period.billingDay, std::nullopt});
        ASSERT_EQ(summary.Period.DayCount(), period.days);
        // The days MaySummary filled are placed for billing day 1, so they are wiped and set again
        // relative to this period's today.
        std::fill(summary.PeriodDays.begin(), summary.PeriodDays.end(), TUsageTotals{});
        const auto at = [&](int day) -> TUsageTotals& {
            return summary.PeriodDays[static_cast<std::size_t>(day)];
        };
        // 524 octets beside two days of 1 GiB: the scale comes from the largest day, so this bar
        // must stay far below the height sampled later.
        at(0) = {500, 24};
        at(period.today - 1) = {1 * GiB, 0};
        at(period.today) = {1 * GiB, 0};
        view.Show(Identity, summary, {}, May10);

        // The bars stand inside a margin of two pixels, one at the bottom. The column is the
        // middle of a day's slot in whole numbers: with a width of 310 and 31 days, index 9 gives
        // 19 * 310 / 62 = 95, the middle of 90 to 100.
        const QRect bars = view.DayBarsRect().adjusted(2, 2, -2, -1);
        auto column = [&](int day) {
            return bars.left() + (2 * day + 1) * bars.width() / (2 * period.days);
        };
        const int nearBottom = bars.bottom() - 1;
        SCOPED_TRACE(period.billingDay);
        // Today and yesterday carry the same amount, so a difference between the two samples can
        // only come from the colour given to today.
        EXPECT_EQ(Pixel({column(period.today), nearBottom}), TUsageView::TodayBarColor);
        EXPECT_EQ(Pixel({column(period.today - 1), nearBottom}), TUsageView::DayBarColor);
        // The largest reaches the top.
        EXPECT_EQ(Pixel({column(period.today), bars.top() + 2}), TUsageView::TodayBarColor);
        EXPECT_EQ(Pixel({column(0), bars.top() + 10}), TUsageView::BarBackgroundColor);
        // Index 20 lies after today in both periods and carried nothing, so even the lowest row of
        // its slot stays background.
        EXPECT_EQ(Pixel({column(20), nearBottom}), TUsageView::BarBackgroundColor);
    }
}

// Holds the settings first shown, one user action, and every report expected from it in order,
// since an action may touch two fields and report twice.
struct TEditCase {
    const char* what;
    TInterfaceSettings shown;
    std::function<void(TUsageView&)> edit;
    std::vector<TInterfaceSettings> reported;
};

// A combo box signals only when its index changes, so choosing the unit already shown reports
// nothing. The text has to match an entry exactly.
void SetUnit(TUsageView& view, const char* unit) {
    view.cbxAllowanceUnit->setCurrentIndex(view.cbxAllowanceUnit->findText(unit));
}
// Setting the value does not emit editingFinished, so it is emitted by hand, as pressing Enter or
// leaving the field would do.
void EnterAmount(TUsageView& view, double amount) {
    view.spnAllowance->setValue(amount);
    emit view.spnAllowance->editingFinished();
}

// 1,197,198,613 octets are about 1.115 GiB. Read back from the field, 1.11 GB would be
// 1,191,853,425 octets, so any loss through the rounded text shows up in the comparison.
const std::uint64_t ShownRounded = 1 * GiB + 123456789; // shows as 1.11 GB

// Expected allowances are exact octets. Changing the unit keeps the number in the field and
// changes its meaning: 1.5 GB becomes 1.5 MB, that is 3 * MiB / 2.
const TEditCase EditCases[] = {
    {"billing day",
     {1, std::nullopt},
     [](TUsageView& v) { v.spnBillingDay->setValue(28); },
     {{28, std::nullopt}}},
    {"billing day keeps the allowance",
     {1, 3 * GiB / 2},
     [](TUsageView& v) { v.spnBillingDay->setValue(5); },
     {{5, 3 * GiB / 2}}},
    {"amount in GB",
     {28, std::nullopt},
     [](TUsageView& v) { EnterAmount(v, 1.5); },
     {{28, 3 * GiB / 2}}},
    {"another unit, the same amount",
     {1, 3 * GiB / 2},
     [](TUsageView& v) { SetUnit(v, "MB"); },
     {{1, 3 * MiB / 2}}},
    {"amount in KB, rounded to the octet",
     {1, std::nullopt},
     [](TUsageView& v) {
         // Changing the unit reports once while the amount is still zero, hence the first entry
         // without an allowance. The unit must survive the Show echoed by the fixture, or 0.33
         // would be read in another unit; 0.33 * 1024 = 337.92 rounds to 338.
         SetUnit(v, "KB");
         EnterAmount(v, 0.33);
     },
     {{1, std::nullopt}, {1, 338}}},
    {"zero takes the allowance away",
     {1, 10 * GiB},
     [](TUsageView& v) { EnterAmount(v, 0.0); },
     {{1, std::nullopt}}},
    // The edit shows 1.11 GB; that must not become the allowance.
    {"a rounded allowance stays when the day changes",
     {1, ShownRounded},
     [](TUsageView& v) {
         // The new day is reported with the exact allowance. Leaving the amount field untouched
         // then reports again, and must carry the same exact octets rather than those of the 1.11
         // on display.
         v.spnBillingDay->setValue(3);
         emit v.spnAllowance->editingFinished();
     },
     {{3, ShownRounded}, {3, ShownRounded}}},
    {"a rounded allowance is replaced when typed over",
     {1, ShownRounded},
     [](TUsageView& v) { EnterAmount(v, 1.12); },
     {{1, static_cast<std::uint64_t>(1.12 * static_cast<double>(GiB) + 0.5)}}},
};

void PrintTo(const TEditCase& c, std::ostream* out) {
    *out << c.what;
}

class UsageViewEdits : public UsageViewTest, public testing::WithParamInterface<TEditCase> {};

TEST_P(UsageViewEdits, ReportTheSettingsAsTheyNowStand) {
    const TEditCase& c = GetParam();
    view.Show(Identity, MaySummary(c.shown), {}, May10);
    // Filling the fields must report nothing; otherwise the list compared below would mix such
    // reports with those of the edit.
    ASSERT_TRUE(edits.empty());
    c.edit(view);
    EXPECT_EQ(EditedSettings(), c.reported) << c.what;
    for (const auto& edit : edits) {
        EXPECT_EQ(edit.first, Identity);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UsageViewEdits, testing::ValuesIn(EditCases),
                         [](const auto& param) { return std::to_string(param.index); });

TEST_F(UsageViewTest, AnEditIsOfTheInterfaceShownWhenItWasMade) {
    // With echo on, the fixture would show the reported interface again and hide the case under
    // test, in which the view changes under a running signal.
    echo = false;
    view.Show("first", MaySummary(), {}, May10);
    view.Show("second", MaySummary(), {}, May10);
    // Whoever takes the edit shows nothing before it has read whose it is.
    QObject::connect(&view, &TUsageView::SettingsEdited, &view,
                     [this](const std::string&, const TInterfaceSettings&) { view.ShowNothing(); });
    // Slots run in the order they were connected: the fixture records, the next one empties the
    // view, and this one reads last. It still has to receive "second", so the identity sent must
    // not change when the view's own is cleared.
    std::string reported;
    QObject::connect(&view, &TUsageView::SettingsEdited, &view,
                     [&reported](const std::string& identity, const TInterfaceSettings&) {
                         reported = identity;
                     });
    view.spnBillingDay->setValue(7);
    EXPECT_EQ(reported, "second");
    // Emptying the view resets its fields in the middle of an edit, and that must not count as
    // another edit.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, "second");
}

TEST_F(UsageViewTest, StoredAllowanceShowsInTheLargestWholeUnit) {
    // The unit is the largest in which the amount reaches one: 512 MiB stays in MB rather than 0.5
    // GB, and 2048 GiB becomes 2 TB. KB is the smallest offered here, so 100 octets appear as a
    // fraction of it.
    const struct {
        std::uint64_t allowance;
        double amount;
        const char* unit;
    } cases[] = {
        {10 * GiB, 10.0, "GB"},     {512 * MiB, 512.0, "MB"},  {3 * GiB / 2, 1.5, "GB"},
        {2048ull * GiB, 2.0, "TB"}, {100, 100.0 / 1024, "KB"},
    };
    for (const auto& c : cases) {
        view.Show(Identity, MaySummary({1, c.allowance}), {}, May10);
        EXPECT_EQ(view.cbxAllowanceUnit->currentText().toStdString(), c.unit) << c.allowance;
        // The tolerance is half of the field's last decimal: 100 / 1024 = 0.0977 may be held as
        // 0.10.
        EXPECT_NEAR(view.spnAllowance->value(), c.amount, 0.005) << c.allowance;
    }
    // Coming after a stored allowance, this also shows that the old amount is cleared. Zero stands
    // for no allowance and is written as a word instead of a number.
    view.Show(Identity, MaySummary(), {}, May10);
    EXPECT_EQ(view.spnAllowance->value(), 0.0);
    EXPECT_EQ(view.spnAllowance->text(), QStringLiteral("无"));
    EXPECT_TRUE(edits.empty()) << "showing is no edit";
}

TEST_F(UsageViewTest, StatusLineSaysWhyNothingIsRecorded) {
    // Each status is a state, a reason and a note. Plain recording yields an empty line, a note is
    // shown even while recording works, and a reason is appended to the text for its state.
    const struct {
        TUsageStatus status;
        QString line;
    } cases[] = {
        {{TRecordingState::Recording, "", ""}, ""},
        {{TRecordingState::Recording, "", "moved aside as usage-1.sqlite"},
         QStringLiteral("注意：moved aside as usage-1.sqlite")},
        {{TRecordingState::OtherRecords, "", ""},
         QStringLiteral("另一个窗口正在记录用量，这里只显示已保存的数据")},
        {{TRecordingState::NotRecorded, "cannot open /x/blocked/usage.sqlite", ""},
         QStringLiteral("用量未被记录：cannot open /x/blocked/usage.sqlite")},
        {{TRecordingState::ReadOnly, "written by a newer version", ""},
         QStringLiteral("只读，用量未被记录：written by a newer version")},
        // A reason from the system is plain text, also in the tool tip.
        {{TRecordingState::NotRecorded, "<b>disk</b> full", ""},
         QStringLiteral("用量未被记录：<b>disk</b> full")},
    };
    for (const auto& c : cases) {
        view.Show(Identity, MaySummary(), c.status, May10);
        EXPECT_EQ(view.StatusLine->text(), c.line);
        EXPECT_EQ(view.StatusLine->textFormat(), Qt::PlainText);
        EXPECT_EQ(view.StatusLine->toolTip(), PlainToolTip(c.line));
        // The figures are shown whatever the recording.
        EXPECT_EQ(Figure(TUsageView::Yesterday, TUsageView::In), Quantity(1 * GiB));
    }
    // The loop ends on the case with markup. Qt renders a tool tip that looks like rich text as
    // such, so the tip has to differ from the plain line for the tags to be read literally.
    EXPECT_NE(view.StatusLine->toolTip(), view.StatusLine->text());
}

TEST_F(UsageViewTest, WithNothingToShowItIsEmptyAndTakesNoEdits) {
    // An alarm at 150 % fills the share bar beforehand, so finding background there afterwards
    // means that it was really cleared.
    TUsageSummary summary = MaySummary({5, 1000});
    summary.Level = TAllowanceLevel::Alarm;
    summary.SharePercent = 150.0;
    const std::function<void()> nothing[] = {
        [&] { view.ShowNothing(); },
        [&] {
            // An empty identity counts as nothing to show, even though a full summary and a status
            // come with it.
            view.Show("", summary, {TRecordingState::OtherRecords, "", ""}, May10);
        },
    };
    for (const auto& showNothing : nothing) {
        // Fills the view again before each way of emptying it, so the second does not merely find
        // what the first left behind.
        view.Show(Identity, summary, {TRecordingState::OtherRecords, "", ""}, May10);
        showNothing();
        EXPECT_FALSE(view.isEnabled());
        EXPECT_EQ(view.Identity(), "");
        EXPECT_EQ(Figure(TUsageView::Today, TUsageView::In), "");
        EXPECT_EQ(view.lblShare->text(), "");
        EXPECT_EQ(view.StatusLine->text(), "");
        const QRect share = view.ShareBarRect();
        EXPECT_EQ(Pixel({share.left() + 3, share.center().y()}), TUsageView::BarBackgroundColor);
        // Where today's bar stood.
        const QRect bars = view.DayBarsRect().adjusted(2, 2, -2, -1);
        EXPECT_EQ(Pixel({bars.left() + 19 * bars.width() / 62, bars.bottom() - 1}),
                  TUsageView::BarBackgroundColor);
        // Disabling a widget stops the user but not changes made from code, which still emit
        // signals. The view itself therefore has to hold back edits while it shows no interface.
        view.spnBillingDay->setValue(9);
        EnterAmount(view, 3.0);
    }
    EXPECT_TRUE(edits.empty());
}

TEST_F(UsageViewTest, FitsThePageWithTheWidestFigures) {
    // 1,023.99 TB: the widest text a field takes.
    const std::uint64_t widest = 1024ull * 1024 * GiB - 6 * GiB;
    TUsageSummary summary = MaySummary();
    summary.Today = summary.Yesterday = summary.ThisPeriod = summary.LastPeriod = {widest, widest};
    view.Show(Identity, summary, {}, May10);
    view.show();
    // Nothing here resizes the view, so it has to take the page's size by itself.
    EXPECT_EQ(view.size(), QSize(TUsageView::PageWidth, TUsageView::PageHeight));
    const QRect page = view.rect();
    // Direct children only: the geometry of deeper widgets is relative to their own parent and
    // cannot be compared with the page.
    for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(page.contains(child->geometry()))
            << child->objectName().toStdString() << " lies outside the page";
        // A size hint wider than the label means clipped text. The status line is left out because
        // its reason can be of any length.
        if (auto* label = qobject_cast<QLabel*>(child);
            label && !label->text().isEmpty() && label != view.StatusLine) {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    EXPECT_TRUE(page.contains(view.DayBarsRect()));
    EXPECT_TRUE(page.contains(view.ShareBarRect()));
    EXPECT_EQ(Figure(TUsageView::ThisMonth, TUsageView::Both), Quantity(2 * widest));
}
} // namespace

// The list and the detail of every interface: what the page is handed as
// plain values, and the choices it reports.
namespace {

// Today is half the period's amount, so both columns sort alike. Any share up to 100 counts as
// Normal here, Warning is not produced, and without a share the row keeps its defaults and reads
// as having no allowance.
TInterfaceOverview Overview(const std::string& identity, const std::string& name,
                            TUsageTotals period, std::optional<double> share = std::nullopt) {
    TInterfaceOverview row;
    row.Identity = identity;
    row.Name = name;
    row.Description = name + " adapter";
    row.Today = {period.In / 2, period.Out / 2};
    row.ThisPeriod = period;
    if (share) {
        row.Level = *share > 100.0 ? TAllowanceLevel::Alarm : TAllowanceLevel::Normal;
        row.SharePercent = *share;
    }
    return row;
}

// An object without an accessible interface gives an empty text, so the comparison fails instead
// of the test crashing.
QString AccessibleText(QObject* object, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(kind) : QString();
}

// Adds the window's answer to a choice in the list: the identity is recorded and then shown at
// once, from inside the signal. A Show that reported a choice of its own would therefore appear as
// an extra entry. Picked days are recorded but no hours are handed back.
class UsagePageTest : public UsageViewTest {
protected:
    UsagePageTest() {
        QObject::connect(&view, &TUsageView::InterfaceSelected, &view,
                         [this](const std::string& identity) {
                             selected.push_back(identity);
                             view.Show(identity, MaySummary(), {}, May10);
                         });
        QObject::connect(
            &view, &TUsageView::HoursDayPicked, &view,
            [this](const std::string& identity, TDay day) { picked.emplace_back(identity, day); });
    }
    // Identities from the list's top row down, as sorted.
    std::vector<std::string> ListedOrder() const {
        // Reads the model attached to the list, whose rows follow the current sorting, and takes
        // identities from a role of their own because the visible name may carry a mark.
        std::vector<std::string> order;
        const QAbstractItemModel& model = *view.InterfaceList->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            order.push_back(
                model.index(row, 0).data(TUsageListModel::IdentityRole).toString().toStdString());
        }
        return order;
    }
    QString Cell(int row, int column) const {
        return view.InterfaceList->model()->index(row, column).data().toString();
    }
    void SortBy(int column, Qt::SortOrder order) {
        view.InterfaceList->sortByColumn(column, order);
    }

    std::vector<std::string> selected;
    std::vector<std::pair<std::string, TDay>> picked;
};

TEST_F(UsagePageTest, ListsEveryInterfaceHandedWithTheHiddenOnesMarked) {
    // Hidden interfaces stay in the list with a mark after their name. "id-gone" is hidden but was
    // not handed over, and must not create a row.
    view.ShowInterfaces({Overview("id-a", "eth0", {1 * MiB, 2 * MiB}, 75.0),
                         Overview("id-b", "veth1", {500, 24}), Overview("id-c", "wlan0", {0, 0})},
                        {"id-b", "id-gone"});
    SortBy(TUsageListModel::Name, Qt::AscendingOrder);
    ASSERT_EQ(ListedOrder(), (std::vector<std::string>{"id-a", "id-b", "id-c"}));
    EXPECT_EQ(Cell(0, TUsageListModel::Name), "eth0");
    EXPECT_EQ(Cell(1, TUsageListModel::Name), QStringLiteral("veth1（已隐藏）"));
    EXPECT_EQ(Cell(2, TUsageListModel::Name), "wlan0");
    EXPECT_EQ(Cell(0, TUsageListModel::Description), "eth0 adapter");
    // Half of the 1 MiB given for the period, as Overview fills it.
    EXPECT_EQ(Cell(0, TUsageListModel::TodayIn), Quantity(512 * KiB));
    EXPECT_EQ(Cell(0, TUsageListModel::PeriodOut), Quantity(2 * MiB));
    EXPECT_EQ(Cell(0, TUsageListModel::PeriodBoth), Quantity(3 * MiB));
    EXPECT_TRUE(Cell(0, TUsageListModel::Share).startsWith(QStringLiteral("75")));
    EXPECT_EQ(Cell(1, TUsageListModel::Share), QStringLiteral("未设限额"));

    // Screen readers read each cell as its figure, under its column's caption.
    view.show();
    // An item view puts off laying out its rows; forcing it here gives the accessible table its
    // cells without waiting for the event loop.
    view.InterfaceList->doItemsLayout();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.InterfaceList);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->rowCount(), 3);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(0, TUsageListModel::PeriodBoth);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), Quantity(3 * MiB));
    EXPECT_EQ(view.InterfaceList->model()->headerData(TUsageListModel::PeriodBoth, Qt::Horizontal),
              QStringLiteral("本月 合计"));

    // Handed again with one fewer: the list follows.
    view.ShowInterfaces({Overview("id-c", "wlan0", {0, 0})}, {});
    EXPECT_EQ(ListedOrder(), std::vector<std::string>{"id-c"});
}

// As text, "10.00 KB" < "100 B" < "2.00 MB" < "900 B".
TEST_F(UsagePageTest, SortsFiguresByValue) {
    // The identities spell the amounts and the rows arrive unsorted. Shares would also go wrong as
    // text, where "120" comes before "40" and "40" before "5".
    view.ShowInterfaces({Overview("900", "a", {900, 0}, 5.0), Overview("10K", "b", {10 * KiB, 0}),
                         Overview("2M", "c", {2 * MiB, 0}, 120.0),
                         Overview("100", "d", {100, 0}, 40.0)},
                        {});
    const struct {
        int column;
        Qt::SortOrder order;
        std::vector<std::string> expected;
    } cases[] = {
        {TUsageListModel::PeriodIn, Qt::AscendingOrder, {"100", "900", "10K", "2M"}},
        {TUsageListModel::PeriodBoth, Qt::DescendingOrder, {"2M", "10K", "900", "100"}},
        {TUsageListModel::TodayIn, Qt::AscendingOrder, {"100", "900", "10K", "2M"}},
        // No allowance sorts below any share.
        {TUsageListModel::Share, Qt::AscendingOrder, {"10K", "900", "100", "2M"}},
    };
    for (const auto& c : cases) {
        SortBy(c.column, c.order);
        EXPECT_EQ(ListedOrder(), c.expected) << c.column;
    }
}

TEST_F(UsagePageTest, ChoosingARowReportsItAndTheDetailNamesTheInterface) {
    view.ShowInterfaces({Overview("id-a", "eth0", {1, 1}), Overview("id-b", "veth1", {2, 2})},
                        {"id-b"});
    // The name and description in the detail come from the list handed over before; the summary
    // itself carries neither.
    view.Show("id-a", MaySummary(), {}, May10);
    SortBy(TUsageListModel::Name, Qt::AscendingOrder);
    EXPECT_EQ(view.lblShown->text(), QStringLiteral("eth0 — eth0 adapter"));
    const QItemSelectionModel& selection = *view.InterfaceList->selectionModel();
    EXPECT_EQ(selection.currentIndex().row(), 0) << "the row of the interface shown";
    EXPECT_TRUE(selected.empty()) << "showing is no choice";

    // The user's choice of row.
    view.InterfaceList->setCurrentIndex(view.InterfaceList->model()->index(1, 2));
    EXPECT_EQ(selected, std::vector<std::string>{"id-b"});
    EXPECT_EQ(view.Identity(), "id-b");
    EXPECT_EQ(view.lblShown->text(), QStringLiteral("veth1（已隐藏） — veth1 adapter"));

    // The window shows another: the list follows without a report.
    view.Show("id-a", MaySummary(), {}, May10);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    EXPECT_EQ(selected.size(), 1u);
    // One the list does not hold is named by its identity.
    view.Show("id-new", MaySummary(), {}, May10);
    EXPECT_EQ(view.lblShown->text(), "id-new");
    // No row may stay current for an interface that is not listed, or the list would point at one
    // that is not shown.
    EXPECT_FALSE(selection.currentIndex().isValid());
}

TEST_F(UsagePageTest, DrawsTheHoursOfThePickedDay) {
    view.Show(Identity, MaySummary(), {}, May10);
    EXPECT_EQ(view.HoursDay(), May10) << "today's, until another is picked";
    const QRect bars = view.HourBarsRect().adjusted(2, 2, -2, -1);
    // The middle of an hour's slot out of 24: with a width of 480, hour 5 gives 11 * 480 / 48 =
    // 110, the middle of 100 to 120.
    auto column = [&](int hour) { return bars.left() + (2 * hour + 1) * bars.width() / 48; };
    EXPECT_EQ(Pixel({column(5), bars.bottom() - 1}), TUsageView::BarBackgroundColor)
        << "no bars before hours are handed";

    std::array<TUsageTotals, 24> hours{};
    // In and out are added for the height: hour 20 has 1 + 1 = 2 MiB against the largest, 4 MiB,
    // so its bar ends at half height and the sample near the top is background.
    hours[5] = {4 * MiB, 0};
    hours[20] = {1 * MiB, 1 * MiB};
    view.ShowHours(May10, hours);
    EXPECT_EQ(Pixel({column(5), bars.top() + 1}), TUsageView::DayBarColor) << "the largest";
    EXPECT_EQ(Pixel({column(20), bars.bottom() - 1}), TUsageView::DayBarColor);
    EXPECT_EQ(Pixel({column(20), bars.top() + 4}), TUsageView::BarBackgroundColor) << "half";
    EXPECT_EQ(Pixel({column(0), bars.bottom() - 1}), TUsageView::BarBackgroundColor);

    // Picking a day asks for its hours; it stays picked as the figures come
    // again, and is reported as the interface's then shown.
    constexpr TDay May3 = year{2024} / 5 / 3;
    view.dtpHoursDay->setDate(QDate(2024, 5, 3));
    // Setting the date reports once. The fixture answers with no hours, so the picked day must
    // hold in the view without them.
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].first, Identity);
    EXPECT_EQ(picked[0].second, May3);
    EXPECT_EQ(view.HoursDay(), May3);
    view.Show(Identity, MaySummary(), {}, May10);
    EXPECT_EQ(view.HoursDay(), May3);

    // A click on a day's bar picks that day; days whose hours are not kept
    // or that are still to come cannot be picked.
    const QRect days = view.DayBarsRect().adjusted(2, 2, -2, -1);
    // Aims at the middle of a slot in a period of 31 days. Index 8 is the 9th of May; index 20 is
    // the 21st, after today, so that click must change nothing.
    const auto click = [&](int day) {
        const QPoint at(days.left() + (2 * day + 1) * days.width() / 62, days.center().y());
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    };
    click(8);
    EXPECT_EQ(view.HoursDay(), TDay{year{2024} / 5 / 9});
    click(20);
    EXPECT_EQ(view.HoursDay(), TDay{year{2024} / 5 / 9});
    // The earliest day is 31 days before today, so with today itself 32 days can be picked.
    EXPECT_EQ(view.dtpHoursDay->minimumDate(), QDate(2024, 4, 9));
    EXPECT_EQ(view.dtpHoursDay->maximumDate(), QDate(2024, 5, 10));
    // One report from the date field and one from the first click; showing the figures again and
    // the refused click added none.
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(UsagePageTest, WithAnAllowanceSaysWhereThePeriodIsHeading) {
    // Visibility is asked for below, and Qt reports a child as not visible until its window is
    // shown.
    view.show();
    TUsageSummary summary = MaySummary({1, 10 * GiB});
    summary.Level = TAllowanceLevel::Normal;
    summary.SharePercent = 10.0;
    // 22 is the number of days from 10 to 31 May, today included, and 9 GiB is what 10 % of 10 GiB
    // leaves. The view shows the first and the last of these values as handed over.
    summary.Outlook = TAllowanceOutlook{3 * GiB, 9 * GiB, 22, 9 * GiB / 22};
    view.Show(Identity, summary, {}, May10);
    EXPECT_TRUE(view.lblProjected->isVisible());
    EXPECT_TRUE(view.lblLeftPerDay->isVisible());
    EXPECT_EQ(view.lblProjected->text(), Quantity(3 * GiB));
    EXPECT_EQ(view.lblLeftPerDay->text(), Quantity(9 * GiB / 22));
    const QList<QLabel*> labels = view.findChildren<QLabel*>();
    // Visibility and text are read at the time of the call, so the same list of labels serves
    // again after the second Show.
    const auto captionShown = [&](const char* caption) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
            return label->isVisible() && label->text() == QString::fromUtf8(caption);
        });
    };
    EXPECT_TRUE(captionShown("预计本期"));
    EXPECT_TRUE(captionShown("每日可用"));

    // Without an outlook the captions have to go along with their figures, or they would stand
    // beside empty places.
    view.Show(Identity, MaySummary(), {}, May10);
    EXPECT_FALSE(view.lblProjected->isVisible());
    EXPECT_FALSE(view.lblLeftPerDay->isVisible());
    EXPECT_EQ(view.lblProjected->text(), "");
    EXPECT_FALSE(captionShown("预计本期"));
    EXPECT_FALSE(captionShown("每日可用"));
}

TEST_F(UsagePageTest, ScreenReadersReadEveryFigureUnderItsCaption) {
    TUsageSummary summary = MaySummary({1, 10 * GiB});
    summary.Today = {5 * MiB + MiB / 2, 0};
    summary.Level = TAllowanceLevel::Normal;
    summary.SharePercent = 10.0;
    summary.Outlook = TAllowanceOutlook{3 * GiB, 9 * GiB, 22, 9 * GiB / 22};
    // The list is handed over and a status with a text is chosen so that the interface's name and
    // the status line have something to read.
    view.ShowInterfaces({Overview(Identity, "eth0", {1, 1})}, {});
    view.Show(Identity, summary, {TRecordingState::OtherRecords, "", ""}, May10);
    const QString decimal = QString::fromStdString(SystemNumberSeparators().decimal);
    const struct {
        QLabel* figure;
        const char* caption;
    } figures[] = {
        {view.Figures[TUsageView::Today][TUsageView::In], "今天 下载"},
        {view.Figures[TUsageView::Yesterday][TUsageView::Out], "昨天 上传"},
        {view.Figures[TUsageView::ThisMonth][TUsageView::Both], "本月 合计"},
        {view.Figures[TUsageView::LastMonth][TUsageView::In], "上月 下载"},
        {view.lblShare, "限额已用"},
        {view.lblProjected, "预计本期"},
        {view.lblLeftPerDay, "每日可用"},
        {view.lblShown, "所示接口"},
        {view.StatusLine, "用量状态"},
    };
    for (const auto& f : figures) {
        SCOPED_TRACE(f.caption);
        // An empty figure would equal an empty accessible value and prove nothing, so each one
        // must carry text first.
        ASSERT_FALSE(f.figure->text().isEmpty());
        EXPECT_EQ(AccessibleText(f.figure, QAccessible::Name), QString::fromUtf8(f.caption));
        EXPECT_EQ(AccessibleText(f.figure, QAccessible::Value), f.figure->text());
    }
    // 5 MiB and a half in and nothing out, written out in full, so the value read aloud is checked
    // against a literal and not just against the label.
    EXPECT_EQ(AccessibleText(view.Figures[TUsageView::Today][TUsageView::In], QAccessible::Value),
              "5" + decimal + "50 MB");
    EXPECT_EQ(AccessibleText(view.dtpHoursDay, QAccessible::Name), QStringLiteral("每小时"));
    EXPECT_EQ(AccessibleText(view.InterfaceList, QAccessible::Name), QStringLiteral("接口用量"));
}
} // namespace
