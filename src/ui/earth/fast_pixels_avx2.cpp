#include "earth/fast_pixels_avx2.h"

#include <algorithm>
#include <cstring>

// GCC and Clang compile the eight-pixel pass for x86 processors and choose it at run time. Other
// compilers (MSVC and clang-cl, whose runtime does not answer __builtin_cpu_supports), and a
// MinGW whose assembler cannot keep GCC's 32-byte stack moves safe on Windows' 16-byte aligned
// stack (the build says so), take the one-pixel pass.
#if !defined(BRANNOX_EARTH_NO_AVX2) && !defined(_MSC_VER) &&                                       \
    (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define BRANNOX_EARTH_AVX2 1
#include <immintrin.h>
#else
#define BRANNOX_EARTH_AVX2 0
#endif

namespace brannox::earth {

#if BRANNOX_EARTH_AVX2

static_assert(sizeof(SpherePixels::FastPixel) == 16, "records are read four words at a time");

#define BRANNOX_AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

namespace {

// Eight 32-bit values, each at most 256, as the same value in the four 16-bit channels of its
// pixel, for the pixels _mm256_unpacklo_epi8 (low) and _mm256_unpackhi_epi8 (high) widen.
struct Weights {
    __m256i low;
    __m256i high;
};

BRANNOX_AVX2_INLINE Weights channelWeights(__m256i values) {
    const __m256i twice = _mm256_or_si256(values, _mm256_slli_epi32(values, 16));
    return {_mm256_unpacklo_epi32(twice, twice), _mm256_unpackhi_epi32(twice, twice)};
}

// (a * (256 - w) + b * w) >> 8 in every 16-bit lane, as bilinear filtering truncates.
BRANNOX_AVX2_INLINE __m256i lerp16(__m256i a, __m256i b, __m256i w, __m256i inverse) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(a, inverse), _mm256_mullo_epi16(b, w)), 8);
}

// x * f / 255 rounded in every 16-bit lane (x, f at most 255), as byteMul rounds.
BRANNOX_AVX2_INLINE __m256i mul255x16(__m256i x, __m256i f) {
    const __m256i product = _mm256_mullo_epi16(x, f);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)),
                         _mm256_set1_epi16(0x80)),
        8);
}

// A packed u (1/256 texels) plus the shift: the two columns a sample reads (the second wraps to
// 0 at the width) and the fraction between them.
struct Columns {
    __m256i x0;
    __m256i x1;
    __m256i fraction;
};

BRANNOX_AVX2_INLINE Columns columns(__m256i packed, __m256i shift, __m256i width) {
    const __m256i u = _mm256_add_epi32(
        _mm256_and_si256(packed, _mm256_set1_epi32((1 << SpherePixels::packedUBits) - 1)), shift);
    __m256i x0 = _mm256_srli_epi32(u, 8);
    // u stays below twice the width: one step back repeats.
    x0 = _mm256_sub_epi32(
        x0, _mm256_and_si256(_mm256_cmpgt_epi32(x0, _mm256_sub_epi32(width, _mm256_set1_epi32(1))),
                             width));
    const __m256i next = _mm256_add_epi32(x0, _mm256_set1_epi32(1));
    const __m256i x1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(next, width), next);
    return {x0, x1, _mm256_and_si256(u, _mm256_set1_epi32(0xff))};
}

BRANNOX_AVX2_INLINE __m256i rowOffsets(__m256i packed, __m256i bytesPerLine) {
    return _mm256_mullo_epi32(_mm256_srli_epi32(packed, SpherePixels::packedUBits), bytesPerLine);
}

// The four texels around eight sample points (premultiplied ARGB32).
struct Texels {
    __m256i topLeft;
    __m256i topRight;
    __m256i bottomLeft;
    __m256i bottomRight;
};

template <bool high> BRANNOX_AVX2_INLINE __m256i widen(__m256i pixels) {
    return high ? _mm256_unpackhi_epi8(pixels, _mm256_setzero_si256())
                : _mm256_unpacklo_epi8(pixels, _mm256_setzero_si256());
}

// Half of the eight surface samples (the pixels widen<high> takes) in 16-bit channels: filtered
// across, then down, then times the vertex grey, alpha 255 (the surface is opaque).
template <bool high>
BRANNOX_AVX2_INLINE __m256i filterSurface(const Texels& t, __m256i wx, __m256i iwx, __m256i wy,
                                          __m256i iwy, __m256i grey) {
    const __m256i top = lerp16(widen<high>(t.topLeft), widen<high>(t.topRight), wx, iwx);
    const __m256i bottom = lerp16(widen<high>(t.bottomLeft), widen<high>(t.bottomRight), wx, iwx);
    return _mm256_or_si256(mul255x16(lerp16(top, bottom, wy, iwy), grey),
                           _mm256_set1_epi64x(0x00ff000000000000LL));
}

// Eight records' four words, each word in a register of its own; the lanes hold the records
// 0 2 4 6 1 3 5 7.
struct Records {
    __m256i surface;
    __m256i cloud;
    __m256i light;
    __m256i bytes;
};

BRANNOX_AVX2_INLINE Records transposed(const SpherePixels::FastPixel* records) {
    const auto* words = reinterpret_cast<const __m256i*>(records);
    const __m256i a = _mm256_loadu_si256(words);
    const __m256i b = _mm256_loadu_si256(words + 1);
    const __m256i c = _mm256_loadu_si256(words + 2);
    const __m256i d = _mm256_loadu_si256(words + 3);
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b);
    const __m256i ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d);
    const __m256i cd1 = _mm256_unpackhi_epi32(c, d);
    return {_mm256_unpacklo_epi64(ab0, cd0), _mm256_unpackhi_epi64(ab0, cd0),
            _mm256_unpacklo_epi64(ab1, cd1), _mm256_unpackhi_epi64(ab1, cd1)};
}

// How far ahead the pass asks for records and for the texels they will read (records).
constexpr std::size_t recordsAhead = 128;
constexpr std::size_t texelsAhead = 32;

// The four bytes at each of eight byte offsets from `base`.
BRANNOX_AVX2_INLINE __m256i gather(const uchar* base, __m256i offsets) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
}

} // namespace

bool fastPixelsAvx2Available() {
    return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"))) std::uint32_t
writeFastPixelsAvx2(const SpherePixels::FastPixel* records, std::uint32_t count,
                    std::size_t available, const TextureView& surface, const TextureView& clouds,
                    std::uint32_t surfaceShift, std::uint32_t cloudShift, std::uint32_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i byteMask = _mm256_set1_epi32(0xff);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i opaque = _mm256_set1_epi32(255);
    const __m256i sShift = _mm256_set1_epi32(static_cast<int>(surfaceShift));
    const __m256i cShift = _mm256_set1_epi32(static_cast<int>(cloudShift));
    const __m256i sWidth = _mm256_set1_epi32(surface.width);
    const __m256i cWidth = _mm256_set1_epi32(clouds.width);
    const __m256i sLine = _mm256_set1_epi32(static_cast<int>(surface.bytesPerLine));
    const __m256i cLine = _mm256_set1_epi32(static_cast<int>(clouds.bytesPerLine));
    // Alpha in the fourth 16-bit channel of each pixel.
    const __m256i alphaLanes = _mm256_set1_epi64x(0x00ff000000000000LL);
    // The records are transposed in pairs, so the lanes hold pixels 0 2 4 6 1 3 5 7.
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::uint32_t written = 0;
    for (std::uint32_t first = 0; first < count; first += 8) {
        // A last part of fewer than eight is drawn as eight when eight records can be read
        // (the next run's): only its own pixels are stored.
        if (first + 8 > available) {
            break;
        }
        const SpherePixels::FastPixel* r = records + first;
        if (first + recordsAhead + 8 <= available) {
            _mm_prefetch(reinterpret_cast<const char*>(r + recordsAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(r + recordsAhead + 4), _MM_HINT_T0);
        }
        if (first + texelsAhead + 8 <= available) {
            // The texels eight pixels further on will read: between two rotation steps the
            // caches forget the textures.
            const Records ahead = transposed(r + texelsAhead);
            std::int32_t surfaceAt[8];
            std::int32_t cloudAt[8];
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(surfaceAt),
                _mm256_add_epi32(rowOffsets(ahead.surface, sLine),
                                 _mm256_slli_epi32(columns(ahead.surface, sShift, sWidth).x0, 2)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cloudAt),
                                _mm256_add_epi32(rowOffsets(ahead.cloud, cLine),
                                                 columns(ahead.cloud, cShift, cWidth).x0));
            for (int k = 0; k < 8; ++k) {
                _mm_prefetch(reinterpret_cast<const char*>(surface.bits + surfaceAt[k]),
                             _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(surface.bits + surfaceAt[k] +
                                                           surface.bytesPerLine),
                             _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(clouds.bits + cloudAt[k]), _MM_HINT_T0);
                _mm_prefetch(
                    reinterpret_cast<const char*>(clouds.bits + cloudAt[k] + clouds.bytesPerLine),
                    _MM_HINT_T0);
            }
        }
        const Records record = transposed(r);
        const __m256i bytes = record.bytes;
        const __m256i light = record.light;

        // The surface: four texels, filtered across, then down, then times the vertex grey.
        const Columns sx = columns(record.surface, sShift, sWidth);
        const __m256i sRow = rowOffsets(record.surface, sLine);
        const __m256i off00 = _mm256_add_epi32(sRow, _mm256_slli_epi32(sx.x0, 2));
        const __m256i off01 = _mm256_add_epi32(sRow, _mm256_slli_epi32(sx.x1, 2));
        const __m256i t00 = gather(surface.bits, off00);
        const __m256i t01 = gather(surface.bits, off01);
        const __m256i t10 = gather(surface.bits, _mm256_add_epi32(off00, sLine));
        const __m256i t11 = gather(surface.bits, _mm256_add_epi32(off01, sLine));
        const Weights fx = channelWeights(sx.fraction);
        const Weights ifx = channelWeights(_mm256_sub_epi32(full, sx.fraction));
        const __m256i sFy = _mm256_and_si256(bytes, byteMask);
        const Weights fy = channelWeights(sFy);
        const Weights ify = channelWeights(_mm256_sub_epi32(full, sFy));
        const Weights surfaceGrey =
            channelWeights(_mm256_and_si256(_mm256_srli_epi32(bytes, 16), byteMask));
        const Texels texels{t00, t01, t10, t11};
        const __m256i groundLow =
            filterSurface<false>(texels, fx.low, ifx.low, fy.low, ify.low, surfaceGrey.low);
        const __m256i groundHigh =
            filterSurface<true>(texels, fx.high, ifx.high, fy.high, ify.high, surfaceGrey.high);

        // The clouds: one byte a texel. The upper row's texels are read from their own
        // address, the lower row's from three bytes before theirs, so no read leaves the
        // texture (both rows lie inside it).
        const Columns cx = columns(record.cloud, cShift, cWidth);
        const __m256i cRow = rowOffsets(record.cloud, cLine);
        const __m256i cRowBelow =
            _mm256_sub_epi32(_mm256_add_epi32(cRow, cLine), _mm256_set1_epi32(3));
        const __m256i g00 =
            _mm256_and_si256(gather(clouds.bits, _mm256_add_epi32(cRow, cx.x0)), byteMask);
        const __m256i g01 =
            _mm256_and_si256(gather(clouds.bits, _mm256_add_epi32(cRow, cx.x1)), byteMask);
        const __m256i g10 =
            _mm256_srli_epi32(gather(clouds.bits, _mm256_add_epi32(cRowBelow, cx.x0)), 24);
        const __m256i g11 =
            _mm256_srli_epi32(gather(clouds.bits, _mm256_add_epi32(cRowBelow, cx.x1)), 24);
        const __m256i cIfx = _mm256_sub_epi32(full, cx.fraction);
        const __m256i cFy = _mm256_and_si256(_mm256_srli_epi32(bytes, 8), byteMask);
        const __m256i cIfy = _mm256_sub_epi32(full, cFy);
        // Products stay below 2^16: 16-bit multiplies serve the 32-bit lanes.
        const __m256i cTop = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi16(g00, cIfx), _mm256_mullo_epi16(g01, cx.fraction)),
            8);
        const __m256i cBottom = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi16(g10, cIfx), _mm256_mullo_epi16(g11, cx.fraction)),
            8);
        const __m256i filtered = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi16(cTop, cIfy), _mm256_mullo_epi16(cBottom, cFy)), 8);
        const __m256i cloudProduct = _mm256_mullo_epi16(filtered, _mm256_srli_epi32(bytes, 24));
        const __m256i cloud = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(cloudProduct, _mm256_srli_epi32(cloudProduct, 8)),
                             _mm256_set1_epi32(0x80)),
            8);

        // Screen over the opaque ground: cloud + ground * (255 - cloud) / 255 per colour
        // channel, alpha 255 (black clouds leave the ground as it is).
        const Weights cloudLanes = channelWeights(cloud);
        const Weights keep = channelWeights(_mm256_sub_epi32(opaque, cloud));
        const __m256i screenedLow = _mm256_or_si256(
            _mm256_add_epi16(mul255x16(groundLow, keep.low), cloudLanes.low), alphaLanes);
        const __m256i screenedHigh = _mm256_or_si256(
            _mm256_add_epi16(mul255x16(groundHigh, keep.high), cloudLanes.high), alphaLanes);

        // The lighting over it: light + pixel * (255 - light's alpha) / 255 on every channel.
        const Weights under =
            channelWeights(_mm256_sub_epi32(opaque, _mm256_srli_epi32(light, 24)));
        const __m256i litLow =
            _mm256_add_epi16(_mm256_unpacklo_epi8(light, zero), mul255x16(screenedLow, under.low));
        const __m256i litHigh = _mm256_add_epi16(_mm256_unpackhi_epi8(light, zero),
                                                 mul255x16(screenedHigh, under.high));
        const __m256i pixels =
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(litLow, litHigh), inOrder);
        if (first + 8 <= count) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + first), pixels);
        } else {
            std::uint32_t part[8];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(part), pixels);
            std::memcpy(out + first, part, (count - first) * sizeof(std::uint32_t));
        }
        written = std::min(count, first + 8);
    }
    return written;
}

#else

bool fastPixelsAvx2Available() {
    return false;
}

std::uint32_t writeFastPixelsAvx2(const SpherePixels::FastPixel*, std::uint32_t, const TextureView&,
                                  const TextureView&, std::uint32_t, std::uint32_t,
                                  std::uint32_t*) {
    return 0;
}

#endif

} // namespace brannox::earth
