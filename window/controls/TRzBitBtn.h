// A push button with a two-image glyph (16x16 each, side by side): the first
// image while enabled, the second while disabled. Without a platform style
// it is a flat white button framed in cream while the mouse is over it.
#pragma once

#include <QPushButton>

class TRzBitBtn : public QPushButton {
public:
    explicit TRzBitBtn(QWidget* parent);

    // `glyph` holds the enabled image on the left, the disabled one on the right.
    void SetGlyph(const QPixmap& glyph);
};
