#pragma once
// Row routines of the software blitter: one run of n pixels of one row at a time. Each
// gives, pixel for pixel, the word of the matching per-pixel function in
// blitter_pixel.h (named in each comment); on x86 they use SSE2 four pixels at a time,
// and the copy and the two blends AVX2 eight at a time where the processor has it.
//
// The destination run may be the very same memory as a source run (the same pointer),
// but must not overlap it at an offset: the blitter copies such sources aside first.
#include <cstdint>

namespace mirt::blit {

// Copies n words; a run may move left or right within its own row (overlap-safe).
void CopyRow(uint32_t* dst, const uint32_t* src, int32_t n);
// BlendByWeight(s, d, weights) with one weight word for the whole run (type 1).
void BlendRowUniform(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights);
// BlendByWeight(s, d, MaskWeightWord(m, t)) (type 2); t in 0..256.
void BlendRowMasked(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t);
// ColourKeyPixel (type 3).
void ColourKeyRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t key);
// AdditivePixel (type 4).
void AdditiveRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n);
// SubtractivePixel (type 5).
void SubtractiveRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n);

// SilhouettePixel(d, weights) with one weight word for the run (type 1).
void SilhouetteRowUniform(uint32_t* dst, int32_t n, uint32_t weights);
// SilhouettePixel(d, MaskWeightWord(m, t)) (type 2); t in 0..256.
void SilhouetteRowMasked(uint32_t* dst, const uint32_t* mask, int32_t n, int32_t t);
// ColourKeySilhouettePixel (type 3).
void ColourKeySilhouetteRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t key);

// Through a stencil run k: where the weight word is not white, the new pixel (the source
// word for weight 0, else the channel mix) goes into StencilMixPixel(d, new, k).
void StencilRowUniform(uint32_t* dst, const uint32_t* src, const uint32_t* stencil, int32_t n,
                       uint32_t weights);
void StencilRowMasked(uint32_t* dst, const uint32_t* src, const uint32_t* mask, const uint32_t* stencil,
                      int32_t n, int32_t t);
// Type 3 through a stencil: StencilMixPixel(d, s, k) where s differs from the key.
void StencilColourKeyRow(uint32_t* dst, const uint32_t* src, const uint32_t* stencil, int32_t n,
                         uint32_t key);

// The filters on a run, in place: SepiaPixel, GrayscalePixel and NegativePixel of each
// word, SSE2 four and AVX2 eight pixels at a time (chosen at run time as above).
void SepiaRow(uint32_t* row, int32_t n);
void GrayscaleRow(uint32_t* row, int32_t n);
void NegativeRow(uint32_t* row, int32_t n);
void SepiaRowSse2(uint32_t* row, int32_t n);
void SepiaRowAvx2(uint32_t* row, int32_t n);
void GrayscaleRowSse2(uint32_t* row, int32_t n);
void GrayscaleRowAvx2(uint32_t* row, int32_t n);
void NegativeRowSse2(uint32_t* row, int32_t n);
void NegativeRowAvx2(uint32_t* row, int32_t n);

// The copy and the blends by vector width, so that the tests can hold each to the
// per-pixel rules; the routines above are the Avx2 forms, which run the SSE2 code on a
// processor without AVX2.
bool RowsUseAvx2();
void CopyRowSse2(uint32_t* dst, const uint32_t* src, int32_t n);
void CopyRowAvx2(uint32_t* dst, const uint32_t* src, int32_t n);
void BlendRowUniformSse2(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights);
void BlendRowUniformAvx2(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t weights);
void BlendRowMaskedSse2(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t);
void BlendRowMaskedAvx2(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n, int32_t t);

}  // namespace mirt::blit
