#include "earth/halo_layer.h"

#include "earth/earth_halo_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brannox::earth {

int HaloLayer::levelFor(double pulse) {
    return static_cast<int>(std::lround(easeInOut(pulse) * levels));
}

void HaloLayer::setGeometry(QSize imageSize, QPoint centre, double globeRadius, double scale) {
    if (imageSize == m_imageSize && centre == m_centre && globeRadius == m_globeRadius &&
        scale == m_scale) {
        return;
    }
    m_imageSize = imageSize;
    m_centre = centre;
    m_globeRadius = globeRadius;
    m_scale = scale;
    // Beyond the halo's reach every level is transparent: cleared once, never written again.
    m_image = QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_renderedLevel = -1;
    m_tables.assign(levels + 1, {});

    // Column j of the quarter is |x - centre| = j + 1/2 pixel centres away, likewise row k.
    m_quarterWidth = std::max({centre.x(), imageSize.width() - centre.x(), 0});
    m_quarterHeight = std::max({centre.y(), imageSize.height() - centre.y(), 0});
    const double reach = haloReach(globeRadius) * scale + 1;
    m_rowReach.assign(static_cast<std::size_t>(m_quarterHeight), 0);
    m_index.resize(static_cast<std::size_t>(m_quarterWidth) *
                   static_cast<std::size_t>(m_quarterHeight));
    for (int k = 0; k < m_quarterHeight; ++k) {
        const double dy = k + 0.5;
        const double span = dy < reach ? std::sqrt(reach * reach - dy * dy) : 0.0;
        m_rowReach[static_cast<std::size_t>(k)] =
            std::clamp(static_cast<int>(std::ceil(span - 0.5)), 0, m_quarterWidth);
        for (int j = 0; j < m_quarterWidth; ++j) {
            const double distance = std::hypot(j + 0.5, dy);
            m_index[static_cast<std::size_t>(k) * m_quarterWidth + j] =
                static_cast<std::uint16_t>(std::min(std::lround(distance * 2), 65535L));
        }
    }
}

void HaloLayer::setShownPart(const QRect& part) {
    if (part == m_shownPart) {
        return;
    }
    m_shownPart = part;
    m_renderedLevel = -1;
}

const std::vector<std::uint32_t>& HaloLayer::_table(int level) {
    auto& table = m_tables[static_cast<std::size_t>(level)];
    if (table.empty()) {
        table = haloTable(haloCircles(static_cast<double>(level) / levels, m_globeRadius), m_scale);
    }
    return table;
}

const QImage& HaloLayer::render(int level) {
    level = std::clamp(level, 0, levels);
    if (level == m_renderedLevel || m_image.isNull()) {
        return m_image;
    }
    m_renderedLevel = level;
    ++m_renderedCount;
    const std::vector<std::uint32_t>& table = _table(level);
    const std::size_t last = table.size() - 1;
    const int width = m_imageSize.width();
    const int height = m_imageSize.height();
    const int cx = m_centre.x();
    const int cy = m_centre.y();
    const QRect whole(0, 0, width, height);
    const QRect shown = m_shownPart.isNull() ? whole : m_shownPart & whole;
    std::vector<std::uint32_t> half(static_cast<std::size_t>(m_quarterWidth));
    for (int k = 0; k < m_quarterHeight; ++k) {
        const int reach = m_rowReach[static_cast<std::size_t>(k)];
        // Row cy + k below the centre and row cy - 1 - k above it are the same; within a row,
        // column cx + j right of the centre and cx - 1 - j left of it.
        const int left = std::max(cx - reach, shown.left());
        const int right = std::min(cx + reach, shown.right() + 1);
        const auto rowShown = [&shown](int y) {
            return y >= shown.top() && y <= shown.bottom();
        };
        if (left >= right || (!rowShown(cy + k) && !rowShown(cy - 1 - k))) {
            continue;
        }
        const std::uint16_t* index = m_index.data() + static_cast<std::size_t>(k) * m_quarterWidth;
        const int needed = std::min(reach, std::max(right - cx, cx - left));
        for (int j = 0; j < needed; ++j) {
            half[static_cast<std::size_t>(j)] = table[std::min<std::size_t>(index[j], last)];
        }
        bool written = false;
        for (const int y : {cy + k, cy - 1 - k}) {
            if (!rowShown(y)) {
                continue;
            }
            auto* row = reinterpret_cast<std::uint32_t*>(m_image.scanLine(y));
            if (written) {
                std::memcpy(row + left,
                            reinterpret_cast<const std::uint32_t*>(m_image.constScanLine(cy + k)) +
                                left,
                            static_cast<std::size_t>(right - left) * 4);
                continue;
            }
            for (int x = std::max(cx, left); x < right; ++x) {
                row[x] = half[static_cast<std::size_t>(x - cx)];
            }
            for (int x = left; x < std::min(cx, right); ++x) {
                row[x] = half[static_cast<std::size_t>(cx - 1 - x)];
            }
            written = y == cy + k;
        }
    }
    return m_image;
}

} // namespace brannox::earth
