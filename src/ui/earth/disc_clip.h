#pragma once

#include <QPointF>
#include <QSize>

#include <cstdint>
#include <vector>

namespace brannox::earth {

// An anti-aliased circular clip over the pixels of an image: a coverage byte per pixel
// (0 outside, 255 well inside, the fraction of the pixel inside on the edge).
class DiscClip {
public:
    DiscClip() = default;
    // `centre` and `radius` in the image's pixels.
    DiscClip(QSize imageSize, QPointF centre, double radius);

    QSize size() const { return m_size; }
    QPointF centre() const { return m_centre; }
    double radius() const { return m_radius; }

    const std::uint8_t* row(int y) const {
        return m_coverage.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size.width());
    }
    // Pixels [begin, end) of row y have some coverage; the rest of the row has none.
    int rowBegin(int y) const { return m_spans[static_cast<std::size_t>(y)].first; }
    int rowEnd(int y) const { return m_spans[static_cast<std::size_t>(y)].second; }

private:
    QSize m_size;
    QPointF m_centre;
    double m_radius = 0;
    std::vector<std::uint8_t> m_coverage;
    std::vector<std::pair<int, int>> m_spans;
};

} // namespace brannox::earth
