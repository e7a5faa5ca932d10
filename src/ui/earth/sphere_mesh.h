#pragma once

#include "earth/triangle_rasterizer.h"

#include <QPointF>
#include <QRgb>
#include <QSize>

namespace brannox::earth {

// The globe leans its north pole this far towards the viewer (radians, about 5.7 degrees).
inline constexpr double sphereTilt = 0.1;
// Triangles whose three corners all lie at or behind this depth are left out.
inline constexpr double cullDepth = -0.02;

// One layer of the textured sphere: where it is, what it maps and how finely.
struct SphereMeshSpec {
    QPointF centre;     // logical pixels
    bool cloud = false; // the cloud layer's colours instead of the surface's
    QSize imageSize;    // the texture's width W and height H in pixels
    double opacity = 1.0;
    double radius = 1.0;        // logical pixels
    double textureOffset = 0.0; // turns
    int bands = 1;              // latitude bands
    int segments = 1;           // longitude segments

    bool operator==(const SphereMeshSpec&) const = default;
};

struct SphereVertex {
    QPointF position;          // canvas, logical pixels
    QPointF textureCoordinate; // texture pixels; u is not reduced modulo W
    QRgb color = 0;            // grey in red, green and blue, and an alpha (not premultiplied)
    double depth = 0;          // towards the viewer on the unit sphere
};

// The mesh vertex at `longitude` and `latitude` (radians) of the layer.
SphereVertex vertex(const SphereMeshSpec& spec, double longitude, double latitude);

// Appends the triangle (a, b, d) in that order unless all three corners have depth <= cullDepth.
// A depth that is not a number never culls.
void addTriangle(TriangleMesh& mesh, const SphereVertex& a, const SphereVertex& b,
                 const SphereVertex& d);

// The layer's triangles, band by band from the south pole, segment by segment from -180 degrees:
// for the quad with corners p, q, s, w the triangles (p, q, s) and (p, s, w).
TriangleMesh buildSphereMesh(const SphereMeshSpec& spec);

} // namespace brannox::earth
