// A group box whose etched frame line runs through the middle of its
// caption, so that controls placed 15 px down sit inside the frame; the
// style's own group box puts the line below the caption and adds a margin.
#pragma once

#include <QGroupBox>

class TCaptionedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    // Where the caption is drawn: 7 px in, as wide as its text and 2 px each
    // side; empty without a caption.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
