/*
 * Brings kept meter settings back into range and turns a kept place into one that fits the screens
 * given. MiniMeterPlace tries the last screen, then the others in list order, then the default
 * corner, and whenever there is a screen the result goes through ClampedOnto. Nothing is
 * remembered between calls, so a change of screens takes effect only when the place is computed
 * again.
 */
#include "MiniMeterSettings.h"

#include <algorithm>

namespace {

constexpr int DefaultMargin = 16;

const TScreenArea* FindScreen(const std::vector<TScreenArea>& screens, const std::string& name) {
    const auto found =
        std::find_if(screens.begin(), screens.end(),
                     [&name](const TScreenArea& screen) { return screen.name == name; });
    // The pointer leads into the caller's vector and holds only while that vector is unchanged.
    return found == screens.end() ? nullptr : &*found;
}

} // namespace

int ValidOpacity(int percent) {
    return std::find(MiniMeterOpacities.begin(), MiniMeterOpacities.end(), percent) !=
                   MiniMeterOpacities.end()
               ? percent
               : MiniMeterOpacities.front();
}

TMiniMeterSettings ValidMiniMeterSettings(TMiniMeterSettings settings) {
    settings.opacityPercent = ValidOpacity(settings.opacityPercent);
    return settings;
}

QPoint ClampedOnto(const QPoint& position, const QSize& size, const QRect& area) {
    // An area from x 0 with width 1920 and a meter 200 wide give 1720, so a kept x of 1800 becomes
    // 1720.
    const int right = area.x() + area.width() - size.width();
    const int bottom = area.y() + area.height() - size.height();
    // For a box larger than the area, right lies before area.x(); std::clamp would be undefined
    // there, while taking max last gives the area's edge.
    return {std::max(area.x(), std::min(position.x(), right)),
            std::max(area.y(), std::min(position.y(), bottom))};
}

QPoint DefaultMiniMeterPlace(const std::vector<TScreenArea>& screens, const QSize& size) {
    if (screens.empty()) {
        return {DefaultMargin, DefaultMargin};
    }
    const QRect& area = screens.front().available;
    const QPoint corner(area.x() + area.width() - size.width() - DefaultMargin,
                        area.y() + DefaultMargin);
    return ClampedOnto(corner, size, area);
}

QPoint MiniMeterPlace(const TMiniMeterSettings& settings, const std::vector<TScreenArea>& screens,
                      const QSize& size) {
    if (const TScreenArea* last = FindScreen(screens, settings.screen)) {
        const auto place = settings.places.find(settings.screen);
        if (place != settings.places.end()) {
            return ClampedOnto(place->second, size, last->available);
        }
    }
    for (const TScreenArea& screen : screens) {
        const auto place = settings.places.find(screen.name);
        if (place != settings.places.end()) {
            return ClampedOnto(place->second, size, screen.available);
        }
    }
    return DefaultMiniMeterPlace(screens, size);
}
