// The mini meter: a small frameless window, always on top, titled (and
// named for screen readers) "Ostrel mini" (Chinese: "Ostrel 迷你"), showing the selected
// interface's rates, "↓ <rate>" and "↑ <rate>", in a fixed-width font at a fixed width so the
// figures do not jump, and optionally "今天 <usage>" below. The rate labels are named 下载 and
// 上传; their texts are what the meter shows.
//
// Dragging anywhere moves it; a double click asks for the main window. Its
// texts follow the language in force. Its
// context menu: 显示窗口, 不透明度 (100 %, 80 %, 60 %), 鼠标穿透 (clicks go
// through to what lies beneath; the meter can then not be clicked, so the
// other menus must offer it too) and 关闭迷你窗口.
//
// It is handed plain figures and holds no record, store or clock. What it
// keeps is TMiniMeterSettings: ApplySettings places it and sets its options,
// Settings() reads them back, and SettingsChanged says when the user changed
// one (moved it, picked an option, closed it).
#pragma once

#include "MiniMeterSettings.h"
#include "RateUnit.h"
#include "TrafficUnit.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QMenu;
class QAction;

struct TMiniMeterFigures {
    std::uint64_t downPerSecond = 0;
    std::uint64_t upPerSecond = 0;
    std::optional<std::uint64_t> todayOctets; // both directions
};

struct TMiniMeterTexts {
    QString down;
    QString up;
    QString today; // empty when today's usage is not known
    bool operator==(const TMiniMeterTexts&) const = default;
};

TMiniMeterTexts MiniMeterTexts(const TMiniMeterFigures& figures, TRateUnit unit,
                               const TNumberSeparators& separators);

class TMiniMeter : public QWidget {
    Q_OBJECT

public:
    // A window of its own, without a parent, so that it stays while the
    // main window is hidden.
    TMiniMeter();

    void ShowFigures(const TMiniMeterFigures& figures, TRateUnit unit,
                     const TNumberSeparators& separators);
    // What is shown when no interface is selected.
    void ShowNothing();

    // Takes valid values (see ValidMiniMeterSettings) and places the meter;
    // whether it is shown is the caller's to decide.
    void ApplySettings(const TMiniMeterSettings& settings);
    // The settings as they are now; `shown` is whether the meter is visible.
    TMiniMeterSettings Settings() const;

    void SetOpacity(int percent);
    void SetClickThrough(bool on);
    void SetShowToday(bool on);
    bool ClickThrough() const { return settings_.clickThrough; }

    QMenu* ContextMenu() const { return pmMiniMeter; }

signals:
    void ShowWindowRequested();
    void Closed();
    void SettingsChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void CreateMenu();
    void Place();
    // Changing window flags hides a shown window.
    void SetFlag(Qt::WindowType flag, bool on);
    void KeepPlace();
    void FitFigures(const TNumberSeparators& separators);
    // Every text in the language in force.
    void Retranslate();

    QLabel* lblDown;
    QLabel* lblUp;
    QLabel* lblToday;
    QMenu* pmMiniMeter = nullptr;
    QAction* miClickThrough = nullptr;
    QList<QAction*> opacityActions_;

    TMiniMeterSettings settings_;
    std::optional<QPoint> pressedAt_; // where the left button went down, global
    QPoint grip_;                     // the pointer's offset from the top-left while dragged
    bool dragging_ = false;
    bool placing_ = false;
    std::optional<TNumberSeparators> fittedTo_;
    // Whether the today line was measured with the figures.
    bool fittedToday_ = false;
};
