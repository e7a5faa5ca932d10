#include "earth/sphere_pixels.h"

#include "earth/pixel_ops.h"
#include "earth/texture_sampling.h"

#include <algorithm>
#include <cmath>

namespace brannox::earth {

namespace {

using Fragment = RasterizedMesh::Fragment;

// The side of the squares the single pass visits the disc in (pixels).
constexpr int tileSide = 32;

// Each pixel's fragments, as indices into the mesh's list, in drawing order (a counting sort is
// stable).
struct FragmentsByPixel {
    const std::vector<Fragment>& fragments;
    std::vector<std::uint32_t> first; // pixel count + 1 entries
    std::vector<std::uint32_t> order;

    FragmentsByPixel(const std::vector<Fragment>& list, std::size_t pixels)
        : fragments(list), first(pixels + 1, 0), order(list.size()) {
        for (const Fragment& fragment : list) {
            ++first[fragment.pixel + 1];
        }
        for (std::size_t p = 0; p < pixels; ++p) {
            first[p + 1] += first[p];
        }
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < list.size(); ++i) {
            order[next[list[i].pixel]++] = static_cast<std::uint32_t>(i);
        }
    }
    std::uint32_t count(std::size_t pixel) const { return first[pixel + 1] - first[pixel]; }
    const Fragment& at(std::size_t pixel, std::uint32_t k = 0) const {
        return fragments[order[first[pixel] + k]];
    }
};

// u (16.16) moved by whole turns into [0, width): the same texels and fractions.
std::int32_t withinWidth(std::int32_t u, int width) {
    const std::int64_t turn = static_cast<std::int64_t>(width) << 16;
    return static_cast<std::int32_t>(((u % turn) + turn) % turn);
}

// v (16.16, its rows inside the texture) as the byte offset of the upper row over the fraction.
std::uint32_t rowAndFraction(std::int32_t v, qsizetype bytesPerLine) {
    return static_cast<std::uint32_t>(((v >> 16) * bytesPerLine) << 8) |
           ((static_cast<std::uint32_t>(v) >> 8) & 0xffu);
}

// The texels a fast pixel reads at u + shift (below twice the width): one step back repeats.
BRANNOX_EARTH_INLINE Footprint fastFootprint(const TextureView& texture, std::int64_t u,
                                             std::uint32_t rowAndFraction) {
    int x0 = static_cast<int>(u >> 16);
    x0 -= x0 >= texture.width ? texture.width : 0;
    const uchar* row0 = texture.bits + (rowAndFraction >> 8);
    return {x0,
            x0 + 1 == texture.width ? 0 : x0 + 1,
            row0,
            row0 + texture.bytesPerLine,
            static_cast<std::uint32_t>(u >> 8) & 0xffu,
            rowAndFraction & 0xffu};
}

std::uint32_t pixelOf(const QImage& image, std::size_t index) {
    if (image.isNull()) {
        return 0;
    }
    return reinterpret_cast<const std::uint32_t*>(image.constBits())[index];
}

bool sameLayout(const QImage& image, QSize size) {
    return image.isNull() ||
           (image.size() == size && image.format() == QImage::Format_ARGB32_Premultiplied &&
            image.bytesPerLine() == static_cast<qsizetype>(size.width()) * 4);
}

// A layer's fragments on one pixel, composited in drawing order as the mesh's replay does.
using ApplyFragments = std::uint32_t (*)(const Fragment*, std::size_t, const TextureView&,
                                         std::int64_t, std::uint32_t);

template <Compositing mode, TextureKind kind>
std::uint32_t applyFragments(const Fragment* fragments, std::size_t count,
                             const TextureView& texture, std::int64_t shift,
                             std::uint32_t destination) {
    for (std::size_t i = 0; i < count; ++i) {
        const Fragment& f = fragments[i];
        std::uint32_t result =
            shade<mode, kind>(texture, f.u + shift, f.v, f.color, f.alpha, destination);
        if (f.cover != 255) {
            result = interpolate255(result, f.cover, destination, 255 - f.cover);
        }
        destination = result;
    }
    return destination;
}

template <Compositing mode> ApplyFragments applyFor(TextureKind kind) {
    switch (kind) {
    case TextureKind::Opaque:
        return applyFragments<mode, TextureKind::Opaque>;
    case TextureKind::Grey:
        return applyFragments<mode, TextureKind::Grey>;
    case TextureKind::Premultiplied:
        break;
    }
    return applyFragments<mode, TextureKind::Premultiplied>;
}

ApplyFragments applyFor(Compositing compositing, TextureKind kind) {
    return compositing == Compositing::SourceOver ? applyFor<Compositing::SourceOver>(kind)
                                                  : applyFor<Compositing::Screen>(kind);
}

} // namespace

SpherePixels::SpherePixels(QSize targetSize, const RasterizedMesh& surface,
                           const QImage& surfaceTexture, const RasterizedMesh& clouds,
                           const QImage& cloudTexture, const QImage& base, const QImage& lighting)
    : m_targetSize(targetSize), m_surfaceSize(surfaceTexture.size()),
      m_surfaceBytesPerLine(surfaceTexture.bytesPerLine()),
      m_surfaceFormat(surfaceTexture.format()), m_surfaceCompositing(surface.compositing()),
      m_cloudSize(cloudTexture.size()), m_cloudBytesPerLine(cloudTexture.bytesPerLine()),
      m_cloudFormat(cloudTexture.format()), m_cloudCompositing(clouds.compositing()) {
    auto fits = [this](const RasterizedMesh& mesh, QSize textureSize) {
        return mesh.fragments().empty() ||
               (mesh.targetSize() == m_targetSize && mesh.textureSize() == textureSize);
    };
    const bool meshesFit = fits(surface, m_surfaceSize) && fits(clouds, m_cloudSize);
    if (m_targetSize.isEmpty() || !meshesFit || !sameLayout(base, m_targetSize) ||
        !sameLayout(lighting, m_targetSize)) {
        m_targetSize = QSize();
        return;
    }
    // The single pass is written for what the globe ships: an opaque surface laid over, grey
    // clouds screened on top. Anything else takes the general path on every pixel.
    // Its coordinates are packed: us up to twice the width in 32 bits, a row's byte offset in 24.
    auto packs = [](QSize size, qsizetype bytesPerLine) {
        return size.width() < 16384 && bytesPerLine * size.height() < (qsizetype{1} << 24);
    };
    const bool fastKinds =
        m_surfaceFormat == QImage::Format_RGB32 &&
        m_surfaceCompositing == Compositing::SourceOver &&
        m_cloudFormat == QImage::Format_Grayscale8 && m_cloudCompositing == Compositing::Screen &&
        packs(m_surfaceSize, m_surfaceBytesPerLine) && packs(m_cloudSize, m_cloudBytesPerLine);
    const auto pixels = static_cast<std::size_t>(m_targetSize.width()) *
                        static_cast<std::size_t>(m_targetSize.height());
    const FragmentsByPixel surfaceByPixel(surface.fragments(), pixels);
    const FragmentsByPixel cloudsByPixel(clouds.fragments(), pixels);
    // Which pixels take the single pass, decided once for counting and once for filling, so the
    // lists are allocated at their final size.
    enum class Kind { None, Fast, Other };
    auto kindOf = [&](std::size_t p) {
        const std::uint32_t surfaceCount = surfaceByPixel.count(p);
        const std::uint32_t cloudCount = cloudsByPixel.count(p);
        if (surfaceCount == 0 && cloudCount == 0 && pixelOf(base, p) == 0 &&
            pixelOf(lighting, p) == 0) {
            return Kind::None;
        }
        // Both rows a sample reads inside the texture, so none needs clamping.
        auto rowsInside = [](const Fragment& f, QSize texture) {
            return (f.v >> 16) >= 0 && (f.v >> 16) + 1 < texture.height();
        };
        if (fastKinds && surfaceCount == 1 && cloudCount == 1 &&
            surfaceByPixel.at(p).cover == 255 && surfaceByPixel.at(p).alpha == 255 &&
            rowsInside(surfaceByPixel.at(p), m_surfaceSize) &&
            rowsInside(cloudsByPixel.at(p), m_cloudSize)) {
            return Kind::Fast;
        }
        // A degenerate mesh could pile more on a pixel than a count holds; no sphere does.
        return surfaceCount > 0xffff || cloudCount > 0xffff ? Kind::None : Kind::Other;
    };
    std::size_t fast = 0;
    std::size_t other = 0;
    std::size_t otherSurface = 0;
    std::size_t otherClouds = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        const Kind kind = kindOf(p);
        fast += kind == Kind::Fast ? 1 : 0;
        if (kind == Kind::Other) {
            ++other;
            otherSurface += surfaceByPixel.count(p);
            otherClouds += cloudsByPixel.count(p);
        }
    }
    m_fast.reserve(fast);
    m_other.reserve(other);
    m_surfaceFragments.reserve(otherSurface);
    m_cloudFragments.reserve(otherClouds);
    auto fill = [&](std::size_t p) {
        const Kind kind = kindOf(p);
        const auto pixel = static_cast<std::uint32_t>(p);
        if (kind == Kind::Fast) {
            const Fragment& s = surfaceByPixel.at(p);
            const Fragment& c = cloudsByPixel.at(p);
            m_fast.push_back({pixel, withinWidth(s.u, m_surfaceSize.width()),
                              rowAndFraction(s.v, m_surfaceBytesPerLine),
                              withinWidth(c.u, m_cloudSize.width()),
                              rowAndFraction(c.v, m_cloudBytesPerLine), pixelOf(lighting, p),
                              s.color, c.color, c.cover});
        } else if (kind == Kind::Other) {
            const std::uint32_t surfaceCount = surfaceByPixel.count(p);
            const std::uint32_t cloudCount = cloudsByPixel.count(p);
            m_other.push_back({pixel, pixelOf(base, p), pixelOf(lighting, p),
                               static_cast<std::uint32_t>(m_surfaceFragments.size()),
                               static_cast<std::uint32_t>(m_cloudFragments.size()),
                               static_cast<std::uint16_t>(surfaceCount),
                               static_cast<std::uint16_t>(cloudCount)});
            for (std::uint32_t k = 0; k < surfaceCount; ++k) {
                m_surfaceFragments.push_back(surfaceByPixel.at(p, k));
            }
            for (std::uint32_t k = 0; k < cloudCount; ++k) {
                m_cloudFragments.push_back(cloudsByPixel.at(p, k));
            }
        }
    };
    // Filled square by square: a row of the disc crosses hundreds of texture rows (the globe
    // is tilted), a small square only a few, so the texels one square reads stay in the caches
    // and their pages in the address translation buffers.
    const int width = m_targetSize.width();
    const int height = m_targetSize.height();
    for (int top = 0; top < height; top += tileSide) {
        for (int left = 0; left < width; left += tileSide) {
            for (int y = top; y < std::min(top + tileSide, height); ++y) {
                for (int x = left; x < std::min(left + tileSide, width); ++x) {
                    fill(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x));
                }
            }
        }
    }
}

void SpherePixels::draw(QImage& target, const QImage& surfaceTexture, double surfaceShift,
                        const QImage& cloudTexture, double cloudShift) const {
    if (m_targetSize.isEmpty() || !sameLayout(target, m_targetSize) || target.isNull() ||
        surfaceTexture.size() != m_surfaceSize || surfaceTexture.format() != m_surfaceFormat ||
        surfaceTexture.bytesPerLine() != m_surfaceBytesPerLine ||
        cloudTexture.size() != m_cloudSize || cloudTexture.format() != m_cloudFormat ||
        cloudTexture.bytesPerLine() != m_cloudBytesPerLine || !std::isfinite(surfaceShift) ||
        !std::isfinite(cloudShift)) {
        return;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(target.bits());
    const SampledTexture surface(surfaceTexture);
    const SampledTexture clouds(cloudTexture);
    const std::int64_t sShift =
        surfaceTexture.isNull() ? 0 : reducedTextureShift(surfaceShift, surfaceTexture.width());
    const std::int64_t cShift =
        cloudTexture.isNull() ? 0 : reducedTextureShift(cloudShift, cloudTexture.width());

    for (const FastPixel& f : m_fast) {
        // The surface, opaque and covering the pixel fully, hides whatever was under it.
        const std::uint32_t ground =
            (sampleModulated(fastFootprint(surface.view, f.surfaceU + sShift, f.surfaceRow),
                             f.surfaceColor, 255) &
             0x00ffffffu) |
            0xff000000u;
        // Screen over an opaque pixel: one factor for the three colour channels; black (most
        // of a cloud map) changes nothing.
        const std::uint32_t grey = mul255(
            sampleGrey(fastFootprint(clouds.view, f.cloudU + cShift, f.cloudRow)), f.cloudColor);
        std::uint32_t result =
            grey == 0
                ? ground
                : (grey * 0x010101u + (byteMul(ground, 255 - grey) & 0x00ffffffu)) | 0xff000000u;
        if (f.cloudCover != 255) {
            result = interpolate255(result, f.cloudCover, ground, 255 - f.cloudCover);
        }
        pixels[f.pixel] = f.light == 0 ? result : sourceOver(f.light, result);
    }

    const ApplyFragments applySurface = applyFor(m_surfaceCompositing, surface.kind);
    const ApplyFragments applyClouds = applyFor(m_cloudCompositing, clouds.kind);
    for (const OtherPixel& o : m_other) {
        std::uint32_t result = pixels[o.pixel];
        if (o.base != 0) {
            result = sourceOver(o.base, result);
        }
        result = applySurface(m_surfaceFragments.data() + o.firstSurface, o.surfaceCount,
                              surface.view, sShift, result);
        result = applyClouds(m_cloudFragments.data() + o.firstCloud, o.cloudCount, clouds.view,
                             cShift, result);
        pixels[o.pixel] = o.light == 0 ? result : sourceOver(o.light, result);
    }
}

} // namespace brannox::earth
