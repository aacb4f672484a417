// The usage page's view of one interface: today, yesterday, this and last
// month period in download, upload and both; a bar per day of the current
// period; the period's first day and the monthly allowance, edited in
// place and written through to the recorder; the share of the allowance
// used, in a warning colour from 90 % and an alarm colour past 100 %; and
// a line that says when usage is not recorded, and why.
//
// Reads a TUsageRecorder it does not own, which must outlive the view or be
// unset first. Fits the page's client area of 473 x 296 px. Shows nothing
// until Refresh, which the caller calls (a second is enough).
#pragma once

#include "UsageRecorder.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class TUsageView : public QWidget {
public:
    explicit TUsageView(QWidget* parent);

    void SetRecorder(TUsageRecorder* recorder);
    void SetIdentity(const std::string& identity);
    const std::string& Identity() const { return identity_; }

    // Reads the figures for the local day of `now`.
    void Refresh(std::chrono::system_clock::time_point now);
    void Refresh() { Refresh(std::chrono::system_clock::now()); }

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowSettings(const TInterfaceSettings& settings);
    void SettingsEdited();
    void ShowStatus();

    TUsageRecorder* recorder_ = nullptr;
    std::string identity_;
    TUsageSummary summary_;
    // The allowance as last shown: the edit shows it rounded to two
    // decimals, which must not be written back when only the day changes.
    std::optional<std::uint64_t> shownAllowance_;
    double shownAmount_ = 0.0;
    int shownUnit_ = -1;
    std::chrono::system_clock::time_point shownAt_{};
    bool showing_ = false;
    bool loading_ = false;
};
