#include "earth/triangle_rasterizer.h"

#include "earth/disc_clip.h"
#include "earth/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brannox::earth {

namespace {

struct Texture {
    const std::uint32_t* bits = nullptr;
    qsizetype stride = 0; // in pixels
    int width = 0;
    int height = 0;
};

// Bilinear sample at fixed-point 16.16 coordinates that already have the half-texel offset taken
// off, so (0, 0) is the centre of the top-left texel. x repeats, y clamps.
inline std::uint32_t sample(const Texture& texture, std::int64_t u, std::int64_t v) {
    int x0 = static_cast<int>(u >> 16);
    if (static_cast<unsigned>(x0) >= static_cast<unsigned>(texture.width)) {
        x0 %= texture.width;
        if (x0 < 0) {
            x0 += texture.width;
        }
    }
    const int x1 = x0 + 1 == texture.width ? 0 : x0 + 1;
    const int yi = static_cast<int>(v >> 16);
    const int y0 = std::clamp(yi, 0, texture.height - 1);
    const int y1 = std::clamp(yi + 1, 0, texture.height - 1);
    const auto fx = static_cast<std::uint32_t>(u >> 8) & 0xffu;
    const auto fy = static_cast<std::uint32_t>(v >> 8) & 0xffu;
    const std::uint32_t* row0 = texture.bits + static_cast<qsizetype>(y0) * texture.stride;
    const std::uint32_t* row1 = texture.bits + static_cast<qsizetype>(y1) * texture.stride;
    const std::uint32_t top = lerp256(row0[x0], row0[x1], fx);
    const std::uint32_t bottom = lerp256(row1[x0], row1[x1], fx);
    return lerp256(top, bottom, fy);
}

constexpr double maxTextureCoordinate = 1 << 24;

struct Vertex {
    double x, y; // target pixels
    double u, v; // texture pixels
    double c, a; // premultiplied grey factor and alpha, 0..255
};

// Where the edge from `top` to `bottom` (top.y < bottom.y) crosses the row at y. Both triangles
// that share an edge call this with the same two corners in the same order, so they get the
// same x to the last bit and split the pixels along it without gaps or overlap.
inline double edgeX(const Vertex& top, const Vertex& bottom, double y) {
    return top.x + (y - top.y) * (bottom.x - top.x) / (bottom.y - top.y);
}

inline std::int64_t toFixed(double value) {
    return static_cast<std::int64_t>(std::llround(value * 65536.0));
}

inline std::uint32_t byteOf(std::int64_t fixed) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(fixed >> 16, 0, 255));
}

template <Compositing mode, bool clipped>
void drawTriangle(QImage& target, const Texture& texture, Vertex corners[3], const DiscClip* clip) {
    const Vertex& v0 = corners[0];
    const double e1x = corners[1].x - v0.x;
    const double e1y = corners[1].y - v0.y;
    const double e2x = corners[2].x - v0.x;
    const double e2y = corners[2].y - v0.y;
    const double area = e1x * e2y - e2x * e1y;
    if (!std::isfinite(area) || area == 0) {
        return;
    }
    // Plane equations of the attributes: value = value0 + dx * gx + dy * gy.
    auto gradient = [&](double Vertex::*member) {
        const double d1 = corners[1].*member - v0.*member;
        const double d2 = corners[2].*member - v0.*member;
        return std::pair{(d1 * e2y - d2 * e1y) / area, (d2 * e1x - d1 * e2x) / area};
    };
    const auto [dudx, dudy] = gradient(&Vertex::u);
    const auto [dvdx, dvdy] = gradient(&Vertex::v);
    const auto [dcdx, dcdy] = gradient(&Vertex::c);
    const auto [dadx, dady] = gradient(&Vertex::a);

    const Vertex* sorted[3] = {&corners[0], &corners[1], &corners[2]};
    std::sort(std::begin(sorted), std::end(sorted), [](const Vertex* l, const Vertex* r) {
        return l->y < r->y || (l->y == r->y && l->x < r->x);
    });
    const Vertex& top = *sorted[0];
    const Vertex& middle = *sorted[1];
    const Vertex& bottom = *sorted[2];

    // Rows whose pixel centres lie in [top.y, bottom.y).
    const double rows = target.height();
    const double firstRow = std::clamp(std::ceil(top.y - 0.5), 0.0, rows);
    const double endRow = std::clamp(std::ceil(bottom.y - 0.5), 0.0, rows);
    const auto stepU = toFixed(dudx);
    const auto stepV = toFixed(dvdx);
    const auto stepC = toFixed(dcdx);
    const auto stepA = toFixed(dadx);
    for (int y = static_cast<int>(firstRow); y < static_cast<int>(endRow); ++y) {
        const double centreY = y + 0.5;
        const double longX = edgeX(top, bottom, centreY);
        const double shortX =
            centreY < middle.y ? edgeX(top, middle, centreY) : edgeX(middle, bottom, centreY);
        // Pixel centres in [left, right).
        double rowBegin = 0;
        double rowEnd = target.width();
        if constexpr (clipped) {
            rowBegin = clip->rowBegin(y);
            rowEnd = clip->rowEnd(y);
        }
        const double first = std::clamp(std::ceil(std::min(longX, shortX) - 0.5), rowBegin, rowEnd);
        const double end = std::clamp(std::ceil(std::max(longX, shortX) - 0.5), rowBegin, rowEnd);
        if (!(first < end)) {
            continue;
        }
        const double dx = first + 0.5 - v0.x;
        const double dy = centreY - v0.y;
        std::int64_t u = toFixed(v0.u + dx * dudx + dy * dudy - 0.5);
        std::int64_t v = toFixed(v0.v + dx * dvdx + dy * dvdy - 0.5);
        std::int64_t c = toFixed(v0.c + dx * dcdx + dy * dcdy + 0.5);
        std::int64_t a = toFixed(v0.a + dx * dadx + dy * dady + 0.5);
        auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        const std::uint8_t* coverage = clipped ? clip->row(y) : nullptr;
        for (int x = static_cast<int>(first); x < static_cast<int>(end); ++x) {
            const std::uint32_t source = modulate(sample(texture, u, v), byteOf(c), byteOf(a));
            const std::uint32_t destination = row[x];
            std::uint32_t result = mode == Compositing::SourceOver ? sourceOver(source, destination)
                                                                   : screen(source, destination);
            if constexpr (clipped) {
                const std::uint32_t cover = coverage[x];
                if (cover != 255) {
                    result = interpolate255(result, cover, destination, 255 - cover);
                }
            }
            row[x] = result;
            u += stepU;
            v += stepV;
            c += stepC;
            a += stepA;
        }
    }
}

template <Compositing mode, bool clipped>
void drawAll(QImage& target, const Texture& texture, const TriangleMesh& mesh,
             const TriangleDrawing& drawing) {
    const double width = texture.width;
    const std::size_t count = mesh.triangleCount();
    for (std::size_t t = 0; t < count; ++t) {
        Vertex corners[3];
        bool finite = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t i = 3 * t + k;
            const QPointF p = mesh.positions[i];
            const QPointF uv = mesh.textureCoordinates[i];
            const QRgb color = mesh.colors[i];
            const double alpha = qAlpha(color);
            corners[k] = Vertex{drawing.origin.x() + p.x() * drawing.scale,
                                drawing.origin.y() + p.y() * drawing.scale,
                                uv.x() + drawing.textureShift,
                                uv.y(),
                                qRed(color) * alpha / 255.0,
                                alpha};
            finite = finite && std::isfinite(corners[k].u) && std::isfinite(corners[k].v);
        }
        if (!finite) {
            continue;
        }
        // Bring the triangle's u into [0, W + its own width): the repeat is then one subtraction
        // per sample at most, and huge u values keep their precision.
        const double lowest = std::min({corners[0].u, corners[1].u, corners[2].u});
        const double wraps = std::floor(lowest / width) * width;
        for (auto& corner : corners) {
            corner.u -= wraps;
        }
        // Coordinates this far out are not a texture lookup; they would only overflow.
        const double highest = std::max({corners[0].u, corners[1].u, corners[2].u});
        const double farthestV =
            std::max({std::abs(corners[0].v), std::abs(corners[1].v), std::abs(corners[2].v)});
        if (highest > maxTextureCoordinate || farthestV > maxTextureCoordinate) {
            continue;
        }
        drawTriangle<mode, clipped>(target, texture, corners, drawing.clip);
    }
}

} // namespace

void drawTriangles(QImage& target, const TriangleMesh& mesh, const TriangleDrawing& drawing) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied || drawing.texture == nullptr ||
        drawing.texture->isNull() || mesh.positions.size() != mesh.textureCoordinates.size() ||
        mesh.positions.size() != mesh.colors.size()) {
        return;
    }
    if (drawing.clip != nullptr && drawing.clip->size() != target.size()) {
        return;
    }
    QImage converted;
    const QImage* image = drawing.texture;
    if (image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_RGB32) {
        converted = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = &converted;
    }
    const Texture texture{reinterpret_cast<const std::uint32_t*>(image->constBits()),
                          image->bytesPerLine() / 4, image->width(), image->height()};
    const bool clipped = drawing.clip != nullptr;
    if (drawing.compositing == Compositing::SourceOver) {
        clipped ? drawAll<Compositing::SourceOver, true>(target, texture, mesh, drawing)
                : drawAll<Compositing::SourceOver, false>(target, texture, mesh, drawing);
    } else {
        clipped ? drawAll<Compositing::Screen, true>(target, texture, mesh, drawing)
                : drawAll<Compositing::Screen, false>(target, texture, mesh, drawing);
    }
}

} // namespace brannox::earth
