// The usage page's view of one interface: today, yesterday, this and last
// month period in download, upload and both; a bar per day of the current
// period; the period's first day and the monthly allowance, edited in
// place; the share of the allowance used, in a warning colour from 90 % and
// an alarm colour past 100 %; and a line that says when usage is not
// recorded, and why.
//
// Shows what it is handed (Show, ShowNothing) and holds no recorder or
// store: the user's edits leave it as SettingsEdited, and whoever keeps the
// settings hands it the figures again. Fits the page's client area of
// 473 x 296 px. Shows nothing until it is handed something.
#pragma once

#include "UsageSummary.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class TUsageView : public QWidget {
    Q_OBJECT

public:
    explicit TUsageView(QWidget* parent);

    // The figures of the interface `identity` on the local day `today`, and
    // what `status` says of the recording; edits are taken from now on.
    void Show(const std::string& identity, TUsageSummary summary, const TUsageStatus& status,
              TDay today);
    // No store, or no interface: empty and disabled.
    void ShowNothing();
    // The interface shown; empty while nothing is.
    const std::string& Identity() const { return identity_; }

    enum TRow { Today, Yesterday, ThisMonth, LastMonth, RowCount };
    enum TColumn { In, Out, Both, ColumnCount };

    // Figures by row and column; named "<row><column>", e.g. "ThisMonthBoth".
    std::array<std::array<QLabel*, ColumnCount>, RowCount> Figures{};
    QLabel* lblShare;
    QSpinBox* spnBillingDay;
    QDoubleSpinBox* spnAllowance;
    // KB, MB, GB, TB: the units of the quantity texts.
    QComboBox* cbxAllowanceUnit;
    QLabel* StatusLine;

    // Where the share bar and the day bars are drawn.
    QRect ShareBarRect() const;
    QRect DayBarsRect() const;

    static constexpr int PageWidth = 473;
    static constexpr int PageHeight = 296;
    static inline const QColor NormalColor{0x2E, 0x7D, 0x32};
    static inline const QColor WarningColor{0xE6, 0x8A, 0x00};
    static inline const QColor AlarmColor{0xD0, 0x10, 0x10};
    static inline const QColor DayBarColor{0x3C, 0x78, 0xD8};
    static inline const QColor TodayBarColor{0x1A, 0x47, 0x9A};
    static inline const QColor BarBackgroundColor{0xFF, 0xFB, 0xF0};

    // The colour of an allowance level; the window's text colour for none.
    QColor LevelColor(TAllowanceLevel level) const;

signals:
    // The user changed the billing day or the allowance of `identity`: its
    // settings as they now stand. What is shown changes with the next Show.
    void SettingsEdited(const std::string& identity, const TInterfaceSettings& settings);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowSettings(const TInterfaceSettings& settings);
    void EditsMade();
    void ShowStatus(const TUsageStatus& status);

    std::string identity_;
    TUsageSummary summary_;
    TDay today_{};
    // The allowance as last shown: the edit shows it rounded to two
    // decimals, which must not be written back when only the day changes.
    std::optional<std::uint64_t> shownAllowance_;
    double shownAmount_ = 0.0;
    int shownUnit_ = -1;
    bool showing_ = false;
    bool loading_ = false;
};
