#pragma once

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace brannox::earth {

struct Star {
    QPointF centre;
    double radius = 0;
    double opacity = 0;
};

// The still star field: 100 white dots from a generator seeded with 11, the same on every paint;
// their places are fractions of the area, so they keep their relative places on a resize. Each
// is drawn once into a few pixels of its own (for one size and device pixel grid at a time) and
// blended from those (within one 8-bit level of the ellipse drawn in place).
class SpacePainter {
public:
    static constexpr int starCount = 100;
    static constexpr unsigned seed = 11;

    static std::vector<Star> stars(QSizeF size);
    // The stars' pixels inside `only` (logical pixels, rounded out), or all of them when it is
    // null.
    void paint(QPainter& painter, QSizeF size, const QRectF& only = QRectF()) const;
    bool shouldRepaint(const SpacePainter&) const { return false; }
};

// The background of an area of `size`: the radial ground lit from the middle of the top edge
// (SpaceGround), then the stars; only inside `only` (logical pixels), unless it is null.
void paintSpaceBackground(QPainter& painter, QSizeF size, const QRectF& only = QRectF());

} // namespace brannox::earth
