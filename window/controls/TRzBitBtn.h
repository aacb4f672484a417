// A push button with a two-image glyph (16x16 each, side by side): the first
// image while enabled, the second while disabled; the glyph stands left of
// the caption. Under a themed style it is drawn as the style's push button;
// under the classic "windows" style, which stands for running without visual
// styles, it is a flat white button framed in cream while the mouse is over
// it.
#pragma once

#include "WindowColours.h"

#include <QColor>
#include <QPushButton>

class TRzBitBtn : public QPushButton {
public:
    explicit TRzBitBtn(QWidget* parent);

    // `glyph` holds the enabled image on the left, the disabled one on the
    // right. A glyph of twice the size serves screens of twice the density.
    // Without an alpha channel, the colour of the bottom-left pixel is
    // transparent.
    void SetGlyph(const QPixmap& glyph);
    void SetGlyph(const QPixmap& glyph, const QPixmap& glyph2x);

    // True when the button draws itself flat rather than through the style.
    bool DrawsFlat() const;
    bool HotTracking() const { return DrawsFlat() && underMouse() && isEnabled(); }

    static inline const QColor FaceColor{0xFF, 0xFF, 0xFF};
    static inline const QColor HotTrackColor = clCream;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void AddImages(QIcon& icon, const QPixmap& glyph) const;
};
