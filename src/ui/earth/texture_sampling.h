#pragma once

// Bilinear texture sampling and the per-pixel shading of the rasteriser (internal).
#include "earth/pixel_ops.h"
#include "earth/triangle_rasterizer.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brannox::earth {

// What the texels are, which decides the cheapest exact arithmetic for them.
enum class TextureKind {
    Premultiplied, // ARGB32, any alpha
    Opaque,        // RGB32: alpha is always 255
    Grey,          // Grayscale8: one byte, r = g = b, opaque
};

struct TextureView {
    const uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    int height = 0;
};

// A texture ready to sample: used as it is in the three kinds above, converted otherwise.
struct SampledTexture {
    explicit SampledTexture(const QImage& image) {
        const QImage* source = &image;
        switch (image.format()) {
        case QImage::Format_ARGB32_Premultiplied:
            kind = TextureKind::Premultiplied;
            break;
        case QImage::Format_RGB32:
            kind = TextureKind::Opaque;
            break;
        case QImage::Format_Grayscale8:
            kind = TextureKind::Grey;
            break;
        default:
            converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            source = &converted;
            kind = TextureKind::Premultiplied;
            break;
        }
        view = TextureView{source->constBits(), source->bytesPerLine(), source->width(),
                           source->height()};
    }

    TextureKind kind = TextureKind::Premultiplied;
    TextureView view;
    QImage converted;
};

// A texture shift (texels, any finite value) for a texture `width` texels wide, in 16.16 fixed
// point reduced to [0, width): every u that starts below the width then stays below twice it.
// It is a whole number of 1/256 texels, the filter's own resolution, so a shifted u's fraction
// is found from the u's own first 8 fractional bits (what a packed pixel record keeps).
inline std::int64_t reducedTextureShift(double shift, int width) {
    const double w = width;
    const double reduced = shift - std::floor(shift / w) * w;
    return std::clamp<std::int64_t>(std::llround(reduced * 256.0), 0,
                                    (static_cast<std::int64_t>(width) << 8) - 1)
           << 8;
}

// The four texels around a sample point and its fractions. Coordinates are 16.16 fixed point
// with the half-texel offset already taken off, so (0, 0) is the centre of the top-left texel;
// x repeats, y clamps.
struct Footprint {
    int x0, x1;
    const uchar* row0;
    const uchar* row1;
    std::uint32_t fx, fy; // 0..255
};

BRANNOX_EARTH_INLINE Footprint footprint(const TextureView& texture, std::int64_t u,
                                         std::int64_t v) {
    int x0 = static_cast<int>(u >> 16);
    if (static_cast<unsigned>(x0) >= static_cast<unsigned>(texture.width)) {
        // Callers keep u below twice the width, so one step back is the usual repeat.
        x0 =
            x0 >= texture.width && x0 < 2 * texture.width ? x0 - texture.width : x0 % texture.width;
        if (x0 < 0) {
            x0 += texture.width;
        }
    }
    const int x1 = x0 + 1 == texture.width ? 0 : x0 + 1;
    const int yi = static_cast<int>(v >> 16);
    const int y0 = std::clamp(yi, 0, texture.height - 1);
    const int y1 = std::clamp(yi + 1, 0, texture.height - 1);
    return {x0,
            x1,
            texture.bits + static_cast<qsizetype>(y0) * texture.bytesPerLine,
            texture.bits + static_cast<qsizetype>(y1) * texture.bytesPerLine,
            static_cast<std::uint32_t>(u >> 8) & 0xffu,
            static_cast<std::uint32_t>(v >> 8) & 0xffu};
}

BRANNOX_EARTH_INLINE std::uint32_t samplePixelPortable(const Footprint& f) {
    const auto* row0 = reinterpret_cast<const std::uint32_t*>(f.row0);
    const auto* row1 = reinterpret_cast<const std::uint32_t*>(f.row1);
    const std::uint32_t top = lerp256(row0[f.x0], row0[f.x1], f.fx);
    const std::uint32_t bottom = lerp256(row1[f.x0], row1[f.x1], f.fx);
    return lerp256(top, bottom, f.fy);
}

// The sampled texel times c / 255 on the colour channels and alphaFactor / 255 on alpha, rounded
// as byteMul rounds.
BRANNOX_EARTH_INLINE std::uint32_t sampleModulatedPortable(const Footprint& f, std::uint32_t c,
                                                           std::uint32_t alphaFactor) {
    return modulate(samplePixelPortable(f), c, alphaFactor);
}

#if BRANNOX_EARTH_SSE2
// The same arithmetic as the portable functions: both texel rows at once, then the modulation,
// in 16-bit lanes.
BRANNOX_EARTH_INLINE __m128i bilinearLanesSse2(const Footprint& f) {
    const auto* row0 = reinterpret_cast<const std::uint32_t*>(f.row0);
    const auto* row1 = reinterpret_cast<const std::uint32_t*>(f.row1);
    const __m128i zero = _mm_setzero_si128();
    auto pair = [zero](std::uint32_t upper, std::uint32_t lower) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(upper)),
                                                    _mm_cvtsi32_si128(static_cast<int>(lower))),
                                 zero);
    };
    const __m128i left = pair(row0[f.x0], row1[f.x0]);
    const __m128i right = pair(row0[f.x1], row1[f.x1]);
    const auto fx = static_cast<short>(f.fx);
    const auto fy = static_cast<short>(f.fy);
    // Lanes 0-3: the top row, lanes 4-7: the bottom row.
    const __m128i across = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - fx))),
                      _mm_mullo_epi16(right, _mm_set1_epi16(fx))),
        8);
    const __m128i weights =
        _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fy)), _mm_set1_epi16(fy));
    const __m128i weighted = _mm_mullo_epi16(across, weights);
    return _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
}

BRANNOX_EARTH_INLINE std::uint32_t sampleModulatedSse2(const Footprint& f, std::uint32_t c,
                                                       std::uint32_t alphaFactor) {
    const auto colour = static_cast<short>(c);
    const __m128i factors =
        _mm_setr_epi16(colour, colour, colour, static_cast<short>(alphaFactor), 0, 0, 0, 0);
    const __m128i product = _mm_mullo_epi16(bilinearLanesSse2(f), factors);
    const __m128i rounded = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), _mm_set1_epi16(0x80)), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(rounded, rounded)));
}
#endif

BRANNOX_EARTH_INLINE std::uint32_t sampleModulated(const Footprint& f, std::uint32_t c,
                                                   std::uint32_t alphaFactor) {
#if BRANNOX_EARTH_SSE2
    return sampleModulatedSse2(f, c, alphaFactor);
#else
    return sampleModulatedPortable(f, c, alphaFactor);
#endif
}

BRANNOX_EARTH_INLINE std::uint32_t sampleModulated(const TextureView& texture, std::int64_t u,
                                                   std::int64_t v, std::uint32_t c,
                                                   std::uint32_t alphaFactor) {
    return sampleModulated(footprint(texture, u, v), c, alphaFactor);
}

BRANNOX_EARTH_INLINE std::uint32_t sampleGrey(const Footprint& f) {
    const std::uint32_t top = (f.row0[f.x0] * (256 - f.fx) + f.row0[f.x1] * f.fx) >> 8;
    const std::uint32_t bottom = (f.row1[f.x0] * (256 - f.fx) + f.row1[f.x1] * f.fx) >> 8;
    return (top * (256 - f.fy) + bottom * f.fy) >> 8;
}

BRANNOX_EARTH_INLINE std::uint32_t sampleGrey(const TextureView& texture, std::int64_t u,
                                              std::int64_t v) {
    return sampleGrey(footprint(texture, u, v));
}

// g * f / 255, rounded as byteMul rounds each channel (g, f 0..255).
BRANNOX_EARTH_INLINE std::uint32_t mul255(std::uint32_t g, std::uint32_t f) {
    const std::uint32_t t = g * f;
    return (t + (t >> 8) + 0x80u) >> 8;
}

// One pixel: the texture's colour at (u, v) times the vertex colour (c = grey * alpha / 255 for
// the colour channels, a for alpha), composited onto `destination`.
template <Compositing mode, TextureKind kind>
BRANNOX_EARTH_INLINE std::uint32_t shade(const TextureView& texture, std::int64_t u, std::int64_t v,
                                         std::uint32_t c, std::uint32_t a,
                                         std::uint32_t destination) {
    if constexpr (kind == TextureKind::Grey) {
        const std::uint32_t grey = mul255(sampleGrey(texture, u, v), c);
        if constexpr (mode == Compositing::Screen) {
            if ((destination >> 24) == 255) {
                // Over an opaque pixel alpha stays 255 and the three colour channels share one
                // factor: d + s - d * s / 255 = s + d * (255 - s) / 255. Black changes nothing
                // (most of a cloud map).
                if (grey == 0) {
                    return destination;
                }
                return (grey * 0x010101u + (byteMul(destination, 255 - grey) & 0x00ffffffu)) |
                       0xff000000u;
            }
            return screen((a << 24) | grey * 0x010101u, destination);
        } else {
            return sourceOver((a << 24) | grey * 0x010101u, destination);
        }
    } else {
        // An opaque texel's alpha is 255, so its modulated alpha is a itself.
        const std::uint32_t source =
            kind == TextureKind::Opaque
                ? (sampleModulated(texture, u, v, c, 255) & 0x00ffffffu) | (a << 24)
                : sampleModulated(texture, u, v, c, a);
        return mode == Compositing::SourceOver ? sourceOver(source, destination)
                                               : screen(source, destination);
    }
}

} // namespace brannox::earth
