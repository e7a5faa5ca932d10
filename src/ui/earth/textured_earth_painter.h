#pragma once

#include "earth/disc_clip.h"
#include "earth/earth_canvas.h"
#include "earth/sphere_mesh.h"
#include "earth/sphere_pixels.h"
#include "earth/triangle_rasterizer.h"

#include <QImage>
#include <QPainter>
#include <QSizeF>

namespace brannox::earth {

// What a TexturedEarthPainter keeps between paints of the same geometry and textures, so that a
// frame costs little more than sampling both textures once per disc pixel: the sphere's pixels
// with everything that does not turn with the globe already joined in (the dark base disc, the
// lighting, the clip, both meshes rasterised for a texture shift of 0 — a layer's mesh differs
// between rotations only by a shift of every u).
class TexturedEarthCache {
public:
    TexturedEarthCache() = default;

private:
    friend class TexturedEarthPainter;

    struct Key {
        QSize imageSize;
        QPointF origin;
        double scale = 0;
        QSizeF box;
        QSize surfaceSize;
        QImage::Format surfaceFormat = QImage::Format_Invalid;
        QSize cloudSize;
        QImage::Format cloudFormat = QImage::Format_Invalid;
        bool operator==(const Key&) const = default;
    };

    Key m_key;
    bool m_built = false;
    SpherePixels m_pixels;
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
    // Draws the next frame where `cache` drew the last one (the canvas was transparent before
    // that frame, nothing else has drawn into it since, and it is the same image): only the
    // globe's pixels are written. When the cache has to be built anew, the canvas is cleared
    // and painted as paint() does.
    void paintOverLastFrame(EarthCanvas& canvas, QSizeF size, TexturedEarthCache& cache) const;

    // A new rotation, or a texture that is another image object, needs a new picture.
    bool shouldRepaint(const TexturedEarthPainter& previous) const;

    double rotation() const { return m_rotation; }

private:
    // The mesh of one layer, rasterised for a texture shift of 0 (empty without an image).
    static RasterizedMesh _drawSphereMesh(const EarthCanvas& canvas, Compositing compositing,
                                          QPointF centre, bool cloud, const QImage& image,
                                          double opacity, double radius, int bands, int segments,
                                          const DiscClip& clip);
    static void _drawSurfaceLighting(QPainter& painter, QPointF centre, double radius);
    // Builds what the cache keeps unless it holds it for this geometry already; true if built.
    bool _prepare(TexturedEarthCache& cache, const EarthCanvas& canvas, QSizeF size) const;
    void _draw(EarthCanvas& canvas, const TexturedEarthCache& cache, bool overLastFrame) const;
    static bool _canDraw(const EarthCanvas& canvas, QSizeF size);

    QImage m_surface;
    QImage m_clouds;
    double m_rotation = 0;
};

} // namespace brannox::earth
