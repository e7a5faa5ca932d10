/*
 * Paints a textured globe by building everything that stays put under rotation once, then sampling
 * two textures through it for each frame. Both paint entry points reject an unusable canvas, let
 * _prepare rebuild the cache if its key has changed, and pass the cache to _draw. There the
 * rotation becomes a horizontal shift of each texture. The painter itself is not modified by
 * painting; what lasts between frames lives in the caller's cache.
 */
#include "earth/textured_earth_painter.h"

#include "earth/pixel_ops.h"
#include "earth/radial_profile.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cstdint>

namespace brannox::earth {

namespace {

// The constants passed in have a zero top byte; fromRgb ignores it, so opacity comes from `alpha`
// alone.
QColor withAlpha(QRgb rgb, double alpha) {
    QColor color = QColor::fromRgb(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Every pixel of `image` times the clip's coverage.
void applyClip(QImage& image, const DiscClip& clip) {
    // The clip is indexed with the image's own rows and columns, so it must have been built for
    // the same size.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const std::uint8_t* coverage = clip.row(y);
        for (int x = 0; x < image.width(); ++x) {
            row[x] = coverage[x] == 255 ? row[x] : byteMul(row[x], coverage[x]);
        }
    }
}

QImage transparentLike(const QImage& image) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and format starts with undefined pixels, and the drawing that
    // follows blends over them.
    result.fill(Qt::transparent);
    return result;
}

} // namespace

TexturedEarthPainter::TexturedEarthPainter(QImage surface, QImage clouds, double rotation)
    : m_surface(std::move(surface)), m_clouds(std::move(clouds)), m_rotation(rotation) {}

// Cache keys stand for image data, not its look: copies of one image compare equal, while
// separately loaded images with the same pixels cause a repaint.
bool TexturedEarthPainter::shouldRepaint(const TexturedEarthPainter& previous) const {
    return m_rotation != previous.m_rotation ||
           m_surface.cacheKey() != previous.m_surface.cacheKey() ||
           m_clouds.cacheKey() != previous.m_clouds.cacheKey();
}

bool TexturedEarthPainter::_prepare(TexturedEarthCache& cache, const EarthCanvas& canvas,
                                    QSizeF size) const {
    // Rotation is left out because _draw applies it later. Textures count only by size and format,
    // so swapping one for another alike in both keeps the build.
    const TexturedEarthCache::Key key{
        canvas.image->size(), canvas.origin,      canvas.scale,    size,
        m_surface.size(),     m_surface.format(), m_clouds.size(), m_clouds.format()};
    if (cache.m_built && cache.m_key == key) {
        return false;
    }
    cache.m_key = key;
    cache.m_built = true;
    const QPointF centre(size.width() / 2, size.height() / 2);
    // The shorter side decides: a 300 by 200 box gives radius 100 around (150, 100).
    const double radius = std::min(size.width(), size.height()) / 2;
    const QPointF deviceCentre = canvas.toDevice(centre);

    // The dark base: a disc of #020716 with an edge softened by a blur of sigma 0.4.
    QImage base = transparentLike(*canvas.image);
    fillRadial(base, deviceCentre, canvas.scale, RadialProfile::blurredDisc(radius, 0.4),
               QColor(0x02, 0x07, 0x16));

    // The clip works in device pixels, hence the scaled radius. Lighting and both meshes share it,
    // so their edges coincide.
    const DiscClip clip(canvas.image->size(), deviceCentre, radius * canvas.scale);

    // Lighting does not depend on the rotation: drawn once, clipped to the disc, and composited
    // over each frame (source-over is associative, so the three fills can be combined before
    // they meet the globe).
    QImage lighting = transparentLike(*canvas.image);
    {
        // The inner scope ends this painter before applyClip writes to the image's pixels
        // directly.
        QPainter painter(&lighting);
        EarthCanvas lightingCanvas{&lighting, canvas.origin, canvas.scale};
        useCanvasCoordinates(painter, lightingCanvas);
        _drawSurfaceLighting(painter, centre, radius);
    }
    applyClip(lighting, clip);

    // Inside the disc's clip:
    const RasterizedMesh surface = _drawSphereMesh(canvas, Compositing::SourceOver, centre, false,
                                                   m_surface, 1.0, radius, 52, 96, clip);
    // The clouds sit slightly outside the surface: radius 200 becomes 201.2, and the clip cuts
    // what passes the disc's edge.
    const RasterizedMesh clouds = _drawSphereMesh(canvas, Compositing::Screen, centre, true,
                                                  m_clouds, 0.34, 1.006 * radius, 48, 88, clip);
    cache.m_pixels =
        SpherePixels(canvas.image->size(), surface, m_surface, clouds, m_clouds, base, lighting);
    return true;
}

bool TexturedEarthPainter::_canDraw(const EarthCanvas& canvas, QSizeF size) {
    // The null test must come first, as the format test dereferences the image. A non-empty size
    // also keeps the radius above zero.
    return canvas.image != nullptr &&
           canvas.image->format() == QImage::Format_ARGB32_Premultiplied && !size.isEmpty();
}

void TexturedEarthPainter::paint(EarthCanvas& canvas, QSizeF size,
                                 TexturedEarthCache* cache) const {
    if (!_canDraw(canvas, size)) {
        return;
    }
    TexturedEarthCache local;
    // Without a caller's cache, the local one is unbuilt, so _prepare does the full work and the
    // result is dropped on return.
    TexturedEarthCache& store = cache != nullptr ? *cache : local;
    _prepare(store, canvas, size);
    _draw(canvas, store, false);
}

void TexturedEarthPainter::paintOverLastFrame(EarthCanvas& canvas, QSizeF size,
                                              TexturedEarthCache& cache) const {
    if (!_canDraw(canvas, size)) {
        return;
    }
    // A new geometry covers other pixels than the last frame did.
    const bool rebuilt = _prepare(cache, canvas, size);
    // Clearing has to happen before _draw, which then runs as for a first frame because the old
    // pixels are gone.
    if (rebuilt) {
        canvas.image->fill(Qt::transparent);
    }
    _draw(canvas, cache, !rebuilt);
}

// Rotation counts in whole turns. At 0.42, a surface 1000 texels wide shifts by (0.17 - 0.42) *
// 1000 = -250, and equally wide clouds by -290, so the layers turn together at a fixed offset.
void TexturedEarthPainter::_draw(EarthCanvas& canvas, const TexturedEarthCache& cache,
                                 bool overLastFrame) const {
    // u = (θ + λ + π) / 2π · W: a texture offset's share is offset · W for every vertex.
    cache.m_pixels.draw(*canvas.image, m_surface, (0.17 - m_rotation) * m_surface.width(), m_clouds,
                        (0.13 - m_rotation) * m_clouds.width(), overLastFrame);
}

RasterizedMesh TexturedEarthPainter::_drawSphereMesh(const EarthCanvas& canvas,
                                                     Compositing compositing, QPointF centre,
                                                     bool cloud, const QImage& image,
                                                     double opacity, double radius, int bands,
                                                     int segments, const DiscClip& clip) {
    if (image.isNull()) {
        return {};
    }
    const SphereMeshSpec spec{centre, cloud, image.size(), opacity, radius, 0.0, bands, segments};
    TriangleDrawing drawing;
    // The mesh keeps the texture's size but neither pointer, so the image and clip need to live
    // only through this call.
    drawing.texture = &image;
    drawing.compositing = compositing;
    drawing.origin = canvas.origin;
    drawing.scale = canvas.scale;
    drawing.clip = &clip;
    return RasterizedMesh(canvas.image->size(), buildSphereMesh(spec), drawing);
}

void TexturedEarthPainter::_drawSurfaceLighting(QPainter& painter, QPointF centre, double radius) {
    const double r = radius;
    painter.setPen(Qt::NoPen);

    // Light from the upper left, a darkened rim.
    QRadialGradient light(centre + QPointF(-0.52 * r, -0.44 * r), 1.08 * 2 * r);
    light.setColorAt(0.0, withAlpha(0xffffff, 0.18));
    light.setColorAt(0.28, withAlpha(0x000000, 0.0));
    light.setColorAt(0.72, withAlpha(0x01030b, 0.28));
    // The disc never reaches this stop: its farthest rim point lies about 1.68 r from the light,
    // or 0.78 of the gradient, where alpha is near 0.38.
    light.setColorAt(1.0, withAlpha(0x000000, 0.78));
    painter.setBrush(light);
    painter.drawEllipse(centre, r, r);

    // A soft highlight.
    const QPointF spot(centre.x() - 0.18 * r, centre.y() + 0.22 * r);
    // The blur of 28 does not grow with r, so the highlight is relatively softer on a small globe.
    const RadialProfile spotProfile = RadialProfile::blurredDisc(0.2 * r, 28);
    painter.setBrush(radialGradient(spotProfile, spot, withAlpha(0xffffff, 0.11)));
    painter.drawEllipse(spot, spotProfile.end(), spotProfile.end());

    // The night side.
    QLinearGradient night(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
    night.setColorAt(0.0, withAlpha(0x000000, 0.0));
    // With r = 100 and the centre at x = 100, the shade starts at x = 20, has alpha 0.12 at 116
    // and 0.62 at the right rim.
    night.setColorAt(0.1, withAlpha(0x000000, 0.0));
    night.setColorAt(0.58, withAlpha(0x00020a, 0.12));
    night.setColorAt(1.0, withAlpha(0x000000, 0.62));
    painter.setBrush(night);
    // The ellipse's leftmost point, 0.84 r left of the centre, falls where the gradient is still
    // clear. On the right it reaches 1.32 r, and applyClip trims the excess.
    painter.drawEllipse(QPointF(centre.x() + 0.24 * r, centre.y() + 0.02 * r), 1.08 * r, 1.08 * r);
}

} // namespace brannox::earth
