/*
 * Precomputes how much of each pixel a disc covers, together with the span of touched pixels per
 * row, so that drawing code can skip the rest of a row. A negative image size gives empty tables.
 */
#include "earth/disc_clip.h"

#include <algorithm>
#include <cmath>

namespace brannox::earth {

DiscClip::DiscClip(QSize imageSize, QPointF centre, double radius)
    : m_size(imageSize), m_centre(centre), m_radius(radius),
      m_coverage(static_cast<std::size_t>(std::max(0, imageSize.width())) *
                     static_cast<std::size_t>(std::max(0, imageSize.height())),
                 0),
      m_spans(static_cast<std::size_t>(std::max(0, imageSize.height())), {0, 0}) {
    for (int y = 0; y < m_size.height(); ++y) {
        auto* coverage = m_coverage.data() + static_cast<std::size_t>(y) * m_size.width();
        const double dy = y + 0.5 - centre.y();
        int begin = m_size.width();
        int end = 0;
        for (int x = 0; x < m_size.width(); ++x) {
            // Distances run from pixel centres. With radius 10, a distance of 9.5 gives 255, 10
            // gives 128 and 10.5 gives 0.
            const double dx = x + 0.5 - centre.x();
            // The distance of the pixel's centre from the edge approximates the covered fraction.
            const double inside = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
            coverage[x] = static_cast<std::uint8_t>(std::lround(inside * 255));
            if (coverage[x] != 0) {
                begin = std::min(begin, x);
                end = x + 1;
            }
        }
        // An untouched row still has begin at the width and end at 0, and is stored as the empty
        // span.
        m_spans[static_cast<std::size_t>(y)] =
            begin < end ? std::pair{begin, end} : std::pair{0, 0};
    }
}

} // namespace brannox::earth
