// Draws Ostrel's pictures into window/resources/: the application icon at
// 16, 32, 48 and 64 px, and the three button glyphs as sheets of two images
// (enabled left, disabled right) at 16 px and at twice that for dense
// screens. The PNGs are committed; run this again after changing a drawing:
//
//   qt="$(pkg-config --cflags --libs Qt6Gui)"
//   g++ -std=c++20 -fPIC scripts/draw_pictures.cpp -o /tmp/draw_pictures $qt
//   /tmp/draw_pictures window/resources
//
// Every drawing is made on a 32-unit grid and scaled, so that the 16 px
// images land on whole pixels. desktop/ostrel.svg is the icon's drawing
// written out by hand on the same grid: change both together.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&, bool enabled)>;

// Pixels per grid unit of the image being drawn; outlines thinner than a
// pixel only blur the smallest images, so those go without.
double pixelsPerUnit = 1.0;

QImage Render(int size, const Drawing& draw, bool enabled) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    pixelsPerUnit = size / 32.0;
    painter.scale(pixelsPerUnit, pixelsPerUnit);
    draw(painter, enabled);
    return image;
}

// The disabled image of a glyph: its shape in flat grey over a white copy
// one pixel down and right, as disabled glyphs have always looked.
QImage Disabled(int size, const Drawing& draw) {
    const QImage shape = Render(size, draw, true);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto tinted = [&](const QColor& colour) {
        QImage copy = shape;
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(copy.rect(), colour);
        return copy;
    };
    QPainter painter(&image);
    const int step = size / 16;
    painter.drawImage(step, step, tinted(QColor(255, 255, 255)));
    painter.drawImage(0, 0, tinted(QColor(0xA0, 0xA0, 0xA0)));
    return image;
}

QImage Sheet(int size, const Drawing& draw) {
    QImage sheet(2 * size, size, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, Render(size, draw, true));
    painter.drawImage(size, 0, Disabled(size, draw));
    return sheet;
}

QLinearGradient Vertical(const QColor& top, const QColor& bottom, double y0, double y1) {
    QLinearGradient gradient(0, y0, 0, y1);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// A network card seen from the front, its edge connector at the bottom, with
// a red arrow down (download) and a blue arrow up (upload): the colours of
// the IN and OUT figures in the window.
void DrawIcon(QPainter& p, bool) {
    // Board.
    QPainterPath board;
    board.addRoundedRect(QRectF(0, 0, 32, 26), 5, 5);
    p.fillPath(board, QColor(0x1F, 0x4E, 0x3D));
    QPainterPath face;
    face.addRoundedRect(QRectF(2, 2, 28, 22), 3, 3);
    p.fillPath(face, Vertical(QColor(0x3C, 0xA0, 0x6E), QColor(0x21, 0x7A, 0x4E), 2, 24));

    // Edge connector with its gold fingers.
    p.fillRect(QRectF(4, 26, 24, 6), QColor(0x1F, 0x4E, 0x3D));
    for (int x = 6; x < 28; x += 4) {
        p.fillRect(QRectF(x, 26, 2, 4), QColor(0xF2, 0xC1, 0x4E));
    }

    const auto arrow = [&p](double cx, bool down, const QColor& fill, const QColor& edge) {
        // Shaft 6 units wide, head 14 wide and 8 deep, 20 long in all.
        const double top = 3;
        const double bottom = 23;
        QPolygonF shape;
        if (down) {
            shape << QPointF(cx - 3, top) << QPointF(cx + 3, top) << QPointF(cx + 3, bottom - 8)
                  << QPointF(cx + 7, bottom - 8) << QPointF(cx, bottom)
                  << QPointF(cx - 7, bottom - 8) << QPointF(cx - 3, bottom - 8);
        } else {
            shape << QPointF(cx - 3, bottom) << QPointF(cx + 3, bottom) << QPointF(cx + 3, top + 8)
                  << QPointF(cx + 7, top + 8) << QPointF(cx, top) << QPointF(cx - 7, top + 8)
                  << QPointF(cx - 3, top + 8);
        }
        QPainterPath path;
        path.addPolygon(shape);
        path.closeSubpath();
        if (pixelsPerUnit >= 1.0) {
            p.setPen(QPen(edge, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.setBrush(fill);
        p.drawPath(path);
    };
    arrow(9, true, QColor(0xF0, 0x3A, 0x2E), QColor(0x7A, 0x10, 0x0C));
    arrow(23, false, QColor(0x4C, 0x8D, 0xFF), QColor(0x0E, 0x2C, 0x7A));
}

void DrawFreeze(QPainter& p, bool) {
    // The outline is the bar's own edge, two units (a pixel at 16 px) wide,
    // so that it stays sharp.
    const QLinearGradient fill =
        Vertical(QColor(0x7E, 0xB0, 0xFF), QColor(0x1F, 0x5F, 0xD1), 4, 28);
    for (double x : {6.0, 18.0}) {
        const QRectF bar(x, 4, 8, 24);
        p.fillRect(bar, QColor(0x0E, 0x2C, 0x7A));
        p.fillRect(bar.adjusted(2, 2, -2, -2), fill);
    }
}

void DrawUnFreeze(QPainter& p, bool) {
    QPolygonF triangle;
    triangle << QPointF(8, 4) << QPointF(27, 16) << QPointF(8, 28);
    p.setPen(QPen(QColor(0x0F, 0x4D, 0x1C), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Vertical(QColor(0x6C, 0xD8, 0x74), QColor(0x1E, 0x8C, 0x32), 4, 28));
    p.drawPolygon(triangle);
}

// An open door with an arrow leaving through it.
void DrawExit(QPainter& p, bool) {
    // Frame.
    p.setPen(QPen(QColor(0x4A, 0x33, 0x1C), 2));
    p.setBrush(QColor(0x2B, 0x22, 0x1A));
    p.drawRect(QRectF(4, 3, 14, 26));
    // Door leaf, swung open towards the viewer.
    QPolygonF leaf;
    leaf << QPointF(4, 3) << QPointF(12, 6) << QPointF(12, 31) << QPointF(4, 29);
    p.setPen(QPen(QColor(0x5C, 0x3A, 0x16), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Vertical(QColor(0xD9, 0x9A, 0x4E), QColor(0xA8, 0x66, 0x24), 3, 31));
    p.drawPolygon(leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xC1, 0x4E));
    p.drawEllipse(QPointF(10, 18), 1.3, 1.3);
    // Arrow out.
    QPolygonF arrow;
    arrow << QPointF(14, 13) << QPointF(22, 13) << QPointF(22, 8) << QPointF(30, 16)
          << QPointF(22, 24) << QPointF(22, 19) << QPointF(14, 19);
    p.setPen(QPen(QColor(0x7A, 0x10, 0x0C), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Vertical(QColor(0xFF, 0x6B, 0x4A), QColor(0xD0, 0x24, 0x1A), 8, 24));
    p.drawPolygon(arrow);
}

bool Save(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (int size : {16, 32, 48, 64}) {
        ok &= Save(Render(size, DrawIcon, true),
                   out.filePath(QStringLiteral("ostrel-%1.png").arg(size)));
    }
    const struct {
        const char* name;
        Drawing draw;
    } glyphs[] = {{"freeze", DrawFreeze}, {"unfreeze", DrawUnFreeze}, {"exit", DrawExit}};
    for (const auto& glyph : glyphs) {
        const QString name = QString::fromLatin1(glyph.name);
        ok &= Save(Sheet(16, glyph.draw), out.filePath(name + QStringLiteral(".png")));
        ok &= Save(Sheet(32, glyph.draw), out.filePath(name + QStringLiteral("@2x.png")));
    }
    return ok ? 0 : 1;
}
