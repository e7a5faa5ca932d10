/*
 * Builds the triangles of a tilted, shaded sphere seen straight on, without perspective.
 * buildSphereMesh() computes a lattice of points through vertex(), then cuts each cell into two
 * triangles, which addTriangle() drops when they lie wholly at the back. The depth from vertex()
 * drives both the shading and that choice. The mesh's three arrays grow in step, so one index
 * names the same corner in each.
 */
#include "earth/sphere_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brannox::earth {

namespace {

std::uint32_t toByte(double value) {
    // The clamp matters because qRgba keeps just the low eight bits: 256 would wrap to 0.
    return static_cast<std::uint32_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

} // namespace

SphereVertex vertex(const SphereMeshSpec& spec, double longitude, double latitude) {
    constexpr double pi = std::numbers::pi;
    const double theta = spec.textureOffset * 2 * pi;
    const double x = std::cos(latitude) * std::sin(longitude);
    const double y = std::sin(latitude);
    const double z = std::cos(latitude) * std::cos(longitude);
    // Turns the unit vector about the horizontal axis, so its length stays 1 and depth stays
    // within -1 to 1, largest towards the viewer.
    const double tiltedY = y * std::cos(sphereTilt) - z * std::sin(sphereTilt);
    const double depth = y * std::sin(sphereTilt) + z * std::cos(sphereTilt);

    SphereVertex result;
    result.position =
        QPointF(spec.centre.x() + x * spec.radius, spec.centre.y() - tiltedY * spec.radius);
    // The horizontal coordinate may pass the image's width: an offset of 0.25 puts longitude 0 at
    // 0.75 of it and longitude π at 1.25. Wrapping it here would make one column of quads run
    // backwards across nearly the whole image.
    result.textureCoordinate = QPointF((theta + longitude + pi) / (2 * pi) * spec.imageSize.width(),
                                       (0.5 - latitude / pi) * spec.imageSize.height());
    // Points behind the rim have negative depth, for which the fractional power below would give
    // NaN.
    const double e = std::clamp(depth, 0.0, 1.0);
    double grey = 0;
    double alpha = 0;
    if (spec.cloud) {
        grey = 0.86 + 0.14 * e;
        // Clouds thin out to nothing at the rim: a depth of 0.5 keeps about 0.81 of the opacity.
        alpha = spec.opacity * std::pow(e, 0.3);
    } else {
        grey = 0.55 + 0.45 * e;
        alpha = spec.opacity;
    }
    const std::uint32_t g = toByte(grey);
    result.color = qRgba(static_cast<int>(g), static_cast<int>(g), static_cast<int>(g),
                         static_cast<int>(toByte(alpha)));
    result.depth = depth;
    return result;
}

void addTriangle(TriangleMesh& mesh, const SphereVertex& a, const SphereVertex& b,
                 const SphereVertex& d) {
    // Written as "all three at or behind" so that a NaN depth (every comparison false) keeps it.
    if (a.depth <= cullDepth && b.depth <= cullDepth && d.depth <= cullDepth) {
        return;
    }
    for (const SphereVertex* v : {&a, &b, &d}) {
        mesh.positions.push_back(v->position);
        mesh.textureCoordinates.push_back(v->textureCoordinate);
        mesh.colors.push_back(v->color);
    }
}

TriangleMesh buildSphereMesh(const SphereMeshSpec& spec) {
    constexpr double pi = std::numbers::pi;
    const int bands = std::max(spec.bands, 0);
    const int segments = std::max(spec.segments, 0);
    // Every quad's corners are vertex(λ, φ) at the lattice's latitudes i·π/B − π/2 and
    // longitudes j·2π/S − π; computing each lattice point once gives the same values as
    // computing the corners again for every quad.
    const auto columns = static_cast<std::size_t>(segments) + 1;
    // One more row and column than cells: 2 bands of 4 segments need 15 points. The first and last
    // columns coincide on the sphere but differ by a full image width in texture, so they cannot
    // be merged.
    std::vector<SphereVertex> lattice(columns * (static_cast<std::size_t>(bands) + 1));
    for (int i = 0; i <= bands; ++i) {
        const double latitude = i * pi / bands - pi / 2;
        for (int j = 0; j <= segments; ++j) {
            const double longitude = j * 2 * pi / segments - pi;
            lattice[static_cast<std::size_t>(i) * columns + static_cast<std::size_t>(j)] =
                vertex(spec, longitude, latitude);
        }
    }
    TriangleMesh mesh;
    const auto capacity = static_cast<std::size_t>(bands) * static_cast<std::size_t>(segments) * 6;
    mesh.positions.reserve(capacity);
    mesh.textureCoordinates.reserve(capacity);
    mesh.colors.reserve(capacity);
    auto at = [&](int i, int j) -> const SphereVertex& {
        return lattice[static_cast<std::size_t>(i) * columns + static_cast<std::size_t>(j)];
    };
    for (int i = 0; i < bands; ++i) {
        for (int j = 0; j < segments; ++j) {
            const SphereVertex& p = at(i, j);
            const SphereVertex& q = at(i, j + 1);
            const SphereVertex& s = at(i + 1, j + 1);
            const SphereVertex& w = at(i + 1, j);
            // Both triangles share the diagonal from p to s. At each pole two corners coincide,
            // leaving one of the pair with practically no area.
            addTriangle(mesh, p, q, s);
            addTriangle(mesh, p, s, w);
        }
    }
    return mesh;
}

} // namespace brannox::earth
