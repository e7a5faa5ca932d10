#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace brannox::earth {

// A ring round the halo's centre, `inner` to `outer` device pixels from it, that holds the
// pixels it stands for whole (every point of them).
struct HaloRing {
    double inner = 0;
    double outer = 0;
    bool operator==(const HaloRing&) const = default;
};

// What a new level of the halo changed: nothing, every pixel (before its geometry is known), or
// the pixels on the rings (apart from each other, from the centre outwards).
struct HaloChange {
    bool everything = false;
    std::vector<HaloRing> rings;
    bool none() const { return !everything && rings.empty(); }
};

// The halo, blended straight onto what lies under it: no image of its own is kept (at a device
// pixel ratio of 2 it would be 14 MB, and copying it would cost a pass over every pixel). The
// halo is round, so a pixel's colour is looked up by its distance from the centre in a table of
// colours (one table per phase level, made the first time the level is needed), and distances
// are kept for one quarter only; the other three are mirror images. For that the centre sits on
// a pixel corner: at most half a pixel from the true centre, which a blur of sigma 54 and more
// cannot show.
class HaloLayer {
public:
    // Phase steps of the eased pulse. One step changes a channel by at most two 8-bit levels
    // (the inner glow's alpha moves 0.1 in all), too little to see as a step: about 6.7 steps a
    // second while the halo breathes, each repainting the rings it moved.
    static constexpr int levels = 16;
    static int levelFor(double pulse);

    // The halo of a globe of `globeRadius` (logical pixels), `scale` device pixels per logical
    // pixel. The halo shows the current level afresh after a change.
    void setGeometry(double globeRadius, double scale);

    // The halo's distances from the centre are taken in rings this many logical pixels wide.
    static constexpr double ringWidth = 64;

    // Moves the halo to phase `level` (0..levels). A ring takes the level's colours when one of
    // its pixels would otherwise stay more than one 8-bit step from them; every other pixel
    // already is within one step. Returns the rings that changed.
    //
    // Why rings: a level changes most distances by a fraction of a step, so the distances that
    // need it at one level lie scattered over the whole disc, each a thin circle; a repaint of
    // thin circles costs nearly what the disc out to the farthest costs. A ring that takes the
    // level whole keeps its pixels' errors in step, so later levels again need whole rings, and
    // the slow outer rings only every few levels.
    HaloChange setLevel(int level);
    // Device pixels per logical pixel of the geometry (0 before one).
    double scale() const { return m_scale; }
    // How many level changes changed some pixel.
    int stepCount() const { return m_stepCount; }

    // Blends the halo centred on the pixel corner `centre` over `target`'s pixels inside `area`
    // (source over; `target` in premultiplied ARGB32 or RGB32).
    void composite(QImage& target, QPoint centre, const QRect& area) const;

    // Blends the halo centred on the device pixel corner `centre` over what the painter's
    // device shows, inside `within` (device pixels) and the painter's system clip (see
    // writeDevicePixels).
    void paint(QPainter& painter, QPoint centre, const QRect& within) const;

private:
    const std::vector<std::uint32_t>& _table(int level);

    double m_globeRadius = 0;
    double m_scale = 0;
    int m_level = 0;
    int m_stepCount = 0;
    // Rows and columns of the quarter: |x - centre| = j + 1/2 for column j, likewise row k.
    int m_quarter = 0;
    // Table index (twice the distance, rounded) per pixel of the quarter, row by row.
    std::vector<std::uint16_t> m_index;
    // How many columns of each quarter row the halo can reach.
    std::vector<int> m_rowReach;
    // The colour each distance index shows: the level's, or within one step of it.
    std::vector<std::uint32_t> m_shownColours;
    std::vector<std::vector<std::uint32_t>> m_tables;
};

} // namespace brannox::earth
