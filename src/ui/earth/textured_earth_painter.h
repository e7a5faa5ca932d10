#pragma once

#include "earth/disc_clip.h"
#include "earth/earth_canvas.h"
#include "earth/sphere_mesh.h"
#include "earth/triangle_rasterizer.h"

#include <QImage>
#include <QPainter>
#include <QSizeF>

namespace brannox::earth {

// What a TexturedEarthPainter keeps between paints of the same geometry, so that a frame costs
// little more than shading the disc's pixels twice: the dark base disc, the lighting (which does
// not turn with the globe) already clipped to the disc, the clip itself, and each layer's mesh
// rasterised. A layer's mesh differs between rotations only by a shift of every u, so it is
// built and rasterised once for offset 0 and drawn with the frame's shift.
class TexturedEarthCache {
public:
    TexturedEarthCache() = default;

private:
    friend class TexturedEarthPainter;

    struct Geometry {
        QSize imageSize;
        QPointF origin;
        double scale = 0;
        QSizeF box;
        bool operator==(const Geometry&) const = default;
    };
    struct Mesh {
        SphereMeshSpec spec;
        RasterizedMesh pixels;
        bool built = false;
    };

    Geometry m_geometry;
    bool m_prepared = false;
    QImage m_base;
    QRect m_baseBounds;
    QImage m_lighting;
    QRect m_lightingBounds;
    DiscClip m_clip;
    Mesh m_surface;
    Mesh m_clouds;
};

// The textured globe: a dark base disc, the surface and cloud meshes clipped to the disc, and the
// lighting over them.
class TexturedEarthPainter {
public:
    // Both textures should be premultiplied ARGB32 (or RGB32); other formats are converted on
    // every paint.
    TexturedEarthPainter(QImage surface, QImage clouds, double rotation);

    // Draws into the box of `size` at the canvas origin. A cache makes later paints of the same
    // geometry cheap; without one everything is built for this paint alone.
    void paint(EarthCanvas& canvas, QSizeF size, TexturedEarthCache* cache = nullptr) const;

    // A new rotation, or a texture that is another image object, needs a new picture.
    bool shouldRepaint(const TexturedEarthPainter& previous) const;

    double rotation() const { return m_rotation; }

private:
    void _drawSphereMesh(EarthCanvas& canvas, Compositing compositing, QPointF centre, bool cloud,
                         const QImage& image, double opacity, double radius, double offset,
                         int bands, int segments, TexturedEarthCache& cache) const;
    static void _drawSurfaceLighting(QPainter& painter, QPointF centre, double radius);
    static void _prepare(TexturedEarthCache& cache, const EarthCanvas& canvas, QSizeF size);

    QImage m_surface;
    QImage m_clouds;
    double m_rotation = 0;
};

} // namespace brannox::earth
