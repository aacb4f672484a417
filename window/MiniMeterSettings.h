// What the mini meter keeps across restarts, and how a kept value that no
// longer fits falls back: an opacity it does not offer gives 100 %, and a
// place on a screen that is gone gives a place on a screen that exists.
// Places are kept per screen, by QScreen::name(), as the top-left corner
// of the meter on the desktop. Pure functions of what they are given.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::array<int, 3> MiniMeterOpacities{100, 80, 60};

struct TMiniMeterSettings {
    bool shown = false;
    int opacityPercent = 100;
    bool clickThrough = false;
    bool showToday = false;
    // The screen it stood on last, and its place on each screen it stood on.
    std::string screen;
    std::map<std::string, QPoint> places;

    bool operator==(const TMiniMeterSettings&) const = default;
};

// One of MiniMeterOpacities; anything else gives 100.
int ValidOpacity(int percent);

// The settings with every value one the meter can take.
TMiniMeterSettings ValidMiniMeterSettings(TMiniMeterSettings settings);

struct TScreenArea {
    std::string name;
    QRect available; // the screen's area without panels, on the desktop
};

// `position` moved just enough that a box of `size` lies whole in `area`
// (its top-left corner in the area's when the box is larger).
QPoint ClampedOnto(const QPoint& position, const QSize& size, const QRect& area);

// A small margin in from the top-right corner of the first screen (the
// primary one, as QGuiApplication lists them).
QPoint DefaultMiniMeterPlace(const std::vector<TScreenArea>& screens, const QSize& size);

// Where a meter of `size` goes: its place on the screen it stood on last,
// if that screen exists; else its place on the first screen that exists
// and has one; else the default place. Always clamped onto that screen.
QPoint MiniMeterPlace(const TMiniMeterSettings& settings, const std::vector<TScreenArea>& screens,
                      const QSize& size);
