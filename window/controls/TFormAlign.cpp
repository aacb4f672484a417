/*
 * Lays out a form by hand: a site pairs a parent widget with the widgets docked in it or anchored
 * to its right edge, and placing a site cuts the docked ones out of the parent's rectangle before
 * it moves the anchored ones. Event filters on the form and on docked widgets start a placing of
 * all sites in list order. Widgets are held by guarded pointers, so destroyed ones are passed
 * over.
 */
#include "TFormAlign.h"

#include <QEvent>
#include <QScreen>

#include <algorithm>

TFormAlign::TFormAlign(QWidget* form) : QObject(form), form_(form) {
    form->installEventFilter(this);
}

// Call this before docking into `parent`: for a parent it does not know, Find makes a site with no
// inset and no callback.
void TFormAlign::AddSite(QWidget* parent, const QMargins& inset, std::function<void()> placed) {
    sites_.push_back({parent, inset, std::move(placed), {}, {}});
}

void TFormAlign::Dock(QWidget* widget, Align align) {
    Find(widget->parentWidget()).docked.push_back({widget, align});
    widget->installEventFilter(this);
}

void TFormAlign::MoveDocked(QWidget* widget, QWidget* parent) {
    if (widget->parentWidget() == parent) {
        return;
    }
    std::vector<Docked>& from = Find(widget->parentWidget()).docked;
    const auto found = std::find_if(from.begin(), from.end(),
                                    [widget](const Docked& item) { return item.widget == widget; });
    if (found == from.end()) {
        return;
    }
    const Docked moved = *found;
    from.erase(found);
    // A widget given a new parent is hidden until shown again.
    const bool hidden = widget->isHidden();
    widget->setParent(parent);
    widget->setVisible(!hidden);
    // The setVisible above can already start a placing while the widget is in no site's list, so
    // the Realign below is what gives it its new place.
    Find(parent).docked.push_back(moved);
    Realign();
}

void TFormAlign::AnchorRight(QWidget* widget, bool stretch) {
    const QWidget* parent = widget->parentWidget();
    // A widget at x 200, 80 wide, in a parent 300 wide keeps a distance of 20.
    const int distance = parent->width() - (widget->x() + widget->width());
    Find(parent).anchored.push_back({widget, distance, stretch});
}

void TFormAlign::Realign() {
    for (Site& site : sites_) {
        if (site.parent) {
            Place(site);
        }
    }
}

bool TFormAlign::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        // A placing resizes docked widgets itself; acting on the form's Resize alone keeps that
        // from starting another round.
        if (watched == form_) {
            Realign();
        }
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (watched != form_) {
            Realign();
        }
        break;
    case QEvent::Show:
        if (watched == form_ && !centred_) {
            centred_ = true;
            Centre();
        }
        break;
    default:
        break;
    }
    return false;
}

TFormAlign::Site& TFormAlign::Find(const QWidget* parent) {
    for (Site& site : sites_) {
        if (site.parent == parent) {
            return site;
        }
    }
    sites_.push_back({const_cast<QWidget*>(parent), {}, {}, {}, {}});
    return sites_.back();
}

void TFormAlign::Place(Site& site) {
    QRect free = QRect(QPoint(0, 0), site.parent->size()).marginsRemoved(site.inset);
    for (const Docked& item : site.docked) {
        if (item.widget && !item.widget->isHidden() && item.align == Align::Bottom) {
            const int height = item.widget->height();
            // bottom() is the last row inside, hence the + 1: with rows 0 to 199 free and a height
            // of 30, the widget starts at 170 and row 169 becomes the new bottom.
            item.widget->setGeometry(free.left(), free.bottom() + 1 - height, free.width(), height);
            free.setBottom(free.bottom() - height);
        }
    }
    for (const Docked& item : site.docked) {
        if (item.widget && !item.widget->isHidden() && item.align == Align::Client) {
            item.widget->setGeometry(free);
        }
    }
    const int width = site.parent->width();
    for (const Anchored& item : site.anchored) {
        if (!item.widget) {
            continue;
        }
        QRect r = item.widget->geometry();
        const int right = width - item.distance;
        if (item.stretch) {
            r.setRight(right - 1);
        } else {
            r.moveRight(right - 1);
        }
        item.widget->setGeometry(r);
    }
    if (site.placed) {
        site.placed();
    }
}

void TFormAlign::Centre() {
    if (const QScreen* screen = form_->screen()) {
        QRect frame = form_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form_->move(frame.topLeft());
    }
}
