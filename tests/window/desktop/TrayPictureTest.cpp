// The tray picture: bar heights for known figures at device pixel ratios 1
// and 2, read back from the pixels, and which pictures reach the tray.
#include "TrayPicture.h"
#include "WindowColours.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t Scale = 1'000'000;

// The run of exactly `colour` pixels up from the bottom of column x.
int BarFromPixels(const QImage& picture, int x, const QColor& colour) {
    int height = 0;
    for (int y = picture.height() - 1; y >= 0; --y) {
        if (picture.pixelColor(x, y) == colour) {
            ++height;
        } else if (height > 0) {
            break;
        }
    }
    return height;
}

struct TBarCase {
    const char* name;
    std::uint64_t down;
    std::uint64_t up;
    double ratio;
    int side;    // device pixels
    int downBar; // device pixels
    int upBar;
    int downX; // a device column inside each bar
    int upX;
};

// A 16-pixel picture: at ratio 1 the tracks are 14 device pixels tall, at
// ratio 2 they are 28.
const TBarCase BarCases[] = {
    {"idle", 0, 0, 1, 16, 0, 0, 3, 12},
    {"half and quarter", Scale / 2, Scale / 4, 1, 16, 7, 4, 3, 12},
    {"half and quarter at 2", Scale / 2, Scale / 4, 2, 32, 14, 7, 6, 24},
    {"full and one octet", Scale, 1, 1, 16, 14, 1, 3, 12},
    {"full and one octet at 2", Scale, 1, 2, 32, 28, 1, 6, 24},
    {"above the scale fills the track", 5 * Scale, 0, 2, 32, 28, 0, 6, 24},
};

class TrayBars : public testing::TestWithParam<TBarCase> {};

TEST_P(TrayBars, HeightsShowTheShareOfTheScaleInWholeDevicePixels) {
    const TBarCase& c = GetParam();
    const TTrayPictureKey key = TrayPictureKey(c.down, c.up, Scale, 16, c.ratio);
    EXPECT_EQ(key.side, c.side);
    EXPECT_EQ(key.downHeight, c.downBar);
    EXPECT_EQ(key.upHeight, c.upBar);

    const QImage picture = DrawTrayPicture(key);
    ASSERT_EQ(picture.width(), c.side);
    ASSERT_EQ(picture.height(), c.side);
    EXPECT_EQ(picture.devicePixelRatio(), c.ratio);
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(BarFromPixels(picture, c.downX, clRed), c.downBar);
    EXPECT_EQ(BarFromPixels(picture, c.upX, clBlue), c.upBar);
    // Downloads are never drawn in the upload's column, nor the other way.
    EXPECT_EQ(BarFromPixels(picture, c.downX, clBlue), 0);
    EXPECT_EQ(BarFromPixels(picture, c.upX, clRed), 0);

    // Crisp: no pixel is a blend of a bar with its track or the background.
    const QColor track =
        DrawTrayPicture(TrayPictureKey(0, 0, Scale, 16, c.ratio)).pixelColor(c.downX, c.side / 2);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            EXPECT_TRUE(pixel == clRed || pixel == clBlue || pixel == track || pixel.alpha() == 0)
                << "pixel " << x << "," << y << " is " << qPrintable(pixel.name(QColor::HexArgb));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Figures, TrayBars, testing::ValuesIn(BarCases),
                         [](const testing::TestParamInfo<TBarCase>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(TrayPicture, AnIdlePictureStillShowsItsTracks) {
    const QImage idle = DrawTrayPicture(TrayPictureKey(0, 0, Scale, 16, 1));
    EXPECT_GT(idle.pixelColor(3, 8).alpha(), 0);
    EXPECT_GT(idle.pixelColor(12, 8).alpha(), 0);
}

TEST(TrayPicture, ScaleIsTheLargerPeakButNeverBelowTheFloor) {
    EXPECT_EQ(TrayScale(0, 0), TrayScaleFloor);
    EXPECT_EQ(TrayScale(100, TrayScaleFloor - 1), TrayScaleFloor);
    EXPECT_EQ(TrayScale(20'000, 10'000), 20'000u);
    EXPECT_EQ(TrayScale(10'000, 20'000), 20'000u);
    // A few stray octets on an idle link stay a sliver.
    EXPECT_EQ(TrayPictureKey(200, 0, TrayScale(200, 0), 16, 1).downHeight, 1);
}

TEST(TrayPictureGate, SetsOnlyChangedPicturesAndNotTwiceWithinASecond) {
    const TMonotonicTime start{100s};
    const TTrayPictureKey a = TrayPictureKey(Scale / 2, 0, Scale, 16, 1);
    // Other figures, the same bars: the same picture.
    const TTrayPictureKey sameAsA = TrayPictureKey(Scale / 2 + 1000, 0, Scale, 16, 1);
    const TTrayPictureKey b = TrayPictureKey(Scale, 0, Scale, 16, 1);
    const TTrayPictureKey c = TrayPictureKey(0, Scale, Scale, 16, 1);
    ASSERT_EQ(a, sameAsA);

    struct TStep {
        std::chrono::milliseconds at;
        TTrayPictureKey key;
        bool set;
    };
    const TStep steps[] = {
        {0ms, a, true},     {1000ms, sameAsA, false}, // unchanged: nothing to set
        {2000ms, b, true},  {2400ms, c, false},       // changed, but within a second of b
        {3000ms, c, true},                            // the change held back is set now
        {4000ms, c, false}, {4500ms, a, true},        {4900ms, b, false},
    };
    TTrayPictureGate gate;
    for (const TStep& step : steps) {
        const std::optional<QImage> picture = gate.Offer(step.key, start + step.at);
        EXPECT_EQ(picture.has_value(), step.set) << "at " << step.at.count() << " ms";
        if (picture) {
            EXPECT_EQ(*picture, DrawTrayPicture(step.key));
        }
    }
}

TEST(TrayPictureGate, AfterForgetTheSamePictureIsSetAgain) {
    const TMonotonicTime start{100s};
    const TTrayPictureKey key = TrayPictureKey(Scale / 2, 0, Scale, 16, 2);
    TTrayPictureGate gate;
    ASSERT_TRUE(gate.Offer(key, start));
    EXPECT_FALSE(gate.Offer(key, start + 5s));
    gate.Forget();
    EXPECT_TRUE(gate.Offer(key, start + 6s));
}

} // namespace
