#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>

#include <vector>

namespace brannox::earth {

class DiscClip;

enum class Compositing { SourceOver, Screen };

// A non-indexed list of independent triangles: entries 3k, 3k+1 and 3k+2 of each list belong to
// triangle k. Colours are not premultiplied.
struct TriangleMesh {
    std::vector<QPointF> positions;
    std::vector<QPointF> textureCoordinates;
    std::vector<QRgb> colors;

    std::size_t triangleCount() const { return positions.size() / 3; }
    void clear() {
        positions.clear();
        textureCoordinates.clear();
        colors.clear();
    }
};

struct TriangleDrawing {
    // Sampled bilinearly, repeated in x and clamped in y; texture coordinates are in its pixels.
    // Premultiplied ARGB32 or RGB32 is used as it is; any other format is converted per draw.
    const QImage* texture = nullptr;
    Compositing compositing = Compositing::SourceOver;
    // Target pixel = origin + position * scale.
    QPointF origin;
    double scale = 1.0;
    // Added to every u before sampling.
    double textureShift = 0.0;
    // When set, the result is blended in by the clip's coverage (same size as the target).
    const DiscClip* clip = nullptr;
};

// Draws the mesh into `target` (premultiplied ARGB32): each pixel whose centre lies in a triangle
// takes the texture's colour at the affinely interpolated (u, v), multiplied (alpha included) by
// the interpolated vertex colour, composited with the chosen mode. A pixel centre exactly on an
// edge belongs to the triangle on the edge's right or below it (top-left rule), so triangles that
// share an edge cover every pixel along it exactly once. Triangles whose corners are not all
// finite, or that have no area, draw nothing.
void drawTriangles(QImage& target, const TriangleMesh& mesh, const TriangleDrawing& drawing);

} // namespace brannox::earth
