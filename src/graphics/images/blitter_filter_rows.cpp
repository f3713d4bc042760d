// The sepia, grayscale and negative filters on a run of pixels, with SSE2 four and AVX2
// eight pixels at a time. Each gives, word for word, SepiaPixel, GrayscalePixel and
// NegativePixel of blitter_pixel.h; the tests hold every form to them over every colour.
#include <cstdint>

#include "graphics/images/blitter_pixel.h"
#include "graphics/images/blitter_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define MIRT_FILTER_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MIRT_FILTER_AVX2 1
#define MIRT_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace mirt::blit {
namespace {

void SepiaScalar(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) row[i] = SepiaPixel(row[i]);
}
void GrayscaleScalar(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) row[i] = GrayscalePixel(row[i]);
}
void NegativeScalar(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) row[i] = NegativePixel(row[i]);
}

// The weighted sums of the channels are taken in each pixel's own 32-bit lane, with no
// shuffle: the pixel masked to (blue, red) as two 16-bit halves multiply-adds with
// (wb, wr), and green alone in the low half multiply-adds with (wg, 0).
//
// Sepia's floor((L + k) / 1000) for L + k within -41120..275020 is computed in single
// precision as (L / 1000) + (k + 0.5) / 1000 truncated: the exact quotient lies at least
// 0.0005 from an integer, and the rounding of these two steps stays below 0.0001.
// Grayscale's floor(L / 10) for L up to 2550 is (L * 6554) >> 16.
constexpr float kThousandth = 0.001f;
constexpr float SepiaBias(int32_t offset) { return (static_cast<float>(offset) + 0.5f) * kThousandth; }

}  // namespace

#if MIRT_FILTER_SSE2
namespace {

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i WeightedSum(__m128i pixels, int16_t wb, int16_t wg, int16_t wr) {
    const __m128i blue_red = _mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), _mm_set1_epi32(0xFF));
    return _mm_add_epi32(_mm_madd_epi16(blue_red, _mm_set_epi16(wr, wb, wr, wb, wr, wb, wr, wb)),
                         _mm_madd_epi16(green, _mm_set_epi16(0, wg, 0, wg, 0, wg, 0, wg)));
}

// Red never falls below 20 and green and blue never pass 253, so each needs one clamp.
inline __m128i SepiaRed4(__m128 thousandths) {
    const __m128 v = _mm_add_ps(thousandths, _mm_set1_ps(SepiaBias(kSepiaRedOffset)));
    return _mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(255.0f)));
}
inline __m128i SepiaLow4(__m128 thousandths, float bias) {
    return _mm_cvttps_epi32(_mm_max_ps(_mm_add_ps(thousandths, _mm_set1_ps(bias)), _mm_setzero_ps()));
}

}  // namespace

void SepiaRowSse2(uint32_t* row, int32_t n) {
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = Load(row + i);
        const __m128 l = _mm_mul_ps(_mm_cvtepi32_ps(WeightedSum(p, 114, 587, 299)), _mm_set1_ps(kThousandth));
        const __m128i red = SepiaRed4(l);
        const __m128i green = SepiaLow4(l, SepiaBias(kSepiaGreenOffset));
        const __m128i blue = SepiaLow4(l, SepiaBias(kSepiaBlueOffset));
        const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)), blue);
        Store(row + i, _mm_or_si128(_mm_and_si128(p, top), colour));
    }
    SepiaScalar(row + i, n - i);
}

void GrayscaleRowSse2(uint32_t* row, int32_t n) {
    const __m128i tenth = _mm_set1_epi32(6554);
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = Load(row + i);
        const __m128i g = _mm_srli_epi32(_mm_madd_epi16(WeightedSum(p, 1, 6, 3), tenth), 16);
        const __m128i grey = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
        Store(row + i, _mm_or_si128(_mm_and_si128(p, top), grey));
    }
    GrayscaleScalar(row + i, n - i);
}

void NegativeRowSse2(uint32_t* row, int32_t n) {
    const __m128i colour = _mm_set1_epi32(static_cast<int32_t>(kColourBits));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) Store(row + i, _mm_xor_si128(Load(row + i), colour));
    NegativeScalar(row + i, n - i);
}
#else
void SepiaRowSse2(uint32_t* row, int32_t n) { SepiaScalar(row, n); }
void GrayscaleRowSse2(uint32_t* row, int32_t n) { GrayscaleScalar(row, n); }
void NegativeRowSse2(uint32_t* row, int32_t n) { NegativeScalar(row, n); }
#endif

#if MIRT_FILTER_AVX2
namespace {

// As the SSE2 forms; widening, the multiply-add and the shuffles all work within each
// 128-bit half, so the pixel order is kept.
MIRT_TARGET_AVX2 inline __m256i Load8(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
MIRT_TARGET_AVX2 inline void Store8(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

MIRT_TARGET_AVX2 inline __m256i WeightedSum8(__m256i pixels, int16_t wb, int16_t wg, int16_t wr) {
    const __m256i blue_red = _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FF00FF));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), _mm256_set1_epi32(0xFF));
    const int32_t blue_red_weights = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(wr)) << 16 |
                                                          static_cast<uint16_t>(wb));
    return _mm256_add_epi32(_mm256_madd_epi16(blue_red, _mm256_set1_epi32(blue_red_weights)),
                            _mm256_madd_epi16(green, _mm256_set1_epi32(wg)));
}

MIRT_TARGET_AVX2 inline __m256i SepiaRed8(__m256 thousandths) {
    const __m256 v = _mm256_add_ps(thousandths, _mm256_set1_ps(SepiaBias(kSepiaRedOffset)));
    return _mm256_cvttps_epi32(_mm256_min_ps(v, _mm256_set1_ps(255.0f)));
}
MIRT_TARGET_AVX2 inline __m256i SepiaLow8(__m256 thousandths, float bias) {
    return _mm256_cvttps_epi32(_mm256_max_ps(_mm256_add_ps(thousandths, _mm256_set1_ps(bias)), _mm256_setzero_ps()));
}

MIRT_TARGET_AVX2 void SepiaRowWide(uint32_t* row, int32_t n) {
    const __m256i top = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = Load8(row + i);
        const __m256 l = _mm256_mul_ps(_mm256_cvtepi32_ps(WeightedSum8(p, 114, 587, 299)), _mm256_set1_ps(kThousandth));
        const __m256i red = SepiaRed8(l);
        const __m256i green = SepiaLow8(l, SepiaBias(kSepiaGreenOffset));
        const __m256i blue = SepiaLow8(l, SepiaBias(kSepiaBlueOffset));
        const __m256i colour =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(green, 8)), blue);
        Store8(row + i, _mm256_or_si256(_mm256_and_si256(p, top), colour));
    }
    SepiaRowSse2(row + i, n - i);
}

MIRT_TARGET_AVX2 void GrayscaleRowWide(uint32_t* row, int32_t n) {
    const __m256i tenth = _mm256_set1_epi32(6554);
    const __m256i top = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = Load8(row + i);
        const __m256i g = _mm256_srli_epi32(_mm256_madd_epi16(WeightedSum8(p, 1, 6, 3), tenth), 16);
        const __m256i grey = _mm256_or_si256(_mm256_or_si256(g, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(g, 16));
        Store8(row + i, _mm256_or_si256(_mm256_and_si256(p, top), grey));
    }
    GrayscaleRowSse2(row + i, n - i);
}

MIRT_TARGET_AVX2 void NegativeRowWide(uint32_t* row, int32_t n) {
    const __m256i colour = _mm256_set1_epi32(static_cast<int32_t>(kColourBits));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) Store8(row + i, _mm256_xor_si256(Load8(row + i), colour));
    NegativeRowSse2(row + i, n - i);
}

}  // namespace

void SepiaRowAvx2(uint32_t* row, int32_t n) { RowsUseAvx2() ? SepiaRowWide(row, n) : SepiaRowSse2(row, n); }
void GrayscaleRowAvx2(uint32_t* row, int32_t n) {
    RowsUseAvx2() ? GrayscaleRowWide(row, n) : GrayscaleRowSse2(row, n);
}
void NegativeRowAvx2(uint32_t* row, int32_t n) {
    RowsUseAvx2() ? NegativeRowWide(row, n) : NegativeRowSse2(row, n);
}
#else
void SepiaRowAvx2(uint32_t* row, int32_t n) { SepiaRowSse2(row, n); }
void GrayscaleRowAvx2(uint32_t* row, int32_t n) { GrayscaleRowSse2(row, n); }
void NegativeRowAvx2(uint32_t* row, int32_t n) { NegativeRowSse2(row, n); }
#endif

void SepiaRow(uint32_t* row, int32_t n) { SepiaRowAvx2(row, n); }
void GrayscaleRow(uint32_t* row, int32_t n) { GrayscaleRowAvx2(row, n); }
void NegativeRow(uint32_t* row, int32_t n) { NegativeRowAvx2(row, n); }

}  // namespace mirt::blit
