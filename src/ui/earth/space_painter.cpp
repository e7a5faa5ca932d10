#include "earth/space_painter.h"

#include "earth/layer_placement.h"
#include "earth/space_ground.h"

#include <algorithm>
#include <random>

namespace brannox::earth {

namespace {

// A uniform number in [0, 1) with 53 bits of precision. mt19937_64 is fully specified by the
// standard, so every platform draws the same stars.
double uniform53(std::mt19937_64& generator) {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

} // namespace

std::vector<Star> SpacePainter::stars(QSizeF size) {
    std::mt19937_64 generator(seed);
    std::vector<Star> result;
    result.reserve(starCount);
    for (int i = 0; i < starCount; ++i) {
        const double u1 = uniform53(generator);
        const double u2 = uniform53(generator);
        const double u3 = uniform53(generator);
        const double u4 = uniform53(generator);
        result.push_back(
            {QPointF(u1 * size.width(), u2 * size.height()), u3 * 1.1 + 0.18, u4 * 0.24 + 0.1});
    }
    return result;
}

void SpacePainter::paint(QPainter& painter, QSizeF size, const QRectF& only) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Star& star : stars(size)) {
        // Its antialiased edge reaches at most a pixel past the radius.
        const double reach = star.radius + 1;
        if (!only.isNull() &&
            !only.intersects(QRectF(star.centre - QPointF(reach, reach), QSizeF(2, 2) * reach))) {
            continue;
        }
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>(star.opacity));
        painter.setBrush(white);
        painter.drawEllipse(star.centre, star.radius, star.radius);
    }
    painter.restore();
}

void paintSpaceBackground(QPainter& painter, QSizeF size, const QRectF& only) {
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11() > 0 ? device.m11() : 1.0;
    const QRectF area = only.isNull() ? QRectF(QPointF(0, 0), size) : only;
    const SpaceGround ground(size, device.map(QPointF(0, 0)), scale);
    writeDevicePixels(painter, device.mapRect(area).toAlignedRect(),
                      [&ground](QImage& image, QPoint offset, const QRect& rect) {
                          ground.fill(image, offset, rect);
                      });
    SpacePainter().paint(painter, size, only);
}

} // namespace brannox::earth
