/*
 * Computes the globe's pulsing halo from three blurred discs whose strength and size follow an
 * eased phase. haloCircles() is the common source: paint() draws its discs straight onto the
 * canvas, haloTable() composites them into a radial lookup table, and haloReach() bounds how far
 * they remain noticeable.
 */
#include "earth/earth_halo_painter.h"

#include "earth/radial_profile.h"

#include <algorithm>
#include <cmath>

namespace brannox::earth {

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1 and inner control points a and b.
double bezier(double s, double a, double b) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

// Below this an 8-bit channel rounds to nothing.
constexpr double invisibleAlpha = 0.5 / 255.0;

} // namespace

double easeInOut(double x) {
    // Written as a negation so that NaN also ends here.
    if (!(x > 0)) {
        return 0.0;
    }
    if (x >= 1) {
        return 1.0;
    }
    // x(s) is increasing: bisection to double precision.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (bezier(middle, 0.42, 0.58) < x ? low : high) = middle;
    }
    // The curve's y at the s found for x. At x = 0.5 the search settles on s = 0.5, and the result
    // is 0.5.
    return bezier((low + high) / 2, 0.0, 1.0);
}

// From t = 0 to 1 the inner and outer glows brighten, 0.2 to 0.3 and 0.045 to 0.07, while the
// middle one fades from 0.13 to 0.075. All three grow.
std::array<HaloCircle, 3> haloCircles(double t, double r) {
    return {{
        {0x00e5ff, 0.2 + 0.1 * t, 54, (1 + 0.04 * t) * r},
        {0x00d9ff, 0.13 - 0.055 * t, 68, (1.18 + 0.22 * t) * r},
        {0xff00f5, 0.045 + 0.025 * t, 96, (1.38 + 0.16 * t) * r},
    }};
}

double haloReach(double globeRadius) {
    // A blurred disc never exceeds the blurred half-plane tangent to it, 0.5·erfc(z / √2) at z
    // sigmas beyond the edge; each glow at its widest and brightest bounds all phases.
    const std::array<HaloCircle, 3> widest = haloCircles(1.0, globeRadius);
    // Peaks of the alphas in haloCircles(), the middle one at t = 0 and the others at t = 1. They
    // must be changed together with those formulas.
    const std::array<double, 3> brightest = {0.3, 0.13, 0.07};
    double reach = 0;
    for (std::size_t i = 0; i < widest.size(); ++i) {
        double low = 0;
        double high = 10;
        for (int step = 0; step < 50; ++step) {
            const double z = (low + high) / 2;
            (brightest[i] * 0.5 * std::erfc(z / std::sqrt(2.0)) > invisibleAlpha ? low : high) = z;
        }
        // Using high keeps the bound on the outer side of the bisection. For the first glow it is
        // about 2.48 sigmas.
        reach = std::max(reach, widest[i].radius + high * widest[i].sigma);
    }
    return reach;
}

std::vector<std::uint32_t> haloTable(const std::array<HaloCircle, 3>& circles, double scale) {
    double reach = 0;
    std::array<RadialProfile, 3> profiles;
    for (std::size_t i = 0; i < circles.size(); ++i) {
        profiles[i] = RadialProfile::blurredDisc(circles[i].radius, circles[i].sigma);
        reach = std::max(reach, profiles[i].end());
    }
    // Two entries per image pixel: a reach of 100 at scale 1.5 gives 302 entries. Index 300 lies
    // at the reach, and the loop leaves the last entry at zero.
    const auto count = static_cast<std::size_t>(std::ceil(reach * scale * 2)) + 2;
    std::vector<std::uint32_t> table(count, 0);
    for (std::size_t index = 0; index + 1 < count; ++index) {
        const double distance = static_cast<double>(index) / 2 / scale;
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 0;
        for (std::size_t i = 0; i < circles.size(); ++i) {
            const double a = circles[i].alpha * profiles[i](distance);
            // Source-over with premultiplied colour: each later glow lets 1 - a of what lies
            // beneath it through.
            red = qRed(circles[i].color) / 255.0 * a + red * (1 - a);
            green = qGreen(circles[i].color) / 255.0 * a + green * (1 - a);
            blue = qBlue(circles[i].color) / 255.0 * a + blue * (1 - a);
            alpha = a + alpha * (1 - a);
        }
        auto byte = [](double value) {
            return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
        };
        table[index] = byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
    }
    return table;
}

void EarthHaloPainter::paint(EarthCanvas& canvas, QSizeF size) const {
    // The centre is in image pixels while radii and sigmas stay logical, so the scale is passed
    // along with them.
    const QPointF centre = canvas.toDevice(QPointF(size.width() / 2, size.height() / 2));
    for (const HaloCircle& circle : circles()) {
        QColor color = QColor::fromRgb(circle.color);
        color.setAlphaF(static_cast<float>(circle.alpha));
        fillRadial(*canvas.image, centre, canvas.scale,
                   RadialProfile::blurredDisc(circle.radius, circle.sigma), color);
    }
}

} // namespace brannox::earth
