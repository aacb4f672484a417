/*
 * Builds the usage page and runs it: a sortable interface list, and below it the figures, share
 * bar, outlook, bar charts, settings and status of one interface. ShowInterfaces fills the list,
 * Show fills the rest for one identity, and ShowHours brings the hour chart's values. What the
 * user does leaves as signals, and the page moves to another interface when Show is called, not
 * when a row is clicked. The flags loading_ and selecting_ mark the page's own writes to its
 * controls, so that these do not come back as user input. Captions are set through Translate,
 * which keeps each setter and runs it again when the language changes.
 */
#include "TUsageView.h"

#include "DisplayText.h"
#include "TFigureLabel.h"
#include "TUsageListModel.h"
#include "UsageStore.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <utility>

// The page's texts, all in one place, in the language in force.
struct TUsageViewTexts {
    // The initialisers call tr() while the object is built, so a new one speaks the language
    // installed at that moment. One kept across a language change would keep the old words.
    QString page = TUsageView::tr("Usage");
    // In the order of the row numbers that Figures and RowNames use; the columns below follow
    // ColumnNames likewise.
    QString rows[TUsageView::RowCount] = {TUsageView::tr("Today"), TUsageView::tr("Yesterday"),
                                          TUsageView::tr("This month"),
                                          TUsageView::tr("Last month")};
    QString columns[TUsageView::ColumnCount] = {TUsageView::tr("Download"),
                                                TUsageView::tr("Upload"), TUsageView::tr("Total")};
    QString share = TUsageView::tr("Allowance used");
    QString noAllowance = TUsageView::tr("No allowance");
    // arg() replaces %1 alone; the second percent sign has no digit after it and stays as text.
    QString used = TUsageView::tr("%1% used");
    QString billingDay = TUsageView::tr("Bill day");
    QString allowance = TUsageView::tr("Allowance");
    QString none = TUsageView::tr("None");
    QString status = TUsageView::tr("Usage status");
    QString notice = TUsageView::tr("Note: ");
    QString otherRecords =
        TUsageView::tr("Another window records the usage; this shows what it has saved");
    QString notRecorded = TUsageView::tr("Usage not recorded: ");
    QString readOnly = TUsageView::tr("Read only, usage not recorded: ");
    QString list = TUsageView::tr("Interface usage");
    QString shown = TUsageView::tr("Showing");
    QString projected = TUsageView::tr("Forecast");
    QString leftPerDay = TUsageView::tr("Left/day");
    QString hours = TUsageView::tr("Hours");
};

namespace {
// Each band starts from the one above, so a changed height moves what lies below. The list ends at
// 76, the "Showing" line starts at 78, the figures at 78 + 16 + 2 = 96.
constexpr int Margin = 8;
constexpr int ListHeight = 76;
constexpr int ShownTop = ListHeight + 2;
constexpr int ShownCaptionWidth = 52;
// Row captions as wide as "Last month" needs; the figures keep room for
// the widest, "1,023.99 TB", and the outlook column stays where it was.
constexpr int CaptionWidth = 57;
constexpr int FigureWidth = 85;
constexpr int RowHeight = 16;
constexpr int FigureTop = ShownTop + RowHeight + 2;
// Right of the captions and three figure columns with their gaps: 8 + 57 + 3 * 89 = 332.
constexpr int OutlookLeft = Margin + CaptionWidth + 3 * (FigureWidth + 4);
constexpr int OutlookWidth = TUsageView::PageWidth - Margin - OutlookLeft;
constexpr int OutlookCaptionWidth = 50;
// Five rows lie above: the column captions and the four rows of figures. That gives 96 + 80 + 2 =
// 178.
constexpr int PickerTop = FigureTop + RowHeight * 5 + 2;
constexpr int BarsTop = PickerTop + 22;
constexpr int BarsHeight = 44;
constexpr int BarsGap = 8;
constexpr int DayTextHeight = 12;
constexpr int SettingsTop = BarsTop + BarsHeight + DayTextHeight + 2;
constexpr int StatusTop = SettingsTop + 22;

// Joined into object names such as "ThisMonthBoth". They are not translated, so a figure keeps its
// name in any language.
const char* const RowNames[] = {"Today", "Yesterday", "ThisMonth", "LastMonth"};
const char* const ColumnNames[] = {"In", "Out", "Both"};

// Exponent 1 is a KB and 3 a GB, 2^30 octets. It must stay at 6 or below, since a shift by 64 bits
// or more is undefined.
std::uint64_t UnitSize(int exponent) {
    return std::uint64_t{1} << (10 * exponent);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    // Keeps Qt from taking a text that looks like markup for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

// A figure read by screen readers under its caption.
QLabel* MakeFigure(QWidget* parent, const QString& caption, const QRect& place,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* figure = new TFigureLabel(caption, parent);
    figure->setGeometry(place);
    figure->setAlignment(alignment);
    return figure;
}

QString DayCaption(TDay day) {
    return QString::asprintf("%02u-%02u", static_cast<unsigned>(day.month()),
                             static_cast<unsigned>(day.day()));
}

// The month and day of a chrono date convert to unsigned and not straight to int, hence the two
// casts.
QDate DateOf(TDay day) {
    return {static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
            static_cast<int>(static_cast<unsigned>(day.day()))};
}

// Expects a valid date; the date box's handler checks that before it calls.
TDay DayOf(const QDate& date) {
    return std::chrono::year{date.year()} / date.month() / date.day();
}

// The first day whose hours are kept, for `today`.
TDay FirstHoursDay(TDay today) {
    // Today counts as one of the days kept: with 7 of them and today the 10th, the first is the
    // 4th. Going through sys_days carries the subtraction over month ends.
    return TDay{std::chrono::sys_days{today} - std::chrono::days{HourDaysKept - 1}};
}

QString Quantity(std::uint64_t octets) {
    return QString::fromStdString(FormatByteCount(octets, SystemNumberSeparators()));
}
} // namespace

// The widgets are children of the page, which deletes them. Their texts start empty and are filled
// at once by the Translate call that follows.
TUsageView::TUsageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UsageView"));
    Translate([this](const TUsageViewTexts& texts) { setAccessibleName(texts.page); });
    resize(PageWidth, PageHeight);

    ListModel = new TUsageListModel(this);
    SortedList = new QSortFilterProxyModel(this);
    SortedList->setSourceModel(ListModel);
    // Without this the proxy would sort by the shown text instead of by value. Names and
    // descriptions still come as strings, compared by the rules of the locale.
    SortedList->setSortRole(TUsageListModel::SortRole);
    SortedList->setSortLocaleAware(true);
    InterfaceList = new QTreeView(this);
    InterfaceList->setObjectName(QStringLiteral("InterfaceList"));
    InterfaceList->setGeometry(Margin, 0, PageWidth - 2 * Margin, ListHeight);
    InterfaceList->setRootIsDecorated(false);
    InterfaceList->setUniformRowHeights(true);
    InterfaceList->setAllColumnsShowFocus(true);
    InterfaceList->setSelectionMode(QAbstractItemView::SingleSelection);
    InterfaceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    InterfaceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InterfaceList->setModel(SortedList);
    InterfaceList->setSortingEnabled(true);
    InterfaceList->sortByColumn(TUsageListModel::Name, Qt::AscendingOrder);
    InterfaceList->header()->setStretchLastSection(false);
    InterfaceList->header()->setMinimumSectionSize(24);
    // One width for each column of the model, in its order. A new column needs an entry here, or
    // the loop below reads past the end.
    const int columnWidths[] = {110, 96, 72, 72, 72, 72, 72, 72, 64};
    for (int column = 0; column < TUsageListModel::ColumnCount; ++column) {
        InterfaceList->setColumnWidth(column, columnWidths[column]);
    }
    // Qt's own parts of the list (viewports, scroll bar holders) are read
    // as the list.
    QList<QWidget*> listParts{InterfaceList};
    // Gathered once and kept by the setter below: on a later run these parts would already have a
    // name and be passed over.
    for (QWidget* part : InterfaceList->findChildren<QWidget*>()) {
        if (!part->objectName().isEmpty() && part->accessibleName().isEmpty()) {
            listParts.append(part);
        }
    }
    Translate([listParts](const TUsageViewTexts& texts) {
        for (QWidget* part : listParts) {
            part->setAccessibleName(texts.list);
        }
    });
    // The selection model comes into being with setModel, so the connection has to follow it.
    // Another setModel would bring a new one that this connection does not reach.
    QObject::connect(InterfaceList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& current) { RowChosen(current); });

    QLabel* shownCaption = MakeLabel(this, QString(), {Margin, ShownTop, ShownCaptionWidth, 16});
    lblShown = MakeFigure(this, QString(),
                          {Margin + ShownCaptionWidth, ShownTop,
                           PageWidth - 2 * Margin - ShownCaptionWidth, RowHeight});
    lblShown->setObjectName(QStringLiteral("lblShown"));
    // The setter gets copies of the two pointers, as it is stored and runs long after the
    // constructor is done.
    Translate([shownCaption, shown = lblShown](const TUsageViewTexts& texts) {
        shownCaption->setText(texts.shown);
        shown->setAccessibleName(texts.shown);
    });

    const int figureLeft = Margin + CaptionWidth;
    for (int column = 0; column < ColumnCount; ++column) {
        QLabel* caption =
            MakeLabel(this, QString(),
                      {figureLeft + column * (FigureWidth + 4), FigureTop, FigureWidth, RowHeight},
                      Qt::AlignRight | Qt::AlignVCenter);
        Translate([caption, column](const TUsageViewTexts& texts) {
            caption->setText(texts.columns[column]);
        });
    }
    for (int row = 0; row < RowCount; ++row) {
        const int top = FigureTop + (row + 1) * RowHeight;
        QLabel* caption = MakeLabel(this, QString(), {Margin, top, CaptionWidth, RowHeight});
        Translate(
            [caption, row](const TUsageViewTexts& texts) { caption->setText(texts.rows[row]); });
        for (int column = 0; column < ColumnCount; ++column) {
            // Screen readers: "本月 合计".
            QLabel* figure =
                MakeFigure(this, QString(),
                           {figureLeft + column * (FigureWidth + 4), top, FigureWidth, RowHeight},
                           Qt::AlignRight | Qt::AlignVCenter);
            Translate([figure, row, column](const TUsageViewTexts& texts) {
                figure->setAccessibleName(texts.rows[row] + QLatin1Char(' ') +
                                          texts.columns[column]);
            });
            // Set apart from the accessible name, which changes with the language.
            figure->setObjectName(QString::fromLatin1(RowNames[row]) +
                                  QString::fromLatin1(ColumnNames[column]));
            Figures[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = figure;
        }
    }

    lblShare = MakeFigure(this, QString(), {OutlookLeft, FigureTop, OutlookWidth, RowHeight});
    lblShare->setObjectName(QStringLiteral("lblShare"));
    Translate([share = lblShare](const TUsageViewTexts& texts) {
        share->setAccessibleName(texts.share);
    });
    // The caption is passed as a pointer to a member, not as a text, so the stored setter can read
    // it from whichever TUsageViewTexts it is given. The caption label's object name is the
    // figure's with "Caption" added; ShowOutlook finds it by that.
    const auto outlook = [&](int row, QString TUsageViewTexts::*caption, const char* name) {
        const int top = FigureTop + row * RowHeight;
        QLabel* captionLabel =
            MakeLabel(this, QString(), {OutlookLeft, top, OutlookCaptionWidth, RowHeight});
        QLabel* figure = MakeFigure(
            this, QString(),
            {OutlookLeft + OutlookCaptionWidth, top, OutlookWidth - OutlookCaptionWidth, RowHeight},
            Qt::AlignRight | Qt::AlignVCenter);
        figure->setObjectName(QString::fromLatin1(name));
        captionLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
        Translate([captionLabel, figure, caption](const TUsageViewTexts& texts) {
            captionLabel->setText(texts.*caption);
            figure->setAccessibleName(texts.*caption);
        });
        return figure;
    };
    // These rows count from the line of column captions, so 3 and 4 stand level with "This month"
    // and "Last month". The share text and its bar take the lines above.
    lblProjected = outlook(3, &TUsageViewTexts::projected, "lblProjected");
    lblLeftPerDay = outlook(4, &TUsageViewTexts::leftPerDay, "lblLeftPerDay");

    QLabel* hoursCaption = MakeLabel(this, QString(), {HourBarsRect().left(), PickerTop, 48, 20});
    dtpHoursDay = new QDateEdit(this);
    dtpHoursDay->setObjectName(QStringLiteral("dtpHoursDay"));
    dtpHoursDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpHoursDay->setGeometry(HourBarsRect().left() + 50, PickerTop, 100, 20);
    hoursCaption->setBuddy(dtpHoursDay);

    QLabel* billingCaption = MakeLabel(this, QString(), {Margin, SettingsTop, 48, 20});
    spnBillingDay = new QSpinBox(this);
    spnBillingDay->setObjectName(QStringLiteral("spnBillingDay"));
    spnBillingDay->setRange(static_cast<int>(MinBillingDay), static_cast<int>(MaxBillingDay));
    spnBillingDay->setGeometry(Margin + 50, SettingsTop, 56, 20);
    billingCaption->setBuddy(spnBillingDay);

    QLabel* allowanceCaption = MakeLabel(this, QString(), {Margin + 126, SettingsTop, 64, 20});
    spnAllowance = new QDoubleSpinBox(this);
    spnAllowance->setObjectName(QStringLiteral("spnAllowance"));
    // Zero is the minimum, where a spin box shows its special text, so 0 reads as "None". The top
    // value in TB comes to just under 2^60 octets, which fits the 64-bit result in EditsMade.
    spnAllowance->setRange(0.0, 1048575.99);
    spnAllowance->setDecimals(2);
    spnAllowance->setGeometry(Margin + 192, SettingsTop, 110, 20);
    allowanceCaption->setBuddy(spnAllowance);
    cbxAllowanceUnit = new QComboBox(this);
    cbxAllowanceUnit->setObjectName(QStringLiteral("cbxAllowanceUnit"));
    for (const char* unit : {"KB", "MB", "GB", "TB"}) {
        cbxAllowanceUnit->addItem(QString::fromLatin1(unit));
    }
    // Index 2 is GB, the unit until ShowSettings picks one to suit an allowance.
    cbxAllowanceUnit->setCurrentIndex(2);
    cbxAllowanceUnit->setGeometry(Margin + 306, SettingsTop, 60, 20);

    StatusLine = MakeFigure(this, QString(), {Margin, StatusTop, PageWidth - 2 * Margin, 16});
    StatusLine->setObjectName(QStringLiteral("UsageStatus"));
    // Each box is read by its caption, and so is the edit inside it.
    const auto named = [](QWidget* box, const QString& name) {
        box->setAccessibleName(name);
        if (auto* edit = box->findChild<QLineEdit*>()) {
            edit->setAccessibleName(name);
        }
    };
    // Captured by value, the pointers and the helper too: references to the constructor's locals
    // would dangle when the language changes later.
    Translate([=, this](const TUsageViewTexts& texts) {
        hoursCaption->setText(texts.hours);
        named(dtpHoursDay, texts.hours);
        billingCaption->setText(texts.billingDay);
        named(spnBillingDay, texts.billingDay);
        allowanceCaption->setText(texts.allowance);
        spnAllowance->setSpecialValueText(texts.none);
        named(spnAllowance, texts.allowance);
        cbxAllowanceUnit->setAccessibleName(texts.allowance);
        StatusLine->setAccessibleName(texts.status);
    });

    QObject::connect(spnBillingDay, &QSpinBox::valueChanged, this, [this] { EditsMade(); });
    // Reports when editing ends, so half-typed amounts are not sent; the bill day and the unit
    // report with each change.
    QObject::connect(spnAllowance, &QDoubleSpinBox::editingFinished, this, [this] { EditsMade(); });
    QObject::connect(cbxAllowanceUnit, &QComboBox::currentIndexChanged, this,
                     [this] { EditsMade(); });
    // Typing a date and clicking a day's bar both arrive here. Dates set by Show do not pass,
    // because loading_ is on at that time.
    QObject::connect(dtpHoursDay, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!loading_ && showing_ && date.isValid()) {
            PickHoursDay(DayOf(date));
        }
    });
    ShowOutlook();
    // Stays disabled until ShowInterfaces or Show has something to work with.
    setEnabled(false);
}

// Runs the setter at once and keeps it for language changes. Whatever it captures must live as
// long as the page.
void TUsageView::Translate(std::function<void(const TUsageViewTexts&)> apply) {
    apply(TUsageViewTexts());
    translations_.push_back(std::move(apply));
}

void TUsageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) {
        return;
    }
    // Built after the change has arrived, so one set of new texts serves all the setters.
    const TUsageViewTexts texts;
    for (const auto& apply : translations_) {
        apply(texts);
    }
    // The share and the status line come again with the next Show.
    ListModel->Retranslate();
}

// The bar lies in the second outlook row with 2 pixels free above and below, which leaves 12 of
// the 16.
QRect TUsageView::ShareBarRect() const {
    return {OutlookLeft, FigureTop + RowHeight + 2, OutlookWidth, RowHeight - 4};
}

QRect TUsageView::DayBarsRect() const {
    // Both charts get half of what the margins and the gap leave.
    const int width = (PageWidth - 2 * Margin - BarsGap) / 2;
    return {Margin, BarsTop, width, BarsHeight};
}

QRect TUsageView::HourBarsRect() const {
    const QRect days = DayBarsRect();
    // right() of a QRect is its last pixel, not the one after it, hence the added 1. This chart
    // takes all the width left, including an odd pixel lost in halving.
    return {days.right() + 1 + BarsGap, BarsTop, PageWidth - Margin - days.right() - 1 - BarsGap,
            BarsHeight};
}

QColor TUsageView::LevelColor(TAllowanceLevel level) const {
    switch (level) {
    case TAllowanceLevel::Normal:
        return NormalColor;
    case TAllowanceLevel::Warning:
        return WarningColor;
    case TAllowanceLevel::Alarm:
        return AlarmColor;
    case TAllowanceLevel::None:
        break;
    }
    // Without an allowance there is no level to show, so figures keep the ordinary text colour.
    return palette().color(QPalette::WindowText);
}

void TUsageView::ShowInterfaces(std::vector<TInterfaceOverview> interfaces,
                                const std::unordered_set<std::string>& hidden) {
    {
        // Filling the list may move its current row, and RowChosen ignores that while the flag is
        // set. The rollback restores the flag at the closing brace, even if an exception leaves
        // the block.
        const QScopedValueRollback<bool> selecting(selecting_, true);
        ListModel->SetInterfaces(std::move(interfaces), hidden);
    }
    setEnabled(true);
    // The shown interface may have a new name, description, hidden mark or place in the list, so
    // its title and its selected row are brought up to date.
    ShowWhich();
    SelectShown();
}

// First as the user has it sorted, not as the rows were handed over; empty when there are no rows.
std::string TUsageView::FirstListed() const {
    if (SortedList->rowCount() == 0) {
        return {};
    }
    return SortedList->index(0, 0).data(TUsageListModel::IdentityRole).toString().toStdString();
}

void TUsageView::ShowNothing() {
    identity_.clear();
    // The old summary_ stays in memory, but painting, clicks and ShowOutlook check showing_ before
    // they use it. This therefore has to be false before ShowOutlook runs below.
    showing_ = false;
    hoursShown_.reset();
    {
        const QScopedValueRollback<bool> selecting(selecting_, true);
        ListModel->Clear();
    }
    setEnabled(false);
    for (auto& row : Figures) {
        for (QLabel* figure : row) {
            figure->clear();
        }
    }
    lblShare->clear();
    lblShown->clear();
    lblShown->setToolTip(QString());
    StatusLine->clear();
    ShowOutlook();
    update();
}

void TUsageView::Show(const std::string& identity, TUsageSummary summary,
                      const TUsageStatus& status, TDay today) {
    if (identity.empty()) {
        ShowNothing();
        return;
    }
    // Hours of the former interface must not stand under the new one, so the chart is empty until
    // ShowHours. A refresh of the same interface keeps its bars.
    if (identity != identity_) {
        hoursShown_.reset();
    }
    identity_ = identity;
    summary_ = std::move(summary);
    // The hours follow today until the user picks another day.
    if (!showing_ || hoursDay_ == today_ || hoursDay_ > today || hoursDay_ < FirstHoursDay(today)) {
        hoursDay_ = today;
    }
    today_ = today;
    showing_ = true;
    setEnabled(true);
    // In the order of the rows of Figures.
    const TUsageTotals* rows[] = {&summary_.Today, &summary_.Yesterday, &summary_.ThisPeriod,
                                  &summary_.LastPeriod};
    for (int row = 0; row < RowCount; ++row) {
        const std::uint64_t values[] = {rows[row]->In, rows[row]->Out, rows[row]->Both()};
        for (int column = 0; column < ColumnCount; ++column) {
            QLabel* figure =
                Figures[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const QString text = Quantity(values[column]);
            if (figure->text() != text) {
                figure->setText(text);
            }
        }
    }

    const QColor levelColor = LevelColor(summary_.Level);
    // Only this month's row takes the level's colour. Each palette starts from the page's own, so
    // no colour of an earlier level is carried along.
    for (QLabel* figure : Figures[ThisMonth]) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, levelColor);
        figure->setPalette(colours);
    }
    QPalette shareColours = palette();
    shareColours.setColor(QPalette::WindowText, levelColor);
    lblShare->setPalette(shareColours);
    // The share depends on the figures, so it is not among the stored setters and takes its words
    // from new texts here.
    lblShare->setText(summary_.Level == TAllowanceLevel::None
                          ? TUsageViewTexts().noAllowance
                          : TUsageViewTexts().used.arg(
                                QLocale::system().toString(summary_.SharePercent, 'f', 1)));
    ShowOutlook();
    ShowSettings(summary_.Settings);
    ShowStatus(status);
    ShowWhich();
    SelectShown();
    {
        const QScopedValueRollback<bool> loading(loading_, true);
        // The range goes first: with the old maximum still in force, a new today would be cut back
        // to yesterday. Either call may emit dateChanged, which loading_ keeps from counting as a
        // pick.
        dtpHoursDay->setDateRange(DateOf(FirstHoursDay(today)), DateOf(today));
        dtpHoursDay->setDate(DateOf(hoursDay_));
    }
    // The bars are painted by hand, so no child widget redraws them.
    update();
}

void TUsageView::ShowHours(TDay day, const std::array<TUsageTotals, 24>& hours) {
    // Hours may arrive after ShowNothing; there is no interface left to draw them for.
    if (!showing_) {
        return;
    }
    // Having a value here is what tells paintEvent that hours_ may be drawn.
    hoursShown_ = day;
    hours_ = hours;
    update(HourBarsRect());
}

void TUsageView::PickHoursDay(TDay day) {
    if (day == hoursDay_) {
        return;
    }
    // Set before the signal, so that a Show called by the receiver finds the picked day and keeps
    // it.
    hoursDay_ = day;
    // Whoever takes the pick may show something else before it returns.
    const std::string identity = identity_;
    emit HoursDayPicked(identity, day);
}

void TUsageView::ShowOutlook() {
    // Both conditions are needed, as summary_ outlives ShowNothing and an interface may have no
    // outlook.
    const bool shown = showing_ && summary_.Outlook.has_value();
    for (QLabel* figure : {lblProjected, lblLeftPerDay}) {
        figure->setVisible(shown);
        // Captions have no member of their own; they are found by the name the constructor gave
        // them and hidden along with their figures.
        if (auto* caption = findChild<QLabel*>(figure->objectName() + QStringLiteral("Caption"),
                                               Qt::FindDirectChildrenOnly)) {
            caption->setVisible(shown);
        }
    }
    if (!shown) {
        lblProjected->clear();
        lblLeftPerDay->clear();
        return;
    }
    lblProjected->setText(Quantity(summary_.Outlook->Projected));
    lblLeftPerDay->setText(Quantity(summary_.Outlook->LeftPerDay));
}

void TUsageView::ShowWhich() {
    if (!showing_) {
        return;
    }
    QString text;
    if (const TInterfaceOverview* row = ListModel->Find(identity_)) {
        text = TUsageListModel::NameText(*row, ListModel->IsHidden(ListModel->RowOf(identity_)));
        if (!row->Description.empty()) {
            text += QStringLiteral(" — ") + QString::fromStdString(row->Description);
        }
    } else {
        // An interface that the list does not hold is still named, by its identity.
        text = QString::fromStdString(identity_);
    }
    if (lblShown->text() != text) {
        lblShown->setText(text);
        // Long descriptions are cut by the label; the tip has them whole.
        lblShown->setToolTip(lblShown->fontMetrics().horizontalAdvance(text) > lblShown->width()
                                 ? PlainToolTip(text)
                                 : QString());
    }
}

// Makes the list follow identity_, never the reverse. It works under selecting_, so that RowChosen
// does not report the move as a user's choice.
void TUsageView::SelectShown() {
    const int sourceRow = ListModel->RowOf(identity_);
    const QModelIndex current = InterfaceList->selectionModel()->currentIndex();
    if (sourceRow < 0) {
        if (current.isValid()) {
            const QScopedValueRollback<bool> selecting(selecting_, true);
            InterfaceList->selectionModel()->clear();
        }
        return;
    }
    // Row numbers of the model and of the sorted view differ: row 0 of the model may stand fourth
    // on screen. The selection model takes the view's indexes.
    const QModelIndex wanted = SortedList->mapFromSource(ListModel->index(sourceRow, 0));
    // Already there: returning leaves the scroll position where the user put it.
    if (current.isValid() && current.row() == wanted.row()) {
        return;
    }
    const QScopedValueRollback<bool> selecting(selecting_, true);
    InterfaceList->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    InterfaceList->scrollTo(wanted);
}

void TUsageView::RowChosen(const QModelIndex& current) {
    if (selecting_ || !current.isValid()) {
        return;
    }
    const std::string identity =
        current.data(TUsageListModel::IdentityRole).toString().toStdString();
    // Choosing the row that is already shown reports nothing.
    if (identity != identity_) {
        emit InterfaceSelected(identity);
    }
}

void TUsageView::ShowSettings(const TInterfaceSettings& settings) {
    // Setting the boxes emits the same signals as a user's edit; EditsMade returns at once while
    // this is on.
    loading_ = true;
    spnBillingDay->setValue(static_cast<int>(settings.BillingDay));
    // A refresh must not overwrite an amount that is being typed. The remembered values below are
    // left alone too, as they belong to what the box last showed.
    if (!spnAllowance->hasFocus()) {
        if (settings.Allowance) {
            // Finds the largest unit that gives at least 1, up to TB. For 1610612736 octets it
            // passes MB, stops at exponent 3 and shows 1.5 GB; less than 1024 octets stays a
            // fraction of a KB.
            int exponent = 1;
            while (exponent < 4 && *settings.Allowance >= UnitSize(exponent + 1)) {
                ++exponent;
            }
            cbxAllowanceUnit->setCurrentIndex(exponent - 1);
            spnAllowance->setValue(static_cast<double>(*settings.Allowance) /
                                   static_cast<double>(UnitSize(exponent)));
        } else {
            spnAllowance->setValue(0.0);
        }
        // The box rounds to two decimals, so the exact octets are kept beside it. The amount is
        // read back from the box to remember it as rounded.
        shownAllowance_ = settings.Allowance;
        shownAmount_ = spnAllowance->value();
        shownUnit_ = cbxAllowanceUnit->currentIndex();
    }
    loading_ = false;
}

void TUsageView::EditsMade() {
    if (loading_ || !showing_) {
        return;
    }
    TInterfaceSettings settings;
    settings.BillingDay = static_cast<unsigned>(spnBillingDay->value());
    const double amount = spnAllowance->value();
    // An untouched allowance goes back exactly as it came. 1,000,000,000 octets show as 953.67 MB,
    // and working back from that would give 999,995,474 merely because the bill day was changed.
    // Comparing doubles for equality holds here, as both come from the same box.
    if (amount == shownAmount_ && cbxAllowanceUnit->currentIndex() == shownUnit_) {
        settings.Allowance = shownAllowance_;
    } else if (amount > 0.0) {
        const double octets =
            amount * static_cast<double>(UnitSize(cbxAllowanceUnit->currentIndex() + 1));
        // The unit's index is one less than its exponent: 2.5 with GB at index 2 gives 2.5 * 2^30
        // = 2684354560. An amount of 0 does not come here and sets no allowance.
        settings.Allowance = static_cast<std::uint64_t>(std::llround(octets));
    }
    // Whoever takes the edit may show something else before it returns.
    const std::string identity = identity_;
    emit SettingsEdited(identity, settings);
}

void TUsageView::ShowStatus(const TUsageStatus& status) {
    const TUsageViewTexts texts;
    QString text;
    switch (status.State) {
    case TRecordingState::Recording:
        // Recording without a notice is the ordinary case and leaves the line empty.
        if (!status.Notice.empty()) {
            text = texts.notice + QString::fromStdString(status.Notice);
        }
        break;
    case TRecordingState::OtherRecords:
        text = texts.otherRecords;
        break;
    case TRecordingState::NotRecorded:
        text = texts.notRecorded + QString::fromStdString(status.Reason);
        break;
    case TRecordingState::ReadOnly:
        text = texts.readOnly + QString::fromStdString(status.Reason);
        break;
    }
    // Text and tip change together, so comparing the text is enough for both.
    if (StatusLine->text() != text) {
        StatusLine->setText(text);
        StatusLine->setToolTip(PlainToolTip(text));
    }
}

void TUsageView::mousePressEvent(QMouseEvent* event) {
    // The same inset as in DrawBars, so that a click is measured against the area the bars are
    // drawn in.
    const QRect bars = DayBarsRect().adjusted(2, 2, -2, -1);
    const QPoint at = event->position().toPoint();
    if (!showing_ || summary_.PeriodDays.empty() || !bars.contains(at)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A click on a day's bar shows that day's hours, when they are kept.
    const auto count = static_cast<int>(summary_.PeriodDays.size());
    // Multiplying before dividing keeps the fraction: with 30 days on 300 pixels, a click 45
    // pixels in gives 45 * 30 / 300 = 4, the fifth day. The clamp keeps the index within the days.
    const int index = std::clamp((at.x() - bars.left()) * count / bars.width(), 0, count - 1);
    const TDay day{std::chrono::sys_days{summary_.Period.First} + std::chrono::days{index}};
    // The period may hold days still to come and days whose hours are no longer kept; a click on
    // those does nothing.
    if (day <= today_ && day >= FirstHoursDay(today_)) {
        // Goes through the date box, so the box shows the day and its dateChanged leads on to
        // PickHoursDay.
        dtpHoursDay->setDate(DateOf(day));
    }
}

// Needs at least one bar, since the largest is read without a check; paintEvent sees to that.
// `darker` is the index of the bar in today's colour, and an index that fits no bar marks none.
void TUsageView::DrawBars(QPainter& painter, const QRect& area,
                          const std::vector<std::uint64_t>& bars, int darker) const {
    const QRect inner = area.adjusted(2, 2, -2, -1);
    // At least 1, so that all zeros do not divide by zero; the heights then come out as 0 and
    // nothing is drawn.
    const std::uint64_t largest =
        std::max<std::uint64_t>(1, *std::max_element(bars.begin(), bars.end()));
    const int count = static_cast<int>(bars.size());
    for (int i = 0; i < count; ++i) {
        // Edges are worked out from the whole width, which spreads the remainder over the bars.
        // With 24 bars on 300 pixels the first starts at 0, the second at 12, the third at 25,
        // each leaving one pixel free before the next.
        const int left = inner.left() + i * inner.width() / count;
        const int right = inner.left() + (i + 1) * inner.width() / count - 1;
        const std::uint64_t value = bars[static_cast<std::size_t>(i)];
        // The largest value fills the height of 41 pixels and half of it gives 21. Values that
        // round to 0 are left out.
        const int height = static_cast<int>(std::lround(
            static_cast<double>(value) / static_cast<double>(largest) * inner.height()));
        if (height > 0) {
            // Bars grow up from the base. bottom() is the last pixel inside, hence the added 1,
            // and a very narrow bar still gets one pixel.
            painter.fillRect(left, inner.bottom() + 1 - height, std::max(1, right - left), height,
                             i == darker ? TodayBarColor : DayBarColor);
        }
    }
}

void TUsageView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Shadow);
    // The background is filled first and the four one-pixel edges go over it. Frames are drawn
    // even when there is nothing to show in them.
    auto frame = [&](const QRect& area) {
        painter.fillRect(area, BarBackgroundColor);
        painter.fillRect(area.left(), area.top(), area.width(), 1, line);
        painter.fillRect(area.left(), area.bottom(), area.width(), 1, line);
        painter.fillRect(area.left(), area.top(), 1, area.height(), line);
        painter.fillRect(area.right(), area.top(), 1, area.height(), line);
    };

    const QRect share = ShareBarRect();
    frame(share);
    if (showing_ && summary_.Level != TAllowanceLevel::None) {
        const QRect inner = share.adjusted(1, 1, -1, -1);
        // Above 100 the bar stays full, while the text of lblShare gives the true percentage.
        const double filled = std::min(summary_.SharePercent, 100.0) / 100.0;
        painter.fillRect(inner.left(), inner.top(),
                         static_cast<int>(std::lround(filled * inner.width())), inner.height(),
                         LevelColor(summary_.Level));
    }

    const QRect days = DayBarsRect();
    const QRect hours = HourBarsRect();
    frame(days);
    frame(hours);
    painter.setPen(palette().color(QPalette::WindowText));
    // Empty after a change of interface until its hours come, and the frame then stays bare.
    if (showing_ && hoursShown_) {
        std::vector<std::uint64_t> bars;
        bars.reserve(hours_.size());
        for (const TUsageTotals& hour : hours_) {
            bars.push_back(hour.Both());
        }
        // No hour is picked out, hence -1.
        DrawBars(painter, hours, bars, -1);
        const QRect hourText(hours.left(), hours.bottom() + 1, hours.width(), DayTextHeight);
        painter.drawText(hourText, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("00"));
        painter.drawText(hourText, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("12"));
        painter.drawText(hourText, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("23"));
    }
    // Leaves before DrawBars, which cannot take an empty list.
    if (!showing_ || summary_.PeriodDays.empty()) {
        return;
    }
    std::vector<std::uint64_t> bars;
    bars.reserve(summary_.PeriodDays.size());
    for (const TUsageTotals& day : summary_.PeriodDays) {
        bars.push_back(day.Both());
    }
    // Days since the period began: from 15 March to 3 April it is 19, the twentieth bar. If today
    // lies outside the period, no bar has that index and none is drawn darker.
    const auto todayIndex =
        (std::chrono::sys_days{today_} - std::chrono::sys_days{summary_.Period.First}).count();
    DrawBars(painter, days, bars, static_cast<int>(todayIndex));
    const QRect dayText(days.left(), days.bottom() + 1, days.width(), DayTextHeight);
    painter.drawText(dayText, Qt::AlignLeft | Qt::AlignVCenter, DayCaption(summary_.Period.First));
    // End is the day after the last one, so a period from 03-15 with End on 04-15 is captioned
    // 04-14 on the right.
    painter.drawText(dayText, Qt::AlignRight | Qt::AlignVCenter,
                     DayCaption(PreviousDay(summary_.Period.End)));
}
