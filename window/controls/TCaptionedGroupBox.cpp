/*
 * Paints a group box without the style's help: a two-tone etched frame goes down first with the
 * caption's rectangle clipped out of it, then the title is written into that gap.
 */
#include "TCaptionedGroupBox.h"

#include <QPainter>

QRect TCaptionedGroupBox::CaptionRect() const {
    if (title().isEmpty()) {
        return {};
    }
    const QFontMetrics metrics(font());
    return {7, 0, metrics.horizontalAdvance(title()) + 4, metrics.height()};
}

void TCaptionedGroupBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect caption = CaptionRect();
    const bool captioned = !caption.isEmpty();
    // An etched line: shadow, and light one pixel further in.
    const QRect frame = rect().adjusted(0, captioned ? caption.height() / 2 : 0, -1, -1);
    painter.save();
    // Keeps both frame lines from running behind the caption; the restore below lifts the clip
    // again before the text is drawn.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(caption)));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    // The shadow is drawn second, so it covers the light line where the two cross.
    painter.setPen(palette().color(QPalette::Window).darker(135));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.restore();
    if (captioned) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
    }
}
