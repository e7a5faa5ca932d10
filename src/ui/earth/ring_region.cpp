#include "earth/ring_region.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brannox::earth {

namespace {

// Rows per band: thin rings make many bands, thick bands waste much beside a thin ring.
constexpr int bandRows = 16;
// Parts of a band this close share one rectangle.
constexpr int mergeGap = 24;

} // namespace

QRegion ringRegion(QPointF centre, const std::vector<HaloRing>& rings) {
    double reach = 0;
    for (const HaloRing& ring : rings) {
        reach = std::max(reach, ring.outer);
    }
    if (reach <= 0) {
        return {};
    }
    const double cx = centre.x();
    const double cy = centre.y();
    const int top = static_cast<int>(std::floor(cy - reach));
    const int bottom = static_cast<int>(std::ceil(cy + reach));
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> spans;
    for (int y = top; y < bottom; y += bandRows) {
        const int end = std::min(y + bandRows, bottom);
        // The band's points lie this near and this far from the centre, up and down.
        const double nearest =
            std::clamp(cy, static_cast<double>(y), static_cast<double>(end)) - cy;
        const double farthest = std::max(std::abs(y - cy), std::abs(end - cy));
        spans.clear();
        for (const HaloRing& ring : rings) {
            if (ring.outer <= std::abs(nearest)) {
                continue;
            }
            const double half = std::sqrt(ring.outer * ring.outer - nearest * nearest);
            const int left = static_cast<int>(std::floor(cx - half));
            const int right = static_cast<int>(std::ceil(cx + half));
            // The ring's hole, where it covers the whole band.
            const double hole = ring.inner > farthest
                                    ? std::sqrt(ring.inner * ring.inner - farthest * farthest)
                                    : 0.0;
            const int holeLeft = static_cast<int>(std::ceil(cx - hole));
            const int holeRight = static_cast<int>(std::floor(cx + hole));
            if (holeLeft < holeRight) {
                spans.emplace_back(left, holeLeft);
                spans.emplace_back(holeRight, right);
            } else {
                spans.emplace_back(left, right);
            }
        }
        std::sort(spans.begin(), spans.end());
        const std::size_t bandStart = rects.size();
        for (const auto& [left, right] : spans) {
            if (left >= right) {
                continue;
            }
            if (rects.size() > bandStart && left <= rects.back().right() + 1 + mergeGap) {
                QRect& last = rects.back();
                last.setRight(std::max(last.right(), right - 1));
            } else {
                rects.emplace_back(left, y, right - left, end - y);
            }
        }
    }
    // Bands of rows, each sorted and apart: the region's own form, taken as it is.
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

} // namespace brannox::earth
