// The tray icon's picture of the selected interface's last second: two bars
// on grey tracks, download (left) in the window's red and upload (right) in
// its blue, each as tall as its rate is of the scale. The picture is a pure
// function of its key, which holds only what the picture shows (the bars'
// heights in device pixels), so comparing keys tells whether the picture
// changed without drawing or comparing pixels.
#pragma once

#include "TrafficUnit.h"

#include <QImage>

#include <cstdint>
#include <optional>

// Octets per second below which the bars are not scaled down further, so an
// idle link's few stray packets do not fill them.
inline constexpr std::uint64_t TrayScaleFloor = 4096;

// The larger of the last minute's peaks and the floor.
std::uint64_t TrayScale(std::uint64_t peakDownPerSecond, std::uint64_t peakUpPerSecond);

struct TTrayPictureKey {
    int side = 0; // device pixels of the square picture
    double devicePixelRatio = 1;
    int downHeight = 0; // device pixels of each bar
    int upHeight = 0;

    bool operator==(const TTrayPictureKey&) const = default;
};

// `size`: the picture's side in device-independent pixels. A rate above the
// scale fills its track; any rate above zero shows at least one device pixel.
TTrayPictureKey TrayPictureKey(std::uint64_t downPerSecond, std::uint64_t upPerSecond,
                               std::uint64_t scale, int size, double devicePixelRatio);

// Drawn on whole device pixels, without antialiasing: crisp at every ratio.
QImage DrawTrayPicture(const TTrayPictureKey& key);

// Which pictures reach the tray: each set is a D-Bus signal and a fetch by
// the panel, so only a picture that differs from the one set last, and not
// twice within MinimumGap. A picture held back is set with the next call
// after the gap, as it then still differs from the one set last. Call it on
// every pass.
class TTrayPictureGate {
public:
    static constexpr std::chrono::milliseconds MinimumGap{1000};

    // The picture to set now, or none.
    std::optional<QImage> Offer(const TTrayPictureKey& key, TMonotonicTime now);
    // The tray went away and came back: the next picture is set whatever
    // it shows.
    void Forget() { last_.reset(); }

private:
    std::optional<TTrayPictureKey> last_;
    TMonotonicTime lastAt_{};
};
