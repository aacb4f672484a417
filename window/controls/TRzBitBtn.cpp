/*
 * Splits a two-image glyph sheet into the enabled and disabled pictures of one QIcon, and paints
 * the button by hand under the "windows" style. SetGlyph stores the icon through setIcon, so the
 * inherited QPushButton painting and the flat painting below read the same one. DrawsFlat is asked
 * afresh at each paint, so a changed style takes effect with the next repaint.
 */
#include "TRzBitBtn.h"

#include <QBitmap>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
constexpr int GlyphSize = 16;
constexpr int GlyphTextGap = 4;
} // namespace

TRzBitBtn::TRzBitBtn(QWidget* parent) : QPushButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    setIconSize(QSize(GlyphSize, GlyphSize));
}

void TRzBitBtn::SetGlyph(const QPixmap& glyph) {
    SetGlyph(glyph, QPixmap());
}

void TRzBitBtn::SetGlyph(const QPixmap& glyph, const QPixmap& glyph2x) {
    QIcon icon;
    AddImages(icon, glyph);
    if (!glyph2x.isNull()) {
        // The larger pair joins the same icon; QIcon then picks the pixmap that best suits the
        // size and pixel ratio asked for in paintEvent.
        AddImages(icon, glyph2x);
    }
    setIcon(icon);
}

void TRzBitBtn::AddImages(QIcon& icon, const QPixmap& glyph) const {
    QPixmap sheet = glyph;
    // A null sheet has no alpha channel either, and without the second test the pixel read below
    // would ask for row -1.
    if (!sheet.hasAlphaChannel() && !sheet.isNull()) {
        const QColor transparent = sheet.toImage().pixelColor(0, sheet.height() - 1);
        sheet.setMask(sheet.createMaskFromColor(transparent));
    }
    const int half = sheet.width() / 2;
    icon.addPixmap(sheet.copy(0, 0, half, sheet.height()), QIcon::Normal);
    icon.addPixmap(sheet.copy(half, 0, half, sheet.height()), QIcon::Disabled);
}

bool TRzBitBtn::DrawsFlat() const {
    return style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

// The flat frame depends on the mouse being over the button, so entering and leaving must each
// cause a repaint; the event still goes on to QPushButton.
bool TRzBitBtn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

void TRzBitBtn::paintEvent(QPaintEvent* event) {
    if (!DrawsFlat()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // the frame is made one smaller to stay inside.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), FaceColor);
    if (isDown()) {
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(frame);
    } else if (HotTracking()) {
        painter.setPen(QPen(HotTrackColor, 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap glyph = icon().pixmap(iconSize(), devicePixelRatio(), mode);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int glyphWidth = glyph.isNull() ? 0 : iconSize().width() + GlyphTextGap;
    const int offset = isDown() ? 1 : 0;
    // Centres glyph, gap and caption as one block: with width 100 and a caption of 40, x is (100 -
    // 20 - 40) / 2 = 20 and the caption starts at 40. While pressed, both move one pixel right and
    // down.
    int x = (width() - glyphWidth - textWidth) / 2 + offset;
    if (!glyph.isNull()) {
        painter.drawPixmap(x, (height() - iconSize().height()) / 2 + offset, glyph);
        x += glyphWidth;
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(QRect(x, offset, textWidth + 1, height()),
                     Qt::AlignVCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
