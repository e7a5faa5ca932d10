#include "earth/layer_placement.h"

#include <QPaintEngine>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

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

QSize LayerPlacement::pixelsOf(QSizeF logical) const {
    return {static_cast<int>(std::ceil(phase.x() + logical.width() * scale)),
            static_cast<int>(std::ceil(phase.y() + logical.height() * scale))};
}

void writeDevicePixels(QPainter& painter, const QRect& within,
                       const std::function<void(QImage&, QPoint, const QRect&)>& write) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr) {
        return;
    }
    QPaintDevice* device = engine->paintDevice();
    // No system clip: the painter may paint anywhere.
    const QRegion clip = engine->systemClip();
    const QRegion region = clip.isEmpty() ? QRegion(within) : clip & within;
    if (region.isEmpty()) {
        return;
    }
    // An image the painter writes into is changed in place; it must not share its pixels
    // (writing would copy them away from the painter).
    if (device != nullptr && device->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(device);
        const QImage::Format format = image->format();
        if (image->isDetached() &&
            (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32)) {
            for (const QRect& rect : region) {
                write(*image, QPoint(0, 0), rect & image->rect());
            }
            return;
        }
    }
    const QRect bounds = region.boundingRect();
    QImage pixels(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    for (const QRect& rect : region) {
        write(pixels, bounds.topLeft(), rect);
    }
    painter.save();
    // Device pixels: the device's own offset and scale undone, so the copy is a plain one.
    painter.resetTransform();
    painter.setTransform(painter.deviceTransform().inverted());
    painter.setClipRegion(region);
    painter.drawImage(QPointF(bounds.topLeft()), pixels);
    painter.restore();
}

void drawImageOnThisThread(QPainter& painter, QPointF topLeft, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    const QRectF logical(topLeft, image.deviceIndependentSize());
    const QRect device = painter.deviceTransform().mapRect(logical).toAlignedRect();
    // Qt blends an image in one plain pass only under a rectangular clip; under a repaint of
    // several rectangles at once (a ring of the halo and a control, say) it takes its general
    // path, which hands 96 rows or more to its worker threads as well. So one rectangle of the
    // repaint at a time (the system clip is in device pixels), and within it bands of whole
    // device rows: Qt hands even a plain blend of 96 rows or more to its workers and waits for
    // them, and for a repaint of a few hundred rows waking them costs more than they save.
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion region = engine != nullptr ? engine->systemClip() : QRegion();
    std::vector<QRect> areas;
    if (region.rectCount() > 1 && !painter.hasClipping()) {
        for (const QRect& rect : region) {
            if (rect.intersects(device)) {
                areas.push_back(rect & device);
            }
        }
    } else {
        areas.push_back(device);
    }
    constexpr int bandRows = 64;
    if (areas.size() == 1 && areas.front() == device && device.height() <= bandRows) {
        painter.drawImage(topLeft, image);
        return;
    }
    const QTransform world = painter.worldTransform();
    // What the device adds after the world transform (its pixel ratio, the widget's offset):
    // its inverse as the world transform makes clip coordinates device pixels.
    const QTransform deviceOnly = world.inverted() * painter.deviceTransform();
    const Qt::ClipOperation operation = painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
    for (const QRect& area : areas) {
        for (int top = area.top(); top <= area.bottom(); top += bandRows) {
            painter.save();
            painter.setWorldTransform(deviceOnly.inverted());
            painter.setClipRect(
                QRect(area.left(), top, area.width(), std::min(bandRows, area.bottom() + 1 - top)),
                operation);
            painter.setWorldTransform(world);
            painter.drawImage(topLeft, image);
            painter.restore();
        }
    }
}

void LayerPlacement::draw(QPainter& painter, QPoint at, const QImage& image) const {
    if (image.isNull()) {
        return;
    }
    painter.save();
    // Device pixels: the painter's own scale undone, so the copy is a plain translation.
    painter.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    drawImageOnThisThread(painter, QPointF(base + at) - origin, image);
    painter.restore();
}

} // namespace brannox::earth
