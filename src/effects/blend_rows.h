#pragma once
// The pixel arithmetic of the blending transitions (cross-fade, soft diagonal wipes,
// rule wipes). One formula everywhere: out = a + ((b - a) * w >> 8) per colour channel,
// w in 0..256 (0 gives a, 256 gives b), the top byte 0. It is computed exactly as the
// packed form does it: red and blue together in one unsigned word masked 0x00FF00FF,
// green in one masked 0x0000FF00 (unsigned, since the products of a signed word would
// overflow). A weight of k of 2^e steps is the weight k << (8 - e).
//
// The row routines give, pixel for pixel, the words of BlendPixel; on x86 they work on
// eight pixels at a time where the processor has AVX2, else four (SSE2).
#include <cstdint>

namespace mirt::effects {

inline constexpr uint32_t kFullWeight = 256;

// a + ((b - a) * w >> 8) per channel, w in 0..256.
constexpr uint32_t BlendPixel(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t a_rb = a & 0x00FF00FFu;
    const uint32_t a_g = a & 0x0000FF00u;
    const uint32_t rb = (a_rb + ((((b & 0x00FF00FFu) - a_rb) * w) >> 8)) & 0x00FF00FFu;
    const uint32_t g = (a_g + ((((b & 0x0000FF00u) - a_g) * w) >> 8)) & 0x0000FF00u;
    return rb | g;
}

// dst[i] = BlendPixel(a[i], b[i], w) for n pixels; dst may be a or b.
void BlendRow(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w);

// The weight of a pixel from its rule value v (0..255) at one level of a soft rule wipe:
// clamp(v + offset, 0, 256).
constexpr uint32_t RuleWeight(uint8_t v, int32_t offset) {
    const int32_t u = static_cast<int32_t>(v) + offset;
    return u <= 0 ? 0u : u >= 256 ? 256u : static_cast<uint32_t>(u);
}

// dst[i] = BlendPixel(a[i], b[i], RuleWeight(rule[i], offset)) for n pixels.
void BlendRowByRule(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                    int32_t offset);

// dst[i] = rule[i] >= threshold ? b[i] : a[i] for n pixels (the hard rule wipe).
void SelectRowByRule(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                     int32_t threshold);

// dst[i] = BlendPixel(a[i], b[i], clamp(first - i, 0, 256)) for n pixels: a weight that
// falls by one a pixel (the front of a soft diagonal wipe).
void BlendRowFalling(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first);

// The two vector forms of each row, for the tests that hold both to the formula: SSE2
// alone, and AVX2 (which runs the SSE2 form on a processor without it).
namespace rows {
void BlendRowSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w);
void BlendRowAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, uint32_t w);
void BlendRowByRuleSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                        int32_t offset);
void BlendRowByRuleAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                        int32_t offset);
void SelectRowByRuleSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                         int32_t threshold);
void SelectRowByRuleAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, const uint8_t* rule, int32_t n,
                         int32_t threshold);
void BlendRowFallingSse2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first);
void BlendRowFallingAvx2(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t n, int32_t first);
}  // namespace rows

}  // namespace mirt::effects
