#pragma once
// Per-pixel arithmetic of the software blitter. These are the reference definitions:
// the row routines (blitter_rows.h) compute exactly the same words, many pixels at a
// time, and the tests hold them to it.
//
// Pixels are 0x00RRGGBB words; the fourth byte is called the top byte. A weight word W
// carries a per-channel destination weight w in each colour byte (0 takes the source,
// 255 keeps the destination) and the top byte of the mask pixel it was made from.
#include <algorithm>
#include <cstdint>

namespace mirt::blit {

inline constexpr uint32_t kColourBits = 0x00FFFFFFu;
inline constexpr uint32_t kWhite = 0x00FFFFFFu;  // a white mask or stencil pixel, top byte 0

// Transmittances above 256 act like 256 (every weight saturates at 255) and negative ones
// like 0, so callers may pass any value.
constexpr int32_t ClampTransmittance(int32_t t) { return std::clamp(t, 0, 256); }

// Destination weight of one channel from a mask byte m (0..255) and a transmittance t
// (0..256): min(255, m + floor((255 - m) * t / 256)).
constexpr uint32_t ChannelWeight(uint32_t m, int32_t t) {
    return std::min<uint32_t>(255u, m + ((255u - m) * static_cast<uint32_t>(t)) / 256u);
}

// Weight word of an opaque (type 1) source: min(255, floor(255 * t / 256)) in each
// colour byte, top byte 0.
constexpr uint32_t OpaqueWeightWord(int32_t t) {
    const uint32_t w = std::min<uint32_t>(255u, (255u * static_cast<uint32_t>(t)) / 256u);
    return w | (w << 8) | (w << 16);
}

// Weight word of a masked (type 2) source: each colour byte of the mask pixel turned
// into its channel weight, the mask's top byte kept.
constexpr uint32_t MaskWeightWord(uint32_t mask, int32_t t) {
    return (mask & 0xFF000000u) | ChannelWeight(mask & 0xFF, t) |
           (ChannelWeight((mask >> 8) & 0xFF, t) << 8) | (ChannelWeight((mask >> 16) & 0xFF, t) << 16);
}

// s + floor((d - s) * w / 256) for one channel; the same as (s * (256 - w) + d * w) >> 8,
// which never leaves 16 bits. The result lies between s and d.
constexpr uint32_t MixChannel(uint32_t s, uint32_t d, uint32_t w) {
    return (s * (256u - w) + d * w) >> 8;
}

// Channel mix of two pixels with the colour bytes of W; top byte 0.
constexpr uint32_t MixPixel(uint32_t s, uint32_t d, uint32_t weights) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        out |= MixChannel((s >> shift) & 0xFF, (d >> shift) & 0xFF, (weights >> shift) & 0xFF) << shift;
    }
    return out;
}

// Blend of types 1 and 2 by a weight word: white keeps d, 0 takes the whole source word,
// anything else mixes the channels.
constexpr uint32_t BlendByWeight(uint32_t s, uint32_t d, uint32_t weights) {
    if (weights == kWhite) return d;
    if (weights == 0) return s;
    return MixPixel(s, d, weights);
}

// Type 3: the source word where its colour differs from the key, else d.
constexpr uint32_t ColourKeyPixel(uint32_t s, uint32_t d, uint32_t key) {
    return ((s ^ key) & kColourBits) != 0 ? s : d;
}

// Type 4: the whole mask word decides; between white and black the channels add with
// saturation.
constexpr uint32_t AdditivePixel(uint32_t s, uint32_t d, uint32_t mask) {
    if (mask == kWhite) return d;
    if (mask == 0) return s;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        out |= std::min<uint32_t>(255u, ((d >> shift) & 0xFF) + ((s >> shift) & 0xFF)) << shift;
    }
    return out;
}

// Type 5: the mask's colour bytes decide; between white and black each channel becomes
// max(0, d + s - 255).
constexpr uint32_t SubtractivePixel(uint32_t s, uint32_t d, uint32_t mask) {
    const uint32_t m = mask & kColourBits;
    if (m == kWhite) return d;
    if (m == 0) return s;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t v = static_cast<int32_t>((d >> shift) & 0xFF) + static_cast<int32_t>((s >> shift) & 0xFF) - 255;
        out |= static_cast<uint32_t>(std::max(0, v)) << shift;
    }
    return out;
}

// Silhouette of types 1 and 2: white keeps d, 0 gives black, else each channel of d
// scaled by its weight: floor(d * w / 256).
constexpr uint32_t SilhouettePixel(uint32_t d, uint32_t weights) {
    if (weights == kWhite) return d;
    if (weights == 0) return 0;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        out |= ((((d >> shift) & 0xFF) * ((weights >> shift) & 0xFF)) >> 8) << shift;
    }
    return out;
}

// Silhouette of type 3: black where the source colour differs from the key.
constexpr uint32_t ColourKeySilhouettePixel(uint32_t s, uint32_t d, uint32_t key) {
    return ((s ^ key) & kColourBits) != 0 ? 0u : d;
}

// Stencil mix of the old pixel d and the new pixel n by the stencil word k: white shows
// n, 0 keeps d, else each channel is d + floor((n - d) * k / 256), top byte 0.
constexpr uint32_t StencilMixPixel(uint32_t d, uint32_t n, uint32_t k) {
    if (k == kWhite) return n;
    if (k == 0) return d;
    return MixPixel(d, n, k);
}

// Filters on one pixel; the top byte is kept.
//
// Sepia: Y = (B / 255) * 0.114 + (R / 255) * 0.299 + (G / 255) * 0.587 with the weights in
// single precision and the sum in extended precision; red = Y + 0.078512 and green =
// Y - 0.00868 through single precision, blue = Y - 0.161252; each clamped to 0..1 and
// truncated after a multiplication by 255. The bytes this gives depend only on the integer
// L = 114 B + 299 R + 587 G, as floor((L + k) / 1000) clamped to 0..255 with k = 20020 for
// red, -2214 for green and -41120 for blue; the tests hold this form to the formula over
// every colour. It is exact integer work, and the same in every code path.
inline constexpr int32_t kSepiaRedOffset = 20020;
inline constexpr int32_t kSepiaGreenOffset = -2214;
inline constexpr int32_t kSepiaBlueOffset = -41120;

constexpr uint32_t SepiaChannel(int32_t luma, int32_t offset) {
    const int32_t v = luma + offset;
    if (v <= 0) return 0;
    const int32_t byte = v / 1000;
    return byte > 255 ? 255u : static_cast<uint32_t>(byte);
}

constexpr uint32_t SepiaPixel(uint32_t p) {
    const int32_t b = static_cast<int32_t>(p & 0xFF), g = static_cast<int32_t>((p >> 8) & 0xFF),
                  r = static_cast<int32_t>((p >> 16) & 0xFF);
    const int32_t luma = 114 * b + 299 * r + 587 * g;
    return (p & 0xFF000000u) | SepiaChannel(luma, kSepiaRedOffset) << 16 | SepiaChannel(luma, kSepiaGreenOffset) << 8 |
           SepiaChannel(luma, kSepiaBlueOffset);
}

constexpr uint32_t GrayscalePixel(uint32_t p) {
    const uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
    const uint32_t y = (3 * r + 6 * g + b) / 10;
    return (p & 0xFF000000u) | y | (y << 8) | (y << 16);
}

constexpr uint32_t NegativePixel(uint32_t p) { return p ^ kColourBits; }

}  // namespace mirt::blit
