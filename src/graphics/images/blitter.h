#pragma once
// The software blitter: the pixel routines that compose every picture in normal mode.
// All work on the 32-bit bottom-up planes of Surface (0x00RRGGBB words; the fourth byte
// is called the top byte). Rectangles and points count y from the top of the picture;
// right and bottom are exclusive.
//
// Transmittance T: 0 draws the source fully, larger values let more of the destination
// through; 256 and above keep the destination, negative values act as 0. The layer
// composition passes trunc(t * 0.255) for a layer transmittance t of 0..1000.
//
// How a source is drawn depends on its type (Surface::type()):
//   1 opaque      T = 0: plain copy. Otherwise every channel mixes with the weight
//                 w = min(255, floor(255 * T / 256)): s + floor((d - s) * w / 256).
//                 (T = 1 gives weight 0, an exact copy.)
//   2 with mask   each channel's weight comes from the mask byte m:
//                 w = min(255, m + floor((255 - m) * T / 256)). A weight word (the three
//                 weights plus the mask's top byte) of 0x00FFFFFF keeps d, of 0 copies
//                 the source word, anything else mixes as above with top byte 0.
//   3 colour key  copies the source word where its low 24 bits differ from those of the
//                 source's first pixel in memory (its bottom-left pixel); T unused.
//   4 additive    mask word 0x00FFFFFF keeps d, 0 copies, else min(255, d + s) per
//                 channel; T unused.
//   5 subtractive mask colour white keeps d, 0 copies, else max(0, d + s - 255) per
//                 channel; T unused.
// Any other type, a missing plane (colour, or mask for types 2, 4, 5) or an empty
// rectangle draws nothing. The mixed results have top byte 0.
//
// Clipping of every blit, with (x, y) the destination point and (l, t, r, b) the source
// rectangle: a negative x or y moves l or t by the same amount and becomes 0; a
// negative l or t moves x or y and becomes 0; r and b are limited to the source size
// and then so that the drawn area ends at the destination's right and bottom edges.
//
// A source may be the destination itself: overlapping areas are drawn as if the source
// had been read whole before anything was written.
//
// Callers hold the drawing lock for Surfaces that are shown.
#include <cstdint>

#include "graphics/images/surface.h"

namespace mirt {

// Draws source rectangle (left, top, right, bottom) with its top-left corner at (x, y)
// of the destination, by source type, with transmittance T.
void Blit(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left, int32_t top,
          int32_t right, int32_t bottom, int32_t transmittance);

// Blit with T = 0.
void BlitPlain(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left, int32_t top,
               int32_t right, int32_t bottom);

// Blit limited to the clip rectangle of the destination: the destination area
// (x, y, x + right - left, y + bottom - top) is cut side by side to the clip and the
// source rectangle moved by the same amounts before the blit.
void BlitClipped(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left,
                 int32_t top, int32_t right, int32_t bottom, const Rect& clip, int32_t transmittance);

// The silhouette of the source in black, darkening the destination where the source is
// drawn. Types 1 and 2 build the weight word as Blit does: 0x00FFFFFF keeps d, 0 gives
// black, else each channel becomes floor(d * w / 256) (top byte 0). Type 3 blackens
// where the source differs from its key. Other types: nothing.
void BlitSilhouette(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left,
                    int32_t top, int32_t right, int32_t bottom, int32_t transmittance);

// BlitSilhouette limited to the clip rectangle, cut as in BlitClipped.
void BlitSilhouetteClipped(Surface& destination, int32_t x, int32_t y, const Surface& source,
                           int32_t left, int32_t top, int32_t right, int32_t bottom, const Rect& clip,
                           int32_t transmittance);

// Blit of types 1 to 3 whose result goes into the destination through the stencil, a
// Surface of the destination's size read at the same positions (see MixByStencil).
// Types 1 and 2: where the weight word is not white, the new pixel (the source word for
// weight 0, else the channel mix) is mixed in; type 3: the source where it differs
// from the key. Other types: nothing. Pixels outside the stencil are not drawn.
void BlitThroughStencil(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left,
                        int32_t top, int32_t right, int32_t bottom, int32_t transmittance,
                        const Surface& stencil);

// One pixel of the stencil mix of the old pixel, the new pixel and the stencil word:
// stencil 0x00FFFFFF gives the new pixel, 0 the old one, anything else
// old + floor((new - old) * k / 256) per channel with the stencil's byte k, top byte 0.
uint32_t MixByStencil(uint32_t destination_pixel, uint32_t new_pixel, uint32_t stencil_pixel);

// Smoothing stretch of an opaque (type 1) source rectangle (source_x, source_y,
// source_width, source_height) onto the destination rectangle (x, y, width, height):
// every destination pixel is the area-weighted average of the source pixels its
// footprint covers, rounded, top byte 0. Equal sizes copy exactly. Both rectangles are
// clipped to their Surfaces (the mapping stays that of the whole rectangles; source
// pixels outside the source are left out of the average). Nothing when source_x or
// source_y lies beyond the source's width or height, when a size is not positive, or
// for any other source type.
void StretchBlit(Surface& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                 const Surface& source, int32_t source_x, int32_t source_y, int32_t source_width,
                 int32_t source_height);

// Filters in place on the colour plane inside the rectangle (limited to the Surface);
// the top byte of each pixel is kept.
//   sepia:     Y = (B/255)*0.114 + (R/255)*0.299 + (G/255)*0.587; red Y + 0.078512,
//              green Y - 0.00868, blue Y - 0.161252, each clamped to 0..1 and * 255.
//   grayscale: (3R + 6G + B) / 10 in all three channels.
//   negative:  255 - value in each channel.
// While a Direct3D device exists (see SetDirect3DDeviceExists) they do nothing: the
// pixel shaders filter instead.
void FilterSepia(Surface& surface, const Rect& rect);
void FilterGrayscale(Surface& surface, const Rect& rect);
void FilterNegative(Surface& surface, const Rect& rect);

// True when the processor reports MMX (every x86-64 processor does); detected once, for
// the display device to report. The blitter's results are the same either way: its
// vector paths give exactly the per-pixel results.
bool ProcessorHasMmx();

// Told by the display device when its Direct3D device is created (true) and released
// (false); the software filters stand still while it exists.
void SetDirect3DDeviceExists(bool exists);

}  // namespace mirt
