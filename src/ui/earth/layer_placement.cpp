#include "earth/layer_placement.h"

#include <cmath>

namespace brannox::earth {

LayerPlacement LayerPlacement::of(const QPainter& painter) {
    const QTransform device = painter.deviceTransform();
    LayerPlacement placement;
    placement.scale = device.m11() > 0 ? device.m11() : 1.0;
    placement.origin = device.map(QPointF(0, 0));
    placement.base = QPoint(static_cast<int>(std::floor(placement.origin.x())),
                            static_cast<int>(std::floor(placement.origin.y())));
    placement.phase = placement.origin - QPointF(placement.base);
    return placement;
}

void LayerPlacement::draw(QPainter& painter, QPoint at, const QImage& image) const {
    if (image.isNull()) {
        return;
    }
    painter.save();
    // Device pixels: the painter's own scale undone, so the copy is a plain translation.
    painter.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    painter.drawImage(QPointF(base + at) - origin, image);
    painter.restore();
}

} // namespace brannox::earth
