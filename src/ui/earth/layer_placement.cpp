#include "earth/layer_placement.h"

#include <QPaintEngine>
#include <QRegion>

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
    const QPointF topLeft = QPointF(base + at) - origin;
    // Qt copies an image in one plain pass only under a rectangular clip. A repaint of several
    // rectangles at once (the halo's area and a control's, say) would send every copy through
    // its general path, which hands the rows to worker threads in pieces: one copy per rectangle
    // keeps each plain.
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion region = engine != nullptr ? engine->systemClip() : QRegion();
    if (region.rectCount() > 1 && !painter.hasClipping()) {
        for (const QRect& rect : region) {
            painter.save();
            painter.setClipRect(QRectF(rect).translated(-origin));
            painter.drawImage(topLeft, image);
            painter.restore();
        }
    } else {
        painter.drawImage(topLeft, image);
    }
    painter.restore();
}

} // namespace brannox::earth
