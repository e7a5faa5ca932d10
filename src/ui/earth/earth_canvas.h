#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QTransform>

namespace brannox::earth {

// What a painter draws on: an image and where the painter's box lies in it. Painters work in
// logical pixels with the box's top-left corner at the origin; `origin` is that corner in the
// image's own pixels and `scale` the image pixels per logical pixel (the device pixel ratio).
struct EarthCanvas {
    QImage* image = nullptr;
    QPointF origin;
    double scale = 1.0;

    QPointF toDevice(QPointF logical) const { return origin + logical * scale; }
    QTransform transform() const { return QTransform(scale, 0, 0, scale, origin.x(), origin.y()); }
};

// Points `painter` (already begun on the canvas image) at the canvas's logical coordinates,
// whatever device pixel ratio the image carries.
inline void useCanvasCoordinates(QPainter& painter, const EarthCanvas& canvas) {
    const double imageRatio = canvas.image->devicePixelRatio();
    painter.setTransform(canvas.transform() *
                         QTransform::fromScale(1 / imageRatio, 1 / imageRatio));
    painter.setRenderHint(QPainter::Antialiasing);
}

} // namespace brannox::earth
