#include "earth/space_ground.h"

#include <algorithm>
#include <cmath>

namespace brannox::earth {

namespace {

struct Stop {
    double at;
    int red;
    int green;
    int blue;
};

constexpr Stop stops[] = {{0.0, 0x07, 0x00, 0x0d}, {0.5, 0x02, 0x00, 0x06}, {1.0, 0, 0, 0}};

// Where the colour changes, as t ascending, and the colour from each change on; colours[0] holds
// before the first change. The same for every size: computed once.
struct Changes {
    std::vector<double> at;
    std::vector<QRgb> colours;
};

const Changes& changes() {
    static const Changes table = [] {
        Changes result;
        // Sampled finer than any change of an 8-bit channel over a span of t of 0.5; each
        // change (several may fall between two samples) then found to the last bit.
        constexpr int samples = 1 << 12;
        result.colours.push_back(SpaceGround::colourAt(0.0));
        double before = 0;
        for (int i = 1; i <= samples; ++i) {
            const double sample = static_cast<double>(i) / samples;
            while (SpaceGround::colourAt(sample) != result.colours.back()) {
                double same = before;
                double changed = sample;
                for (double middle = same + (changed - same) / 2; middle > same && middle < changed;
                     middle = same + (changed - same) / 2) {
                    (SpaceGround::colourAt(middle) == result.colours.back() ? same : changed) =
                        middle;
                }
                result.at.push_back(changed);
                result.colours.push_back(SpaceGround::colourAt(changed));
                before = changed;
            }
            before = sample;
        }
        return result;
    }();
    return table;
}

} // namespace

SpaceGround::SpaceGround(QSizeF size, QPointF origin, double scale)
    : m_centre(origin + QPointF(size.width() / 2, 0) * scale),
      m_radius(1.18 * std::min(size.width(), size.height()) * scale) {}

QRgb SpaceGround::colourAt(double t) {
    if (!(t > 0)) {
        return qRgb(stops[0].red, stops[0].green, stops[0].blue);
    }
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        if (t <= stops[i].at) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            const double f = (t - a.at) / (b.at - a.at);
            const auto mix = [f](int from, int to) {
                return static_cast<int>(std::lround(from + (to - from) * f));
            };
            return qRgb(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue));
        }
    }
    const Stop& last = stops[std::size(stops) - 1];
    return qRgb(last.red, last.green, last.blue);
}

void SpaceGround::fill(QImage& image, QPoint offset, const QRect& rect) const {
    const Changes& table = changes();
    const QRect area = rect & image.rect().translated(offset);
    // Pixel x's centre lies right of the centre from `split` on.
    const int split = static_cast<int>(std::ceil(m_centre.x() - 0.5));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y - offset.y())) - offset.x();
        const double dy = y + 0.5 - m_centre.y();
        // Fills [from, to) of the row, clipped to the area.
        const auto run = [&](int from, int to, QRgb colour) {
            from = std::max(from, area.left());
            to = std::min(to, area.right() + 1);
            if (from < to) {
                std::fill(row + from, row + to, colour);
            }
        };
        // Right of the centre each change starts further right; left of it, further left.
        int right = split;
        int left = split; // the run ends before `left`
        for (std::size_t i = 0; i < table.at.size(); ++i) {
            const double reach = table.at[i] * m_radius;
            const double across = reach * reach - dy * dy;
            const double half = across > 0 ? std::sqrt(across) : 0.0;
            const int nextRight =
                std::max(split, static_cast<int>(std::ceil(m_centre.x() - 0.5 + half)));
            const int nextLeft =
                std::min(split, static_cast<int>(std::floor(m_centre.x() - 0.5 - half)) + 1);
            run(right, nextRight, table.colours[i]);
            run(nextLeft, left, table.colours[i]);
            right = nextRight;
            left = nextLeft;
        }
        run(right, area.right() + 1, table.colours.back());
        run(area.left(), left, table.colours.back());
    }
}

} // namespace brannox::earth
