#include "effects/rule_planes.h"

#include <new>
#include <utility>

#include "effects/blend_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIRT_RULE_PLANES_X86 1
#else
#define MIRT_RULE_PLANES_X86 0
#endif

namespace mirt::effects {

namespace {

constexpr int32_t kGroup = SoftRulePlanes::kGroupPixels;

// Where pixel p of a group stands in its planes: the pass unpacks each 16-byte half of a
// plane into pixel words four at a time, so byte 4q + k of half h becomes pixel
// 8q + 4h + k.

// The planes of a group, in bytes from its start.
constexpr size_t kRulePlane = 0;
constexpr size_t kOldPlanes = kGroup;          // blue, green, red
constexpr size_t kNewPlanes = 4 * kGroup;      // blue, green, red

#if MIRT_RULE_PLANES_X86
#define MIRT_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

MIRT_AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
MIRT_AVX2 inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// One level over the whole groups of a row. Falling (offset <= 0): w = v - |offset|
// saturated at 0, where 0 is the old pixel. Rising (offset > 0): w = v + offset, which is
// the new pixel from 256 on (v >= 256 - offset), where the byte sum wraps and is not used.
// In between w lies in 1..255, so both 256 - w and w are bytes: the multiply-add of the
// weights (unsigned) with the colour bytes offset by 128 (signed) gives
// (256 - w) * a + w * b - 32768, whose high byte is the result offset by 128.
template <bool kRising>
MIRT_AVX2 void DrawGroups(uint32_t* out, const uint8_t* group, int32_t groups, int32_t offset) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i add = _mm256_set1_epi8(static_cast<char>(kRising ? offset : -offset));
    const __m256i first_new = _mm256_set1_epi8(static_cast<char>(kRising ? 256 - offset : 0));
    for (int32_t g = 0; g < groups; ++g, group += SoftRulePlanes::kGroupBytes, out += kGroup) {
        const __m256i v = Load(group + kRulePlane);
        __m256i w, end;
        if constexpr (kRising) {
            w = _mm256_add_epi8(v, add);
            end = _mm256_cmpeq_epi8(_mm256_subs_epu8(first_new, v), zero);
        } else {
            w = _mm256_subs_epu8(v, add);
            end = _mm256_cmpeq_epi8(w, zero);
        }
        const __m256i rest = _mm256_sub_epi8(zero, w);  // 256 - w
        const __m256i weights_low = _mm256_unpacklo_epi8(rest, w);
        const __m256i weights_high = _mm256_unpackhi_epi8(rest, w);
        __m256i channel[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i a = Load(group + kOldPlanes + static_cast<size_t>(c) * kGroup);
            const __m256i b = Load(group + kNewPlanes + static_cast<size_t>(c) * kGroup);
            const __m256i low = _mm256_srai_epi16(_mm256_maddubs_epi16(weights_low, _mm256_unpacklo_epi8(a, b)), 8);
            const __m256i high = _mm256_srai_epi16(_mm256_maddubs_epi16(weights_high, _mm256_unpackhi_epi8(a, b)), 8);
            const __m256i mixed = _mm256_blendv_epi8(_mm256_packs_epi16(low, high), kRising ? b : a, end);
            channel[c] = _mm256_xor_si256(mixed, bias);
        }
        const __m256i blue_green_low = _mm256_unpacklo_epi8(channel[0], channel[1]);
        const __m256i blue_green_high = _mm256_unpackhi_epi8(channel[0], channel[1]);
        const __m256i red_low = _mm256_unpacklo_epi8(channel[2], zero);
        const __m256i red_high = _mm256_unpackhi_epi8(channel[2], zero);
        Store(out, _mm256_unpacklo_epi16(blue_green_low, red_low));
        Store(out + 8, _mm256_unpackhi_epi16(blue_green_low, red_low));
        Store(out + 16, _mm256_unpacklo_epi16(blue_green_high, red_high));
        Store(out + 24, _mm256_unpackhi_epi16(blue_green_high, red_high));
    }
}

// Sets out one group: the 32 rule values and pixels of each picture, as the drawing pass
// reads them (the inverse of its unpacking).
MIRT_AVX2 void PrepareGroup(uint8_t* group, const uint32_t* old_pixels, const uint32_t* new_pixels,
                            const uint8_t* values) {
    const __m256i rule = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(group + kRulePlane),
                        _mm256_permutevar8x32_epi32(rule, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
    // In each 16-byte half, four pixels' bytes gathered channel by channel.
    const __m256i by_channel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                                5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    for (const auto& [pixels, planes] : {std::pair{old_pixels, kOldPlanes}, std::pair{new_pixels, kNewPlanes}}) {
        __m256i s[4];
        for (int q = 0; q < 4; ++q)
            s[q] = _mm256_shuffle_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + static_cast<size_t>(q) * 8)), by_channel);
        const __m256i low01 = _mm256_unpacklo_epi32(s[0], s[1]), low23 = _mm256_unpacklo_epi32(s[2], s[3]);
        const __m256i high01 = _mm256_unpackhi_epi32(s[0], s[1]), high23 = _mm256_unpackhi_epi32(s[2], s[3]);
        const __m256i channel[3] = {_mm256_unpacklo_epi64(low01, low23), _mm256_unpackhi_epi64(low01, low23),
                                    _mm256_unpacklo_epi64(high01, high23)};
        for (size_t c = 0; c < 3; ++c)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(group + planes + c * kGroup),
                                _mm256_xor_si256(channel[c], bias));
    }
}
#endif

}  // namespace

bool SoftRulePlanes::Prepare(const Surface& old_picture, const Surface& new_picture, const Rect& r,
                             const uint8_t* rule_values) {
    planes_.reset();
    groups_ = 0;
    rect_ = r;
#if MIRT_RULE_PLANES_X86
    if (!HasAvx2()) return false;
    const int32_t width = r.right - r.left;
    if (width <= 0 || r.bottom <= r.top) return false;
    groups_ = width / kGroup;
    const size_t rows = static_cast<size_t>(r.bottom - r.top);
    // Every byte is written below.
    planes_.reset(new (std::nothrow) uint8_t[rows * static_cast<size_t>(groups_) * kGroupBytes]);
    if (!planes_) return false;
    uint8_t* group = planes_.get();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint32_t* old_row = old_picture.Row(y) + r.left;
        const uint32_t* new_row = new_picture.Row(y) + r.left;
        const uint8_t* values = rule_values + static_cast<size_t>(y - r.top) * static_cast<size_t>(width);
        for (int32_t g = 0; g < groups_; ++g, group += kGroupBytes) {
            const size_t x = static_cast<size_t>(g) * kGroup;
            PrepareGroup(group, old_row + x, new_row + x, values + x);
        }
    }
    return true;
#else
    (void)old_picture;
    (void)new_picture;
    (void)rule_values;
    return false;
#endif
}

void SoftRulePlanes::DrawLevel(Surface& screen, const Surface& old_picture, const Surface& new_picture,
                               const uint8_t* rule_values, int32_t offset) const {
    const Rect& r = rect_;
    const int32_t width = r.right - r.left;
    if (width <= 0) return;
    // Offsets beyond these give the same weights: every pixel old, or every pixel new.
    const int32_t limited = offset < -255 ? -255 : offset > 256 ? 256 : offset;
    const int32_t whole = groups_ * kGroup;
    const uint8_t* group = planes_.get();
    for (int32_t y = r.top; y < r.bottom; ++y, group += static_cast<size_t>(groups_) * kGroupBytes) {
        uint32_t* to = screen.Row(y) + r.left;
#if MIRT_RULE_PLANES_X86
        if (limited > 0) {
            DrawGroups<true>(to, group, groups_, limited);
        } else {
            DrawGroups<false>(to, group, groups_, limited);
        }
#endif
        const uint8_t* values = rule_values + static_cast<size_t>(y - r.top) * static_cast<size_t>(width);
        BlendRowByRule(to + whole, old_picture.Row(y) + r.left + whole, new_picture.Row(y) + r.left + whole,
                       values + whole, width - whole, offset);
    }
}

}  // namespace mirt::effects
