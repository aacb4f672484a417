// A strip of sheet tabs hanging from its top edge, each a caption and an
// associated record. The strip lays its tabs out itself, from the tabs' own
// widths, so that nothing it does costs more than the tabs in sight: a
// caption is measured when its tab first comes into sight or is asked about,
// and appending a tab to thousands costs the same as appending it to a few.
//
// Selection rules the window relies on:
//  1. Add appends a tab; TabIndex and notifications are untouched.
//  2. SetTabIndex to the present index does nothing.
//  3. SetTabIndex to another index (-1 .. Count()-1) first calls OnChange with
//     the new index and AllowChange true, while TabIndex still holds the old
//     one; the selection moves only if AllowChange is still true afterwards.
//     An index outside that range is ignored.
//  4. A left click on a tab other than the selected one sets TabIndex by
//     rule 3. No other button, the wheel or a key moves the selection.
//  5. Clear empties the list and sets TabIndex to -1 without a notification.
//  6. Delete keeps TabIndex while it is still valid, else moves it to the last
//     index (-1 when empty), without a notification.
//  7. SelectPrevious does nothing with fewer than two tabs; otherwise it sets
//     TabIndex to one less, wrapping to the last tab, by rule 3.
// The strip holds the objects of its tabs without owning them: it frees none,
// not even on Delete or Clear. It never takes the keyboard focus.
//
// Scrolling: FirstIndex is the first tab in sight, at the left edge, and the
// others follow it. When the tabs do not all fit, a pair of arrows at the
// right end steps FirstIndex by one tab. A new selection, deleted tabs,
// changed captions, font or size bring the selected tab into view; appended
// tabs leave the view where it is.
//
// Context menu: a right click raises Qt's context-menu request (the
// contextMenuPolicy decides what follows) at the point clicked, a request
// from the keyboard at the selected tab; TabAt tells the tab under the point.
// Neither changes the selection.
//
// Screen readers see a page tab list whose children are the tabs (named by
// their captions, described by their hints), then the two arrows.
#pragma once

#include "WindowColours.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QToolButton;
class TTraffic;

class TTabSet : public QWidget {
    Q_OBJECT

public:
    using TTabChangeEvent = std::function<void(QObject* Sender, int NewTab, bool& AllowChange)>;

    explicit TTabSet(QWidget* parent = nullptr);

    int Count() const;
    QString Caption(int index) const;
    // Captions follow the interface's address; the tabs after it move along.
    void SetCaption(int index, const QString& caption);
    TTraffic* Object(int index) const;

    void Add(const QString& caption, TTraffic* object);
    // The tab's tool tip, which screen readers also read as its description;
    // it travels with the tab when others are deleted.
    void SetTabHint(int index, const QString& hint);
    QString TabHint(int index) const;
    void Delete(int index);
    void Clear();

    // Between BeginUpdate and the matching EndUpdate the list changes (and
    // notifies) as usual, but the strip neither scrolls nor repaints; both
    // happen once, at the end. Updates nest.
    void BeginUpdate();
    void EndUpdate();

    int TabIndex() const;
    void SetTabIndex(int index);
    void SelectPrevious();

    TTabChangeEvent OnChange;

    // Background of the selected tab; the others take the palette's button
    // face.
    QColor SelectedColor = clGreen;

    // Where tab `index` is drawn, in the strip's coordinates; a tab scrolled
    // out of sight lies left of 0 or beyond TabsRight(). Empty for an index
    // outside the list. Costs the tabs between it and FirstIndex().
    QRect TabRect(int index) const;
    // The tab drawn at `point` (strip coordinates), or -1 where there is
    // none: beside the last tab, below the tabs, or under the arrows.
    int TabAt(const QPoint& point) const;
    int FirstIndex() const;
    // The right end of the room for tabs: the arrows' left edge while they
    // are shown, else the strip's width.
    int TabsRight() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TTabAccessible;
    friend class TTabSetAccessible;

    struct Tab {
        QString caption;
        TTraffic* object;
        QString hint;
        // Caption width in the present font; -1 until measured.
        mutable int captionWidth = -1;
    };

    int TabWidth(int index) const;
    int TabHeight() const;
    // Whether tab `index` is wholly within the first `room` pixels; measures
    // no more tabs than fit.
    bool InSightUpTo(int index, int room) const;
    // Whether the tabs from `from` to the last fit into `room` pixels; looks
    // at no more tabs than fit.
    bool FitsFrom(int from, int room) const;
    // The largest FirstIndex that still leaves no room unused at the right.
    int LastFirstIndex(int room) const;
    // Recomputes the scroll position and the arrows, optionally bringing the
    // selected tab into view, and repaints; inside an update it only notes
    // that this is due.
    void Relayout(bool showSelected);
    void ScrollBy(int tabs);
    void PaintTab(QPainter& painter, int index, const QRect& r, bool selected) const;

    std::vector<Tab> tabs_;
    int tabIndex_ = -1;
    int firstIndex_ = 0;
    int updates_ = 0;
    bool relayoutDue_ = false;
    bool showSelectedDue_ = false;
    bool arrowsShown_ = false;
    QToolButton* scrollLeft_;
    QToolButton* scrollRight_;
};

// BeginUpdate for a scope, and the matching EndUpdate also when the scope is
// left by an exception.
class TTabStripUpdate {
public:
    explicit TTabStripUpdate(TTabSet& tabs) : tabs_(tabs) { tabs_.BeginUpdate(); }
    ~TTabStripUpdate() { tabs_.EndUpdate(); }
    TTabStripUpdate(const TTabStripUpdate&) = delete;
    TTabStripUpdate& operator=(const TTabStripUpdate&) = delete;

private:
    TTabSet& tabs_;
};
