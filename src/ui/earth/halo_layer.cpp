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
    m_image = QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
    m_renderedLevel = -1;
    m_tables.assign(levels + 1, {});

    // Column j of the quarter is |x - centre| = j + 1/2 pixel centres away, likewise row k.
    m_quarterWidth = std::max({centre.x(), imageSize.width() - centre.x(), 0});
    m_quarterHeight = std::max({centre.y(), imageSize.height() - centre.y(), 0});
    m_index.resize(static_cast<std::size_t>(m_quarterWidth) *
                   static_cast<std::size_t>(m_quarterHeight));
    for (int k = 0; k < m_quarterHeight; ++k) {
        for (int j = 0; j < m_quarterWidth; ++j) {
            const double distance = std::hypot(j + 0.5, k + 0.5);
            m_index[static_cast<std::size_t>(k) * m_quarterWidth + j] =
                static_cast<std::uint16_t>(std::min(std::lround(distance * 2), 65535L));
        }
    }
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
    std::vector<std::uint32_t> half(static_cast<std::size_t>(m_quarterWidth));
    for (int k = 0; k < m_quarterHeight; ++k) {
        const std::uint16_t* index = m_index.data() + static_cast<std::size_t>(k) * m_quarterWidth;
        for (int j = 0; j < m_quarterWidth; ++j) {
            half[static_cast<std::size_t>(j)] = table[std::min<std::size_t>(index[j], last)];
        }
        // Row cy + k below the centre and row cy - 1 - k above it are the same.
        const int below = cy + k;
        const int above = cy - 1 - k;
        const int first = below < height && below >= 0 ? below : above;
        if (first < 0 || first >= height) {
            continue;
        }
        auto* row = reinterpret_cast<std::uint32_t*>(m_image.scanLine(first));
        for (int j = 0; j < m_quarterWidth; ++j) {
            const std::uint32_t value = half[static_cast<std::size_t>(j)];
            if (cx + j < width && cx + j >= 0) {
                row[cx + j] = value;
            }
            if (cx - 1 - j >= 0 && cx - 1 - j < width) {
                row[cx - 1 - j] = value;
            }
        }
        if (first == below && above >= 0 && above < height) {
            std::memcpy(m_image.scanLine(above), row, static_cast<std::size_t>(width) * 4);
        }
    }
    return m_image;
}

} // namespace brannox::earth
