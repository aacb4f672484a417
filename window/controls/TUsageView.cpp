#include "TUsageView.h"

#include "DisplayText.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int Margin = 8;
constexpr int CaptionWidth = 44;
constexpr int FigureWidth = 136;
constexpr int RowHeight = 20;
constexpr int FigureTop = 4;
constexpr int ShareTop = FigureTop + RowHeight * 5 + 4;
constexpr int BarsTop = ShareTop + 22;
constexpr int BarsHeight = 88;
constexpr int DayTextHeight = 14;
constexpr int SettingsTop = BarsTop + BarsHeight + DayTextHeight + 4;
constexpr int StatusTop = SettingsTop + 28;

const char* const RowNames[] = {"Today", "Yesterday", "ThisMonth", "LastMonth"};
const char* const ColumnNames[] = {"In", "Out", "Both"};

std::uint64_t UnitSize(int exponent) {
    return std::uint64_t{1} << (10 * exponent);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

QString DayCaption(TDay day) {
    return QString::asprintf("%02u-%02u", static_cast<unsigned>(day.month()),
                             static_cast<unsigned>(day.day()));
}
} // namespace

TUsageView::TUsageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UsageView"));
    setAccessibleName(QStringLiteral("用量"));
    resize(PageWidth, PageHeight);

    const QString rowCaptions[] = {QStringLiteral("今天"), QStringLiteral("昨天"),
                                   QStringLiteral("本月"), QStringLiteral("上月")};
    const QString columnCaptions[] = {QStringLiteral("下载"), QStringLiteral("上传"),
                                      QStringLiteral("合计")};
    const int figureLeft = Margin + CaptionWidth;
    for (int column = 0; column < ColumnCount; ++column) {
        MakeLabel(this, columnCaptions[column],
                  {figureLeft + column * (FigureWidth + 4), FigureTop, FigureWidth, RowHeight - 2},
                  Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int row = 0; row < RowCount; ++row) {
        const int top = FigureTop + (row + 1) * RowHeight;
        MakeLabel(this, rowCaptions[row], {Margin, top, CaptionWidth, RowHeight - 2});
        for (int column = 0; column < ColumnCount; ++column) {
            QLabel* figure = MakeLabel(
                this, QString(),
                {figureLeft + column * (FigureWidth + 4), top, FigureWidth, RowHeight - 2},
                Qt::AlignRight | Qt::AlignVCenter);
            figure->setObjectName(QString::fromLatin1(RowNames[row]) +
                                  QString::fromLatin1(ColumnNames[column]));
            // Screen readers: "本月 合计".
            figure->setAccessibleName(rowCaptions[row] + QLatin1Char(' ') + columnCaptions[column]);
            Figures[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = figure;
        }
    }

    lblShare = MakeLabel(this, QString(), {Margin, ShareTop, 120, 16});
    lblShare->setObjectName(QStringLiteral("lblShare"));
    lblShare->setAccessibleName(QStringLiteral("限额已用"));

    QLabel* billingCaption =
        MakeLabel(this, QStringLiteral("账单日"), {Margin, SettingsTop, 48, 22});
    spnBillingDay = new QSpinBox(this);
    spnBillingDay->setObjectName(QStringLiteral("spnBillingDay"));
    spnBillingDay->setRange(static_cast<int>(MinBillingDay), static_cast<int>(MaxBillingDay));
    spnBillingDay->setGeometry(Margin + 50, SettingsTop, 56, 22);
    spnBillingDay->setAccessibleName(billingCaption->text());
    billingCaption->setBuddy(spnBillingDay);

    QLabel* allowanceCaption =
        MakeLabel(this, QStringLiteral("每月限额"), {Margin + 126, SettingsTop, 64, 22});
    spnAllowance = new QDoubleSpinBox(this);
    spnAllowance->setObjectName(QStringLiteral("spnAllowance"));
    spnAllowance->setRange(0.0, 1048575.99);
    spnAllowance->setDecimals(2);
    spnAllowance->setSpecialValueText(QStringLiteral("无"));
    spnAllowance->setGeometry(Margin + 192, SettingsTop, 110, 22);
    spnAllowance->setAccessibleName(allowanceCaption->text());
    allowanceCaption->setBuddy(spnAllowance);
    cbxAllowanceUnit = new QComboBox(this);
    cbxAllowanceUnit->setObjectName(QStringLiteral("cbxAllowanceUnit"));
    for (const char* unit : {"KB", "MB", "GB", "TB"}) {
        cbxAllowanceUnit->addItem(QString::fromLatin1(unit));
    }
    cbxAllowanceUnit->setCurrentIndex(2);
    cbxAllowanceUnit->setGeometry(Margin + 306, SettingsTop, 60, 22);
    cbxAllowanceUnit->setAccessibleName(allowanceCaption->text());

    StatusLine = MakeLabel(this, QString(), {Margin, StatusTop, PageWidth - 2 * Margin, 18});
    StatusLine->setObjectName(QStringLiteral("UsageStatus"));
    StatusLine->setAccessibleName(QStringLiteral("用量状态"));
    // The edits inside the spin boxes are read by their boxes' captions.
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(spnBillingDay),
                                  static_cast<QAbstractSpinBox*>(spnAllowance)}) {
        if (auto* edit = box->findChild<QLineEdit*>()) {
            edit->setAccessibleName(box->accessibleName());
        }
    }

    QObject::connect(spnBillingDay, &QSpinBox::valueChanged, this, [this] { EditsMade(); });
    QObject::connect(spnAllowance, &QDoubleSpinBox::editingFinished, this, [this] { EditsMade(); });
    QObject::connect(cbxAllowanceUnit, &QComboBox::currentIndexChanged, this,
                     [this] { EditsMade(); });
    setEnabled(false);
}

QRect TUsageView::ShareBarRect() const {
    return {Margin + 124, ShareTop + 1, PageWidth - 2 * Margin - 124, 14};
}

QRect TUsageView::DayBarsRect() const {
    return {Margin, BarsTop, PageWidth - 2 * Margin, BarsHeight};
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
    return palette().color(QPalette::WindowText);
}

void TUsageView::ShowNothing() {
    identity_.clear();
    showing_ = false;
    setEnabled(false);
    for (auto& row : Figures) {
        for (QLabel* figure : row) {
            figure->clear();
        }
    }
    lblShare->clear();
    StatusLine->clear();
    update();
}

void TUsageView::Show(const std::string& identity, TUsageSummary summary,
                      const TUsageStatus& status, TDay today) {
    if (identity.empty()) {
        ShowNothing();
        return;
    }
    identity_ = identity;
    summary_ = std::move(summary);
    today_ = today;
    showing_ = true;
    setEnabled(true);
    const TNumberSeparators separators = SystemNumberSeparators();
    const TUsageTotals* rows[] = {&summary_.Today, &summary_.Yesterday, &summary_.ThisPeriod,
                                  &summary_.LastPeriod};
    for (int row = 0; row < RowCount; ++row) {
        const std::uint64_t values[] = {rows[row]->In, rows[row]->Out, rows[row]->Both()};
        for (int column = 0; column < ColumnCount; ++column) {
            QLabel* figure =
                Figures[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const QString text =
                QString::fromStdString(FormatByteCount(values[column], separators));
            if (figure->text() != text) {
                figure->setText(text);
            }
        }
    }

    const QColor levelColor = LevelColor(summary_.Level);
    for (QLabel* figure : Figures[ThisMonth]) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, levelColor);
        figure->setPalette(colours);
    }
    QPalette shareColours = palette();
    shareColours.setColor(QPalette::WindowText, levelColor);
    lblShare->setPalette(shareColours);
    lblShare->setText(summary_.Level == TAllowanceLevel::None
                          ? QStringLiteral("未设限额")
                          : QStringLiteral("已用 %1%")
                                .arg(QLocale::system().toString(summary_.SharePercent, 'f', 1)));
    ShowSettings(summary_.Settings);
    ShowStatus(status);
    update();
}

void TUsageView::ShowSettings(const TInterfaceSettings& settings) {
    loading_ = true;
    spnBillingDay->setValue(static_cast<int>(settings.BillingDay));
    if (!spnAllowance->hasFocus()) {
        if (settings.Allowance) {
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
    if (amount == shownAmount_ && cbxAllowanceUnit->currentIndex() == shownUnit_) {
        settings.Allowance = shownAllowance_;
    } else if (amount > 0.0) {
        const double octets =
            amount * static_cast<double>(UnitSize(cbxAllowanceUnit->currentIndex() + 1));
        settings.Allowance = static_cast<std::uint64_t>(std::llround(octets));
    }
    // Whoever takes the edit may show something else before it returns.
    const std::string identity = identity_;
    emit SettingsEdited(identity, settings);
}

void TUsageView::ShowStatus(const TUsageStatus& status) {
    QString text;
    switch (status.State) {
    case TRecordingState::Recording:
        if (!status.Notice.empty()) {
            text = QStringLiteral("注意：") + QString::fromStdString(status.Notice);
        }
        break;
    case TRecordingState::OtherRecords:
        text = QStringLiteral("另一个窗口正在记录用量，这里只显示已保存的数据");
        break;
    case TRecordingState::NotRecorded:
        text = QStringLiteral("用量未被记录：") + QString::fromStdString(status.Reason);
        break;
    case TRecordingState::ReadOnly:
        text = QStringLiteral("只读，用量未被记录：") + QString::fromStdString(status.Reason);
        break;
    }
    if (StatusLine->text() != text) {
        StatusLine->setText(text);
        StatusLine->setToolTip(PlainToolTip(text));
    }
}

void TUsageView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Shadow);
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
        const double filled = std::min(summary_.SharePercent, 100.0) / 100.0;
        painter.fillRect(inner.left(), inner.top(),
                         static_cast<int>(std::lround(filled * inner.width())), inner.height(),
                         LevelColor(summary_.Level));
    }

    const QRect bars = DayBarsRect();
    frame(bars);
    if (!showing_ || summary_.PeriodDays.empty()) {
        return;
    }
    const QRect inner = bars.adjusted(2, 2, -2, -1);
    std::uint64_t largest = 1;
    for (const TUsageTotals& day : summary_.PeriodDays) {
        largest = std::max(largest, day.Both());
    }
    const int count = static_cast<int>(summary_.PeriodDays.size());
    const auto todayIndex =
        (std::chrono::sys_days{today_} - std::chrono::sys_days{summary_.Period.First}).count();
    for (int i = 0; i < count; ++i) {
        const int left = inner.left() + i * inner.width() / count;
        const int right = inner.left() + (i + 1) * inner.width() / count - 1;
        const std::uint64_t both = summary_.PeriodDays[static_cast<std::size_t>(i)].Both();
        const int height = static_cast<int>(
            std::lround(static_cast<double>(both) / static_cast<double>(largest) * inner.height()));
        if (height > 0) {
            painter.fillRect(left, inner.bottom() + 1 - height, std::max(1, right - left), height,
                             i == todayIndex ? TodayBarColor : DayBarColor);
        }
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect dayText(bars.left(), bars.bottom() + 1, bars.width(), DayTextHeight);
    painter.drawText(dayText, Qt::AlignLeft | Qt::AlignVCenter, DayCaption(summary_.Period.First));
    painter.drawText(dayText, Qt::AlignRight | Qt::AlignVCenter,
                     DayCaption(PreviousDay(summary_.Period.End)));
}
