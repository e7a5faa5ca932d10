#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>

namespace brannox::earth {

// Where a widget's pixels lie on the device it is painted on, so that layers drawn in device
// pixels are copied 1:1 — never resampled — at any device pixel ratio (1, 1.5, 2, ...).
// Layers are drawn in a coordinate system whose origin is the device pixel at or before the
// widget's top-left corner; `phase` is where that corner lies in it (0 on whole ratios).
struct LayerPlacement {
    double scale = 1; // device pixels per logical pixel
    QPointF origin;   // the widget's top-left corner in device pixels
    QPoint base;      // floor(origin)
    QPointF phase;    // origin - base

    static LayerPlacement of(const QPainter& painter);

    // A logical point of the widget in layer coordinates.
    QPointF toLayer(QPointF logical) const { return phase + logical * scale; }
    // The pixels an area of `logical` size from the widget's top-left corner reaches into.
    QSize pixelsOf(QSizeF logical) const;
    // Draws `image` (in device pixels) with its top-left pixel at `at` (layer coordinates).
    void draw(QPainter& painter, QPoint at, const QImage& image) const;
};

// Lets `write` change the device pixels the painter may paint inside `within` (device pixels)
// and the painter's system clip, one rectangle at a time: write(image, offset, rect) changes
// `image`'s pixels at rect - offset (rect in device pixels, inside the image). When the device is
// an image the painter draws into (premultiplied ARGB32 or RGB32), that image itself with offset
// (0, 0); otherwise a transparent image of the area, drawn over the device afterwards.
void writeDevicePixels(QPainter& painter, const QRect& within,
                       const std::function<void(QImage&, QPoint, const QRect&)>& write);

// QPainter::drawImage(topLeft, image), with every pixel blended on the calling thread.
void drawImageOnThisThread(QPainter& painter, QPointF topLeft, const QImage& image);

} // namespace brannox::earth
