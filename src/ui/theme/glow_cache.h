#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace brannox::ui {

// A soft coloured glow around a shape: the shape blurred once and kept, so painting it on every
// frame is a single image draw; its strength is the opacity it is drawn with.
struct Glow {
    QImage image;   // premultiplied, the colour at full strength, device pixel ratio set
    QPointF origin; // the image's top-left relative to the shape's top-left (logical pixels)
    bool isNull() const { return image.isNull(); }
};

// The Gaussian standard deviation of a glow's blur radius (the usual shadow convention).
double blurSigma(double blurRadius);

// The glow of any shape drawn by `drawShape` (opaque, any colour) into a box of `shapeSize`
// whose top-left is the origin. `key` names the shape; equal keys must mean equal shapes.
Glow shapeGlow(const QString& key, QSizeF shapeSize, double blurRadius, QRgb colour, double dpr,
               const std::function<void(QPainter&)>& drawShape);

// The glow of a rounded rectangle, grown by `spread` before it is blurred.
Glow roundedRectGlow(QSizeF size, double cornerRadius, double blurRadius, double spread,
                     QRgb colour, double dpr);

// Draws a glow at a shape whose top-left is `shapeTopLeft`, at a strength from 0 to 1.
void paintGlow(QPainter& painter, QPointF shapeTopLeft, const Glow& glow, double strength);

// Blurs an 8-bit alpha image in place: three box passes each way, close to a Gaussian.
void blurAlpha(QImage& alpha, double sigmaInPixels);

} // namespace brannox::ui
