#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRadialGradient>

#include <vector>

namespace brannox::earth {

// How much of a disc of `radius`, blurred with a Gaussian of standard deviation `sigma`, covers a
// point at `distance` from its centre (0..1; all three in the same unit). This is the exact
// profile — the Rice distribution's CDF, a short quadrature — so large blurs cost nothing per
// frame: callers sample it once into a RadialProfile. A sigma of 0 gives the sharp disc.
double blurredDiscCoverage(double distance, double radius, double sigma);

// A function of the distance from a centre, sampled at equal steps from `start` and linearly
// interpolated: before `start` it keeps the first value, after the last sample it is 0.
class RadialProfile {
public:
    RadialProfile() = default;
    RadialProfile(double start, double step, std::vector<float> values);

    // blurredDiscCoverage over the band where it changes, eight samples per sigma.
    static RadialProfile blurredDisc(double radius, double sigma);

    double operator()(double distance) const;
    // Where the function has become 0 for good.
    double end() const { return m_start + m_step * static_cast<double>(m_values.size()); }

private:
    double m_start = 0;
    double m_step = 1;
    std::vector<float> m_values;
};

// A radial gradient of `color` centred at `centre` whose alpha follows the profile out to its end
// (for QPainter fills whose cost does not matter, such as cached images).
QRadialGradient radialGradient(const RadialProfile& profile, QPointF centre, const QColor& color);

// Composites `color` source-over into `image` (premultiplied ARGB32), its alpha multiplied at each
// pixel by profile(distance of the pixel's centre from `centre` / scale); `centre` in image pixels,
// the profile in units of `scale` image pixels. Only pixels within profile.end() are touched.
void fillRadial(QImage& image, QPointF centre, double scale, const RadialProfile& profile,
                const QColor& color);

} // namespace brannox::earth
