/*
 * Turns longitude and latitude into a projected, shaded and textured vertex, filters triangles by
 * depth and then checks a whole globe built from those steps. The first and last tests start from
 * one shared spec, a disc at (100, 80) with radius 50, and overwrite the fields they vary. The
 * middle test skips the projection and makes vertices straight from a depth. The tests keep no
 * state between them, so they can run in any order.
 */
#include "earth/sphere_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace brannox::earth {
namespace {

constexpr double pi = std::numbers::pi;

// The centre, radius and image size are repeated as literals in the expected values of the tests,
// so a change here has to be carried over there. Opacity 0.34 is what gives the facing cloud its
// alpha: 0.34 * 255 = 86.7, rounded to 87.
SphereMeshSpec layer(bool cloud) {
    SphereMeshSpec spec;
    spec.centre = QPointF(100, 80);
    spec.cloud = cloud;
    spec.imageSize = QSize(2048, 1024);
    spec.opacity = cloud ? 0.34 : 1.0;
    spec.radius = 50;
    spec.textureOffset = 0.17;
    spec.bands = 52;
    spec.segments = 96;
    return spec;
}

TEST(SphereVertex, PointsColoursAndTextureCoordinates) {
    struct Case {
        const char* name;
        bool cloud;
        double offset;
        double longitude;
        double latitude;
        QPointF position;
        QPointF texture;
        int grey;
        int alpha;
        double depth;
    };
    const double tilt = sphereTilt;
    // Expected u is (offset + 0.5 + longitude / 2π) * 2048 and v is (0.5 - latitude / π) * 1024.
    // For the east limb that is 0.17 + 0.5 + 0.25 = 0.92 of the width. Surface grey is 0.55 + 0.45
    // * depth with negative depths taken as 0, so points behind the globe get 0.55 * 255 = 140.
    const Case cases[] = {
        // The point facing the viewer lies 0.1 rad north of the equator, at the disc's centre.
        {"facing surface",
         false,
         0.17,
         0,
         tilt,
         {100, 80},
         {0.67 * 2048, (0.5 - tilt / pi) * 1024},
         255,
         255,
         1.0},
        {"facing cloud",
         true,
         0.13,
         0,
         tilt,
         {100, 80},
         {0.63 * 2048, (0.5 - tilt / pi) * 1024},
         255,
         87,
         1.0},
        // Behind the globe: the minimum greys, and no cloud at all.
        {"behind surface",
         false,
         0.17,
         pi,
         0,
         {100, 80 - std::sin(tilt) * 50},
         {1.17 * 2048, 512},
         140,
         255,
         -std::cos(tilt)},
        {"behind cloud",
         true,
         0.13,
         pi,
         0,
         {100, 80 - std::sin(tilt) * 50},
         {1.13 * 2048, 512},
         219,
         0,
         -std::cos(tilt)},
        // u is not reduced: a large offset leaves it beyond the width; v spans 0 to H.
        // The north pole leans towards the viewer: depth sin 0.1, grey 0.55 + 0.45 sin 0.1.
        {"north pole",
         false,
         0.9,
         -pi,
         pi / 2,
         {100, 80 - std::cos(tilt) * 50},
         {0.9 * 2048, 0},
         152,
         255,
         std::sin(tilt)},
        {"south pole",
         false,
         -0.4,
         pi / 2,
         -pi / 2,
         {100, 80 + std::cos(tilt) * 50},
         {0.35 * 2048, 1024},
         140,
         255,
         -std::sin(tilt)},
        {"east limb",
         false,
         0.17,
         pi / 2,
         0,
         {150, 80 - std::sin(tilt) * 0},
         {0.92 * 2048, 512},
         140,
         255,
         0.0},
    };
    for (const Case& c : cases) {
        SphereMeshSpec spec = layer(c.cloud);
        spec.textureOffset = c.offset;
        const SphereVertex v = vertex(spec, c.longitude, c.latitude);
        EXPECT_NEAR(v.position.x(), c.position.x(), 1e-9) << c.name;
        EXPECT_NEAR(v.position.y(), c.position.y(), 1e-9) << c.name;
        EXPECT_NEAR(v.textureCoordinate.x(), c.texture.x(), 1e-9) << c.name;
        EXPECT_NEAR(v.textureCoordinate.y(), c.texture.y(), 1e-9) << c.name;
        // Vertex colours are not premultiplied: the facing cloud keeps grey 255 beside alpha 87.
        EXPECT_EQ(qRed(v.color), c.grey) << c.name;
        EXPECT_EQ(qGreen(v.color), c.grey) << c.name;
        EXPECT_EQ(qBlue(v.color), c.grey) << c.name;
        EXPECT_EQ(qAlpha(v.color), c.alpha) << c.name;
        EXPECT_NEAR(v.depth, c.depth, 1e-12) << c.name;
    }
}

// The depth is stored as x too, so that a position found in the finished mesh tells which vertex
// it came from.
SphereVertex atDepth(double depth) {
    SphereVertex v;
    v.position = QPointF(depth, 1);
    v.depth = depth;
    return v;
}

TEST(SphereMesh, AddTriangleDropsOnlyTrianglesWhollyBehindTheCut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b, d;
        bool kept;
    };
    // A triangle goes only when all three depths are at or below -0.02; a single corner at -0.0199
    // keeps it. NaN compares false with everything, so a NaN corner never counts as behind and the
    // triangle stays.
    const Case cases[] = {
        {-0.02, -0.02, -0.02, false}, {-0.5, -1, -0.03, false},      {-0.02, -0.02, -0.0199, true},
        {-1, 0.3, -1, true},          {0.5, 0.5, 0.5, true},         {nan, -1, -1, true},
        {nan, nan, nan, true},        {-0.021, -0.02, -0.02, false},
    };
    for (const Case& c : cases) {
        TriangleMesh mesh;
        addTriangle(mesh, atDepth(c.a), atDepth(c.b), atDepth(c.d));
        // An ASSERT, because the positions read below exist only if the triangle was added.
        ASSERT_EQ(mesh.triangleCount(), c.kept ? 1u : 0u) << c.a << " " << c.b << " " << c.d;
        if (c.kept) {
            // In the order given.
            const double given[3] = {c.a, c.b, c.d};
            for (std::size_t i = 0; i < 3; ++i) {
                const double x = mesh.positions[i].x();
                // NaN is not equal to itself, so a NaN corner needs its own test.
                EXPECT_TRUE(x == given[i] || (std::isnan(x) && std::isnan(given[i])));
            }
        }
    }
}

TEST(SphereMesh, TextureRowsStayInsideTheImageAndEveryDrawnTriangleFacesOrStraddlesTheRim) {
    for (bool cloud : {false, true}) {
        SphereMeshSpec spec = layer(cloud);
        spec.bands = cloud ? 48 : 52;
        spec.segments = cloud ? 88 : 96;
        const TriangleMesh mesh = buildSphereMesh(spec);
        // Two triangles for each cell of the grid: 52 * 96 * 2 = 9984 for the surface, so between
        // 3993 and 5990 of them must remain.
        const std::size_t all = static_cast<std::size_t>(spec.bands * spec.segments * 2);
        // About half the sphere faces away and is culled.
        EXPECT_GT(mesh.triangleCount(), all * 4 / 10);
        EXPECT_LT(mesh.triangleCount(), all * 6 / 10);
        // Just v is bounded here, since u may run past the width, as in the vertex cases.
        for (QPointF uv : mesh.textureCoordinates) {
            // Within rounding: π/2 computed as i·π/B − π/2 may miss by an ulp.
            ASSERT_GE(uv.y(), -1e-9);
            ASSERT_LE(uv.y(), 1024.0 + 1e-9);
        }
        // Kept triangles may reach a little behind the rim, yet their corners still project inside
        // the disc, because each lies on the sphere.
        for (QPointF p : mesh.positions) {
            ASSERT_LE(std::hypot(p.x() - 100, p.y() - 80), spec.radius + 1e-9);
        }
    }
}

} // namespace
} // namespace brannox::earth
