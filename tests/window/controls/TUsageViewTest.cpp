#include "TUsageView.h"
#include "DisplayText.h"
#include "UsageTestSupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace std::chrono;

namespace {
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;
const std::string Identity = "52:54:00:aa:bb:cc";

QString Quantity(std::uint64_t octets) {
    return QString::fromStdString(FormatByteCount(octets, SystemNumberSeparators()));
}

// A usage file prepared with a few days around 2024-05-10 and a view over it.
class UsageViewTest : public testing::Test {
protected:
    void Prepare(TInterfaceSettings settings, TUsageTotals today = {3 * MiB, 1 * MiB}) {
        TUsageStore store(folder / "usage.sqlite");
        store.Open();
        TInterfaceBatch batch;
        batch.Identity = Identity;
        batch.Name = "eth0";
        batch.Days = {
            {Day(2024, 4, 20), {2 * KiB, 2 * KiB}},
            {Day(2024, 5, 1), {500, 24}},
            {Day(2024, 5, 9), {1 * GiB, 0}},
            {Day(2024, 5, 10), today},
        };
        batch.Settings = settings;
        store.Write({batch});
    }
    void Show(bool holdsLock = true) {
        recorder.Open(holdsLock);
        view.SetRecorder(&recorder);
        view.SetIdentity(Identity);
        view.Refresh(now);
    }
    QString Figure(TUsageView::TRow row, TUsageView::TColumn column) const {
        return view.Figures[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
            ->text();
    }
    // The colour at the middle of a device-independent pixel, at any scale.
    QColor Pixel(QPoint at) {
        const QImage image = view.grab().toImage();
        const double scale = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>((at.x() + 0.5) * scale),
                                static_cast<int>((at.y() + 0.5) * scale));
    }

    TTempFolder folder;
    TUsageRecorder recorder{folder / "usage.sqlite"};
    TUsageView view{nullptr};
    system_clock::time_point now = Local(2024, 5, 10, 12);
};

TEST_F(UsageViewTest, ShowsTodayYesterdayAndBothMonthPeriodsFromTheFile) {
    Prepare({1, std::nullopt});
    Show();
    EXPECT_TRUE(view.isEnabled());
    const struct {
        TUsageView::TRow row;
        std::uint64_t in;
        std::uint64_t out;
    } rows[] = {
        {TUsageView::Today, 3 * MiB, 1 * MiB},
        {TUsageView::Yesterday, 1 * GiB, 0},
        {TUsageView::ThisMonth, 1 * GiB + 3 * MiB + 500, 1 * MiB + 24},
        {TUsageView::LastMonth, 2 * KiB, 2 * KiB},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Figure(r.row, TUsageView::In), Quantity(r.in)) << r.row;
        EXPECT_EQ(Figure(r.row, TUsageView::Out), Quantity(r.out)) << r.row;
        EXPECT_EQ(Figure(r.row, TUsageView::Both), Quantity(r.in + r.out)) << r.row;
    }
    const QString decimal = QString::fromStdString(SystemNumberSeparators().decimal);
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::Both), "4" + decimal + "00 MB");
    EXPECT_EQ(view.findChild<QLabel*>("ThisMonthIn"),
              view.Figures[TUsageView::ThisMonth][TUsageView::In]);
    EXPECT_EQ(view.lblShare->text(), QStringLiteral("未设限额"));
    EXPECT_EQ(view.StatusLine->text(), "");
}

TEST_F(UsageViewTest, CountsNotYetWrittenAreShownToo) {
    Prepare({1, std::nullopt});
    Show();
    const std::vector<TScriptedInterface> before{{Identity, "eth0", 0, 0, 0}};
    const std::vector<TScriptedInterface> after{{Identity, "eth0", 5 * MiB, 0, 0}};
    recorder.Record(Samples(before), steady_clock::time_point{}, now);
    recorder.Record(Samples(after), steady_clock::time_point{} + seconds(1), now + seconds(1));
    view.Refresh(now);
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::In), Quantity(8 * MiB));
}

struct TLevelCase {
    const char* what;
    std::optional<std::uint64_t> allowance;
    TAllowanceLevel level;
    const char* share;
};

// This period carries 1 GiB + 4 MiB + 524 octets.
const TLevelCase LevelCases[] = {
    {"none", std::nullopt, TAllowanceLevel::None, "未设限额"},
    {"half", 2 * GiB + 8 * MiB + 1048, TAllowanceLevel::Normal, "50.0"},
    {"just under 90 %", (1 * GiB + 4 * MiB + 524) * 10 / 9 + 10, TAllowanceLevel::Normal, "90.0"},
    {"90 %", (1 * GiB + 4 * MiB + 524) * 10 / 9, TAllowanceLevel::Warning, "90.0"},
    {"all of it", 1 * GiB + 4 * MiB + 524, TAllowanceLevel::Warning, "100.0"},
    {"past it", 1 * GiB + 4 * MiB + 523, TAllowanceLevel::Alarm, "100.0"},
    {"twice", 512 * MiB, TAllowanceLevel::Alarm, "200.8"},
};

class UsageViewLevels : public UsageViewTest, public testing::WithParamInterface<TLevelCase> {};

TEST_P(UsageViewLevels, MonthFigureShareAndBarTakeTheLevelsColour) {
    const TLevelCase& c = GetParam();
    Prepare({1, c.allowance});
    Show();
    const QColor expected = view.LevelColor(c.level);
    if (c.level == TAllowanceLevel::None) {
        EXPECT_EQ(expected, view.palette().color(QPalette::WindowText));
    } else {
        EXPECT_NE(expected, view.palette().color(QPalette::WindowText));
    }
    for (QLabel* figure : view.Figures[TUsageView::ThisMonth]) {
        EXPECT_EQ(figure->palette().color(QPalette::WindowText), expected) << c.what;
    }
    EXPECT_EQ(
        view.Figures[TUsageView::Today][TUsageView::Both]->palette().color(QPalette::WindowText),
        view.palette().color(QPalette::WindowText));
    EXPECT_EQ(view.lblShare->palette().color(QPalette::WindowText), expected);
    EXPECT_TRUE(view.lblShare->text().contains(QString::fromUtf8(c.share)))
        << c.what << ": " << view.lblShare->text().toStdString();

    const QRect bar = view.ShareBarRect();
    const QColor start = Pixel({bar.left() + 3, bar.center().y()});
    const QColor end = Pixel({bar.right() - 3, bar.center().y()});
    if (c.level == TAllowanceLevel::None) {
        EXPECT_EQ(start, TUsageView::BarBackgroundColor);
    } else {
        EXPECT_EQ(start, expected) << c.what;
        // Full from 99.7 % on; below that the bar's end is still empty.
        const bool full = c.level == TAllowanceLevel::Alarm || std::string(c.share) == "100.0";
        EXPECT_EQ(end, full ? expected : TUsageView::BarBackgroundColor) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UsageViewLevels, testing::ValuesIn(LevelCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(UsageViewTest, DrawsABarPerDayOfThePeriodWithTodayDarker) {
    Prepare({1, std::nullopt}, {1 * GiB, 0});
    Show();
    const QRect bars = view.DayBarsRect().adjusted(2, 2, -2, -1);
    const int days = 31; // May
    auto column = [&](int day) { return bars.left() + (2 * day + 1) * bars.width() / (2 * days); };
    const int nearBottom = bars.bottom() - 1;
    EXPECT_EQ(Pixel({column(9), nearBottom}), TUsageView::TodayBarColor);     // the 10th
    EXPECT_EQ(Pixel({column(8), nearBottom}), TUsageView::DayBarColor);       // the 9th
    EXPECT_EQ(Pixel({column(9), bars.top() + 2}), TUsageView::TodayBarColor); // the largest
    EXPECT_EQ(Pixel({column(0), bars.top() + 10}), TUsageView::BarBackgroundColor);
    EXPECT_EQ(Pixel({column(20), nearBottom}), TUsageView::BarBackgroundColor);
}

TEST_F(UsageViewTest, EditedBillingDayAndAllowanceAreWrittenThrough) {
    Prepare({1, std::nullopt});
    Show();
    view.spnBillingDay->setValue(28);
    EXPECT_EQ(recorder.Settings(Identity).BillingDay, 28u);
    // Period now 2024-04-28 to 05-28: the 20th of April is last period's.
    EXPECT_EQ(Figure(TUsageView::ThisMonth, TUsageView::In), Quantity(1 * GiB + 3 * MiB + 500));
    view.cbxAllowanceUnit->setCurrentIndex(view.cbxAllowanceUnit->findText("GB"));
    view.spnAllowance->setValue(1.5);
    emit view.spnAllowance->editingFinished();
    EXPECT_EQ(recorder.Settings(Identity), (TInterfaceSettings{28, 3 * GiB / 2}));
    EXPECT_TRUE(view.lblShare->text().contains(QStringLiteral("66.9")));
    view.cbxAllowanceUnit->setCurrentIndex(view.cbxAllowanceUnit->findText("MB"));
    EXPECT_EQ(recorder.Settings(Identity).Allowance, 3 * MiB / 2);
    EXPECT_EQ(view.LevelColor(TAllowanceLevel::Alarm),
              view.Figures[TUsageView::ThisMonth][0]->palette().color(QPalette::WindowText));
    // Zero takes the allowance away.
    view.spnAllowance->setValue(0.0);
    emit view.spnAllowance->editingFinished();
    EXPECT_EQ(recorder.Settings(Identity).Allowance, std::nullopt);

    view.spnAllowance->setValue(10.0);
    emit view.spnAllowance->editingFinished();
    recorder.Close();
    TUsageStore store(folder / "usage.sqlite");
    store.Open();
    EXPECT_EQ(store.Settings(Identity), (TInterfaceSettings{28, 10 * MiB}));
}

TEST_F(UsageViewTest, ChangingTheBillingDayKeepsAnAllowanceThatShowsRounded) {
    const std::uint64_t allowance = 1 * GiB + 123456789;
    Prepare({1, allowance});
    Show();
    EXPECT_EQ(view.spnAllowance->text(), view.spnAllowance->textFromValue(1.11));
    view.spnBillingDay->setValue(3);
    EXPECT_EQ(recorder.Settings(Identity), (TInterfaceSettings{3, allowance}));
    emit view.spnAllowance->editingFinished();
    EXPECT_EQ(recorder.Settings(Identity), (TInterfaceSettings{3, allowance}));
}

TEST_F(UsageViewTest, StoredAllowanceShowsInTheLargestWholeUnit) {
    const struct {
        std::uint64_t allowance;
        double amount;
        const char* unit;
    } cases[] = {
        {10 * GiB, 10.0, "GB"},     {512 * MiB, 512.0, "MB"},  {3 * GiB / 2, 1.5, "GB"},
        {2048ull * GiB, 2.0, "TB"}, {100, 100.0 / 1024, "KB"},
    };
    Prepare({1, std::nullopt});
    Show();
    for (const auto& c : cases) {
        recorder.SetSettings(Identity, {1, c.allowance});
        view.Refresh(now);
        EXPECT_EQ(view.cbxAllowanceUnit->currentText().toStdString(), c.unit) << c.allowance;
        EXPECT_NEAR(view.spnAllowance->value(), c.amount, 0.005) << c.allowance;
        // Showing it wrote nothing back.
        EXPECT_EQ(recorder.Settings(Identity).Allowance, c.allowance);
    }
}

TEST_F(UsageViewTest, StatusLineSaysWhyNothingIsRecorded) {
    Prepare({1, std::nullopt});
    Show(false);
    EXPECT_TRUE(view.StatusLine->text().startsWith(QStringLiteral("另一个窗口正在记录用量")))
        << view.StatusLine->text().toStdString();
    // Still shows what the other window stored.
    EXPECT_EQ(Figure(TUsageView::Yesterday, TUsageView::In), Quantity(1 * GiB));

    WriteFileBytes(folder / "blocked", "");
    TUsageRecorder blocked(folder / "blocked" / "usage.sqlite");
    blocked.Open(true);
    view.SetRecorder(&blocked);
    view.Refresh(now);
    EXPECT_TRUE(view.StatusLine->text().startsWith(QStringLiteral("用量未被记录：")));
    EXPECT_TRUE(view.StatusLine->text().contains(QStringLiteral("blocked")));
    EXPECT_EQ(view.StatusLine->toolTip().contains(QStringLiteral("blocked")), true);
    EXPECT_EQ(Figure(TUsageView::Yesterday, TUsageView::In), Quantity(0));
}

TEST_F(UsageViewTest, WithoutRecorderOrIdentityShowsNothingAndEditsNothing) {
    Prepare({5, 1000});
    Show();
    view.SetIdentity("");
    view.Refresh(now);
    EXPECT_FALSE(view.isEnabled());
    EXPECT_EQ(Figure(TUsageView::Today, TUsageView::In), "");
    view.spnBillingDay->setValue(9);
    EXPECT_EQ(recorder.Settings(Identity).BillingDay, 5u);
}

TEST_F(UsageViewTest, FitsThePageWithTheWidestFigures) {
    // 1,023.99 TB in every field: the widest text a field takes.
    const std::uint64_t widest = 1024ull * 1024 * GiB - 6 * GiB;
    Prepare({1, std::nullopt}, {widest / 4, widest / 4});
    Show();
    view.show();
    EXPECT_EQ(view.size(), QSize(TUsageView::PageWidth, TUsageView::PageHeight));
    const QRect page = view.rect();
    for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(page.contains(child->geometry()))
            << child->objectName().toStdString() << " lies outside the page";
        if (auto* label = qobject_cast<QLabel*>(child);
            label && !label->text().isEmpty() && label != view.StatusLine) {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    EXPECT_TRUE(page.contains(view.DayBarsRect()));
    EXPECT_TRUE(page.contains(view.ShareBarRect()));
    EXPECT_EQ(Figure(TUsageView::ThisMonth, TUsageView::Both).length(),
              Quantity(widest / 2 + 1 * GiB).length());
}
} // namespace
