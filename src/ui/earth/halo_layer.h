#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brannox::earth {

// The halo as an image that a new pulse refills cheaply. The halo is round, so the image is
// filled from a table of colours by distance (one table per phase level, made the first time
// the level is needed) and one quarter of it is looked up; the other three are mirror copies.
// For that the centre sits on a pixel corner: at most half an image pixel from the true centre,
// which a blur of sigma 54 and more cannot show.
class HaloLayer {
public:
    // Phase steps of the eased pulse. One step changes a channel by at most two 8-bit levels
    // (the inner glow's alpha moves 0.1 in all), too little to see as a step, and each step
    // repaints a large area: about 6.7 steps a second while the halo breathes.
    static constexpr int levels = 16;
    static int levelFor(double pulse);

    // An image of `imageSize` pixels with the halo of a globe of `globeRadius` (logical pixels)
    // centred on the pixel corner `centre`, `scale` image pixels per logical pixel.
    void setGeometry(QSize imageSize, QPoint centre, double globeRadius, double scale);

    // Only `part` of the image (image pixels) is ever shown, the rest lies outside the window:
    // only that part is filled, the rest stays transparent. A null rectangle: the whole image.
    void setShownPart(const QRect& part);

    // Moves the halo to phase `level` (0..levels). Only the disc round the centre where a pixel
    // would otherwise stay more than one 8-bit step from the level's colour takes it; past that
    // disc every pixel already is within one step (the breathing's outer glow changes by less
    // than a step at most levels). Returns the disc's radius in image pixels: every pixel the
    // next render() changes lies inside it; 0 when nothing changes, infinity when the whole image
    // will be filled anew (no geometry or no picture yet).
    double setLevel(int level);

    // The image: the geometry's halo at the levels set, refilled only where setLevel(), the
    // geometry or the shown part changed it.
    const QImage& render();
    // setLevel(level), then render().
    const QImage& render(int level);

    QSize imageSize() const { return m_imageSize; }
    // How many times the image has been filled.
    int renderedCount() const { return m_renderedCount; }
    QPoint centre() const { return m_centre; }

private:
    const std::vector<std::uint32_t>& _table(int level);
    // Fills the shown pixels whose distance index is at most `lastIndex` from m_shownColours.
    void _fill(std::size_t lastIndex);

    QSize m_imageSize;
    QPoint m_centre;
    QRect m_shownPart;
    double m_globeRadius = 0;
    double m_scale = 1;
    QImage m_image;
    int m_level = 0;
    // The colour the image holds (or holds after the pending fill) at each distance index.
    std::vector<std::uint32_t> m_shownColours;
    // Distance indices up to this one wait to be filled; whole: the entire shown part.
    bool m_wholePending = true;
    std::ptrdiff_t m_pendingIndex = -1;
    int m_renderedCount = 0;
    // Table index per pixel of the largest quarter, row by row.
    int m_quarterWidth = 0;
    int m_quarterHeight = 0;
    std::vector<std::uint16_t> m_index;
    // How many columns of each quarter row the halo can reach.
    std::vector<int> m_rowReach;
    std::vector<std::vector<std::uint32_t>> m_tables;
};

} // namespace brannox::earth
