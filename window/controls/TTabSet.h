// A strip of sheet tabs hanging from its top edge, each a caption and an
// associated record, drawn by a QTabBar (TriangularSouth) that is only a view
// of the list kept here.
//
// Selection rules the window relies on:
//  1. Add appends a tab; TabIndex and notifications are untouched.
//  2. SetTabIndex to the present index does nothing.
//  3. SetTabIndex to another index (-1 .. Count()-1) first calls OnChange with
//     the new index and AllowChange true, while TabIndex still holds the old
//     one; the selection moves only if AllowChange is still true afterwards.
//     An index outside that range is ignored.
//  4. A click on a tab other than the selected one sets TabIndex by rule 3.
//  5. Clear empties the list and sets TabIndex to -1 without a notification.
//  6. Delete keeps TabIndex while it is still valid, else moves it to the last
//     index (-1 when empty), without a notification.
//  7. SelectPrevious does nothing with fewer than two tabs; otherwise it sets
//     TabIndex to one less, wrapping to the last tab, by rule 3.
// The strip never owns or frees the objects of its tabs. The view never
// moves the selection by itself: wheel, keys and its own current index are
// ignored, and the tab drawn selected is always TabIndex (none while it is -1,
// even when tabs exist).
#pragma once

#include "WindowColours.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTabBar;
class TTraffic;

class TTabSet : public QWidget {
public:
    using TTabChangeEvent = std::function<void(QObject* Sender, int NewTab, bool& AllowChange)>;

    explicit TTabSet(QWidget* parent = nullptr);

    int Count() const;
    QString Caption(int index) const;
    TTraffic* Object(int index) const;

    void Add(const QString& caption, TTraffic* object);
    void SetCaption(int index, const QString& caption);
    // The tab's tool tip, which screen readers also read as its description;
    // it travels with the tab when others are deleted.
    void SetTabHint(int index, const QString& hint);
    QString TabHint(int index) const;
    void Delete(int index);
    void Clear();

    // Between BeginUpdate and the matching EndUpdate the list changes (and
    // notifies) as usual, but the view is brought up to date only once, at
    // the end, where many new tabs go in together. Updates nest.
    void BeginUpdate();
    void EndUpdate();

    int TabIndex() const;
    void SetTabIndex(int index);
    void SelectPrevious();

    TTabChangeEvent OnChange;

    // Background of the selected tab; the others take the palette's button
    // face.
    QColor SelectedColor = clGreen;

    // The view, for tests that click tabs and for drawing settings.
    QTabBar* TabBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TTabSetView;
    void SyncView();

    struct Tab {
        QString caption;
        TTraffic* object;
        QString hint;
    };
    std::vector<Tab> tabs_;
    int tabIndex_ = -1;
    int updates_ = 0;
    bool viewBehind_ = false;
    QTabBar* bar_;
};
