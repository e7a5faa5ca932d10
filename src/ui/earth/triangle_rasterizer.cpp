#include "earth/triangle_rasterizer.h"

#include "earth/disc_clip.h"
#include "earth/pixel_ops.h"
#include "earth/texture_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brannox::earth {

namespace {

// Texture coordinates this far out are not a lookup any more; they would only overflow.
constexpr double maxTextureCoordinate = 1 << 24;

struct Vertex {
    double x, y; // target pixels
    double u, v; // texture pixels
    double c, a; // premultiplied grey factor and alpha, 0..255
};

// The slope of the edge from `top` to `bottom` (top.y < bottom.y). Both triangles that share an
// edge compute it from the same two corners in the same order, so they find the same x on every
// row to the last bit and split the pixels along the edge without gaps or overlap.
inline double inverseSlope(const Vertex& top, const Vertex& bottom) {
    return (bottom.x - top.x) / (bottom.y - top.y);
}

inline double edgeX(const Vertex& top, double slope, double y) {
    return top.x + (y - top.y) * slope;
}

// ceil(value) clamped to [low, high]; NaN gives low. Inline, where std::ceil may be a call.
inline int ceilWithin(double value, int low, int high) {
    if (!(value > low)) {
        return low;
    }
    if (value >= high) {
        return high;
    }
    const int truncated = static_cast<int>(value);
    return truncated + (truncated < value ? 1 : 0);
}

// value in 16.16 fixed point, rounded. Values (and per-pixel steps) beyond ±2^25 only occur on
// slivers too thin to hold a pixel centre and are clamped, so the conversion stays defined.
inline std::int64_t toFixed(double value) {
    constexpr double bound = 33554432.0;     // 2^25
    constexpr double bias = 4398046511104.0; // 2^42: keeps the truncation a floor
    value = value > -bound ? (value < bound ? value : bound) : -bound; // NaN too
    return static_cast<std::int64_t>(value * 65536.0 + (bias + 0.5)) -
           static_cast<std::int64_t>(bias);
}

inline std::uint32_t byteOf(std::int64_t fixed) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(fixed >> 16, 0, 255));
}

// An attribute in 16.16 fixed point: its value at the start of a span and its step per pixel.
struct Attribute {
    std::int64_t value;
    std::int64_t perColumn;
    std::int64_t perRow;
};

// The pixels of one row of a triangle, [first, end), with the attributes at `first`.
struct Span {
    int y;
    int first;
    int end;
    Attribute u, v, c, a;
    const std::uint8_t* coverage; // the clip's row, or null
};

// Calls visit(span) for every non-empty row of the triangle, top to bottom.
template <bool clipped, typename Visit>
void walkTriangle(QSize target, const Vertex corners[3], const DiscClip* clip, Visit& visit) {
    const Vertex& v0 = corners[0];
    const double e1x = corners[1].x - v0.x;
    const double e1y = corners[1].y - v0.y;
    const double e2x = corners[2].x - v0.x;
    const double e2y = corners[2].y - v0.y;
    const double area = e1x * e2y - e2x * e1y;
    if (!std::isfinite(area) || area == 0) {
        return;
    }
    const Vertex* sorted[3] = {&corners[0], &corners[1], &corners[2]};
    auto above = [](const Vertex* l, const Vertex* r) {
        return l->y < r->y || (l->y == r->y && l->x < r->x);
    };
    if (above(sorted[1], sorted[0])) {
        std::swap(sorted[0], sorted[1]);
    }
    if (above(sorted[2], sorted[1])) {
        std::swap(sorted[1], sorted[2]);
        if (above(sorted[1], sorted[0])) {
            std::swap(sorted[0], sorted[1]);
        }
    }
    const Vertex& top = *sorted[0];
    const Vertex& middle = *sorted[1];
    const Vertex& bottom = *sorted[2];

    // Rows whose pixel centres lie in [top.y, bottom.y).
    const int firstRow = ceilWithin(top.y - 0.5, 0, target.height());
    const int endRow = ceilWithin(bottom.y - 0.5, 0, target.height());
    if (firstRow >= endRow) {
        return;
    }
    const double longSlope = inverseSlope(top, bottom);
    const double upperSlope = middle.y > top.y ? inverseSlope(top, middle) : 0.0;
    const double lowerSlope = bottom.y > middle.y ? inverseSlope(middle, bottom) : 0.0;

    // Plane equations of the attributes, in fixed point from the centre of the pixel at the
    // left of the first row, so that each row starts with one integer multiply-add.
    const double inverseArea = 1.0 / area;
    const int firstColumn =
        ceilWithin(std::min({top.x, middle.x, bottom.x}) - 0.5, 0, target.width());
    const double dx0 = firstColumn + 0.5 - v0.x;
    const double dy0 = firstRow + 0.5 - v0.y;
    auto attribute = [&](double Vertex::*member, double bias) {
        const double d1 = corners[1].*member - v0.*member;
        const double d2 = corners[2].*member - v0.*member;
        const double gx = (d1 * e2y - d2 * e1y) * inverseArea;
        const double gy = (d2 * e1x - d1 * e2x) * inverseArea;
        return Attribute{toFixed(v0.*member + bias + dx0 * gx + dy0 * gy), toFixed(gx),
                         toFixed(gy)};
    };
    // Texture coordinates lose half a texel (texel centres); colour factors gain half a level
    // so that truncating them rounds.
    Attribute rowU = attribute(&Vertex::u, -0.5);
    Attribute rowV = attribute(&Vertex::v, -0.5);
    Attribute rowC = attribute(&Vertex::c, 0.5);
    Attribute rowA = attribute(&Vertex::a, 0.5);

    for (int y = firstRow; y < endRow; ++y) {
        const double centreY = y + 0.5;
        const double longX = edgeX(top, longSlope, centreY);
        const double shortX = centreY < middle.y ? edgeX(top, upperSlope, centreY)
                                                 : edgeX(middle, lowerSlope, centreY);
        // Pixel centres in [left, right).
        int rowBegin = 0;
        int rowEnd = target.width();
        if constexpr (clipped) {
            rowBegin = clip->rowBegin(y);
            rowEnd = clip->rowEnd(y);
        }
        const int first = ceilWithin(std::min(longX, shortX) - 0.5, rowBegin, rowEnd);
        const int end = ceilWithin(std::max(longX, shortX) - 0.5, rowBegin, rowEnd);
        if (first < end) {
            const std::int64_t offset = first - firstColumn;
            auto at = [offset](const Attribute& row) {
                return Attribute{row.value + offset * row.perColumn, row.perColumn, row.perRow};
            };
            Span span{y,        first,    end,      at(rowU),
                      at(rowV), at(rowC), at(rowA), clipped ? clip->row(y) : nullptr};
            visit(span);
        }
        rowU.value += rowU.perRow;
        rowV.value += rowV.perRow;
        rowC.value += rowC.perRow;
        rowA.value += rowA.perRow;
    }
}

// Calls visit(span) for every span of every drawable triangle of the mesh, in order.
template <bool clipped, typename Visit>
void walkMesh(QSize target, int textureWidth, const TriangleMesh& mesh,
              const TriangleDrawing& drawing, double textureShift, Visit& visit) {
    const double width = textureWidth;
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
                                uv.x() + textureShift,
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
        const double highest = std::max({corners[0].u, corners[1].u, corners[2].u});
        const double farthestV =
            std::max({std::abs(corners[0].v), std::abs(corners[1].v), std::abs(corners[2].v)});
        if (highest > maxTextureCoordinate || farthestV > maxTextureCoordinate) {
            continue;
        }
        walkTriangle<clipped>(target, corners, drawing.clip, visit);
    }
}

template <Compositing mode, TextureKind kind> struct DrawSpans {
    QImage& target;
    const TextureView& texture;

    void operator()(const Span& span) {
        auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(span.y));
        std::int64_t u = span.u.value;
        std::int64_t v = span.v.value;
        std::int64_t c = span.c.value;
        std::int64_t a = span.a.value;
        for (int x = span.first; x < span.end; ++x) {
            const std::uint32_t destination = row[x];
            std::uint32_t result =
                shade<mode, kind>(texture, u, v, byteOf(c), byteOf(a), destination);
            if (span.coverage != nullptr) {
                const std::uint32_t cover = span.coverage[x];
                if (cover != 255) {
                    result = interpolate255(result, cover, destination, 255 - cover);
                }
            }
            row[x] = result;
            u += span.u.perColumn;
            v += span.v.perColumn;
            c += span.c.perColumn;
            a += span.a.perColumn;
        }
    }
};

struct RecordSpans {
    int width;
    std::int64_t textureWidth; // in 16.16
    std::vector<RasterizedMesh::Fragment>& fragments;

    void operator()(const Span& span) {
        std::int64_t u = span.u.value;
        std::int64_t v = span.v.value;
        std::int64_t c = span.c.value;
        std::int64_t a = span.a.value;
        const auto rowStart =
            static_cast<std::uint32_t>(span.y) * static_cast<std::uint32_t>(width);
        for (int x = span.first; x < span.end; ++x) {
            std::int64_t reduced = u % textureWidth;
            if (reduced < 0) {
                reduced += textureWidth;
            }
            fragments.push_back(
                {rowStart + static_cast<std::uint32_t>(x), static_cast<std::int32_t>(reduced),
                 static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)),
                 static_cast<std::uint8_t>(byteOf(c)), static_cast<std::uint8_t>(byteOf(a)),
                 static_cast<std::uint8_t>(span.coverage != nullptr ? span.coverage[x] : 255)});
            u += span.u.perColumn;
            v += span.v.perColumn;
            c += span.c.perColumn;
            a += span.a.perColumn;
        }
    }
};

template <Compositing mode, TextureKind kind>
void drawWith(QImage& target, const TextureView& texture, const TriangleMesh& mesh,
              const TriangleDrawing& drawing) {
    DrawSpans<mode, kind> visit{target, texture};
    if (drawing.clip != nullptr) {
        walkMesh<true>(target.size(), texture.width, mesh, drawing, drawing.textureShift, visit);
    } else {
        walkMesh<false>(target.size(), texture.width, mesh, drawing, drawing.textureShift, visit);
    }
}

template <Compositing mode, TextureKind kind>
void replay(QImage& target, const std::vector<RasterizedMesh::Fragment>& fragments,
            const TextureView& texture, std::int64_t shift) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(target.bits());
    for (const RasterizedMesh::Fragment& fragment : fragments) {
        std::uint32_t& pixel = pixels[fragment.pixel];
        const std::uint32_t destination = pixel;
        std::uint32_t result = shade<mode, kind>(texture, fragment.u + shift, fragment.v,
                                                 fragment.color, fragment.alpha, destination);
        if (fragment.cover != 255) {
            result = interpolate255(result, fragment.cover, destination, 255 - fragment.cover);
        }
        pixel = result;
    }
}

// Calls run.template operator()<mode, kind>() for the runtime pair.
template <typename Run> void dispatch(Compositing compositing, TextureKind kind, Run&& run) {
    auto withKind = [&]<Compositing mode>() {
        switch (kind) {
        case TextureKind::Premultiplied:
            return run.template operator()<mode, TextureKind::Premultiplied>();
        case TextureKind::Opaque:
            return run.template operator()<mode, TextureKind::Opaque>();
        case TextureKind::Grey:
            return run.template operator()<mode, TextureKind::Grey>();
        }
    };
    if (compositing == Compositing::SourceOver) {
        withKind.template operator()<Compositing::SourceOver>();
    } else {
        withKind.template operator()<Compositing::Screen>();
    }
}

bool meshIsWhole(const TriangleMesh& mesh) {
    return mesh.positions.size() == mesh.textureCoordinates.size() &&
           mesh.positions.size() == mesh.colors.size();
}

} // namespace

void drawTriangles(QImage& target, const TriangleMesh& mesh, const TriangleDrawing& drawing) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied || drawing.texture == nullptr ||
        drawing.texture->isNull() || !meshIsWhole(mesh)) {
        return;
    }
    if (drawing.clip != nullptr && drawing.clip->size() != target.size()) {
        return;
    }
    const SampledTexture texture(*drawing.texture);
    dispatch(drawing.compositing, texture.kind, [&]<Compositing mode, TextureKind kind>() {
        drawWith<mode, kind>(target, texture.view, mesh, drawing);
    });
}

RasterizedMesh::RasterizedMesh(QSize targetSize, const TriangleMesh& mesh,
                               const TriangleDrawing& drawing)
    : m_targetSize(targetSize), m_compositing(drawing.compositing) {
    if (drawing.texture == nullptr || drawing.texture->isNull() || !meshIsWhole(mesh) ||
        (drawing.clip != nullptr && drawing.clip->size() != targetSize)) {
        return;
    }
    m_textureSize = drawing.texture->size();
    RecordSpans visit{targetSize.width(), static_cast<std::int64_t>(m_textureSize.width()) << 16,
                      m_fragments};
    if (drawing.clip != nullptr) {
        walkMesh<true>(targetSize, m_textureSize.width(), mesh, drawing, 0.0, visit);
    } else {
        walkMesh<false>(targetSize, m_textureSize.width(), mesh, drawing, 0.0, visit);
    }
}

void RasterizedMesh::draw(QImage& target, const QImage& texture, double textureShift) const {
    // Fragments address pixels as y * width + x: rows must be packed (as QImage makes them).
    if (target.format() != QImage::Format_ARGB32_Premultiplied || target.size() != m_targetSize ||
        target.bytesPerLine() != static_cast<qsizetype>(target.width()) * 4 ||
        texture.size() != m_textureSize || m_fragments.empty() || !std::isfinite(textureShift)) {
        return;
    }
    const SampledTexture sampled(texture);
    const std::int64_t shift = reducedTextureShift(textureShift, texture.width());
    dispatch(m_compositing, sampled.kind, [&]<Compositing mode, TextureKind kind>() {
        replay<mode, kind>(target, m_fragments, sampled.view, shift);
    });
}

} // namespace brannox::earth
