#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSizeF>

#include <vector>

namespace brannox::earth {

// The background's radial ground: lit from the middle of the top edge (#07000d), #020006 half way
// out, black from 1.18 times the shorter side on. Its colours are few and dark, so a row changes
// colour a few dozen times at most: rows are filled run by run, straight into the device's
// pixels, and no picture of the window is kept (16 MB at a device pixel ratio of 2).
class SpaceGround {
public:
    // The ground of an area of `size` (logical pixels) whose top-left corner lies at device
    // pixel position `origin`, `scale` device pixels per logical pixel.
    SpaceGround(QSizeF size, QPointF origin, double scale);

    // The colour at `t`, the distance from the centre over the radius (the gradient's stops
    // interpolated; padded beyond 1).
    static QRgb colourAt(double t);

    // Fills `rect` (device pixels) of `image`, whose top-left pixel is device pixel `offset`.
    void fill(QImage& image, QPoint offset, const QRect& rect) const;

private:
    QPointF m_centre; // device pixels
    double m_radius;  // device pixels
};

} // namespace brannox::earth
