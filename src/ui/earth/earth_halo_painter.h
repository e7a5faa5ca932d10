#pragma once

#include "earth/earth_canvas.h"

#include <QRgb>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

namespace brannox::earth {

// The standard ease-in-out curve: the cubic Bézier from (0, 0) to (1, 1) with control points
// (0.42, 0) and (0.58, 1), as a function of x in [0, 1].
double easeInOut(double x);

// One blurred glow of the halo; `alpha` 0..1, lengths in logical pixels.
struct HaloCircle {
    QRgb color = 0;
    double alpha = 0;
    double sigma = 0;
    double radius = 0;
};

// The three glows, innermost first, at eased phase t for a globe of `globeRadius`.
std::array<HaloCircle, 3> haloCircles(double easedPhase, double globeRadius);

// How far from its centre the halo of a globe of `globeRadius` can change a pixel by half a level
// of 8 bits at any phase (logical pixels).
double haloReach(double globeRadius);

// The halo's premultiplied colour at distances 0, 1/2, 1, 3/2, ... image pixels from its centre,
// the three glows composited in order; the last entry is transparent and holds beyond.
std::vector<std::uint32_t> haloTable(const std::array<HaloCircle, 3>& circles, double scale);

// The breathing glow around the globe.
class EarthHaloPainter {
public:
    EarthHaloPainter(double pulse, double radius) : m_pulse(pulse), m_radius(radius) {}

    std::array<HaloCircle, 3> circles() const { return haloCircles(easeInOut(m_pulse), m_radius); }

    // Centred on the box, not clipped to it: the glows spill over its edges.
    void paint(EarthCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const EarthHaloPainter& previous) const {
        return m_pulse != previous.m_pulse || m_radius != previous.m_radius;
    }

private:
    double m_pulse;
    double m_radius;
};

} // namespace brannox::earth
