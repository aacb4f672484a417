// The window's own colours, by the names its layout gives them, and the one
// way a control takes a colour of its own.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

inline const QColor clCream{0xFF, 0xFB, 0xF0};
inline const QColor clGreen{0x00, 0x80, 0x00};
inline const QColor clRed{0xFF, 0x00, 0x00};
inline const QColor clBlue{0x00, 0x00, 0xFF};

// Sets one role of the widget's own palette; the rest stays inherited.
inline void SetPaletteColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette colours = widget->palette();
    colours.setColor(role, colour);
    widget->setPalette(colours);
}
