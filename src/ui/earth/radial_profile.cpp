/*
 * Works out how a disc blurred by a Gaussian fades with distance from its centre, and paints that
 * fade. blurredDiscCoverage integrates the exact value, which is costly, so
 * RadialProfile::blurredDisc samples it once into a table and operator() interpolates between the
 * samples. radialGradient and fillRadial read the profile through that operator, one to build
 * gradient stops and the other to blend pixels directly.
 */
#include "earth/radial_profile.h"

#include "earth/pixel_ops.h"

#include <algorithm>
#include <cmath>

namespace brannox::earth {

namespace {

// exp(-x) * I0(x) for x >= 0 (Abramowitz & Stegun 9.8.1 and 9.8.2, relative error < 2e-7).
double scaledBesselI0(double x) {
    if (x <= 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        const double i0 =
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
        return i0 * std::exp(-x);
    }
    // This branch never forms exp(x), which overflows a double past about 709; x is rho * delta
    // here and reaches 10000 near the edge of a disc of 100 sigmas.
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 +
                                 t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return p / std::sqrt(x);
}

// Beyond six standard deviations the Gaussian contributes nothing a byte can show (1e-9).
constexpr double reachInSigmas = 6.0;

} // namespace

double blurredDiscCoverage(double distance, double radius, double sigma) {
    distance = std::abs(distance);
    // Written as a negated comparison so that NaN also ends here; the test of sigma works the same
    // way.
    if (!(radius > 0)) {
        return 0.0;
    }
    if (!(sigma > 0)) {
        return distance < radius ? 1.0 : 0.0;
    }
    // In units of sigma: the blurred point lies at a Rice-distributed distance from the centre.
    const double delta = distance / sigma;
    const double alpha = radius / sigma;
    // The integral runs over the distance of the blurred point, from the centre to the disc's
    // edge, cut to the part of the bell that matters. Radius 10, sigma 2 and distance 9 give delta
    // 4.5 and alpha 5, so it covers 0 to 5.
    const double low = std::max(0.0, delta - reachInSigmas);
    const double high = std::min(alpha, delta + reachInSigmas);
    if (high <= low) {
        return 0.0;
    }
    if (alpha >= delta + reachInSigmas) {
        // The whole bell lies inside the disc.
        return 1.0;
    }
    // The Rice density with its square completed: exp(-rho * delta) has moved into the scaled
    // Bessel function, so neither factor overflows far from the centre.
    auto density = [delta](double rho) {
        const double d = rho - delta;
        return rho * std::exp(-0.5 * d * d) * scaledBesselI0(rho * delta);
    };
    // Simpson's rule needs an even number of intervals, here at most 0.1 sigma wide: a span of
    // 4.25 gives 43, raised to 44. Inner points weigh 4 and 2 in turn, the ends 1.
    int steps = static_cast<int>(std::ceil((high - low) / 0.1));
    steps += steps % 2;
    steps = std::max(steps, 2);
    const double h = (high - low) / steps;
    double sum = density(low) + density(high);
    for (int i = 1; i < steps; ++i) {
        sum += density(low + i * h) * (i % 2 == 1 ? 4.0 : 2.0);
    }
    // The numeric error can push the sum slightly past 1.
    return std::clamp(sum * h / 3.0, 0.0, 1.0);
}

RadialProfile::RadialProfile(double start, double step, std::vector<float> values)
    : m_start(start), m_step(step), m_values(std::move(values)) {}

RadialProfile RadialProfile::blurredDisc(double radius, double sigma) {
    if (!(sigma > 0)) {
        // A sharp edge: one step from 1 to 0 over a tiny interval.
        return RadialProfile(std::max(0.0, radius), 1e-6, {1.0f});
    }
    // Closer in than start the coverage is flat, so no samples are spent there: radius 20 and
    // sigma 2 give start 8, end 32, step 0.25 and 97 samples, the last one at 32.
    const double start = std::max(0.0, radius - reachInSigmas * sigma);
    const double end = radius + reachInSigmas * sigma;
    const double step = sigma / 8.0;
    const auto count = static_cast<std::size_t>(std::ceil((end - start) / step)) + 1;
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<float>(
            blurredDiscCoverage(start + step * static_cast<double>(i), radius, sigma));
    }
    return RadialProfile(start, step, std::move(values));
}

double RadialProfile::operator()(double distance) const {
    if (m_values.empty()) {
        return 0.0;
    }
    const double position = (distance - m_start) / m_step;
    // Distances before the first sample take its value, which also keeps the conversion to an
    // unsigned index from seeing a negative number.
    if (position <= 0) {
        return m_values.front();
    }
    const auto index = static_cast<std::size_t>(position);
    if (index + 1 >= m_values.size()) {
        // The last sample fades to 0 over one more step.
        if (index + 1 == m_values.size()) {
            return m_values.back() * (1.0 - (position - static_cast<double>(index)));
        }
        return 0.0;
    }
    const double t = position - static_cast<double>(index);
    return m_values[index] * (1.0 - t) + m_values[index + 1] * t;
}

QRadialGradient radialGradient(const RadialProfile& profile, QPointF centre, const QColor& color) {
    const double end = profile.end();
    QRadialGradient gradient(centre, end);
    constexpr int stops = 96;
    // The loop includes i = 96, so the last stop falls exactly on 1. Qt's default spread carries
    // that stop's colour on beyond the gradient's radius.
    for (int i = 0; i <= stops; ++i) {
        const double t = static_cast<double>(i) / stops;
        QColor stop = color;
        stop.setAlphaF(static_cast<float>(color.alphaF() * profile(t * end)));
        gradient.setColorAt(t, stop);
    }
    return gradient;
}

void fillRadial(QImage& image, QPointF centre, double scale, const RadialProfile& profile,
                const QColor& color) {
    // The profile's distances are multiplied by scale to get image pixels, so scale must be
    // positive. The bounds are cut to the image, with bottom and right exclusive: centre y 50.5
    // and reach 20 cover rows 30 to 70.
    const double reach = profile.end() * scale;
    const int top = std::max(0, static_cast<int>(std::floor(centre.y() - reach)));
    const int bottom = std::min(image.height(), static_cast<int>(std::ceil(centre.y() + reach)));
    const int left = std::max(0, static_cast<int>(std::floor(centre.x() - reach)));
    const int right = std::min(image.width(), static_cast<int>(std::ceil(centre.x() + reach)));
    const QRgb base = color.rgba();
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        // Distances are measured from the pixel's middle, half a pixel in from its corner.
        const double dy = y + 0.5 - centre.y();
        for (int x = left; x < right; ++x) {
            const double dx = x + 0.5 - centre.x();
            const double value = profile(std::sqrt(dx * dx + dy * dy) / scale);
            if (value <= 0) {
                continue;
            }
            // The coverage scales the colour's own alpha: alpha 200 at value 0.5 gives 100, and a
            // red of 255 is premultiplied to 100. sourceOver needs that form, and the image's
            // pixels in it too.
            const QRgb source = premultipliedWithAlpha(base, qAlpha(base) * value);
            row[x] = sourceOver(source, row[x]);
        }
    }
}

} // namespace brannox::earth
