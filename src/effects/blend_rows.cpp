#include "effects/blend_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirt::effects {

#if defined(__SSE2__)
namespace {

// Four pixels of a and b blended with the 16-bit weights of two pixels each in w01 and
// w23 (four equal lanes a pixel): (a * (256 - w) + b * w) >> 8 per channel, which is
// a + ((b - a) * w >> 8) and never leaves 16 bits; the top byte is cleared.
inline __m128i Blend4(__m128i a, __m128i b, __m128i w01, __m128i w23) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i a_lo = _mm_unpacklo_epi8(a, zero);
    const __m128i a_hi = _mm_unpackhi_epi8(a, zero);
    const __m128i b_lo = _mm_unpacklo_epi8(b, zero);
    const __m128i b_hi = _mm_unpackhi_epi8(b, zero);
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(a_lo, _mm_sub_epi16(full, w01)), _mm_mullo_epi16(b_lo, w01)), 8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(a_hi, _mm_sub_epi16(full, w23)), _mm_mullo_epi16(b_hi, w23)), 8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The weights of four pixels, given as the low four 16-bit lanes of w, spread to four
// lanes a pixel: pixels 0 and 1 in *w01, 2 and 3 in *w23.
inline void SpreadWeights(__m128i w, __m128i* w01, __m128i* w23) {
    const __m128i pairs = _mm_unpacklo_epi16(w, w);  // w0 w0 w1 w1 w2 w2 w3 w3
    *w01 = _mm_unpacklo_epi32(pairs, pairs);
    *w23 = _mm_unpackhi_epi32(pairs, pairs);
}

// Four rule bytes as the low four 16-bit lanes.
inline __m128i LoadRule16(const uint8_t* rule) {
    const uint32_t bytes = static_cast<uint32_t>(rule[0]) | static_cast<uint32_t>(rule[1]) << 8 |
                           static_cast<uint32_t>(rule[2]) << 16 | static_cast<uint32_t>(rule[3]) << 24;
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128());
}

}  // namespace
#endif

void BlendRow(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    if (w > kFullWeight) w = kFullWeight;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi16(static_cast<int16_t>(w));
    for (; i + 4 <= n; i += 4) Store(dst + i, Blend4(Load(a + i), Load(b + i), weights, weights));
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(a[i], b[i], w);
}

void BlendRowByRule(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                    int32_t offset) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Offsets beyond +-512 give every pixel the weight 0 or 256: the same in 16 bits.
    const int16_t lane_offset = static_cast<int16_t>(offset < -512 ? -512 : offset > 512 ? 512 : offset);
    const __m128i add = _mm_set1_epi16(lane_offset);
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    for (; i + 4 <= n; i += 4) {
        const __m128i w = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(LoadRule16(rule + i), add), zero), full);
        __m128i w01, w23;
        SpreadWeights(w, &w01, &w23);
        Store(dst + i, Blend4(Load(a + i), Load(b + i), w01, w23));
    }
#endif
    for (; i < n; ++i) dst[i] = BlendPixel(a[i], b[i], RuleWeight(rule[i], offset));
}

void SelectRowByRule(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                     int32_t threshold) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Rule values lie in 0..255: thresholds outside 1..255 take all of b or all of a.
    const int32_t limit = threshold < 0 ? 0 : threshold > 256 ? 256 : threshold;
    const __m128i below = _mm_set1_epi32(limit - 1);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_unpacklo_epi16(LoadRule16(rule + i), zero);
        const __m128i take_b = _mm_cmpgt_epi32(v, below);
        Store(dst + i, _mm_or_si128(_mm_and_si128(take_b, Load(b + i)), _mm_andnot_si128(take_b, Load(a + i))));
    }
#endif
    for (; i < n; ++i) dst[i] = rule[i] >= threshold ? b[i] : a[i];
}

void BlendRowFalling(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first) {
    int32_t i = 0;
#if defined(__SSE2__)
    // The 16-bit lanes hold first - i exactly while it stays within +-1024.
    if (first <= 1024 && static_cast<int64_t>(first) - n >= -1024) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(256);
        const __m128i four = _mm_set1_epi16(4);
        __m128i w = _mm_setr_epi16(static_cast<int16_t>(first), static_cast<int16_t>(first - 1),
                                   static_cast<int16_t>(first - 2), static_cast<int16_t>(first - 3), 0, 0, 0, 0);
        for (; i + 4 <= n; i += 4) {
            __m128i w01, w23;
            SpreadWeights(_mm_min_epi16(_mm_max_epi16(w, zero), full), &w01, &w23);
            Store(dst + i, Blend4(Load(a + i), Load(b + i), w01, w23));
            w = _mm_sub_epi16(w, four);
        }
    }
#endif
    for (; i < n; ++i) {
        const int64_t u = static_cast<int64_t>(first) - i;
        dst[i] = BlendPixel(a[i], b[i], u <= 0 ? 0u : u >= 256 ? 256u : static_cast<uint32_t>(u));
    }
}

}  // namespace mirt::effects
