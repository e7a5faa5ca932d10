#include "earth/space_painter.h"

#include "earth/layer_placement.h"
#include "earth/pixel_ops.h"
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

// A star drawn once into a few pixels of its own on the device's pixel grid: drawing it again is
// a blend of those pixels, where an antialiased ellipse costs a path and its spans on every
// repaint (the halo's steps repaint most of the window several times a second).
struct StarSprite {
    QRect pixels; // layer coordinates (device pixels)
    QImage image;
};

struct StarSprites {
    QSizeF size;
    double scale = 0;
    QPointF phase;
    std::vector<StarSprite> sprites;
};

StarSprite drawnStar(const Star& star, const LayerPlacement& placement) {
    // Its antialiased edge reaches at most a pixel past the radius.
    const double reach = star.radius + 1;
    const QPointF centre = placement.toLayer(star.centre);
    const QRect pixels = QRectF(centre - QPointF(reach, reach) * placement.scale,
                                QSizeF(2, 2) * reach * placement.scale)
                             .toAlignedRect();
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The same ellipse in the same device pixels as on the device itself.
    painter.translate(-QPointF(pixels.topLeft()) + placement.phase);
    painter.scale(placement.scale, placement.scale);
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(star.opacity));
    painter.setBrush(white);
    painter.drawEllipse(star.centre, star.radius, star.radius);
    return {pixels, image};
}

// The sprites of the field for this size and placement, kept for the GUI thread (one window).
const std::vector<StarSprite>& starSprites(QSizeF size, const LayerPlacement& placement) {
    static StarSprites kept;
    if (kept.size != size || kept.scale != placement.scale || kept.phase != placement.phase) {
        kept.size = size;
        kept.scale = placement.scale;
        kept.phase = placement.phase;
        kept.sprites.clear();
        for (const Star& star : SpacePainter::stars(size)) {
            kept.sprites.push_back(drawnStar(star, placement));
        }
    }
    return kept.sprites;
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
    const LayerPlacement placement = LayerPlacement::of(painter);
    const QRect area = only.isNull() ? QRect(placement.base, placement.pixelsOf(size))
                                     : QRectF(placement.origin + only.topLeft() * placement.scale,
                                              only.size() * placement.scale)
                                           .toAlignedRect();
    const std::vector<StarSprite>& sprites = starSprites(size, placement);
    writeDevicePixels(painter, area, [&](QImage& image, QPoint offset, const QRect& rect) {
        for (const StarSprite& sprite : sprites) {
            const QRect pixels = sprite.pixels.translated(placement.base) & rect;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y - offset.y()));
                const auto* source = reinterpret_cast<const std::uint32_t*>(
                    sprite.image.constScanLine(y - placement.base.y() - sprite.pixels.top()));
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    std::uint32_t& pixel = row[x - offset.x()];
                    pixel =
                        sourceOver(source[x - placement.base.x() - sprite.pixels.left()], pixel);
                }
            }
        }
    });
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
