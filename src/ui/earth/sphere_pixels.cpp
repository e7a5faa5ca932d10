#include "earth/sphere_pixels.h"

#include "earth/fast_pixels_avx2.h"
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

constexpr int packedUBits = SpherePixels::packedUBits;
constexpr std::uint32_t packedUMask = (1u << packedUBits) - 1;

// A fragment's texture coordinates packed: u (16.16) moved by whole turns into [0, width) and
// cut to 1/256 texels, under the upper row it reads (its rows inside the texture).
std::uint32_t packedRowAndU(const Fragment& f, int width) {
    const std::int64_t turn = static_cast<std::int64_t>(width) << 16;
    const std::int64_t u = ((f.u % turn) + turn) % turn;
    return (static_cast<std::uint32_t>(f.v >> 16) << packedUBits) |
           static_cast<std::uint32_t>(u >> 8);
}

// The texels a fast pixel reads at its u plus `shift` (1/256 texels, below the width): one step
// back repeats.
BRANNOX_EARTH_INLINE Footprint fastFootprint(const TextureView& texture, std::uint32_t rowAndU,
                                             std::uint32_t fy, std::uint32_t shift) {
    const std::uint32_t u = (rowAndU & packedUMask) + shift;
    int x0 = static_cast<int>(u >> 8);
    x0 -= x0 >= texture.width ? texture.width : 0;
    const uchar* row0 =
        texture.bits + static_cast<qsizetype>(rowAndU >> packedUBits) * texture.bytesPerLine;
    return {x0, x0 + 1 == texture.width ? 0 : x0 + 1, row0, row0 + texture.bytesPerLine, u & 0xffu,
            fy};
}

// How many pixels ahead the single pass asks for the texels it will read. Between two rotation
// steps the caches forget the textures, so the pass would otherwise wait on memory at almost
// every new texel row.
constexpr std::size_t prefetchAhead = 32;

// The records stream from memory too; the processor's own prefetching looks too little ahead.
constexpr std::size_t recordsAhead = 128;

BRANNOX_EARTH_INLINE void prefetch(const void* address) {
#if BRANNOX_EARTH_SSE2
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

// Asks the processor to start loading both texel rows a fast pixel reads.
BRANNOX_EARTH_INLINE void prefetchTexels(const TextureView& texture, int bytesPerTexel,
                                         std::uint32_t rowAndU, std::uint32_t shift) {
    const Footprint f = fastFootprint(texture, rowAndU, 0, shift);
    const uchar* row0 = f.row0 + static_cast<qsizetype>(f.x0) * bytesPerTexel;
    prefetch(row0);
    prefetch(row0 + texture.bytesPerLine);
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
      m_surfaceFormat(surfaceTexture.format()), m_surfaceCompositing(surface.compositing()),
      m_cloudSize(cloudTexture.size()), m_cloudFormat(cloudTexture.format()),
      m_cloudCompositing(clouds.compositing()) {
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
    // Its coordinates are packed: u and the row in 32 bits.
    auto packs = [](QSize size) {
        return size.width() <= (1 << (packedUBits - 8)) &&
               size.height() <= (1 << (32 - packedUBits));
    };
    const bool fastKinds = m_surfaceFormat == QImage::Format_RGB32 &&
                           m_surfaceCompositing == Compositing::SourceOver &&
                           m_cloudFormat == QImage::Format_Grayscale8 &&
                           m_cloudCompositing == Compositing::Screen && packs(m_surfaceSize) &&
                           packs(m_cloudSize);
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
            cloudsByPixel.at(p).cover == 255 && rowsInside(surfaceByPixel.at(p), m_surfaceSize) &&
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
            if (m_fastRuns.empty() ||
                m_fastRuns.back().firstPixel + m_fastRuns.back().length != pixel) {
                m_fastRuns.push_back({pixel, 0, static_cast<std::uint32_t>(m_other.size())});
            }
            ++m_fastRuns.back().length;
            m_fast.push_back({packedRowAndU(s, m_surfaceSize.width()),
                              packedRowAndU(c, m_cloudSize.width()), pixelOf(lighting, p),
                              static_cast<std::uint8_t>((s.v >> 8) & 0xff),
                              static_cast<std::uint8_t>((c.v >> 8) & 0xff), s.color, c.color});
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
            if (!m_fastRuns.empty()) {
                m_fastRuns.back().othersEnd = static_cast<std::uint32_t>(m_other.size());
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
    m_fastRuns.shrink_to_fit();
}

void SpherePixels::draw(QImage& target, const QImage& surfaceTexture, double surfaceShift,
                        const QImage& cloudTexture, double cloudShift, bool overLastFrame) const {
    if (m_targetSize.isEmpty() || !sameLayout(target, m_targetSize) || target.isNull() ||
        surfaceTexture.size() != m_surfaceSize || surfaceTexture.format() != m_surfaceFormat ||
        cloudTexture.size() != m_cloudSize || cloudTexture.format() != m_cloudFormat ||
        !std::isfinite(surfaceShift) || !std::isfinite(cloudShift)) {
        return;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(target.bits());
    const SampledTexture surface(surfaceTexture);
    const SampledTexture clouds(cloudTexture);
    const std::int64_t sShift =
        surfaceTexture.isNull() ? 0 : reducedTextureShift(surfaceShift, surfaceTexture.width());
    const std::int64_t cShift =
        cloudTexture.isNull() ? 0 : reducedTextureShift(cloudShift, cloudTexture.width());

    // The shifts in 1/256 texels, as the packed us hold them.
    const auto sFastShift = static_cast<std::uint32_t>(sShift >> 8);
    const auto cFastShift = static_cast<std::uint32_t>(cShift >> 8);
    const ApplyFragments applySurface = applyFor(m_surfaceCompositing, surface.kind);
    const ApplyFragments applyClouds = applyFor(m_cloudCompositing, clouds.kind);
    std::size_t othersDone = 0;
    auto drawOthers = [&](std::size_t end) {
        for (; othersDone < end; ++othersDone) {
            const OtherPixel& o = m_other[othersDone];
            std::uint32_t result = overLastFrame ? 0 : pixels[o.pixel];
            if (o.base != 0) {
                result = sourceOver(o.base, result);
            }
            result = applySurface(m_surfaceFragments.data() + o.firstSurface, o.surfaceCount,
                                  surface.view, sShift, result);
            result = applyClouds(m_cloudFragments.data() + o.firstCloud, o.cloudCount, clouds.view,
                                 cShift, result);
            pixels[o.pixel] = o.light == 0 ? result : sourceOver(o.light, result);
        }
    };

    const std::size_t fastCount = m_fast.size();
    // Eight pixels at a time where the processor can; the rest of each run one at a time.
    static const bool eightAtATime = fastPixelsAvx2Available();
    std::size_t i = 0;
    for (const FastRun& run : m_fastRuns) {
        std::uint32_t* out = pixels + run.firstPixel;
        std::uint32_t k = 0;
        if (eightAtATime) {
            k = writeFastPixelsAvx2(m_fast.data() + i, run.length, fastCount - i, surface.view,
                                    clouds.view, sFastShift, cFastShift, out);
            i += k;
        }
        for (; k < run.length; ++k, ++i) {
            const FastPixel& f = m_fast[i];
            if (i + recordsAhead < fastCount) {
                prefetch(&m_fast[i + recordsAhead]);
            }
            if (i + prefetchAhead < fastCount) {
                const FastPixel& ahead = m_fast[i + prefetchAhead];
                prefetchTexels(surface.view, 4, ahead.surfaceRowAndU, sFastShift);
                prefetchTexels(clouds.view, 1, ahead.cloudRowAndU, cFastShift);
            }
            // The surface, opaque and covering the pixel fully, hides whatever was under it.
            const std::uint32_t ground =
                (sampleModulated(
                     fastFootprint(surface.view, f.surfaceRowAndU, f.surfaceFy, sFastShift),
                     f.surfaceColor, 255) &
                 0x00ffffffu) |
                0xff000000u;
            // Screen over an opaque pixel: one factor for the three colour channels; black
            // (most of a cloud map) changes nothing.
            const std::uint32_t grey = mul255(
                sampleGrey(fastFootprint(clouds.view, f.cloudRowAndU, f.cloudFy, cFastShift)),
                f.cloudColor);
            const std::uint32_t result =
                grey == 0 ? ground
                          : (grey * 0x010101u + (byteMul(ground, 255 - grey) & 0x00ffffffu)) |
                                0xff000000u;
            out[k] = f.light == 0 ? result : sourceOver(f.light, result);
        }
        drawOthers(run.othersEnd);
    }
    drawOthers(m_other.size());
}

} // namespace brannox::earth
