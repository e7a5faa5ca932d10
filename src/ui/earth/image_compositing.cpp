#include "earth/image_compositing.h"

#include "earth/pixel_ops.h"

#include <algorithm>
#include <cstdint>

namespace brannox::earth {

void compositeOver(QImage& destination, const QImage& source, QRect area) {
    area &= destination.rect() & source.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(destination.scanLine(y));
        const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::uint32_t pixel = from[x];
            if (pixel != 0) {
                to[x] = sourceOver(pixel, to[x]);
            }
        }
    }
}

QRect opaqueBounds(const QImage& image) {
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace brannox::earth
