/*
 * Shows one of several pages under a row of tabs and draws the frame around them. Page i in pages_
 * belongs to tab i of the bar, and lookups in both directions rest on that order. A tab chosen by
 * the user comes in through the bar's currentChanged signal, which shows the page and then calls
 * OnChange. Changes made by code set settingPage_ to silence that signal and show the page
 * themselves.
 */
#include "TPageControl.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>

namespace {
// The frame begins where the tabs end; the selected tab overlaps it a little.
constexpr int FrameTop = 21;
constexpr int TabLeft = 2;
} // namespace

TPageControl::TPageControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    bar_->setFocusPolicy(Qt::TabFocus);
    QObject::connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (settingPage_) {
            return;
        }
        ShowPage(index);
        if (OnChange) {
            OnChange(this);
        }
    });
}

void TPageControl::AddPage(TTabSheet* page, const QString& caption) {
    page->setParent(this);
    page->caption_ = caption;
    page->setAccessibleName(caption);
    pages_.push_back(page);
    {
        // The bar makes its first tab current by itself and signals it. The flag keeps that from
        // reaching OnChange, and ShowPage below does the showing.
        const QScopedValueRollback setting(settingPage_, true);
        bar_->addTab(caption);
    }
    ShowPage(bar_->currentIndex());
    PlacePages();
}

void TPageControl::SetPageCaption(TTabSheet* page, const QString& caption) {
    const auto found = std::find(pages_.begin(), pages_.end(), page);
    if (found == pages_.end()) {
        return;
    }
    page->caption_ = caption;
    page->setAccessibleName(caption);
    bar_->setTabText(static_cast<int>(found - pages_.begin()), caption);
    // A new caption changes the bar's width, so it is laid out again.
    PlacePages();
}

TTabSheet* TPageControl::ActivePage() const {
    const int index = bar_->currentIndex();
    // The bar's index is -1 while it has no tabs, which gives null.
    return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[index] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
    const auto found = std::find(pages_.begin(), pages_.end(), page);
    if (found == pages_.end()) {
        return;
    }
    const int index = static_cast<int>(found - pages_.begin());
    {
        const QScopedValueRollback setting(settingPage_, true);
        bar_->setCurrentIndex(index);
    }
    ShowPage(index);
}

QRect TPageControl::PageRect() const {
    // A control smaller than its borders gives an empty rectangle rather than a negative size.
    return QRect(Border, TabRowHeight, std::max(0, width() - 2 * Border),
                 std::max(0, height() - TabRowHeight - Border));
}

void TPageControl::PlacePages() {
    const int barHeight = std::min(bar_->sizeHint().height(), TabRowHeight - 1);
    // The bar's bottom is fixed 2 px below the frame's top, whatever its height: a bar of 20 px
    // starts at 21 + 2 - 20 = 3. Its width is capped at the control's less 2 px on each side, and
    // tabs that do not fit are reached by the scroll buttons.
    bar_->setGeometry(TabLeft, FrameTop + 2 - barHeight,
                      std::min(bar_->sizeHint().width(), width() - 2 * TabLeft), barHeight);
    for (TTabSheet* page : pages_) {
        page->setGeometry(PageRect());
    }
}

void TPageControl::ShowPage(int index) {
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        // An index of -1 matches no page and hides them all.
        pages_[i]->setVisible(i == index);
    }
}

void TPageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlacePages();
}

void TPageControl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, FrameTop, width(), height() - FrameTop);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->size();
    frame.tabBarRect = bar_->geometry();
    // tabRect counts from the bar's corner while the frame is drawn in the control's coordinates,
    // so the rectangle is shifted by the bar's position.
    frame.selectedTabRect = bar_->tabRect(bar_->currentIndex()).translated(bar_->pos());
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}
