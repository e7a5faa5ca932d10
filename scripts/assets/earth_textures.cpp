// Makes the two earth textures in assets/:
//   earth_textures surface <day-map.jpg> <out.png>   converts the 2048 x 1024 day map to PNG
//   earth_textures clouds <out.jpg> [seed]           generates the cloud map (seed 7 by default)
//
// The cloud map is fractal gradient noise sampled on the unit sphere, so it tiles in longitude
// and is not pinched at the poles; latitude bands set how cloudy each zone is (the equatorial
// band, the dry subtropics, the stormy middle latitudes). White clouds on black, 2048 x 1024.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Gradient noise in three dimensions on a seeded permutation of 256 lattice hashes.
class GradientNoise {
public:
    explicit GradientNoise(std::uint32_t seed) {
        std::array<int, 256> order{};
        for (int i = 0; i < 256; ++i) {
            order[static_cast<std::size_t>(i)] = i;
        }
        std::mt19937 generator(seed);
        for (int i = 255; i > 0; --i) {
            std::uniform_int_distribution<int> pick(0, i);
            std::swap(order[static_cast<std::size_t>(i)],
                      order[static_cast<std::size_t>(pick(generator))]);
        }
        for (std::size_t i = 0; i < 512; ++i) {
            m_hash[i] = order[i % 256];
        }
    }

    // About -1..1.
    double operator()(double x, double y, double z) const {
        const double fx = std::floor(x);
        const double fy = std::floor(y);
        const double fz = std::floor(z);
        const int xi = static_cast<int>(fx) & 255;
        const int yi = static_cast<int>(fy) & 255;
        const int zi = static_cast<int>(fz) & 255;
        x -= fx;
        y -= fy;
        z -= fz;
        const double u = fade(x);
        const double v = fade(y);
        const double w = fade(z);
        auto h = [this](int i) {
            return m_hash[static_cast<std::size_t>(i)];
        };
        const int a = h(xi) + yi;
        const int aa = h(a) + zi;
        const int ab = h(a + 1) + zi;
        const int b = h(xi + 1) + yi;
        const int ba = h(b) + zi;
        const int bb = h(b + 1) + zi;
        const double x00 = lerp(u, grad(h(aa), x, y, z), grad(h(ba), x - 1, y, z));
        const double x10 = lerp(u, grad(h(ab), x, y - 1, z), grad(h(bb), x - 1, y - 1, z));
        const double x01 = lerp(u, grad(h(aa + 1), x, y, z - 1), grad(h(ba + 1), x - 1, y, z - 1));
        const double x11 =
            lerp(u, grad(h(ab + 1), x, y - 1, z - 1), grad(h(bb + 1), x - 1, y - 1, z - 1));
        return lerp(w, lerp(v, x00, x10), lerp(v, x01, x11));
    }

    // Sum of octaves, each twice the frequency and half the weight of the one before; about -1..1.
    double fractal(double x, double y, double z, int octaves) const {
        double sum = 0;
        double weight = 1;
        double total = 0;
        for (int i = 0; i < octaves; ++i) {
            // Offsets keep the octaves' lattices from lining up at the origin.
            sum += weight * (*this)(x + 17.3 * i, y - 9.1 * i, z + 4.7 * i);
            total += weight;
            weight *= 0.5;
            x *= 2;
            y *= 2;
            z *= 2;
        }
        return sum / total * 1.6;
    }

private:
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double lerp(double t, double a, double b) { return a + t * (b - a); }
    static double grad(int hash, double x, double y, double z) {
        const int h = hash & 15;
        const double u = h < 8 ? x : y;
        const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
        return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
    }

    std::array<int, 512> m_hash{};
};

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double bump(double x, double centre, double width) {
    const double d = (x - centre) / width;
    return std::exp(-d * d);
}

// How much of a latitude (degrees) is cloudy: 0..1.
double cloudiness(double latitude) {
    const double a = std::abs(latitude);
    return std::clamp(0.48 + 0.30 * bump(latitude, 4, 8) - 0.40 * bump(a, 24, 9) +
                          0.28 * bump(a, 56, 13) - 0.12 * bump(a, 88, 12),
                      0.0, 1.0);
}

QImage makeClouds(int width, int height, std::uint32_t seed) {
    const GradientNoise shape(seed);
    const GradientNoise warp(seed * 2654435761u + 1u);
    const GradientNoise detail(seed * 40503u + 7u);
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const double latitude = (0.5 - (y + 0.5) / height) * std::numbers::pi;
        const double latitudeDegrees = latitude * 180 / std::numbers::pi;
        const double cover = cloudiness(latitudeDegrees);
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            double longitude = (x + 0.5) / width * 2 * std::numbers::pi;
            // Swirls: longitude and latitude pushed around by a slow field.
            const double px0 = std::cos(latitude) * std::cos(longitude);
            const double py0 = std::cos(latitude) * std::sin(longitude);
            const double pz0 = std::sin(latitude);
            const double swirl = warp.fractal(px0 * 1.7, py0 * 1.7, pz0 * 1.7, 3);
            longitude += 0.35 * swirl;
            const double lat = latitude + 0.08 * warp.fractal(pz0 * 2.3, px0 * 2.3, py0 * 2.3, 2);
            // Flattened in latitude so that features stretch along the winds.
            const double px = std::cos(lat) * std::cos(longitude) * 2.4;
            const double py = std::cos(lat) * std::sin(longitude) * 2.4;
            const double pz = std::sin(lat) * 4.2;
            double n = shape.fractal(px, py, pz, 6);
            n += 0.35 * detail.fractal(px * 3.1, py * 3.1, pz * 3.1, 4);
            const double low = 0.1 - cover * 0.6;
            const double density = smoothstep(low, low + 0.9, n);
            const double value = 0.96 * std::pow(density, 1.25);
            row[x] = static_cast<uchar>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
        }
    }
    return image;
}

int convertSurface(const QString& input, const QString& output) {
    QImageReader reader(input);
    QImage image = reader.read();
    if (image.isNull()) {
        err() << "cannot read " << input << ": " << reader.errorString() << '\n';
        return 1;
    }
    if (image.width() != 2 * image.height()) {
        err() << input << " is not an equirectangular map (width must be twice the height)\n";
        return 1;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    if (!image.save(output, "PNG")) {
        err() << "cannot write " << output << '\n';
        return 1;
    }
    return 0;
}

int generateClouds(const QString& output, std::uint32_t seed) {
    const QImage image = makeClouds(2048, 1024, seed);
    if (!image.save(output, "JPEG", 88)) {
        err() << "cannot write " << output << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("surface")) {
        return convertSurface(args[2], args[3]);
    }
    if ((args.size() == 3 || args.size() == 4) && args[1] == QStringLiteral("clouds")) {
        bool ok = true;
        const std::uint32_t seed = args.size() == 4 ? args[3].toUInt(&ok) : 7u;
        if (ok) {
            return generateClouds(args[2], seed);
        }
    }
    err() << "usage: earth_textures surface <day-map.jpg> <out.png>\n"
             "       earth_textures clouds <out.jpg> [seed]\n";
    return 2;
}
