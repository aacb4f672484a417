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
//  4. A click on a tab other than the selected one sets TabIndex by rule 3.
//  5. Clear empties the list and sets TabIndex to -1 without a notification.
//  6. Delete keeps TabIndex while it is still valid, else moves it to the last
//     index (-1 when empty), without a notification.
//  7. SelectPrevious does nothing with fewer than two tabs; otherwise it sets
//     TabIndex to one less, wrapping to the last tab, by rule 3.
// The strip never owns or frees the objects of its tabs.
#pragma once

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
    void Delete(int index);
    void Clear();

    int TabIndex() const;
    void SetTabIndex(int index);
    void SelectPrevious();

    TTabChangeEvent OnChange;

    // The view, for tests that click tabs and for drawing settings.
    QTabBar* TabBar() const;

private:
    struct Tab {
        QString caption;
        TTraffic* object;
    };
    std::vector<Tab> tabs_;
    int tabIndex_ = -1;
    QTabBar* bar_;
};
