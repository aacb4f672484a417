#include "TTabSet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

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
        const int width = fontMetrics().horizontalAdvance(owner_->Caption(index));
        return {width + 2 * (Slant + TextPadding), std::max(1, height() - BottomGap)};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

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

    void paintEvent(QPaintEvent* /*event*/) override {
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

        // Unselected first, so that the selected tab is drawn on top.
        const int selected = owner_->TabIndex();
        for (int i = 0; i < count(); ++i) {
            if (i != selected) {
                PaintTab(painter, i, false);
            }
        }
        if (selected >= 0 && selected < count()) {
            PaintTab(painter, selected, true);
        }
    }

private:
    void PaintTab(QPainter& painter, int index, bool selected) {
        const QRect r = tabRect(index);
        const QColor fill = selected                            ? owner_->SelectedColor
                            : owner_->UnselectedColor.isValid() ? owner_->UnselectedColor
                                                                : palette().color(QPalette::Button);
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

void TTabSet::SyncView() {
    const QSignalBlocker blocker(bar_);
    while (bar_->count() > Count()) {
        bar_->removeTab(bar_->count() - 1);
    }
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
        }
        if (bar_->tabToolTip(i) != tabs_[i].hint) {
            bar_->setTabToolTip(i, tabs_[i].hint);
        }
    }
    if (tabIndex_ >= 0) {
        bar_->setCurrentIndex(tabIndex_);
    }
    bar_->update();
}
