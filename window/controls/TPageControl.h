// A page control with its tabs on top and pages of exactly the client size
// the layout expects: 4 px border on the left, right and bottom, and the tab
// row plus border (25 px) on top. Only the active page is visible.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QTabBar;

class TTabSheet : public QWidget {
public:
    explicit TTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
    QString Caption() const { return caption_; }

private:
    friend class TPageControl;
    QString caption_;
};

class TPageControl : public QWidget {
public:
    explicit TPageControl(QWidget* parent);

    // Appends `page` (reparented to the control); the first page added
    // becomes the active one.
    void AddPage(TTabSheet* page, const QString& caption);
    void SetPageCaption(TTabSheet* page, const QString& caption);
    TTabSheet* ActivePage() const;
    // Brings `page` to the front without raising OnChange, as a program-set
    // page does.
    void SetActivePage(TTabSheet* page);

    // Raised after the user has brought another page to the front.
    std::function<void(QObject* Sender)> OnChange;

    QTabBar* TabBar() const { return bar_; }

    // Where the pages go within the control.
    QRect PageRect() const;
    // Places the tab row and the pages for the present size. Resizing does
    // this too, but a hidden control gets its resize event only when shown.
    void PlacePages();

    static constexpr int TabRowHeight = 25;
    static constexpr int Border = 4;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPage(int index);
    QTabBar* bar_;
    std::vector<TTabSheet*> pages_;
    bool settingPage_ = false;
};
