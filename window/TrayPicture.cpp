/*
 * Turns two rates into a small key of pixel heights and paints that key as two bars.
 * TrayPictureKey and DrawTrayPicture both take the layout from Geometry with the same side and
 * ratio, so the heights in a key fit the tracks they are painted on. TTrayPictureGate compares
 * keys first and draws only a picture it lets through.
 */
#include "TrayPicture.h"

#include "WindowColours.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Visible on light and dark panels alike, so an idle icon can still be found.
const QColor TrackColour{0x80, 0x80, 0x80, 0x70};

struct TBarGeometry {
    int margin;
    int width;
    int track; // height of a track
};

// Side 16 at ratio 1 gives margin 1, width (16 - 2 - 1) / 2 = 6 and track 14. A side of at most
// four units drops the margin.
TBarGeometry Geometry(int side, double devicePixelRatio) {
    const int unit = std::max(1, static_cast<int>(std::lround(devicePixelRatio)));
    const int margin = side > 4 * unit ? unit : 0;
    const int gap = unit;
    return {margin, std::max(1, (side - 2 * margin - gap) / 2), std::max(1, side - 2 * margin)};
}

// With scale 4096 and track 14, a rate of 1024 gives 3.5, rounded to 4.
int BarHeight(std::uint64_t perSecond, std::uint64_t scale, int track) {
    if (perSecond == 0) {
        return 0;
    }
    if (scale == 0 || perSecond >= scale) {
        return track;
    }
    const double share = static_cast<double>(perSecond) / static_cast<double>(scale);
    return std::clamp(static_cast<int>(std::lround(share * track)), 1, track);
}

} // namespace

std::uint64_t TrayScale(std::uint64_t peakDownPerSecond, std::uint64_t peakUpPerSecond) {
    return std::max({peakDownPerSecond, peakUpPerSecond, TrayScaleFloor});
}

TTrayPictureKey TrayPictureKey(std::uint64_t downPerSecond, std::uint64_t upPerSecond,
                               std::uint64_t scale, int size, double devicePixelRatio) {
    TTrayPictureKey key;
    key.devicePixelRatio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    key.side = std::max(1, static_cast<int>(std::lround(size * key.devicePixelRatio)));
    const TBarGeometry bars = Geometry(key.side, key.devicePixelRatio);
    key.downHeight = BarHeight(downPerSecond, scale, bars.track);
    key.upHeight = BarHeight(upPerSecond, scale, bars.track);
    return key;
}

QImage DrawTrayPicture(const TTrayPictureKey& key) {
    QImage picture(key.side, key.side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const TBarGeometry bars = Geometry(key.side, key.devicePixelRatio);
    const int bottom = key.side - bars.margin;
    const int left = bars.margin;
    const int right = key.side - bars.margin - bars.width;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const int x : {left, right}) {
            painter.fillRect(QRect(x, bottom - bars.track, bars.width, bars.track), TrackColour);
        }
        painter.fillRect(QRect(left, bottom - key.downHeight, bars.width, key.downHeight), clRed);
        painter.fillRect(QRect(right, bottom - key.upHeight, bars.width, key.upHeight), clBlue);
    }
    // Set after painting: with the ratio already on the image, QPainter would scale the
    // coordinates above by it.
    picture.setDevicePixelRatio(key.devicePixelRatio);
    return picture;
}

std::optional<QImage> TTrayPictureGate::Offer(const TTrayPictureKey& key, TMonotonicTime now) {
    // While last_ is empty the gap is not tested, so the first offer passes at once.
    if (last_ && (*last_ == key || now - lastAt_ < MinimumGap)) {
        return std::nullopt;
    }
    last_ = key;
    lastAt_ = now;
    return DrawTrayPicture(key);
}
