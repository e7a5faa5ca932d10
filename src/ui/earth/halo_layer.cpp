/*
 * Draws the halo as a lookup by distance from its centre. The geometry step fills one quarter's
 * distance indices and row reaches and sets the shown colours from the current level's table. A
 * level change then rewrites the shown colours in rings and reports those rings. Compositing only
 * reads this state: it mirrors the quarter onto each target row and blends the shown colours
 * there, so until a geometry is set it draws nothing.
 */
#include "earth/halo_layer.h"

#include "earth/earth_halo_painter.h"
#include "earth/layer_placement.h"
#include "earth/pixel_ops.h"

#include <algorithm>
#include <cmath>

namespace brannox::earth {

namespace {

// The table's colour at distance index `index` (the last entry holds beyond).
std::uint32_t colourAt(const std::vector<std::uint32_t>& table, std::size_t index) {
    // The table must not be empty, since size() - 1 would then wrap round to a huge index.
    return table[std::min(index, table.size() - 1)];
}

// Whether some channel of the two colours differs by more than one 8-bit step.
bool differsVisibly(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes are compared as signed ints, because an unsigned difference would wrap when b
        // is larger. Channels 0x10 and 0x11 count as equal, 0x10 and 0x12 do not.
        const int difference =
            static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
        if (difference > 1 || difference < -1) {
            return true;
        }
    }
    return false;
}

// Blends colours[index[step * i]] over row[i] for i in [0, count): step 1 walks the distances
// outwards (right of the centre), step -1 inwards (left of it).
void blendRun(std::uint32_t* row, const std::uint32_t* colours, const std::uint16_t* index,
              int count, int step) {
    int i = 0;
#if BRANNOX_EARTH_SSE2
    // Four pixels at a time, with the scalar rounding: (x + (x >> 8) + 128) >> 8 divides by 255.
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(128);
    const auto divide = [&](__m128i x) {
        // The largest product is 255 * 255 = 65025; with 254 and 128 added it reaches 65407, so
        // the sum still fits an unsigned 16-bit lane.
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        // _mm_set_epi32 takes its highest lane first, so pixel i goes last to match the order in
        // memory.
        const __m128i source = _mm_set_epi32(static_cast<int>(colours[index[step * (i + 3)]]),
                                             static_cast<int>(colours[index[step * (i + 2)]]),
                                             static_cast<int>(colours[index[step * (i + 1)]]),
                                             static_cast<int>(colours[index[step * i]]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(source, zero)) == 0xffff) {
            continue; // the faint edge: nothing to add
        }
        const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i inverse = _mm_sub_epi32(full, _mm_srli_epi32(source, 24));
        // The inverse alpha is copied into the upper half of its 32 bits, and the unpacks below
        // double it again, giving all four 16-bit channels of a pixel the same factor.
        inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
        const __m128i low = divide(_mm_mullo_epi16(_mm_unpacklo_epi8(destination, zero),
                                                   _mm_unpacklo_epi32(inverse, inverse)));
        const __m128i high = divide(_mm_mullo_epi16(_mm_unpackhi_epi8(destination, zero),
                                                    _mm_unpackhi_epi32(inverse, inverse)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                         _mm_add_epi8(source, _mm_packus_epi16(low, high)));
    }
#endif
    for (; i < count; ++i) {
        row[i] = sourceOver(colours[index[step * i]], row[i]);
    }
}

} // namespace

int HaloLayer::levelFor(double pulse) {
    return static_cast<int>(std::lround(easeInOut(pulse) * levels));
}

void HaloLayer::setGeometry(double globeRadius, double scale) {
    if (globeRadius == m_globeRadius && scale == m_scale) {
        return;
    }
    m_globeRadius = globeRadius;
    m_scale = scale;
    // Levels run from 0 to 16 inclusive, hence one table more than `levels`. The old tables depend
    // on the radius and scale, so they are dropped here and refilled by _table() on demand.
    m_tables.assign(levels + 1, {});

    const double reach = haloReach(globeRadius) * scale + 1;
    m_quarter = std::max(0, static_cast<int>(std::ceil(reach)));
    m_rowReach.assign(static_cast<std::size_t>(m_quarter), 0);
    m_index.resize(static_cast<std::size_t>(m_quarter) * static_cast<std::size_t>(m_quarter));
    std::size_t largestIndex = 0;
    for (int k = 0; k < m_quarter; ++k) {
        const double dy = k + 0.5;
        const double span = dy < reach ? std::sqrt(reach * reach - dy * dy) : 0.0;
        // Counts the columns whose centre j + 1/2 lies within the span. With reach 10 and k = 0
        // the span is about 9.99, which gives 10 columns, the last centred at 9.5.
        const int rowReach = std::clamp(static_cast<int>(std::ceil(span - 0.5)), 0, m_quarter);
        m_rowReach[static_cast<std::size_t>(k)] = rowReach;
        std::uint16_t* row = m_index.data() + static_cast<std::size_t>(k) * m_quarter;
        for (int j = 0; j < m_quarter; ++j) {
            const double distance = std::hypot(j + 0.5, dy);
            // For j = 3, k = 0 the distance is about 3.54, so the index is 7. The cap keeps the
            // value within 16 bits.
            row[j] = static_cast<std::uint16_t>(std::min(std::lround(distance * 2), 65535L));
        }
        if (rowReach > 0) {
            // Distances grow along a row, so its last reachable column has its largest index.
            // Sizing m_shownColours by the maximum lets blendRun() look colours up without a
            // bounds check.
            largestIndex = std::max<std::size_t>(largestIndex, row[rowReach - 1]);
        }
    }
    const std::vector<std::uint32_t>& table = _table(m_level);
    m_shownColours.resize(largestIndex + 1);
    for (std::size_t i = 0; i < m_shownColours.size(); ++i) {
        m_shownColours[i] = colourAt(table, i);
    }
}

const std::vector<std::uint32_t>& HaloLayer::_table(int level) {
    auto& table = m_tables[static_cast<std::size_t>(level)];
    if (table.empty()) {
        table = haloTable(haloCircles(static_cast<double>(level) / levels, m_globeRadius), m_scale);
    }
    return table;
}

HaloChange HaloLayer::setLevel(int level) {
    level = std::clamp(level, 0, levels);
    HaloChange change;
    if (level == m_level) {
        return change;
    }
    m_level = level;
    // Without a geometry m_tables is still empty, so this must return before _table() is called.
    // The level is already stored, and setGeometry() will start from it.
    if (m_shownColours.empty()) {
        ++m_stepCount;
        change.everything = true;
        return change;
    }
    const std::vector<std::uint32_t>& table = _table(level);
    // Two distance indices a device pixel.
    const auto group =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(2 * ringWidth * m_scale)));
    for (std::size_t start = 0; start < m_shownColours.size(); start += group) {
        const std::size_t end = std::min(m_shownColours.size(), start + group);
        bool any = false;
        for (std::size_t i = start; i < end && !any; ++i) {
            // The comparison is with the colours on show, not with the previous level's, so small
            // differences skipped at several levels cannot add up unnoticed.
            any = differsVisibly(colourAt(table, i), m_shownColours[i]);
        }
        if (!any) {
            continue;
        }
        for (std::size_t i = start; i < end; ++i) {
            m_shownColours[i] = colourAt(table, i);
        }
        // Index i holds pixel centres from (i - 1/2) / 2 to (i + 1/2) / 2 away, and a pixel
        // reaches 0.71 past its centre.
        const HaloRing ring{std::max(0.0, static_cast<double>(start) / 2 - 1),
                            static_cast<double>(end - 1) / 2 + 1};
        // The one-pixel margins make neighbouring groups overlap, so they merge. At scale 1,
        // indices 128 to 255 give a ring from 63 to 128.5, and the next group starts at 127.
        if (!change.rings.empty() && change.rings.back().outer >= ring.inner) {
            change.rings.back().outer = ring.outer;
        } else {
            change.rings.push_back(ring);
        }
    }
    if (!change.rings.empty()) {
        ++m_stepCount;
    }
    return change;
}

void HaloLayer::composite(QImage& target, QPoint centre, const QRect& area) const {
    const QRect clipped = area & target.rect();
    if (clipped.isEmpty() || m_quarter == 0) {
        return;
    }
    // An opaque image keeps its alpha byte at 255: the blend over an opaque pixel leaves it so.
    const int cx = centre.x();
    const int cy = centre.y();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        // Row cy + k below the centre and row cy - 1 - k above it are the same; within a row,
        // column cx + j right of the centre and cx - 1 - j left of it.
        const int k = y >= cy ? y - cy : cy - 1 - y;
        if (k >= m_quarter) {
            continue;
        }
        const int reach = m_rowReach[static_cast<std::size_t>(k)];
        const int left = std::max(cx - reach, clipped.left());
        // QRect::right() is the last column inside, while `right` here is one past the end.
        const int right = std::min(cx + reach, clipped.right() + 1);
        if (left >= right) {
            continue;
        }
        const std::uint16_t* index = m_index.data() + static_cast<std::size_t>(k) * m_quarter;
        auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        // If the centre column lies outside the clipped span, the clamp leaves one of the two runs
        // empty.
        const int middle = std::clamp(cx, left, right);
        if (middle > left) {
            // The left run starts at its farthest pixel and walks back towards index 0. With cx =
            // 50 and left = 45 it reads columns 4, 3, 2, 1, 0 of the quarter.
            blendRun(row + left, m_shownColours.data(), index + (cx - 1 - left), middle - left, -1);
        }
        if (right > middle) {
            blendRun(row + middle, m_shownColours.data(), index + (middle - cx), right - middle, 1);
        }
    }
}

void HaloLayer::paint(QPainter& painter, QPoint centre, const QRect& within) const {
    writeDevicePixels(painter, within, [&](QImage& image, QPoint offset, const QRect& rect) {
        // Centre and rectangle are both moved by the offset into the image's own coordinates: with
        // offset (100, 50), a centre at (160, 90) becomes (60, 40).
        composite(image, centre - offset, rect.translated(-offset));
    });
}

} // namespace brannox::earth
