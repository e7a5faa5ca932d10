#pragma once

// Arithmetic on premultiplied ARGB32 pixels, two 8-bit channels per 32-bit multiply.
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>

// SSE2 is part of every x86-64 processor; elsewhere the portable arithmetic (the same results).
#if defined(__SSE2__) || defined(_M_X64)
#define BRANNOX_EARTH_SSE2 1
#include <emmintrin.h>
#else
#define BRANNOX_EARTH_SSE2 0
#endif

// The per-pixel helpers below run hundreds of thousands of times a frame; a call each would cost
// more than their arithmetic, and compilers do not always inline them on their own.
#if defined(_MSC_VER)
#define BRANNOX_EARTH_INLINE __forceinline
#else
#define BRANNOX_EARTH_INLINE inline __attribute__((always_inline))
#endif

namespace brannox::earth {

// x / 255, rounded, on the two 16-bit lanes of `lanes` (each lane at most 255 * 255).
BRANNOX_EARTH_INLINE std::uint32_t divideLanesBy255(std::uint32_t lanes) {
    return ((lanes + ((lanes >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
}

// Every channel times f / 255 (f 0..255), rounded.
BRANNOX_EARTH_INLINE std::uint32_t byteMul(std::uint32_t pixel, std::uint32_t f) {
    const std::uint32_t rb = divideLanesBy255((pixel & 0x00ff00ffu) * f);
    const std::uint32_t ag = divideLanesBy255(((pixel >> 8) & 0x00ff00ffu) * f);
    return rb | (ag << 8);
}

// (x * a + y * b) / 255 per channel, with a + b = 255.
BRANNOX_EARTH_INLINE std::uint32_t interpolate255(std::uint32_t x, std::uint32_t a, std::uint32_t y,
                                                  std::uint32_t b) {
    const std::uint32_t rb = divideLanesBy255((x & 0x00ff00ffu) * a + (y & 0x00ff00ffu) * b);
    const std::uint32_t ag =
        divideLanesBy255(((x >> 8) & 0x00ff00ffu) * a + ((y >> 8) & 0x00ff00ffu) * b);
    return rb | (ag << 8);
}

// x + (y - x) * t / 256 per channel, t 0..256 (truncating, as bilinear filtering needs).
BRANNOX_EARTH_INLINE std::uint32_t lerp256(std::uint32_t x, std::uint32_t y, std::uint32_t t) {
    const std::uint32_t s = 256 - t;
    const std::uint32_t rb = (((x & 0x00ff00ffu) * s + (y & 0x00ff00ffu) * t) >> 8) & 0x00ff00ffu;
    const std::uint32_t ag =
        (((x >> 8) & 0x00ff00ffu) * s + ((y >> 8) & 0x00ff00ffu) * t) & 0xff00ff00u;
    return rb | ag;
}

// Colour channels times c / 255 and alpha times a / 255 (the modulation by a premultiplied
// grey vertex colour: c = grey * a / 255).
BRANNOX_EARTH_INLINE std::uint32_t modulate(std::uint32_t pixel, std::uint32_t c, std::uint32_t a) {
    if (c == a) {
        return byteMul(pixel, c);
    }
    const std::uint32_t alpha = pixel >> 24;
    const std::uint32_t t = alpha * a;
    const std::uint32_t scaledAlpha = (t + (t >> 8) + 0x80u) >> 8;
    return (byteMul(pixel, c) & 0x00ffffffu) | (scaledAlpha << 24);
}

BRANNOX_EARTH_INLINE std::uint32_t sourceOver(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255) {
        return source;
    }
    return source + byteMul(destination, 255 - alpha);
}

// Screen on every channel, alpha included: s + d - s * d / 255 = s + d * (255 - s) / 255.
inline std::uint32_t screen(std::uint32_t source, std::uint32_t destination) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xffu;
        const std::uint32_t d = (destination >> shift) & 0xffu;
        const std::uint32_t t = d * (255 - s);
        result |= (s + ((t + (t >> 8) + 0x80u) >> 8)) << shift;
    }
    return result;
}

// A colour (not premultiplied, its own alpha ignored) with `alpha` (0..255, fractional) as a
// premultiplied pixel.
inline std::uint32_t premultipliedWithAlpha(QRgb color, double alpha) {
    const double a = std::clamp(alpha, 0.0, 255.0);
    auto channel = [a](int value) {
        return static_cast<std::uint32_t>(std::lround(value * a / 255.0));
    };
    return (static_cast<std::uint32_t>(std::lround(a)) << 24) | (channel(qRed(color)) << 16) |
           (channel(qGreen(color)) << 8) | channel(qBlue(color));
}

} // namespace brannox::earth
