// Draws the square logo of the window (assets/brannox_logo_square.jpg) from nothing but this
// code and the bundled Inter font: a neon ring with an orbit around a heavy "B" on a dark ground.
//
//   build/dev/scripts/assets/brannox_make_logo assets/brannox_logo_square.jpg

#include "ui/theme/glow_cache.h"
#include "ui/theme/ui_assets.h"
#include "ui/theme/ui_fonts.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

using namespace brannox::ui;

namespace {

// Nearly every length below is a fraction of this edge, so changing it rescales the drawing. The
// plain numbers handed to shapeGlow and the 2-pixel margin around the letter are absolute and do
// not follow it.
constexpr int side = 512;

// Centres the drawn outline rather than the font's line box. The text is laid out at the origin
// and then moved by the distance between the two centres, so the side bearings and the line height
// have no effect.
QPainterPath letterPath(const QFont& font, const QPointF& centre) {
    QPainterPath path;
    path.addText(QPointF(0, 0), font, QStringLiteral("B"));
    const QRectF box = path.boundingRect();
    return path.translated(centre - box.center());
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the application object exists, because Qt picks its platform plugin
    // there; this way no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Counted after QGuiApplication has taken the options it knows out of argc.
    if (argc != 3) {
        std::fputs("usage: brannox_make_logo ASSET_ROOT OUTPUT.jpg\n", stderr);
        return 2;
    }
    setUiAssetRoot(QString::fromLocal8Bit(argv[1]));
    if (!loadBundledFonts().textFont) {
        std::fputs("the bundled Inter font is missing under ASSET_ROOT/assets/fonts\n", stderr);
        return 1;
    }

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2.0, side / 2.0);

    // The centre lies at (256, 204.8) with radius 368.64. The bottom corners are about 400 away,
    // past the last stop, so they are plain black, while the top corners at about 328 are not
    // quite.
    QRadialGradient ground(QPointF(side * 0.5, side * 0.40), side * 0.72);
    ground.setColorAt(0.0, QColor(0x2A, 0x00, 0x3D));
    ground.setColorAt(0.45, QColor(0x0B, 0x00, 0x16));
    ground.setColorAt(1.0, Qt::black);
    // A new QImage has undefined pixels, so this opaque fill has to cover all of it before
    // anything is blended on top.
    p.fillRect(image.rect(), ground);

    // The ring and its glow.
    const double ringRadius = side * 0.37;
    const double ringWidth = side * 0.045;
    // Draws in the glow box's own coordinates. The centre is at 189.44 + 23.04 = 212.48, which
    // leaves half a pen width free outside the stroke.
    const auto drawRing = [&](QPainter& painter) {
        painter.setPen(QPen(Qt::white, ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(ringRadius + ringWidth, ringRadius + ringWidth), ringRadius,
                            ringRadius);
    };
    const QSizeF ringBox(2 * (ringRadius + ringWidth), 2 * (ringRadius + ringWidth));
    const QPointF ringTopLeft = c - QPointF(ringBox.width() / 2, ringBox.height() / 2);
    paintGlow(p, ringTopLeft,
              shapeGlow(QStringLiteral("logo-ring-m"), ringBox, 40, 0xFFFF00F5, 1, drawRing), 0.9);
    paintGlow(p, ringTopLeft,
              shapeGlow(QStringLiteral("logo-ring-c"), ringBox, 16, 0xFF00E5FF, 1, drawRing), 0.55);
    // The angle starts at the top and runs counter-clockwise. The first and last stops are equal,
    // so no seam shows there.
    QConicalGradient ringColours(c, 90);
    ringColours.setColorAt(0.0, QColor(0x00, 0xE5, 0xFF));
    ringColours.setColorAt(0.5, QColor(0xFF, 0x2B, 0xF7));
    ringColours.setColorAt(1.0, QColor(0x00, 0xE5, 0xFF));
    p.setPen(QPen(QBrush(ringColours), ringWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, ringRadius, ringRadius);

    // A tilted orbit across the ring.
    p.save();
    p.translate(c);
    // The y axis points down, so a negative angle lifts the right end, and the dot lands near
    // (471, 160).
    p.rotate(-24);
    p.setPen(QPen(QColor(0x00, 0xE5, 0xFF, 150), side * 0.012));
    p.drawEllipse(QPointF(0, 0), side * 0.46, side * 0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xBF, 0xF8, 0xFF));
    p.drawEllipse(QPointF(side * 0.46, 0), side * 0.022, side * 0.022);
    p.restore();

    // The letter with its glow.
    QFont font = textFont(side * 0.50, QFont::Black);
    const QPainterPath letter = letterPath(font, c + QPointF(0, side * 0.005));
    // The outline pen is about 2 pixels wide and reaches 1 pixel past the path; the margin keeps
    // it inside the box that the gradient spans.
    const QRectF letterBox = letter.boundingRect().adjusted(-2, -2, 2, 2);
    const auto drawLetter = [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(letter.translated(-letterBox.topLeft()));
    };
    paintGlow(
        p, letterBox.topLeft(),
        shapeGlow(QStringLiteral("logo-letter"), letterBox.size(), 36, 0xFFFF00F5, 1, drawLetter),
        0.95);
    QLinearGradient letterColours(letterBox.topLeft(), letterBox.bottomRight());
    letterColours.setColorAt(0.0, QColor(0xFF, 0x2B, 0xF7));
    letterColours.setColorAt(0.55, QColor(0xFF, 0x7A, 0xFB));
    letterColours.setColorAt(1.0, QColor(0x00, 0xE5, 0xFF));
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 60), side * 0.004));
    p.setBrush(letterColours);
    p.drawPath(letter);
    p.end();

    // The format follows the file name (a PNG copy is handy for looking at it).
    if (!image.convertToFormat(QImage::Format_RGB32)
             .save(QString::fromLocal8Bit(argv[2]), nullptr, 94)) {
        std::fputs("could not write the picture\n", stderr);
        return 1;
    }
    return 0;
}
