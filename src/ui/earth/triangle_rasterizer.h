#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <vector>

namespace brannox::earth {

class DiscClip;

enum class Compositing { SourceOver, Screen };

// A non-indexed list of independent triangles: entries 3k, 3k+1 and 3k+2 of each list belong to
// triangle k. Colours are a grey level (red, green and blue alike; red is the one read) and an
// alpha, not premultiplied.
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
    // Premultiplied ARGB32, RGB32 and Grayscale8 are used as they are (the last two faster);
    // any other format is converted on every draw.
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

// A mesh rasterised once for a target size, placement, clip and texture size: the pixels it
// covers in drawing order, each with its interpolated texture coordinates (for a texture shift
// of 0), vertex colour and clip coverage. Drawing it with a shift gives what drawTriangles gives
// with that shift, without walking the triangles again — the mesh of a turning globe differs
// from frame to frame by that shift alone.
class RasterizedMesh {
public:
    RasterizedMesh() = default;
    // The pixels drawTriangles would draw into a target of `targetSize`; drawing.texture gives
    // only the texture's size and drawing.textureShift is ignored.
    RasterizedMesh(QSize targetSize, const TriangleMesh& mesh, const TriangleDrawing& drawing);

    QSize targetSize() const { return m_targetSize; }
    QSize textureSize() const { return m_textureSize; }
    Compositing compositing() const { return m_compositing; }
    std::size_t fragmentCount() const { return m_fragments.size(); }

    // Draws into `target` (premultiplied ARGB32 of targetSize()) with `texture` (of
    // textureSize()), composited as the drawing it was made from, every u shifted by
    // `textureShift`.
    void draw(QImage& target, const QImage& texture, double textureShift) const;

    struct Fragment {
        std::uint32_t pixel; // y * width + x
        std::int32_t u;      // 16.16, half a texel taken off, reduced modulo the texture width
        std::int32_t v;      // 16.16, half a texel taken off
        std::uint8_t color;  // premultiplied grey factor
        std::uint8_t alpha;
        std::uint8_t cover; // clip coverage
        std::uint8_t unused = 0;
    };
    const std::vector<Fragment>& fragments() const { return m_fragments; }

private:
    QSize m_targetSize;
    QSize m_textureSize;
    Compositing m_compositing = Compositing::SourceOver;
    std::vector<Fragment> m_fragments;
};

} // namespace brannox::earth
