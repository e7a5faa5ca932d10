#include "earth/halo_layer.h"

#include "earth/earth_halo_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
    m_wholePending = true;
    m_tables.assign(levels + 1, {});

    // Column j of the quarter is |x - centre| = j + 1/2 pixel centres away, likewise row k.
    m_quarterWidth = std::max({centre.x(), imageSize.width() - centre.x(), 0});
    m_quarterHeight = std::max({centre.y(), imageSize.height() - centre.y(), 0});
    const double reach = haloReach(globeRadius) * scale + 1;
    m_rowReach.assign(static_cast<std::size_t>(m_quarterHeight), 0);
    m_index.resize(static_cast<std::size_t>(m_quarterWidth) *
                   static_cast<std::size_t>(m_quarterHeight));
    std::size_t largestIndex = 0;
    for (int k = 0; k < m_quarterHeight; ++k) {
        const double dy = k + 0.5;
        const double span = dy < reach ? std::sqrt(reach * reach - dy * dy) : 0.0;
        const int rowReach = std::clamp(static_cast<int>(std::ceil(span - 0.5)), 0, m_quarterWidth);
        m_rowReach[static_cast<std::size_t>(k)] = rowReach;
        std::uint16_t* row = m_index.data() + static_cast<std::size_t>(k) * m_quarterWidth;
        for (int j = 0; j < m_quarterWidth; ++j) {
            const double distance = std::hypot(j + 0.5, dy);
            row[j] = static_cast<std::uint16_t>(std::min(std::lround(distance * 2), 65535L));
        }
        if (rowReach > 0) {
            largestIndex = std::max<std::size_t>(largestIndex, row[rowReach - 1]);
        }
    }
    m_shownColours.assign(largestIndex + 1, 0);
}

void HaloLayer::setShownPart(const QRect& part) {
    if (part == m_shownPart) {
        return;
    }
    m_shownPart = part;
    m_wholePending = true;
}

const std::vector<std::uint32_t>& HaloLayer::_table(int level) {
    auto& table = m_tables[static_cast<std::size_t>(level)];
    if (table.empty()) {
        table = haloTable(haloCircles(static_cast<double>(level) / levels, m_globeRadius), m_scale);
    }
    return table;
}

namespace {

// The table's colour at distance index `index` (the last entry holds beyond).
std::uint32_t colourAt(const std::vector<std::uint32_t>& table, std::size_t index) {
    return table[std::min(index, table.size() - 1)];
}

// Whether some channel of the two colours differs by more than one 8-bit step.
bool differsVisibly(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
        if (difference > 1 || difference < -1) {
            return true;
        }
    }
    return false;
}

} // namespace

double HaloLayer::setLevel(int level) {
    level = std::clamp(level, 0, levels);
    if (level == m_level) {
        return 0.0;
    }
    m_level = level;
    if (m_image.isNull() || m_wholePending) {
        m_wholePending = true;
        return std::numeric_limits<double>::infinity();
    }
    const std::vector<std::uint32_t>& table = _table(level);
    std::ptrdiff_t far = -1;
    for (std::size_t i = 0; i < m_shownColours.size(); ++i) {
        if (differsVisibly(colourAt(table, i), m_shownColours[i])) {
            far = static_cast<std::ptrdiff_t>(i);
        }
    }
    for (std::ptrdiff_t i = 0; i <= far; ++i) {
        m_shownColours[static_cast<std::size_t>(i)] = colourAt(table, static_cast<std::size_t>(i));
    }
    m_pendingIndex = std::max(m_pendingIndex, far);
    // Index i holds pixel centres up to (i + 1/2) / 2 away; a pixel reaches 0.71 past its centre.
    return far < 0 ? 0.0 : static_cast<double>(far) / 2 + 1;
}

const QImage& HaloLayer::render(int level) {
    setLevel(level);
    return render();
}

const QImage& HaloLayer::render() {
    if (m_image.isNull()) {
        return m_image;
    }
    if (m_wholePending) {
        const std::vector<std::uint32_t>& table = _table(m_level);
        for (std::size_t i = 0; i < m_shownColours.size(); ++i) {
            m_shownColours[i] = colourAt(table, i);
        }
        _fill(m_shownColours.size() - 1);
    } else if (m_pendingIndex >= 0) {
        _fill(static_cast<std::size_t>(m_pendingIndex));
    }
    return m_image;
}

void HaloLayer::_fill(std::size_t lastIndex) {
    m_wholePending = false;
    m_pendingIndex = -1;
    ++m_renderedCount;
    const int width = m_imageSize.width();
    const int height = m_imageSize.height();
    const int cx = m_centre.x();
    const int cy = m_centre.y();
    const QRect whole(0, 0, width, height);
    const QRect shown = m_shownPart.isNull() ? whole : m_shownPart & whole;
    std::vector<std::uint32_t> half(static_cast<std::size_t>(m_quarterWidth));
    for (int k = 0; k < m_quarterHeight; ++k) {
        const std::uint16_t* index = m_index.data() + static_cast<std::size_t>(k) * m_quarterWidth;
        // A row's indices grow outwards: its pixels up to lastIndex are one run from the centre.
        const int rowReach = m_rowReach[static_cast<std::size_t>(k)];
        const int reach = static_cast<int>(
            std::upper_bound(index, index + rowReach, lastIndex,
                             [](std::size_t value, std::uint16_t i) { return value < i; }) -
            index);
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
        const int needed = std::min(reach, std::max(right - cx, cx - left));
        for (int j = 0; j < needed; ++j) {
            half[static_cast<std::size_t>(j)] = m_shownColours[index[j]];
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
}

} // namespace brannox::earth
