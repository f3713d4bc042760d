#include "effects/blend_rows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIRT_BLEND_X86 1
#else
#define MIRT_BLEND_X86 0
#endif

namespace mirt::effects {

namespace {

constexpr uint32_t ClampWeight(int64_t u) { return u <= 0 ? 0u : u >= 256 ? 256u : static_cast<uint32_t>(u); }

// The scalar rows: the definitions the vector rows are held to.
void BlendRowScalar(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    for (int32_t i = 0; i < n; ++i) dst[i] = BlendPixel(a[i], b[i], w);
}
void BlendRowByRuleScalar(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                          int32_t offset) {
    for (int32_t i = 0; i < n; ++i) dst[i] = BlendPixel(a[i], b[i], RuleWeight(rule[i], offset));
}
void SelectRowByRuleScalar(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                           int32_t threshold) {
    for (int32_t i = 0; i < n; ++i) dst[i] = rule[i] >= threshold ? b[i] : a[i];
}
void BlendRowFallingScalar(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int64_t first) {
    for (int32_t i = 0; i < n; ++i) dst[i] = BlendPixel(a[i], b[i], ClampWeight(first - i));
}

// Offsets and thresholds far outside the rule values act like the nearest one inside:
// every weight is then 0 or 256, every pixel a or b.
int32_t LimitOffset(int32_t offset) { return offset < -512 ? -512 : offset > 512 ? 512 : offset; }
int32_t LimitThreshold(int32_t threshold) { return threshold < 0 ? 0 : threshold > 256 ? 256 : threshold; }

#if MIRT_BLEND_X86
// Per channel: a + ((b - a) * w >> 8) as a + mulhi((b - a) << 7, w << 1) on 16-bit lanes,
// exact for |b - a| <= 255 and w <= 256 (the high half of the product is its floor). A
// pixel word is split without shuffles: word & 0x00FF00FF holds blue and red in its two
// 16-bit lanes, (word >> 8) & 0x00FF00FF green and the top byte; the weight of a pixel
// stands, as w << 1, in both lanes of its word.

// ---- SSE2: four pixels a step ----------------------------------------------------------
inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i MixLanes4(__m128i a, __m128i b, __m128i w2) {
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), w2));
}
inline __m128i Blend4(__m128i a, __m128i b, __m128i w2) {
    const __m128i m = _mm_set1_epi32(0x00FF00FF);
    const __m128i low = MixLanes4(_mm_and_si128(a, m), _mm_and_si128(b, m), w2);
    const __m128i high = MixLanes4(_mm_and_si128(_mm_srli_epi32(a, 8), m), _mm_and_si128(_mm_srli_epi32(b, 8), m), w2);
    return _mm_and_si128(_mm_or_si128(low, _mm_slli_epi16(high, 8)), _mm_set1_epi32(0x00FFFFFF));
}
// Four 32-bit weights, clamped to 0..256, as the doubled weight in both lanes of a word.
inline __m128i Weights4(__m128i u) {
    // No 32-bit min and max in SSE2: the values are small, so 16-bit ones do on the low
    // lanes, whose high lanes are then cleared.
    const __m128i clamped = _mm_min_epi16(_mm_max_epi16(u, _mm_setzero_si128()), _mm_set1_epi16(256));
    const __m128i w2 = _mm_and_si128(_mm_slli_epi32(clamped, 1), _mm_set1_epi32(0xFFFF));
    return _mm_or_si128(w2, _mm_slli_epi32(w2, 16));
}
inline __m128i LoadRule4(const uint8_t* rule) {
    int32_t bytes;
    std::memcpy(&bytes, rule, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}

int32_t BlendRowSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(w << 1));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) Store4(dst + i, Blend4(Load4(a + i), Load4(b + i), w2));
    return i;
}

int32_t BlendRowByRuleSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                           int32_t offset) {
    // v + offset stays within 16 bits for the limited offset.
    const __m128i add = _mm_set1_epi32(LimitOffset(offset) & 0xFFFF);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i w2 = Weights4(_mm_add_epi16(LoadRule4(rule + i), add));
        Store4(dst + i, Blend4(Load4(a + i), Load4(b + i), w2));
    }
    return i;
}

int32_t SelectRowByRuleSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                            int32_t threshold) {
    const __m128i below = _mm_set1_epi32(LimitThreshold(threshold) - 1);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i take_b = _mm_cmpgt_epi32(LoadRule4(rule + i), below);
        Store4(dst + i, _mm_or_si128(_mm_and_si128(take_b, Load4(b + i)), _mm_andnot_si128(take_b, Load4(a + i))));
    }
    return i;
}

int32_t BlendRowFallingSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first) {
    const __m128i four = _mm_set1_epi32(4);
    // first - i in the low 16-bit lane of each word (exact while within +-1024).
    __m128i u = _mm_and_si128(_mm_sub_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3)),
                              _mm_set1_epi32(0xFFFF));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Store4(dst + i, Blend4(Load4(a + i), Load4(b + i), Weights4(u)));
        u = _mm_and_si128(_mm_sub_epi16(u, four), _mm_set1_epi32(0xFFFF));
    }
    return i;
}

// ---- AVX2: eight pixels a step, where the processor has it ----------------------------
#define MIRT_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

MIRT_AVX2 inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
MIRT_AVX2 inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

MIRT_AVX2 inline __m256i MixLanes8(__m256i a, __m256i b, __m256i w2) {
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), w2));
}
MIRT_AVX2 inline __m256i Blend8(__m256i a, __m256i b, __m256i w2) {
    const __m256i m = _mm256_set1_epi32(0x00FF00FF);
    const __m256i low = MixLanes8(_mm256_and_si256(a, m), _mm256_and_si256(b, m), w2);
    const __m256i high =
        MixLanes8(_mm256_and_si256(_mm256_srli_epi32(a, 8), m), _mm256_and_si256(_mm256_srli_epi32(b, 8), m), w2);
    return _mm256_and_si256(_mm256_or_si256(low, _mm256_slli_epi16(high, 8)), _mm256_set1_epi32(0x00FFFFFF));
}
MIRT_AVX2 inline __m256i Weights8(__m256i u) {
    const __m256i w2 = _mm256_slli_epi32(
        _mm256_min_epi32(_mm256_max_epi32(u, _mm256_setzero_si256()), _mm256_set1_epi32(256)), 1);
    return _mm256_or_si256(w2, _mm256_slli_epi32(w2, 16));
}
MIRT_AVX2 inline __m256i LoadRule8(const uint8_t* rule) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rule)));
}

// An even weight w = 2h (0 < h < 128) in one step per byte pair: the bytes of a and b
// interleaved, multiplied by (128 - h, h) and added, give a(256 - w) + bw halved, at
// most 255 x 128, so the shift by 7 is the same floor.
MIRT_AVX2 int32_t BlendRowEvenAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    const uint32_t h = w >> 1;
    const __m256i weights = _mm256_set1_epi16(static_cast<int16_t>((128 - h) | (h << 8)));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i va = Load8(a + i);
        const __m256i vb = Load8(b + i);
        const __m256i lo = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights), 7);
        const __m256i hi = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights), 7);
        Store8(dst + i, _mm256_and_si256(_mm256_packus_epi16(lo, hi), colour));
    }
    return i;
}

MIRT_AVX2 int32_t BlendRowAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    if ((w & 1) == 0 && w > 0 && w < 256) return BlendRowEvenAvx2(dst, a, b, n, w);
    const __m256i w2 = _mm256_set1_epi16(static_cast<int16_t>(w << 1));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) Store8(dst + i, Blend8(Load8(a + i), Load8(b + i), w2));
    return i;
}

MIRT_AVX2 int32_t BlendRowByRuleAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule,
                                     int32_t n, int32_t offset) {
    const __m256i add = _mm256_set1_epi32(LimitOffset(offset));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i w2 = Weights8(_mm256_add_epi32(LoadRule8(rule + i), add));
        Store8(dst + i, Blend8(Load8(a + i), Load8(b + i), w2));
    }
    return i;
}

MIRT_AVX2 int32_t SelectRowByRuleAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule,
                                      int32_t n, int32_t threshold) {
    const __m256i below = _mm256_set1_epi32(LimitThreshold(threshold) - 1);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i take_b = _mm256_cmpgt_epi32(LoadRule8(rule + i), below);
        Store8(dst + i, _mm256_blendv_epi8(Load8(a + i), Load8(b + i), take_b));
    }
    return i;
}

MIRT_AVX2 int32_t BlendRowFallingAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n,
                                      int32_t first) {
    const __m256i eight = _mm256_set1_epi32(8);
    __m256i u = _mm256_sub_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Store8(dst + i, Blend8(Load8(a + i), Load8(b + i), Weights8(u)));
        u = _mm256_sub_epi32(u, eight);
    }
    return i;
}
#endif

}  // namespace

// Each row in two forms: SSE2 alone, and AVX2 where the processor has it, each then
// SSE2 for what is left and the scalar rows for the last pixels.
namespace rows {

void BlendRowSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    if (w > kFullWeight) w = kFullWeight;
    int32_t i = 0;
#if MIRT_BLEND_X86
    i = mirt::effects::BlendRowSse2(dst, a, b, n, w);
#endif
    BlendRowScalar(dst + i, a + i, b + i, n - i, w);
}

void BlendRowAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    if (w > kFullWeight) w = kFullWeight;
    int32_t i = 0;
#if MIRT_BLEND_X86
    if (HasAvx2()) i = mirt::effects::BlendRowAvx2(dst, a, b, n, w);
#endif
    BlendRowSse2(dst + i, a + i, b + i, n - i, w);
}

void BlendRowByRuleSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                        int32_t offset) {
    int32_t i = 0;
#if MIRT_BLEND_X86
    i = mirt::effects::BlendRowByRuleSse2(dst, a, b, rule, n, offset);
#endif
    BlendRowByRuleScalar(dst + i, a + i, b + i, rule + i, n - i, offset);
}

void BlendRowByRuleAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                        int32_t offset) {
    int32_t i = 0;
#if MIRT_BLEND_X86
    if (HasAvx2()) i = mirt::effects::BlendRowByRuleAvx2(dst, a, b, rule, n, offset);
#endif
    BlendRowByRuleSse2(dst + i, a + i, b + i, rule + i, n - i, offset);
}

void SelectRowByRuleSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                         int32_t threshold) {
    int32_t i = 0;
#if MIRT_BLEND_X86
    i = mirt::effects::SelectRowByRuleSse2(dst, a, b, rule, n, threshold);
#endif
    SelectRowByRuleScalar(dst + i, a + i, b + i, rule + i, n - i, threshold);
}

void SelectRowByRuleAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                         int32_t threshold) {
    int32_t i = 0;
#if MIRT_BLEND_X86
    if (HasAvx2()) i = mirt::effects::SelectRowByRuleAvx2(dst, a, b, rule, n, threshold);
#endif
    SelectRowByRuleSse2(dst + i, a + i, b + i, rule + i, n - i, threshold);
}

void BlendRowFallingSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first) {
    int32_t i = 0;
#if MIRT_BLEND_X86
    // The 16-bit lanes hold first - i exactly while it stays within +-1024.
    if (first <= 1024 && static_cast<int64_t>(first) - n >= -1024)
        i = mirt::effects::BlendRowFallingSse2(dst, a, b, n, first);
#endif
    BlendRowFallingScalar(dst + i, a + i, b + i, n - i, static_cast<int64_t>(first) - i);
}

void BlendRowFallingAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first) {
    int32_t i = 0;
#if MIRT_BLEND_X86
    // The 32-bit lanes hold first - i exactly unless it runs below the 32-bit range.
    if (HasAvx2() && static_cast<int64_t>(first) - n > INT32_MIN)
        i = mirt::effects::BlendRowFallingAvx2(dst, a, b, n, first);
#endif
    BlendRowFallingSse2(dst + i, a + i, b + i, n - i, static_cast<int32_t>(static_cast<int64_t>(first) - i));
}

}  // namespace rows

void BlendRow(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w) {
    rows::BlendRowAvx2(dst, a, b, n, w);
}

void BlendRowByRule(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                    int32_t offset) {
    rows::BlendRowByRuleAvx2(dst, a, b, rule, n, offset);
}

void SelectRowByRule(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                     int32_t threshold) {
    rows::SelectRowByRuleAvx2(dst, a, b, rule, n, threshold);
}

void BlendRowFalling(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first) {
    rows::BlendRowFallingAvx2(dst, a, b, n, first);
}

}  // namespace mirt::effects
