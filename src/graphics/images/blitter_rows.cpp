#include "graphics/images/blitter_rows.h"

#include <cstdint>
#include <cstring>

#include "graphics/images/blitter_pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define MIRT_BLIT_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MIRT_BLIT_AVX2 1
#endif

namespace mirt::blit {

#if MIRT_BLIT_SSE2
namespace {

// Four pixels per step: each is widened to 16-bit lanes (two pixels a register). The
// channel mix s + floor((d - s) * w / 256) is one signed high multiply:
// (2 * (d - s)) * (128 * w) >> 16, both factors within 16 bits and the shift flooring.
struct Lanes {
    __m128i lo, hi;
};

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreAligned(uint32_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

inline Lanes Widen(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
}

// s + floor((d - s) * w / 256) with w128 = 128 * w in each lane.
inline __m128i MixLanes(__m128i s, __m128i d, __m128i w128) {
    const __m128i diff = _mm_sub_epi16(d, s);
    return _mm_add_epi16(s, _mm_mulhi_epi16(_mm_add_epi16(diff, diff), w128));
}

// The channel mix of four pixels, top byte 0.
inline __m128i MixPixels(__m128i s, __m128i d, Lanes w128) {
    const Lanes sw = Widen(s), dw = Widen(d);
    const __m128i mixed = _mm_packus_epi16(MixLanes(sw.lo, dw.lo, w128.lo), MixLanes(sw.hi, dw.hi, w128.hi));
    return _mm_and_si128(mixed, _mm_set1_epi32(static_cast<int32_t>(kColourBits)));
}

// 128 * (m + floor((255 - m) * t / 256)) in each lane of four mask pixels; t below 256,
// so t * 256 fits an unsigned 16-bit factor.
inline Lanes Weights128(__m128i mask, __m128i t256) {
    const Lanes m = Widen(mask);
    const __m128i c255 = _mm_set1_epi16(255);
    const auto one = [&](__m128i v) {
        const __m128i w = _mm_add_epi16(v, _mm_mulhi_epu16(_mm_sub_epi16(c255, v), t256));
        return _mm_slli_epi16(w, 7);
    };
    return {one(m.lo), one(m.hi)};
}

// where ? a : b, per 32-bit lane (where is all ones or all zeros).
inline __m128i Select(__m128i where, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(where, a), _mm_andnot_si128(where, b));
}

inline __m128i ColourBits() { return _mm_set1_epi32(static_cast<int32_t>(kColourBits)); }

inline bool AllSet(__m128i v) { return _mm_movemask_epi8(v) == 0xFFFF; }

}  // namespace
#endif

void CopyRowSse2(uint32_t* dst, const uint32_t* src, int32_t n) {
    if (n <= 0) return;
    // A run moved to the right within its own row must be copied from its end.
    if (dst > src && dst < src + n) {
        std::memmove(dst, src, static_cast<size_t>(n) * 4);
        return;
    }
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    // Our own loop rather than memcpy: the library's string copy slows down many times
    // over for some relative alignments of the two rows. Stores are aligned (a store
    // across two cache lines costs twice); loads run one group of 16 ahead of the
    // stores, so a load never waits behind a store to a similar address, and a run
    // moved to the left within its row still reads each word before it is overwritten.
    // Rows apart from each other take their first and last words in one unaligned step
    // each (overlapping the aligned ones) instead of word by word.
    if ((dst + n <= src || src + n <= dst) && n >= 4) {
        // Runs apart from each other: the first and last words in one unaligned step each
        // (overlapping the aligned ones), the rest in aligned stores of four at a time.
        Store(dst, Load(src));
        i = static_cast<int32_t>((0u - reinterpret_cast<uintptr_t>(dst)) & 15) / 4;
        for (; i + 16 <= n; i += 16) {
            const __m128i a = Load(src + i), b = Load(src + i + 4), c = Load(src + i + 8), d = Load(src + i + 12);
            StoreAligned(dst + i, a);
            StoreAligned(dst + i + 4, b);
            StoreAligned(dst + i + 8, c);
            StoreAligned(dst + i + 12, d);
        }
        for (; i + 4 <= n; i += 4) StoreAligned(dst + i, Load(src + i));
        if (i < n) Store(dst + n - 4, Load(src + n - 4));
        return;
    }
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
    if (n - i >= 16) {
        __m128i a = Load(src + i), b = Load(src + i + 4), c = Load(src + i + 8), d = Load(src + i + 12);
        for (; i + 32 <= n; i += 16) {
            const __m128i e = Load(src + i + 16), f = Load(src + i + 20), g = Load(src + i + 24),
                          h = Load(src + i + 28);
            StoreAligned(dst + i, a);
            StoreAligned(dst + i + 4, b);
            StoreAligned(dst + i + 8, c);
            StoreAligned(dst + i + 12, d);
            a = e;
            b = f;
            c = g;
            d = h;
        }
        StoreAligned(dst + i, a);
        StoreAligned(dst + i + 4, b);
        StoreAligned(dst + i + 8, c);
        StoreAligned(dst + i + 12, d);
        i += 16;
    }
    for (; i + 4 <= n; i += 4) StoreAligned(dst + i, Load(src + i));
#endif
    for (; i < n; ++i) dst[i] = src[i];
}

void BlendRowUniformSse2(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights) {
    if (n <= 0 || weights == kWhite) return;
    if (weights == 0) {
        CopyRowSse2(dst, src, n);
        return;
    }
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    const Lanes w128 = Widen(_mm_set1_epi32(static_cast<int32_t>(weights)));
    const Lanes w{_mm_slli_epi16(w128.lo, 7), _mm_slli_epi16(w128.hi, 7)};
    for (; i + 4 <= n; i += 4) Store(dst + i, MixPixels(Load(src + i), Load(dst + i), w));
#endif
    for (; i < n; ++i) dst[i] = MixPixel(src[i], dst[i], weights);
}

// Below T = 256 the weight word is white exactly where the mask word is, and 0 only
// where the mask word is 0 and T is 0 or 1, so the keep and copy cases are read off the
// mask word itself.
void BlendRowMaskedSse2(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t) {
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    if (t < 256) {
        const __m128i white = ColourBits();
        const __m128i zero = _mm_setzero_si128();
        const __m128i t256 = _mm_set1_epi16(static_cast<int16_t>(t << 8));
        const bool copies = t <= 1;
        for (; i + 4 <= n; i += 4) {
            const __m128i m = Load(mask + i);
            const __m128i keep = _mm_cmpeq_epi32(m, white);
            if (AllSet(keep)) continue;  // four transparent pixels
            const __m128i s = Load(src + i);
            const __m128i d = Load(dst + i);
            __m128i out = MixPixels(s, d, Weights128(m, t256));
            if (copies) out = Select(_mm_cmpeq_epi32(m, zero), s, out);
            Store(dst + i, Select(keep, d, out));
        }
    }
#endif
    for (; i < n; ++i) dst[i] = BlendByWeight(src[i], dst[i], MaskWeightWord(mask[i], t));
}

// ---- AVX2: eight pixels per step, the same arithmetic as above -------------------------
#if MIRT_BLIT_AVX2
namespace {

#define MIRT_TARGET_AVX2 __attribute__((target("avx2")))

MIRT_TARGET_AVX2 inline __m256i Load8(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
MIRT_TARGET_AVX2 inline void Store8(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
MIRT_TARGET_AVX2 inline void Store8Aligned(uint32_t* p, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// Widening and packing both work within each 128-bit half, so a pack undoes a widen and
// the pixel order is kept.
MIRT_TARGET_AVX2 inline __m256i MixLanes8(__m256i s, __m256i d, __m256i w128) {
    const __m256i diff = _mm256_sub_epi16(d, s);
    return _mm256_add_epi16(s, _mm256_mulhi_epi16(_mm256_add_epi16(diff, diff), w128));
}

MIRT_TARGET_AVX2 inline __m256i MixPixels8(__m256i s, __m256i d, __m256i w128_lo, __m256i w128_hi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = MixLanes8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), w128_lo);
    const __m256i hi = MixLanes8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), w128_hi);
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(static_cast<int32_t>(kColourBits)));
}

MIRT_TARGET_AVX2 inline __m256i Weight128Lanes8(__m256i m, __m256i t256) {
    const __m256i w = _mm256_add_epi16(m, _mm256_mulhi_epu16(_mm256_sub_epi16(_mm256_set1_epi16(255), m), t256));
    return _mm256_slli_epi16(w, 7);
}

MIRT_TARGET_AVX2 inline __m256i Select8(__m256i where, __m256i a, __m256i b) {
    return _mm256_blendv_epi8(b, a, where);
}

bool ProcessorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

MIRT_TARGET_AVX2 void CopyRowWide(uint32_t* dst, const uint32_t* src, int32_t n) {
    if (n <= 0) return;
    if (dst > src && dst < src + n) {
        std::memmove(dst, src, static_cast<size_t>(n) * 4);
        return;
    }
    // As CopyRowSse2, with 32-byte aligned stores and loads one group ahead.
    int32_t i = 0;
    if ((dst + n <= src || src + n <= dst) && n >= 8) {
        // Runs apart from each other, as in CopyRowSse2.
        Store8(dst, Load8(src));
        i = static_cast<int32_t>((0u - reinterpret_cast<uintptr_t>(dst)) & 31) / 4;
        for (; i + 32 <= n; i += 32) {
            const __m256i a = Load8(src + i), b = Load8(src + i + 8), c = Load8(src + i + 16), d = Load8(src + i + 24);
            Store8Aligned(dst + i, a);
            Store8Aligned(dst + i + 8, b);
            Store8Aligned(dst + i + 16, c);
            Store8Aligned(dst + i + 24, d);
        }
        for (; i + 8 <= n; i += 8) Store8Aligned(dst + i, Load8(src + i));
        if (i < n) Store8(dst + n - 8, Load8(src + n - 8));
        return;
    }
    for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; ++i) dst[i] = src[i];
    if (n - i >= 32) {
        __m256i a = Load8(src + i), b = Load8(src + i + 8), c = Load8(src + i + 16), d = Load8(src + i + 24);
        for (; i + 64 <= n; i += 32) {
            const __m256i e = Load8(src + i + 32), f = Load8(src + i + 40), g = Load8(src + i + 48),
                          h = Load8(src + i + 56);
            Store8Aligned(dst + i, a);
            Store8Aligned(dst + i + 8, b);
            Store8Aligned(dst + i + 16, c);
            Store8Aligned(dst + i + 24, d);
            a = e;
            b = f;
            c = g;
            d = h;
        }
        Store8Aligned(dst + i, a);
        Store8Aligned(dst + i + 8, b);
        Store8Aligned(dst + i + 16, c);
        Store8Aligned(dst + i + 24, d);
        i += 32;
    }
    for (; i + 8 <= n; i += 8) Store8Aligned(dst + i, Load8(src + i));
    for (; i < n; ++i) dst[i] = src[i];
}

MIRT_TARGET_AVX2 void BlendRowUniformWide(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights) {
    if (n <= 0 || weights == kWhite) return;
    if (weights == 0) {
        CopyRowWide(dst, src, n);
        return;
    }
    const __m256i w = _mm256_slli_epi16(
        _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int32_t>(weights)), _mm256_setzero_si256()), 7);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) Store8(dst + i, MixPixels8(Load8(src + i), Load8(dst + i), w, w));
    BlendRowUniformSse2(dst + i, src + i, n - i, weights);
}

MIRT_TARGET_AVX2 void BlendRowMaskedWide(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n,
                                         int32_t t) {
    int32_t i = 0;
    if (t < 256) {
        const __m256i white = _mm256_set1_epi32(static_cast<int32_t>(kColourBits));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i t256 = _mm256_set1_epi16(static_cast<int16_t>(t << 8));
        const bool copies = t <= 1;
        for (; i + 8 <= n; i += 8) {
            const __m256i m = Load8(mask + i);
            const __m256i keep = _mm256_cmpeq_epi32(m, white);
            if (_mm256_movemask_epi8(keep) == -1) continue;  // eight transparent pixels
            const __m256i s = Load8(src + i);
            const __m256i d = Load8(dst + i);
            __m256i out = MixPixels8(s, d, Weight128Lanes8(_mm256_unpacklo_epi8(m, zero), t256),
                                     Weight128Lanes8(_mm256_unpackhi_epi8(m, zero), t256));
            if (copies) out = Select8(_mm256_cmpeq_epi32(m, zero), s, out);
            Store8(dst + i, Select8(keep, d, out));
        }
    }
    BlendRowMaskedSse2(dst + i, src + i, mask + i, n - i, t);
}

}  // namespace

bool RowsUseAvx2() { return ProcessorHasAvx2(); }

void CopyRowAvx2(uint32_t* dst, const uint32_t* src, int32_t n) {
    ProcessorHasAvx2() ? CopyRowWide(dst, src, n) : CopyRowSse2(dst, src, n);
}
void BlendRowUniformAvx2(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights) {
    ProcessorHasAvx2() ? BlendRowUniformWide(dst, src, n, weights) : BlendRowUniformSse2(dst, src, n, weights);
}
void BlendRowMaskedAvx2(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t) {
    ProcessorHasAvx2() ? BlendRowMaskedWide(dst, src, mask, n, t) : BlendRowMaskedSse2(dst, src, mask, n, t);
}
#else
bool RowsUseAvx2() { return false; }
void CopyRowAvx2(uint32_t* dst, const uint32_t* src, int32_t n) { CopyRowSse2(dst, src, n); }
void BlendRowUniformAvx2(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights) {
    BlendRowUniformSse2(dst, src, n, weights);
}
void BlendRowMaskedAvx2(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t) {
    BlendRowMaskedSse2(dst, src, mask, n, t);
}
#endif

void CopyRow(uint32_t* dst, const uint32_t* src, int32_t n) { CopyRowAvx2(dst, src, n); }
void BlendRowUniform(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights) {
    BlendRowUniformAvx2(dst, src, n, weights);
}
void BlendRowMasked(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t) {
    BlendRowMaskedAvx2(dst, src, mask, n, t);
}

void ColourKeyRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t key) {
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    const __m128i colour = ColourBits();
    const __m128i keys = _mm_set1_epi32(static_cast<int32_t>(key & kColourBits));
    for (; i + 4 <= n; i += 4) {
        const __m128i s = Load(src + i);
        const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(s, colour), keys);
        const int bits = _mm_movemask_epi8(keep);
        if (bits == 0xFFFF) continue;
        if (bits == 0) {
            Store(dst + i, s);
            continue;
        }
        Store(dst + i, Select(keep, Load(dst + i), s));
    }
#endif
    for (; i < n; ++i) dst[i] = ColourKeyPixel(src[i], dst[i], key);
}

void AdditiveRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n) {
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    const __m128i colour = ColourBits();
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i m = Load(mask + i);
        const __m128i keep = _mm_cmpeq_epi32(m, colour);
        if (AllSet(keep)) continue;
        const __m128i s = Load(src + i);
        const __m128i d = Load(dst + i);
        const __m128i sum = _mm_and_si128(_mm_adds_epu8(d, s), colour);
        Store(dst + i, Select(keep, d, Select(_mm_cmpeq_epi32(m, zero), s, sum)));
    }
#endif
    for (; i < n; ++i) dst[i] = AdditivePixel(src[i], dst[i], mask[i]);
}

void SubtractiveRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n) {
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    const __m128i colour = ColourBits();
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) {
        const __m128i m = _mm_and_si128(Load(mask + i), colour);
        const __m128i keep = _mm_cmpeq_epi32(m, colour);
        if (AllSet(keep)) continue;
        const __m128i s = Load(src + i);
        const __m128i d = Load(dst + i);
        // max(0, d + s - 255) = d minus (255 - s), saturating at 0.
        const __m128i diff = _mm_and_si128(_mm_subs_epu8(d, _mm_xor_si128(s, ones)), colour);
        Store(dst + i, Select(keep, d, Select(_mm_cmpeq_epi32(m, zero), s, diff)));
    }
#endif
    for (; i < n; ++i) dst[i] = SubtractivePixel(src[i], dst[i], mask[i]);
}

void SilhouetteRowUniform(uint32_t* dst, int32_t n, uint32_t weights) {
    if (n <= 0 || weights == kWhite) return;
    if (weights == 0) {
        std::memset(dst, 0, static_cast<size_t>(n) * 4);
        return;
    }
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    // floor(d * w / 256) is the unsigned high half of d * (256 * w).
    const Lanes w = Widen(_mm_set1_epi32(static_cast<int32_t>(weights)));
    const __m128i w256 = _mm_slli_epi16(w.lo, 8);
    const __m128i colour = ColourBits();
    for (; i + 4 <= n; i += 4) {
        const Lanes d = Widen(Load(dst + i));
        const __m128i out = _mm_packus_epi16(_mm_mulhi_epu16(d.lo, w256), _mm_mulhi_epu16(d.hi, w256));
        Store(dst + i, _mm_and_si128(out, colour));
    }
#endif
    for (; i < n; ++i) dst[i] = SilhouettePixel(dst[i], weights);
}

void SilhouetteRowMasked(uint32_t* dst, const uint32_t* mask, int32_t n, int32_t t) {
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    if (t < 256) {
        const __m128i white = ColourBits();
        const __m128i t256 = _mm_set1_epi16(static_cast<int16_t>(t << 8));
        for (; i + 4 <= n; i += 4) {
            const __m128i m = Load(mask + i);
            const __m128i keep = _mm_cmpeq_epi32(m, white);
            if (AllSet(keep)) continue;
            // Weights times 256 (the 128-fold weight shifted once more); weight 0 scales
            // to the black the rule asks for.
            const Lanes w128 = Weights128(m, t256);
            const __m128i d = Load(dst + i);
            const Lanes dw = Widen(d);
            const __m128i out = _mm_packus_epi16(_mm_mulhi_epu16(dw.lo, _mm_slli_epi16(w128.lo, 1)),
                                                 _mm_mulhi_epu16(dw.hi, _mm_slli_epi16(w128.hi, 1)));
            Store(dst + i, Select(keep, d, _mm_and_si128(out, white)));
        }
    }
#endif
    for (; i < n; ++i) dst[i] = SilhouettePixel(dst[i], MaskWeightWord(mask[i], t));
}

void ColourKeySilhouetteRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t key) {
    int32_t i = 0;
#if MIRT_BLIT_SSE2
    const __m128i colour = ColourBits();
    const __m128i keys = _mm_set1_epi32(static_cast<int32_t>(key & kColourBits));
    for (; i + 4 <= n; i += 4) {
        const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(Load(src + i), colour), keys);
        if (AllSet(keep)) continue;
        Store(dst + i, _mm_and_si128(keep, Load(dst + i)));
    }
#endif
    for (; i < n; ++i) dst[i] = ColourKeySilhouettePixel(src[i], dst[i], key);
}

// The stencil routines draw only the particle layers of one transition; plain loops
// over the per-pixel functions are fast enough there.
void StencilRowUniform(uint32_t* dst, const uint32_t* src, const uint32_t* stencil, int32_t n,
                       uint32_t weights) {
    if (weights == kWhite) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t fresh = weights == 0 ? src[i] : MixPixel(src[i], dst[i], weights);
        dst[i] = StencilMixPixel(dst[i], fresh, stencil[i]);
    }
}

void StencilRowMasked(uint32_t* dst, const uint32_t* src, const uint32_t* mask, const uint32_t* stencil,
                      int32_t n, int32_t t) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t weights = MaskWeightWord(mask[i], t);
        if (weights == kWhite) continue;
        const uint32_t fresh = weights == 0 ? src[i] : MixPixel(src[i], dst[i], weights);
        dst[i] = StencilMixPixel(dst[i], fresh, stencil[i]);
    }
}

void StencilColourKeyRow(uint32_t* dst, const uint32_t* src, const uint32_t* stencil, int32_t n,
                         uint32_t key) {
    for (int32_t i = 0; i < n; ++i) {
        if (((src[i] ^ key) & kColourBits) != 0) dst[i] = StencilMixPixel(dst[i], src[i], stencil[i]);
    }
}

}  // namespace mirt::blit
