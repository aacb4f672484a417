// Docking and anchoring for a form of fixed places: bottom-docked controls
// take their height across the bottom of what is left, one client-docked
// control takes the rest, and right-anchored controls keep their distance
// from the parent's right edge. A hidden docked control gives up its space.
// Everything is placed again when the form is resized or a docked control is
// shown or hidden (that arrives as Show/HideToParent even while the form
// itself is hidden). The form is centred on its screen when first shown.
//
// A child of the form; deleting it early stops all placing.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class TFormAlign : public QObject {
public:
    enum class Align { Bottom, Client };

    explicit TFormAlign(QWidget* form);

    // The controls docked in `parent` are placed within its rectangle less
    // `inset`; `placed` runs after each placing. Sites are placed in the
    // order given: give parents before children.
    void AddSite(QWidget* parent, const QMargins& inset, std::function<void()> placed = {});
    void Dock(QWidget* widget, Align align);
    // Moves a docked control, docked the same way, into `parent` (a site of
    // the same size, such as another page), keeping its shown or hidden state.
    void MoveDocked(QWidget* widget, QWidget* parent);
    // Call once the parent has its laid-out size. A stretched control keeps
    // its left edge and grows with the parent; another one moves.
    void AnchorRight(QWidget* widget, bool stretch);

    void Realign();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Docked {
        QPointer<QWidget> widget;
        Align align;
    };
    struct Anchored {
        QPointer<QWidget> widget;
        int distance;
        bool stretch;
    };
    struct Site {
        QPointer<QWidget> parent;
        QMargins inset;
        std::function<void()> placed;
        std::vector<Docked> docked;
        std::vector<Anchored> anchored;
    };

    Site& Find(const QWidget* parent);
    void Place(Site& site);
    void Centre();

    QPointer<QWidget> form_;
    std::vector<Site> sites_;
    bool centred_ = false;
};
