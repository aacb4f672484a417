// The usage page: a sortable list of every interface the store knows, with
// today's and this month period's figures and the allowance's share, the
// hidden ones marked; below it the detail of one interface, named: today,
// yesterday, this and last month period in download, upload and both; a
// bar per day of the current period and a bar per hour of a picked day; the
// period's first day and the monthly allowance, edited in place; the share
// of the allowance used, in a warning colour from 90 % and an alarm colour
// past 100 %, with where the period is heading and what is left per day;
// and a line that says when usage is not recorded, and why.
//
// Shows what it is handed (ShowInterfaces, Show, ShowHours, ShowNothing)
// and holds no recorder or store: the user's choices leave it as signals
// (InterfaceSelected, HoursDayPicked, SettingsEdited), and whoever keeps
// the figures hands them again. Every figure is a label named by its
// caption. Fits the page's client area of 473 x 296 px. Shows nothing until
// it is handed something.
#pragma once

#include "UsageOverview.h"
#include "UsageSummary.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QSortFilterProxyModel;
class QSpinBox;
class QTreeView;
class TUsageListModel;
struct TUsageViewTexts;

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
    // Every interface the list shows; `hidden` names those without a tab.
    void ShowInterfaces(std::vector<TInterfaceOverview> interfaces,
                        const std::unordered_set<std::string>& hidden);
    // The interface in the list's first row as it is sorted; empty for none.
    std::string FirstListed() const;
    // The 24 local hours of `day` of the interface shown.
    void ShowHours(TDay day, const std::array<TUsageTotals, 24>& hours);
    // The day whose hours are wanted: today until the user picks another.
    TDay HoursDay() const { return hoursDay_; }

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
    // Where the period is heading; hidden without an allowance.
    QLabel* lblProjected;
    QLabel* lblLeftPerDay;
    // Which interface the detail shows: its name and description.
    QLabel* lblShown;
    QTreeView* InterfaceList;
    TUsageListModel* ListModel;
    QSortFilterProxyModel* SortedList;
    // The day whose hours are drawn.
    QDateEdit* dtpHoursDay;

    // Where the share bar and the day bars are drawn.
    QRect ShareBarRect() const;
    QRect DayBarsRect() const;
    QRect HourBarsRect() const;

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
    // The user selected the interface in the list.
    void InterfaceSelected(const std::string& identity);
    // The user picked the day whose hours `identity` should show.
    void HoursDayPicked(const std::string& identity, TDay day);
    // The user changed the billing day or the allowance of `identity`: its
    // settings as they now stand. What is shown changes with the next Show.
    void SettingsEdited(const std::string& identity, const TInterfaceSettings& settings);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Applies `apply` now and again whenever the language changes.
    void Translate(std::function<void(const TUsageViewTexts&)> apply);
    void ShowSettings(const TInterfaceSettings& settings);
    void EditsMade();
    void ShowStatus(const TUsageStatus& status);
    void ShowOutlook();
    void ShowWhich();
    void SelectShown();
    void RowChosen(const QModelIndex& current);
    void PickHoursDay(TDay day);
    void DrawBars(QPainter& painter, const QRect& area, const std::vector<std::uint64_t>& bars,
                  int darker) const;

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
    bool selecting_ = false;
    TDay hoursDay_{};
    // The day the hours drawn are of; none until handed.
    std::optional<TDay> hoursShown_;
    std::array<TUsageTotals, 24> hours_{};
    std::vector<std::function<void(const TUsageViewTexts&)>> translations_;
};
