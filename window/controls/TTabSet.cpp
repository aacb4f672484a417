/*
 * Lays out, scrolls and paints a row of tabs that are plain records rather than widgets, and
 * presents them to screen readers. Changes to the list, selection, size or font end in Relayout,
 * which settles firstIndex_ and the arrows and asks for a repaint; painting and hit testing then
 * walk the tabs from firstIndex_ on. Caption widths are measured on demand and cached in each
 * record, so whatever alters a caption or the font must reset them. Two accessibility classes at
 * the top read the same state through friendship and select tabs through SetTabIndex.
 */
#include "TTabSet.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <unordered_map>

namespace {
// How far the sides of a tab lean in towards its bottom edge.
constexpr int Slant = 4;
constexpr int TextPadding = 5;
// Room left below the hanging tabs.
constexpr int BottomGap = 3;
} // namespace

// ---- Accessibility ------------------------------------------------------------

// One tab as a screen reader sees it. Tabs are no widgets; this stands for
// the tab at an index for as long as the index exists.
class TTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TTabAccessible(TTabSet* strip, int index) : strip_(strip), index_(index) {}

    // Validity depends on the index alone, not on a particular tab: after tab 1 of four is
    // deleted, the interface for index 2 describes the tab that was at 3, and the one for index 3
    // is invalid.
    bool isValid() const override { return strip_ && index_ < strip_->Count(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(strip_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name:
            return strip_->Caption(index_);
        case QAccessible::Description:
            return strip_->TabHint(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = index_ == strip_->TabIndex();
        // A tab cut off at the right end counts as offscreen too, since InSightUpTo asks for the
        // whole tab.
        state.offscreen = !strip_->InSightUpTo(index_, strip_->TabsRight());
        state.invisible = !strip_->isVisible();
        return state;
    }
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect r = strip_->TabRect(index_);
        return r.translated(strip_->mapToGlobal(QPoint(0, 0)));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (isValid() && action == pressAction()) {
            // Goes the same way as a click, so OnChange is called and may refuse the change.
            strip_->SetTabIndex(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Index() const { return index_; }
    const TTabSet* Strip() const { return strip_.data(); }

private:
    QPointer<TTabSet> strip_;
    int index_;
};

// The strip as a page tab list: its tabs, then the two arrows. Tab
// interfaces are made when first asked for and kept by index.
class TTabSetAccessible : public QAccessibleWidget {
public:
    explicit TTabSetAccessible(TTabSet* strip)
        : QAccessibleWidget(strip, QAccessible::PageTabList) {}
    // The tab interfaces have no QObject whose destruction would make Qt drop them, so they are
    // deleted here by the ids they were registered under.
    ~TTabSetAccessible() override {
        for (const auto& [index, id] : tabs_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The arrows count even while hidden, which keeps the numbering simple: with three tabs,
    // children 0 to 2 are tabs, 3 is the left arrow and 4 the right.
    int childCount() const override { return Strip()->Count() + 2; }
    QAccessibleInterface* child(int index) const override {
        const TTabSet* strip = Strip();
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        if (index >= strip->Count()) {
            const bool left = index == strip->Count();
            return QAccessible::queryAccessibleInterface(left ? strip->scrollLeft_
                                                              : strip->scrollRight_);
        }
        const auto found = tabs_.find(index);
        if (found != tabs_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        // Registering hands the interface to Qt's accessibility cache, and the id kept here finds
        // it again. Entries stay when tabs are deleted and serve again once their index exists
        // anew.
        auto* tab = new TTabAccessible(const_cast<TTabSet*>(strip), index);
        tabs_.emplace(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const TTabSet* strip = Strip();
        if (child == nullptr) {
            return -1;
        }
        // A tab interface returns a null object and the arrows are never null, so a tab cannot be
        // mistaken for an arrow here.
        if (child->object() == strip->scrollLeft_) {
            return strip->Count();
        }
        if (child->object() == strip->scrollRight_) {
            return strip->Count() + 1;
        }
        const auto* tab = dynamic_cast<const TTabAccessible*>(child);
        // An interface belonging to another strip, or to an index that no longer exists, is not a
        // child of this one.
        if (tab != nullptr && tab->Strip() == strip && tab->isValid()) {
            return tab->Index();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const TTabSet* strip = Strip();
        const QPoint local = strip->mapFromGlobal(QPoint(x, y));
        const int index = strip->TabAt(local);
        if (index >= 0) {
            return child(index);
        }
        for (const QToolButton* arrow : {strip->scrollLeft_, strip->scrollRight_}) {
            if (arrow->isVisible() && arrow->geometry().contains(local)) {
                return QAccessible::queryAccessibleInterface(const_cast<QToolButton*>(arrow));
            }
        }
        return nullptr;
    }

private:
    const TTabSet* Strip() const { return static_cast<const TTabSet*>(widget()); }

    // Mutable because child() is const yet creates interfaces on demand.
    mutable std::unordered_map<int, QAccessible::Id> tabs_;
};

namespace {

QAccessibleInterface* AccessibleTabSet(const QString& /*className*/, QObject* object) {
    if (auto* strip = dynamic_cast<TTabSet*>(object)) {
        return new TTabSetAccessible(strip);
    }
    // Null tells Qt that this factory does not handle the object, so that it tries others.
    return nullptr;
}

} // namespace

// ---- The strip ----------------------------------------------------------------

TTabSet::TTabSet(QWidget* parent)
    : QWidget(parent), scrollLeft_(new QToolButton(this)), scrollRight_(new QToolButton(this)) {
    // The initialiser of a static local runs once, so the factory is installed with the first
    // strip and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(AccessibleTabSet);
        return true;
    }();
    (void)accessible;

    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted here; nothing behind needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const struct {
        QToolButton* button;
        Qt::ArrowType arrow;
        const char* name;
        int step;
    } arrows[] = {
        {scrollLeft_, Qt::LeftArrow, "Scroll Left", -1},
        {scrollRight_, Qt::RightArrow, "Scroll Right", 1},
    };
    for (const auto& arrow : arrows) {
        arrow.button->setArrowType(arrow.arrow);
        arrow.button->setAutoRepeat(true);
        arrow.button->setFocusPolicy(Qt::NoFocus);
        // Qt's own words, in the user's language where Qt has them.
        arrow.button->setAccessibleName(QCoreApplication::translate("QTabBar", arrow.name));
        // Relayout shows the arrows once the tabs overflow.
        arrow.button->hide();
        const int step = arrow.step;
        QObject::connect(arrow.button, &QToolButton::clicked, this,
                         [this, step] { ScrollBy(step); });
    }
}

int TTabSet::Count() const {
    return static_cast<int>(tabs_.size());
}

QString TTabSet::Caption(int index) const {
    return index >= 0 && index < Count() ? tabs_[index].caption : QString();
}

void TTabSet::SetCaption(int index, const QString& caption) {
    if (index < 0 || index >= Count() || tabs_[index].caption == caption) {
        return;
    }
    // Must be asked before the caption changes, as the answer depends on the old widths. A
    // selected tab that had been scrolled out of sight is thus not pulled back by a mere caption
    // change; with no selection the result is false.
    const bool selectedInSight = InSightUpTo(tabIndex_, TabsRight());
    tabs_[index].caption = caption;
    tabs_[index].captionWidth = -1;
    Relayout(selectedInSight);
}

TTraffic* TTabSet::Object(int index) const {
    return index >= 0 && index < Count() ? tabs_[index].object : nullptr;
}

void TTabSet::Add(const QString& caption, TTraffic* object) {
    tabs_.push_back({caption, object, {}});
    Relayout(false);
}

void TTabSet::SetTabHint(int index, const QString& hint) {
    if (index >= 0 && index < Count()) {
        tabs_[index].hint = hint;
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
    // The index stays the same number while it is valid, so deleting a tab before the selected one
    // makes the following tab the selected one. With three tabs and index 2, any deletion moves it
    // to 1.
    if (tabIndex_ >= Count()) {
        tabIndex_ = Count() - 1;
    }
    // The tabs in sight stay in sight.
    if (index < firstIndex_) {
        // With firstIndex_ 5, deleting tab 2 shifts the first visible tab to position 4, so the
        // index follows it.
        --firstIndex_;
    }
    firstIndex_ = std::min(firstIndex_, std::max(0, Count() - 1));
    Relayout(true);
}

void TTabSet::Clear() {
    tabs_.clear();
    tabIndex_ = -1;
    firstIndex_ = 0;
    Relayout(false);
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
        // The handler gets allowChange by reference, and whatever it does to the list happens
        // before the range is checked again below.
        OnChange(this, index, allowChange);
    }
    // The handler may have deleted tabs; never point past the list.
    if (!allowChange || index >= Count()) {
        return;
    }
    tabIndex_ = index;
    Relayout(true);
    if (QAccessible::isActive()) {
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(tabIndex_);
        QAccessible::updateAccessibility(&selection);
    }
}

void TTabSet::SelectPrevious() {
    if (Count() < 2) {
        return;
    }
    // Both 0 and -1 lead to the last tab, so with no selection this picks the last one.
    SetTabIndex(tabIndex_ > 0 ? tabIndex_ - 1 : Count() - 1);
}

void TTabSet::BeginUpdate() {
    ++updates_;
}

void TTabSet::EndUpdate() {
    // A surplus call is ignored rather than driving the count below zero, and without a pending
    // change nothing is laid out.
    if (updates_ > 0 && --updates_ == 0 && relayoutDue_) {
        Relayout(showSelectedDue_);
    }
}

int TTabSet::FirstIndex() const {
    return firstIndex_;
}

int TTabSet::TabsRight() const {
    // Reads the flag and geometry set by the last Relayout. The flag holds while the strip itself
    // is hidden, when isVisible() on the arrows would be false.
    return arrowsShown_ ? scrollLeft_->x() : width();
}

QRect TTabSet::TabRect(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    int left = 0;
    for (int i = firstIndex_; i < index; ++i) {
        left += TabWidth(i);
    }
    // Tabs scrolled out on the left get negative positions: with widths of 50 and firstIndex_ 2,
    // tab 0 starts at -100. At most one of the two loops runs.
    for (int i = index; i < firstIndex_; ++i) {
        left -= TabWidth(i);
    }
    return {left, 0, TabWidth(index), TabHeight()};
}

int TTabSet::TabAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= TabsRight() || point.y() < 0 || point.y() >= TabHeight()) {
        return -1;
    }
    int right = 0;
    for (int i = firstIndex_; i < Count(); ++i) {
        // The right bound is exclusive: with widths of 50, x = 49 hits the first tab in sight and
        // x = 50 the next. The slanted corners count as part of the tab's rectangle.
        right += TabWidth(i);
        if (point.x() < right) {
            return i;
        }
    }
    return -1;
}

int TTabSet::TabWidth(int index) const {
    const Tab& tab = tabs_[static_cast<std::size_t>(index)];
    // The cached width is mutable so that const callers such as painting and hit testing can fill
    // it.
    if (tab.captionWidth < 0) {
        tab.captionWidth = fontMetrics().horizontalAdvance(tab.caption);
    }
    // Slant and padding apply on both sides, so a caption of 40 pixels gives a tab of 40 + 2 * (4
    // + 5) = 58.
    return tab.captionWidth + 2 * (Slant + TextPadding);
}

int TTabSet::TabHeight() const {
    return std::max(1, height() - BottomGap);
}

bool TTabSet::InSightUpTo(int index, int room) const {
    if (index < firstIndex_) {
        return false;
    }
    int used = 0;
    for (int i = firstIndex_; i <= index; ++i) {
        used += TabWidth(i);
        // Stopping at the first tab that does not fit keeps a far-off index from measuring all the
        // tabs before it.
        if (used > room) {
            return false;
        }
    }
    return true;
}

bool TTabSet::FitsFrom(int from, int room) const {
    int used = 0;
    for (int i = from; i < Count(); ++i) {
        used += TabWidth(i);
        if (used > room) {
            return false;
        }
    }
    return true;
}

int TTabSet::LastFirstIndex(int room) const {
    int first = Count() - 1;
    if (first <= 0) {
        return 0;
    }
    int used = TabWidth(first);
    // Walks back from the last tab while the previous one still fits. With ten tabs of 50 and room
    // for 170, tabs 9, 8 and 7 use 150 and a fourth would need 200, so the result is 7. A last tab
    // wider than the room still yields its own index.
    while (first > 0 && used + TabWidth(first - 1) <= room) {
        used += TabWidth(--first);
    }
    return first;
}

void TTabSet::Relayout(bool showSelected) {
    if (updates_ > 0) {
        relayoutDue_ = true;
        // Requests are merged: if one of them wanted the selected tab in view, the single layout
        // at the end brings it there.
        showSelectedDue_ = showSelectedDue_ || showSelected;
        return;
    }
    relayoutDue_ = false;
    showSelectedDue_ = false;

    const int arrowWidth = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBar_ScrollButtonOverlap, nullptr, this);
    // Tested against the full width, because the arrows take room only if the tabs overflow
    // without them.
    const bool overflow = !FitsFrom(0, width());
    // Equals the left arrow's x set below, so this room and TabsRight() agree afterwards. With
    // width 200, arrows of 16 and no overlap it is 168.
    const int room = overflow ? width() - 2 * arrowWidth + overlap : width();
    int lastFirst = 0;
    if (!overflow) {
        firstIndex_ = 0;
    } else {
        if (showSelected && tabIndex_ >= 0) {
            // A tab hidden on the left becomes the first in sight; one cut off or hidden on the
            // right is handled by the other branch, and one already in sight moves nothing.
            if (tabIndex_ < firstIndex_) {
                firstIndex_ = tabIndex_;
            } else if (!InSightUpTo(tabIndex_, room)) {
                // Right-aligned: as many tabs before it as fit.
                int first = tabIndex_;
                int used = TabWidth(first);
                // For tab 6 with widths of 50 and room for 170, tabs 6, 5 and 4 fit, so the view
                // starts at 4.
                while (first > 0 && used + TabWidth(first - 1) <= room) {
                    used += TabWidth(--first);
                }
                firstIndex_ = first;
            }
        }
        lastFirst = LastFirstIndex(room);
        // Closes a gap at the right end, such as after deletions. This cannot push the selected
        // tab out of sight: if the view moves back to lastFirst, the tabs from there to the end
        // all fit.
        firstIndex_ = std::min(firstIndex_, lastFirst);
    }

    arrowsShown_ = overflow;
    scrollLeft_->setGeometry(width() - 2 * arrowWidth + overlap, 0, arrowWidth, height());
    scrollRight_->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
    scrollLeft_->setEnabled(firstIndex_ > 0);
    scrollRight_->setEnabled(firstIndex_ < lastFirst);
    scrollLeft_->setVisible(overflow);
    scrollRight_->setVisible(overflow);
    update();
}

void TTabSet::ScrollBy(int tabs) {
    firstIndex_ = std::clamp(firstIndex_ + tabs, 0, std::max(0, Count() - 1));
    // Passing false matters, since true would scroll straight back to the selected tab. Relayout
    // also lowers the index when the step went past the last useful position.
    Relayout(false);
}

bool TTabSet::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = TabAt(help->pos());
        if (index >= 0 && !tabs_[index].hint.isEmpty()) {
            QToolTip::showText(help->globalPos(), tabs_[index].hint, this, TabRect(index));
        } else {
            QToolTip::hideText();
            // Ignoring the event lets the tool tip request pass on to the parent.
            event->ignore();
        }
        return true;
    }
    case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // Mouse requests already carry the point clicked and go on unchanged to QWidget::event
        // below.
        if (request->reason() != QContextMenuEvent::Keyboard) {
            break;
        }
        // From the keyboard the request is about the selected tab; with none,
        // about no tab (a point below the tabs).
        if (tabIndex_ >= 0) {
            // The tab may have been scrolled away, and its centre, taken next, should lie within
            // view.
            Relayout(true);
        }
        const QPoint at =
            tabIndex_ >= 0 ? TabRect(tabIndex_).center() : QPoint(0, std::max(0, height() - 1));
        QContextMenuEvent atTab(QContextMenuEvent::Keyboard, at, mapToGlobal(at),
                                request->modifiers());
        // The base class is called directly, as sending the new event through this override would
        // enter the same branch again. Its accepted state is copied back so that the sender of the
        // original event sees the outcome.
        const bool handled = QWidget::event(&atTab);
        event->setAccepted(atTab.isAccepted());
        return handled;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void TTabSet::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Button));
    // Leaves out the area of the arrows, so a partly fitting last tab is cut off at the left
    // arrow.
    const QRect shown = QRect(0, 0, TabsRight(), height()).intersected(event->rect());
    if (shown.isEmpty()) {
        return;
    }
    painter.setClipRect(shown);
    // Unselected first, so that the selected tab is drawn on top.
    QRect selected;
    int left = 0;
    // Starts at the first tab in sight and stops past the damaged area, so tabs out of view are
    // neither measured nor drawn.
    for (int i = firstIndex_; i < Count() && left <= shown.right(); ++i) {
        const QRect r(left, 0, TabWidth(i), TabHeight());
        if (i == tabIndex_) {
            selected = r;
        } else if (r.adjusted(-1, 0, 1, 0).intersects(shown)) {
            // The test above widens the tab by a pixel on each side because its antialiased
            // outline can touch the neighbouring column.
            PaintTab(painter, i, r, false);
        }
        left += r.width();
    }
    if (!selected.isNull()) {
        PaintTab(painter, tabIndex_, selected, true);
    }
}

void TTabSet::PaintTab(QPainter& painter, int index, const QRect& r, bool selected) const {
    const QColor fill = selected ? SelectedColor : palette().color(QPalette::Button);
    // The half pixels put the one-pixel outline on pixel centres. A tab of width 58 at 0 runs from
    // 0.5 to 57.5 at the top and from 4.5 to 53.5 at the bottom.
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
    // Ends antialiasing and drops the outline pen before the caption is drawn.
    painter.restore();

    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabs_[index].caption);
}

void TTabSet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout(true);
}

void TTabSet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        for (const Tab& tab : tabs_) {
            // Widths measured in the old font are void; they are measured again as the layout
            // needs them.
            tab.captionWidth = -1;
        }
        Relayout(true);
    }
}

void TTabSet::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = TabAt(event->position().toPoint());
        if (index >= 0 && index != tabIndex_) {
            SetTabIndex(index);
        }
    }
    // Presses of other buttons, and those beside the tabs, are accepted too, so they do not reach
    // the parent.
    event->accept();
}

void TTabSet::wheelEvent(QWheelEvent* event) {
    // Ignored so that the parent gets the wheel event.
    event->ignore();
}
