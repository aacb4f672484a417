#include "TTabSet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
// How far the sides of a tab lean in towards its bottom edge.
constexpr int Slant = 4;
constexpr int TextPadding = 5;
// Room left below the hanging tabs.
constexpr int BottomGap = 3;
} // namespace

// Draws the tabs of its strip and hands every click to it. QTabBar keeps a
// current index of its own that cannot express "no selection"; it is used
// only to scroll the selected tab into view, never to draw or to decide.
class TTabSetView : public QTabBar {
public:
    explicit TTabSetView(TTabSet* owner) : QTabBar(owner), owner_(owner) {
        setShape(QTabBar::TriangularSouth);
        setFocusPolicy(Qt::NoFocus);
        setUsesScrollButtons(true);
        setExpanding(false);
        setDrawBase(false);
        setElideMode(Qt::ElideNone);
        setMovable(false);
        setTabsClosable(false);
        for (QToolButton* button : findChildren<QToolButton*>()) {
            button->setFocusPolicy(Qt::NoFocus);
        }
    }

protected:
    QSize tabSizeHint(int index) const override {
        return {CaptionWidth(index) + 2 * (Slant + TextPadding), std::max(1, height() - BottomGap)};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            widths_.clear();
        }
        QTabBar::changeEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            const int index = tabAt(event->position().toPoint());
            if (index >= 0 && index != owner_->TabIndex()) {
                owner_->SetTabIndex(index);
            }
        }
        event->accept();
    }
    // QTabBar would select on release, on drag and on double click.
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    // QTabBar steps its current tab on the wheel and on arrow keys.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QColor face = palette().color(QPalette::Button);
        painter.fillRect(rect(), face);

        int clipRight = width();
        for (const QToolButton* button : findChildren<QToolButton*>()) {
            if (button->isVisible()) {
                clipRight = std::min(clipRight, button->x());
            }
        }
        painter.setClipRect(0, 0, clipRight, height());
        // Only the tabs in sight: with a thousand tabs, drawing every one
        // clipped away costs more than the rest of the window together.
        const QRect shown = QRect(0, 0, clipRight, height()).intersected(event->rect());

        // Unselected first, so that the selected tab is drawn on top.
        const int selected = owner_->TabIndex();
        for (int i = 0; i < count(); ++i) {
            if (i != selected && tabRect(i).adjusted(-1, 0, 1, 0).intersects(shown)) {
                PaintTab(painter, i, false);
            }
        }
        if (selected >= 0 && selected < count()) {
            PaintTab(painter, selected, true);
        }
    }

private:
    // Every layout asks every tab for its size; shaping thousands of
    // captions each time would make appending tabs quadratic in text work.
    int CaptionWidth(int index) const {
        // While tabs are removed from the end, the view briefly has more
        // tabs than the list; those have no caption.
        if (index < 0 || index >= owner_->Count()) {
            return 0;
        }
        const QString& caption = owner_->tabs_[static_cast<std::size_t>(index)].caption;
        if (static_cast<std::size_t>(index) >= widths_.size()) {
            widths_.resize(static_cast<std::size_t>(index) + 1, {QString(), -1});
        }
        auto& [measured, width] = widths_[static_cast<std::size_t>(index)];
        // Mostly the very string the list holds, shared: no need to compare.
        if (measured.constData() != caption.constData() || measured.size() != caption.size()) {
            if (measured != caption) {
                width = -1;
            }
            measured = caption;
        }
        if (width < 0) {
            width = fontMetrics().horizontalAdvance(caption);
        }
        return width;
    }

    void PaintTab(QPainter& painter, int index, bool selected) {
        const QRect r = tabRect(index);
        const QColor fill = selected ? owner_->SelectedColor : palette().color(QPalette::Button);
        const QPointF topLeft(r.left() + 0.5, r.top());
        const QPointF topRight(r.right() + 0.5, r.top());
        const QPointF bottomLeft(r.left() + Slant + 0.5, r.bottom() + 0.5);
        const QPointF bottomRight(r.right() - Slant + 0.5, r.bottom() + 0.5);

        QPainterPath outline(topLeft);
        outline.lineTo(bottomLeft);
        outline.lineTo(bottomRight);
        outline.lineTo(topRight);

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(outline, fill);
        // The top stays open: the tab hangs from the strip's top edge.
        painter.setPen(QPen(palette().color(QPalette::Shadow), 1.0));
        painter.drawPath(outline);
        painter.restore();

        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, owner_->Caption(index));
    }

    TTabSet* owner_;
    mutable std::vector<std::pair<QString, int>> widths_;
};

TTabSet::TTabSet(QWidget* parent) : QWidget(parent), bar_(new TTabSetView(this)) {
    setFocusPolicy(Qt::NoFocus);
    bar_->setGeometry(rect());
}

int TTabSet::Count() const {
    return static_cast<int>(tabs_.size());
}

QString TTabSet::Caption(int index) const {
    return index >= 0 && index < Count() ? tabs_[index].caption : QString();
}

TTraffic* TTabSet::Object(int index) const {
    return index >= 0 && index < Count() ? tabs_[index].object : nullptr;
}

void TTabSet::Add(const QString& caption, TTraffic* object) {
    tabs_.push_back({caption, object, {}});
    SyncView();
}

void TTabSet::SetCaption(int index, const QString& caption) {
    if (index >= 0 && index < Count() && tabs_[index].caption != caption) {
        tabs_[index].caption = caption;
        SyncView();
    }
}

void TTabSet::SetTabHint(int index, const QString& hint) {
    if (index >= 0 && index < Count()) {
        tabs_[index].hint = hint;
        SyncView();
    }
}

QString TTabSet::TabHint(int index) const {
    return index >= 0 && index < Count() ? tabs_[index].hint : QString();
}

void TTabSet::Delete(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    tabs_.erase(tabs_.begin() + index);
    if (tabIndex_ >= Count()) {
        tabIndex_ = Count() - 1;
    }
    SyncView();
}

void TTabSet::Clear() {
    tabs_.clear();
    tabIndex_ = -1;
    SyncView();
}

int TTabSet::TabIndex() const {
    return tabIndex_;
}

void TTabSet::SetTabIndex(int index) {
    if (index == tabIndex_ || index < -1 || index >= Count()) {
        return;
    }
    bool allowChange = true;
    if (OnChange) {
        OnChange(this, index, allowChange);
    }
    // The handler may have deleted tabs; never point past the list.
    if (!allowChange || index >= Count()) {
        return;
    }
    tabIndex_ = index;
    SyncView();
}

void TTabSet::SelectPrevious() {
    if (Count() < 2) {
        return;
    }
    SetTabIndex(tabIndex_ > 0 ? tabIndex_ - 1 : Count() - 1);
}

QTabBar* TTabSet::TabBar() const {
    return bar_;
}

void TTabSet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    bar_->setGeometry(rect());
}

void TTabSet::BeginUpdate() {
    ++updates_;
}

void TTabSet::EndUpdate() {
    if (updates_ > 0 && --updates_ == 0 && viewBehind_) {
        SyncView();
    }
}

void TTabSet::SyncView() {
    if (updates_ > 0) {
        viewBehind_ = true;
        return;
    }
    viewBehind_ = false;
    const QSignalBlocker blocker(bar_);
    // QTabBar lays out all its tabs again for every tab added, shown or not
    // (insertTab looks for the tab under the mouse). Many tabs go in hidden,
    // so that each of those layouts skips them, and come out together: one
    // real layout instead of one per tab. A hidden bar also removes tabs
    // without laying out the rest each time.
    const bool many = std::abs(bar_->count() - Count()) > 1;
    const bool hideBar = many && bar_->isVisible();
    if (hideBar) {
        bar_->hide();
    }
    while (bar_->count() > Count()) {
        bar_->removeTab(bar_->count() - 1);
    }
    const int kept = bar_->count();
    for (int i = 0; i < Count(); ++i) {
        // The view must not turn an "&" of a caption into a shortcut that
        // selects behind the strip's back.
        QString text = tabs_[i].caption;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (i < bar_->count()) {
            if (bar_->tabText(i) != text) {
                bar_->setTabText(i, text);
            }
        } else {
            bar_->addTab(text);
            if (many) {
                bar_->setTabVisible(i, false);
            }
        }
        if (bar_->tabToolTip(i) != tabs_[i].hint) {
            bar_->setTabToolTip(i, tabs_[i].hint);
        }
    }
    if (many) {
        for (int i = kept; i < Count(); ++i) {
            bar_->setTabVisible(i, true);
        }
    }
    if (hideBar) {
        bar_->show();
    }
    if (tabIndex_ >= 0) {
        bar_->setCurrentIndex(tabIndex_);
    }
    bar_->update();
}
