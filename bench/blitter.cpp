// Speed of the software blitter on a 640 x 480 picture, next to memcpy of the same bytes
// and next to pixman doing the equivalent blends. Prints the ratios at the end
// (reference time / blitter time: above 1 the blitter is faster).
//
//   bench_blitter [--benchmark_filter=...] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_pixel.h"
#include "graphics/images/surface.h"
#include "ratio_reporter.h"

#if MIRT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Times single drawing calls on surfaces kept in one lazily built Pictures object, then compares
// the timings in main. Each blitter case fetches those pictures before its timed loop and does one
// draw, filter or stretch per round. The destination is shared and not reset between rounds or
// cases, so a blend starts from what the previous draw left there. With pixman available,
// PixmanPictures derives its own buffers from the same pictures. The reporter is handed the run,
// and main then pairs results by name, so the registered names and the strings in main must agree.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kTransmittance = 100;  // a layer at transmittance 392 of 1000

enum class MaskShape { kRandomGrey, kSprite };

// The benchmark pictures: a random source and destination and two kinds of mask, random
// grey levels everywhere (every pixel mixes) and a sprite-like disc (black inside,
// white outside, a soft edge).
struct Pictures {
    mirt::Surface source, destination, masked_random, masked_sprite;
    Pictures() {
        // The fixed seed gives the same pixels and masks on each run, so two builds are timed on
        // the same data. The random mask continues this sequence, so an extra draw before it
        // changes the mask too.
        std::mt19937 random(42);
        source.Create(kWidth, kHeight, 32);
        destination.Create(kWidth, kHeight, 32);
        for (size_t i = 0; i < source.pixel_count(); ++i) {
            source.pixels()[i] = random() & 0x00FFFFFF;
            destination.pixels()[i] = random() & 0x00FFFFFF;
        }
        MakeMasked(masked_random, MaskShape::kRandomGrey, random);
        MakeMasked(masked_sprite, MaskShape::kSprite, random);
    }
    // Needs source to be filled already, since its pixels are copied as the picture under the
    // mask. Only the random shape draws from the generator; the disc is pure geometry.
    void MakeMasked(mirt::Surface& surface, MaskShape shape, std::mt19937& random) {
        surface.Create(kWidth, kHeight, 32);
        std::memcpy(surface.pixels(), source.pixels(), source.pixel_count() * 4);
        surface.CreateMaskPlane();
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t m;
                if (shape == MaskShape::kRandomGrey) {
                    m = random() & 0x00FFFFFF;
                } else {
                    const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
                    // Squared distance from the centre over the squared radius, which avoids a
                    // square root. The soft edge from 0.9 to 1.0 is therefore a ring from about
                    // 190 to 200 pixels out, and the disc fits inside the 480 rows.
                    const double edge = (dx * dx + dy * dy) / (200.0 * 200.0);
                    // Maps 0.9..1.0 onto 0..255. At x = 515, y = 240, dx is 195 and dy is 0, so
                    // edge is 38025 / 40000 = 0.950625 and v is 129, giving the grey 0x818181.
                    const uint32_t v = edge < 0.9 ? 0 : edge > 1.0 ? 255 : static_cast<uint32_t>((edge - 0.9) * 2550);
                    m = v | (v << 8) | (v << 16);
                }
                surface.MaskPixel(x, y) = m;
            }
        }
        surface.set_type(mirt::kSurfaceMasked);
    }
};

// Built on the first call and kept until the program ends. The cases call this ahead of their
// loops, so the construction is not timed.
Pictures& Shared() {
    static Pictures pictures;
    return pictures;
}

// 640 * 480 * 4 = 1,228,800 bytes. Starting from size_t makes the whole product size_t arithmetic.
constexpr size_t kPictureBytes = size_t{kWidth} * kHeight * 4;

// Must run after the timed loop, when the iteration count is final. It counts one full 640 x 480
// picture per round, whatever size the case really drew.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPictureBytes));
}

void Memcpy(benchmark::State& state) {
    // Filling both vectors touches their memory before the clock starts, so first-use page faults
    // stay out of the timing.
    std::vector<uint32_t> from(kPictureBytes / 4, 1), to(kPictureBytes / 4, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPictureBytes);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(Memcpy);

void BlitOpaqueCopy(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        mirt::BlitPlain(p.destination, 0, 0, p.source, 0, 0, kWidth, kHeight);
        // Makes the compiler assume that memory is read here, so the pixels written in this round
        // have to be stored before the next one.
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BlitOpaqueCopy);

// The same bytes less one column, so every row is copied on its own.
void BlitOpaqueCopyRows(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        // Source columns 0 to 638 land on destination columns 1 to 639, ending exactly at the
        // right edge.
        mirt::BlitPlain(p.destination, 1, 0, p.source, 0, 0, kWidth - 1, kHeight);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BlitOpaqueCopyRows);

// Every width that leaves a different row tail (and one of half a row), each against a
// memcpy of the same bytes: the source's columns from 0, drawn at x = 1.
constexpr int kTailWidths[] = {317, 633, 634, 635, 636, 637, 638, 639};

// Copies one contiguous block with no gaps between rows: at width 317 that is 317 * 480 * 4 =
// 608,640 bytes. SetBytes is left out because it would count a full picture.
void MemcpyOfWidth(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * kHeight * 4;
    std::vector<uint32_t> from(bytes / 4, 1), to(bytes / 4, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
// This list repeats kTailWidths, as does the one for BlitOpaqueCopyOfWidth. Main builds names such
// as MemcpyOfWidth/317 from the array, so a new width has to go into all three. The widths 633 to
// 639 leave remainders 1 to 7 when divided by 8.
BENCHMARK(MemcpyOfWidth)->Arg(317)->Arg(633)->Arg(634)->Arg(635)->Arg(636)->Arg(637)->Arg(638)->Arg(639);

void BlitOpaqueCopyOfWidth(benchmark::State& state) {
    Pictures& p = Shared();
    const auto width = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        mirt::BlitPlain(p.destination, 1, 0, p.source, 0, 0, width, kHeight);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlitOpaqueCopyOfWidth)->Arg(317)->Arg(633)->Arg(634)->Arg(635)->Arg(636)->Arg(637)->Arg(638)->Arg(639);

void BlitOpaqueTransmittance(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        mirt::Blit(p.destination, 0, 0, p.source, 0, 0, kWidth, kHeight, kTransmittance);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BlitOpaqueTransmittance);

// The member pointer selects which masked picture to draw, so both masks go through identical
// code. The capture name becomes the part after the slash, as in BlitMasked/RandomMask.
void BlitMasked(benchmark::State& state, mirt::Surface Pictures::*which) {
    Pictures& p = Shared();
    for (auto _ : state) {
        mirt::Blit(p.destination, 0, 0, p.*which, 0, 0, kWidth, kHeight, kTransmittance);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BlitMasked, RandomMask, &Pictures::masked_random);
BENCHMARK_CAPTURE(BlitMasked, SpriteMask, &Pictures::masked_sprite);

// Draws the same sprite picture under another surface type, and with 0 as the last argument where
// BlitMasked passes kTransmittance.
void BlitOther(benchmark::State& state, int32_t type) {
    Pictures& p = Shared();
    mirt::Surface& source = p.masked_sprite;
    for (auto _ : state) {
        source.set_type(type);
        mirt::Blit(p.destination, 0, 0, source, 0, 0, kWidth, kHeight, 0);
        benchmark::ClobberMemory();
    }
    // The sprite surface is shared, so its type has to be put back. Otherwise a later
    // BlitMasked/SpriteMask run would measure the type left here.
    source.set_type(mirt::kSurfaceMasked);
    SetBytes(state);
}
BENCHMARK_CAPTURE(BlitOther, ColourKey, mirt::kSurfaceColourKey);
BENCHMARK_CAPTURE(BlitOther, Additive, mirt::kSurfaceMaskedAdditive);
BENCHMARK_CAPTURE(BlitOther, Subtractive, mirt::kSurfaceMaskedSubtractive);

void SilhouetteMasked(benchmark::State& state) {
    Pictures& p = Shared();
    for (auto _ : state) {
        mirt::BlitSilhouette(p.destination, 0, 0, p.masked_random, 0, 0, kWidth, kHeight, kTransmittance);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(SilhouetteMasked);

// Each round filters a fresh copy of the random source, made with the clock paused:
// filtering the same picture again would see only the filter's own colours.
void Filter(benchmark::State& state, void (*filter)(mirt::Surface&, const mirt::Rect&)) {
    Pictures& p = Shared();
    // The filter overwrites the surface it is given, so it gets a private one and the shared
    // source stays intact for the other cases.
    mirt::Surface scratch;
    scratch.Create(kWidth, kHeight, 32);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(scratch.pixels(), p.source.pixels(), kPictureBytes);
        state.ResumeTiming();
        filter(scratch, mirt::Rect{0, 0, kWidth, kHeight});
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(Filter, Sepia, mirt::FilterSepia);
BENCHMARK_CAPTURE(Filter, Grayscale, mirt::FilterGrayscale);
BENCHMARK_CAPTURE(Filter, Negative, mirt::FilterNegative);

// A zoom cache render: 640 x 480 onto 1.5 times and 0.75 times its size.
void Stretch(benchmark::State& state, double zoom) {
    Pictures& p = Shared();
    mirt::Surface target;
    // Gives 960 x 720 for 1.5 and 480 x 360 for 0.75. The byte rate still counts the 640 x 480
    // source, so both zooms are reported on the same scale.
    const auto w = static_cast<int32_t>(kWidth * zoom), h = static_cast<int32_t>(kHeight * zoom);
    target.Create(w, h, 32);
    for (auto _ : state) {
        mirt::StretchBlit(target, 0, 0, w, h, p.source, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(Stretch, Up150, 1.5);
BENCHMARK_CAPTURE(Stretch, Down75, 0.75);

#if MIRT_HAVE_PIXMAN
// pixman images over the same kind of pixels. The blend d = s + (d - s) * w / 256 is
// pixman's OVER with an opaque source and a mask of coverage 255 - w: a solid mask for
// type 1, a component-alpha mask for type 2 (the transmittance folded into the mask
// beforehand, which only favours pixman).
struct PixmanPictures {
    // These vectors own the pixels that the images below point into. Resizing one after its image
    // is made would leave that image with a dangling pointer.
    std::vector<uint32_t> source, destination, mask_random, mask_sprite;
    pixman_image_t* source_image = nullptr;
    pixman_image_t* destination_image = nullptr;
    pixman_image_t* solid_mask = nullptr;
    pixman_image_t* random_mask_image = nullptr;
    pixman_image_t* sprite_mask_image = nullptr;

    // Turns each mask pixel into pixman coverage, 255 - w per channel, by inverting the weight
    // bits. Weights 0x204060 give coverage 0xDFBF9F; the alpha byte takes the largest channel,
    // 0xDF, so the result is 0xDFDFBF9F.
    static std::vector<uint32_t> Coverage(const mirt::Surface& masked) {
        std::vector<uint32_t> out(masked.pixel_count());
        for (size_t i = 0; i < out.size(); ++i) {
            const uint32_t weights = mirt::blit::MaskWeightWord(masked.mask()[i] & 0x00FFFFFF, kTransmittance);
            const uint32_t coverage = ~weights & 0x00FFFFFF;
            const uint32_t alpha = std::max({coverage & 0xFF, (coverage >> 8) & 0xFF, coverage >> 16});
            out[i] = (alpha << 24) | coverage;
        }
        return out;
    }
    // Wraps the caller's buffer without copying it. The last argument is the row stride in bytes,
    // not pixels.
    static pixman_image_t* Image(pixman_format_code_t format, std::vector<uint32_t>& bits) {
        return pixman_image_create_bits(format, kWidth, kHeight, bits.data(), kWidth * 4);
    }

    PixmanPictures() {
        Pictures& p = Shared();
        source.assign(p.source.pixels(), p.source.pixels() + p.source.pixel_count());
        destination.assign(p.destination.pixels(), p.destination.pixels() + p.destination.pixel_count());
        // The pictures were filled with a zero top byte. Read as a8r8g8b8, that is alpha 0, and
        // OVER would then add the source to an undimmed destination instead of mixing the two.
        for (auto& s : source) s |= 0xFF000000u;  // opaque
        mask_random = Coverage(p.masked_random);
        mask_sprite = Coverage(p.masked_sprite);
        source_image = Image(PIXMAN_a8r8g8b8, source);
        destination_image = Image(PIXMAN_x8r8g8b8, destination);
        random_mask_image = Image(PIXMAN_a8r8g8b8, mask_random);
        sprite_mask_image = Image(PIXMAN_a8r8g8b8, mask_sprite);
        // Without this flag pixman would apply only the mask's alpha byte to all channels, and the
        // separate coverage of red, green and blue would be lost.
        pixman_image_set_component_alpha(random_mask_image, 1);
        pixman_image_set_component_alpha(sprite_mask_image, 1);
        const uint32_t w = mirt::blit::OpaqueWeightWord(kTransmittance) & 0xFF;
        // Multiplying by 257 widens 8 bits to pixman's 16-bit range, so 255 becomes 65535. A
        // weight of 100 would give 155 * 257 = 39835, or 0x9B9B.
        const uint16_t coverage = static_cast<uint16_t>((255 - w) * 257);
        const pixman_color_t colour{0, 0, 0, coverage};
        solid_mask = pixman_image_create_solid_fill(&colour);
    }
};

PixmanPictures& SharedPixman() {
    static PixmanPictures pictures;
    return pictures;
}

void PixmanOpaqueTransmittance(benchmark::State& state) {
    PixmanPictures& p = SharedPixman();
    // Wraps the same source pixels as x8r8g8b8, a format without alpha, so pixman can treat them
    // as opaque from the format alone.
    pixman_image_t* opaque_source =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, p.source.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, opaque_source, p.solid_mask, p.destination_image, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    // Releases only the image object; the pixels still belong to the vector in PixmanPictures.
    pixman_image_unref(opaque_source);
    SetBytes(state);
}
BENCHMARK(PixmanOpaqueTransmittance);

void PixmanMasked(benchmark::State& state, bool sprite) {
    PixmanPictures& p = SharedPixman();
    pixman_image_t* mask = sprite ? p.sprite_mask_image : p.random_mask_image;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.source_image, mask, p.destination_image, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK_CAPTURE(PixmanMasked, RandomMask, false);
BENCHMARK_CAPTURE(PixmanMasked, SpriteMask, true);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so what remains is a mistyped or foreign
    // argument and ends the program before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    mirt::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSpeed ratios (reference time / blitter time):\n");
    // On this scale 0.8 means the blit takes 1.25 times as long as the memcpy, and the 0.25 used
    // for the filters means four times as long.
    reporter.PrintRatio("opaque copy vs memcpy", "Memcpy", "BlitOpaqueCopy", 0.8);
    reporter.PrintRatio("opaque copy row by row (639 wide) vs memcpy", "Memcpy", "BlitOpaqueCopyRows", 0.8);
    for (const int width : kTailWidths) {
        const std::string what = "opaque copy " + std::to_string(width) + " wide vs memcpy of its bytes";
        reporter.PrintRatio(what.c_str(), "MemcpyOfWidth/" + std::to_string(width),
                            "BlitOpaqueCopyOfWidth/" + std::to_string(width), 0.8);
    }
    reporter.PrintRatio("filter sepia vs memcpy", "Memcpy", "Filter/Sepia", 0.25);
    reporter.PrintRatio("filter grayscale vs memcpy", "Memcpy", "Filter/Grayscale", 0.25);
    reporter.PrintRatio("filter negative vs memcpy", "Memcpy", "Filter/Negative", 0.25);
    // The Pixman names in these three calls are registered only when MIRT_HAVE_PIXMAN is set,
    // while the calls themselves are compiled either way.
    reporter.PrintRatio("type 1 with transmittance vs pixman OVER solid mask", "PixmanOpaqueTransmittance",
                        "BlitOpaqueTransmittance", 1.0);
    reporter.PrintRatio("type 2 random mask vs pixman OVER component alpha", "PixmanMasked/RandomMask",
                        "BlitMasked/RandomMask", 1.0);
    reporter.PrintRatio("type 2 sprite mask vs pixman OVER component alpha", "PixmanMasked/SpriteMask",
                        "BlitMasked/SpriteMask", 1.0);
    benchmark::Shutdown();
    return 0;
}
