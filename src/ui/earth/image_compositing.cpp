/*
 * Blends one premultiplied ARGB32 image over another and finds the box around an image's non-zero
 * pixels. compositeOver goes row by row, handing groups of four pixels to the SSE2 helper where it
 * is compiled in and the rest to sourceOver, so both must round alike. Rows are read as 32-bit
 * words, so the images must have 32-bit pixels.
 */
#include "earth/image_compositing.h"

#include "earth/pixel_ops.h"

#include <algorithm>
#include <cstdint>

namespace brannox::earth {

namespace {

#if BRANNOX_EARTH_SSE2
// sourceOver on four pixels at once, with the same arithmetic.
inline void sourceOverFour(std::uint32_t* to, const std::uint32_t* from) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    auto half = [&](__m128i s, __m128i d) {
        // 255 - source alpha in every lane of its pixel.
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
        // The sums fit an unsigned 16-bit lane: at most 65025 + 254 + 128 = 65407. Source alpha
        // 128 over a channel of 200 gives 200 * 127 = 25400, then (25400 + 99 + 128) >> 8 = 100.
        const __m128i product = _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), alpha));
        const __m128i scaled = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), _mm_set1_epi16(0x80)),
            8);
        return _mm_add_epi16(s, scaled);
    };
    const __m128i low = half(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(destination, zero));
    const __m128i high =
        half(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(destination, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(low, high));
}
#endif

} // namespace

void compositeOver(QImage& destination, const QImage& source, QRect area) {
    // An area outside either image becomes an empty rectangle with bottom() below top() in value,
    // so the loops do not run.
    area &= destination.rect() & source.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(destination.scanLine(y));
        const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        int x = area.left();
#if BRANNOX_EARTH_SSE2
        // right() is inclusive, hence the + 1: for columns 0 to 9 this takes 0-3 and 4-7 and
        // leaves 8 and 9 to the loop below.
        for (; x + 4 <= area.right() + 1; x += 4) {
            sourceOverFour(to + x, from + x);
        }
#endif
        for (; x <= area.right(); ++x) {
            const std::uint32_t pixel = from[x];
            if (pixel != 0) {
                to[x] = sourceOver(pixel, to[x]);
            }
        }
    }
}

QRect opaqueBounds(const QImage& image) {
    // The limits start inverted so that the first hit sets them all; without a hit right stays -1
    // and the result is a null rectangle.
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace brannox::earth
