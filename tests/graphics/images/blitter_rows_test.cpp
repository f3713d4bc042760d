// The row routines (vectorised on x86) give exactly the words of the per-pixel rules,
// over many random runs of every length, alignment and transmittance.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "graphics/images/blitter_pixel.h"
#include "graphics/images/blitter_rows.h"

namespace mirt {
namespace {

// Random words with the values that take the special branches well represented.
uint32_t InterestingWord(std::mt19937& random) {
    // Several entries share their lower 24 bits and differ only in the top byte, such as
    // 0x00FFFFFF, 0x01FFFFFF and 0xFFFFFFFF. They show whether a routine treats the top byte as
    // its pixel rule does.
    static const uint32_t kSpecial[] = {0x00000000, 0x00FFFFFF, 0xFF000000, 0xFFFFFFFF, 0x00808080,
                                        0x01FFFFFF, 0x00FF00FF, 0x12FF00FF, 0x00010101, 0x00FEFEFE};
    const uint32_t pick = random() % 16;
    // Picks 0 to 9 index the table, so this bound must follow its length. Ten words in sixteen are
    // special, one is random with a clear top byte and five are fully random.
    if (pick < 10) return kSpecial[pick];
    if (pick == 10) return random() & 0x00FFFFFF;
    return random();
}

// Four planes of equal length. The same index in each of them belongs to one pixel.
struct Runs {
    std::vector<uint32_t> source, mask, destination, stencil;
};

// Sizes all four planes to `n` words and fills them in a set order from the caller's generator, so
// one seed gives the same planes again. With `n` 0 they stay empty.
Runs RandomRuns(std::mt19937& random, size_t n) {
    Runs runs;
    for (auto* v : {&runs.source, &runs.mask, &runs.destination, &runs.stencil}) {
        v->resize(n);
        for (auto& word : *v) word = InterestingWord(random);
    }
    return runs;
}

// Enough rounds for the transmittance to run through 0 to 256 fifteen times, so each value is met
// at several lengths and offsets.
constexpr int kRounds = 4000;

// Runs `row` on a random run starting at a random offset and compares every word with
// `pixel` applied one at a time.
void ExpectRowMatchesPixels(
    const char* name, const std::function<void(uint32_t*, const Runs&, size_t, int32_t, int32_t)>& row,
    const std::function<uint32_t(const Runs&, size_t, int32_t)>& pixel) {
    // The seed is the same in every call, so all routines are tried on the same runs.
    std::mt19937 random(12345);
    for (int round = 0; round < kRounds; ++round) {
        // Lengths 0 to 39 include the empty run, runs shorter than a vector and runs that leave a
        // tail.
        const int32_t n = static_cast<int32_t>(random() % 40);
        // Starting 0 to 3 words in shifts the addresses by up to 12 bytes, which gives starts off
        // a 16-byte boundary.
        const size_t offset = random() % 4;
        // Every fifth round draws the transmittance at random; the others step through 0 to 256 in
        // order. Round 258, for example, uses 1.
        const int32_t t = round % 5 == 0 ? static_cast<int32_t>(random() % 257) : static_cast<int32_t>(round % 257);
        Runs runs = RandomRuns(random, static_cast<size_t>(n) + offset);
        // Starting from the old destination means that the words before `offset` are expected to
        // stay as they were.
        std::vector<uint32_t> expected = runs.destination;
        // `pixel` gets the index into the whole planes and reads the old destination from `runs`,
        // never a word already computed.
        for (int32_t i = 0; i < n; ++i) expected[offset + i] = pixel(runs, offset + i, t);
        std::vector<uint32_t> actual = runs.destination;
        // The destination pointer is already moved on by `offset`, but the planes in `runs` are
        // not. A `row` callback must therefore add the offset to the source, mask and stencil, and
        // not to `d`.
        row(actual.data() + offset, runs, offset, n, t);
        ASSERT_EQ(actual, expected) << name << " round " << round << " n " << n << " t " << t;
    }
}

// Takes the key from the first source word, so at least that word matches it, and others do when
// the word repeats. Both callbacks call this on the same planes and so agree on the key. The
// planes are empty when length and offset are both 0, and then there is no first word to read.
uint32_t Key(const Runs& r) { return r.source.empty() ? 0 : r.source[0] & blit::kColourBits; }

TEST(BlitRows, BlendsEqualThePixelRules) {
    // One weight word, worked out from the transmittance, serves the whole row, and the pixel rule
    // is given the same word.
    ExpectRowMatchesPixels(
        "uniform",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
            blit::BlendRowUniform(d, r.source.data() + o, n, blit::OpaqueWeightWord(t));
        },
        [](const Runs& r, size_t i, int32_t t) {
            return blit::BlendByWeight(r.source[i], r.destination[i], blit::OpaqueWeightWord(t));
        });
    // Here the weight changes from pixel to pixel: the row routine gets the mask and the
    // transmittance, and must arrive at the MaskWeightWord of each pixel.
    ExpectRowMatchesPixels(
        "masked",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
            blit::BlendRowMasked(d, r.source.data() + o, r.mask.data() + o, n, t);
        },
        [](const Runs& r, size_t i, int32_t t) {
            return blit::BlendByWeight(r.source[i], r.destination[i], blit::MaskWeightWord(r.mask[i], t));
        });
    ExpectRowMatchesPixels(
        "colour key",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t) {
            blit::ColourKeyRow(d, r.source.data() + o, n, Key(r));
        },
        [](const Runs& r, size_t i, int32_t) { return blit::ColourKeyPixel(r.source[i], r.destination[i], Key(r)); });
    // The additive and subtractive rows take no transmittance, so the callbacks leave that
    // argument unnamed.
    ExpectRowMatchesPixels(
        "additive",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t) {
            blit::AdditiveRow(d, r.source.data() + o, r.mask.data() + o, n);
        },
        [](const Runs& r, size_t i, int32_t) { return blit::AdditivePixel(r.source[i], r.destination[i], r.mask[i]); });
    ExpectRowMatchesPixels(
        "subtractive",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t) {
            blit::SubtractiveRow(d, r.source.data() + o, r.mask.data() + o, n);
        },
        [](const Runs& r, size_t i, int32_t) {
            return blit::SubtractivePixel(r.source[i], r.destination[i], r.mask[i]);
        });
}

TEST(BlitRows, SilhouettesEqualThePixelRules) {
    // A uniform silhouette needs neither source nor mask; it depends on the old destination and
    // the weight alone.
    ExpectRowMatchesPixels(
        "uniform",
        [](uint32_t* d, const Runs&, size_t, int32_t n, int32_t t) {
            blit::SilhouetteRowUniform(d, n, blit::OpaqueWeightWord(t));
        },
        [](const Runs& r, size_t i, int32_t t) {
            return blit::SilhouettePixel(r.destination[i], blit::OpaqueWeightWord(t));
        });
    ExpectRowMatchesPixels(
        "masked",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
            blit::SilhouetteRowMasked(d, r.mask.data() + o, n, t);
        },
        [](const Runs& r, size_t i, int32_t t) {
            return blit::SilhouettePixel(r.destination[i], blit::MaskWeightWord(r.mask[i], t));
        });
    // The source is passed only because its colour decides, through the key, which pixels belong
    // to the silhouette.
    ExpectRowMatchesPixels(
        "colour key",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t) {
            blit::ColourKeySilhouetteRow(d, r.source.data() + o, n, Key(r));
        },
        [](const Runs& r, size_t i, int32_t) {
            return blit::ColourKeySilhouettePixel(r.source[i], r.destination[i], Key(r));
        });
}

TEST(BlitRows, StencilRowsEqualThePixelRules) {
    // Gives the colour that is drawn before the stencil is applied. Weight 0 takes the source word
    // as it is and leaves MixPixel out.
    const auto fresh = [](uint32_t s, uint32_t d, uint32_t weights) {
        return weights == 0 ? s : blit::MixPixel(s, d, weights);
    };
    ExpectRowMatchesPixels(
        "uniform",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
            blit::StencilRowUniform(d, r.source.data() + o, r.stencil.data() + o, n, blit::OpaqueWeightWord(t));
        },
        [&](const Runs& r, size_t i, int32_t t) {
            const uint32_t w = blit::OpaqueWeightWord(t);
            // At full weight the old word must survive exactly, so the expected value skips the
            // stencil mix as well.
            if (w == blit::kWhite) return r.destination[i];
            return blit::StencilMixPixel(r.destination[i], fresh(r.source[i], r.destination[i], w), r.stencil[i]);
        });
    // With a weight for each pixel, the whole-source, untouched and mixed cases can meet within
    // one vector step.
    ExpectRowMatchesPixels(
        "masked",
        [](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
            blit::StencilRowMasked(d, r.source.data() + o, r.mask.data() + o, r.stencil.data() + o, n, t);
        },
        [&](const Runs& r, size_t i, int32_t t) {
            const uint32_t w = blit::MaskWeightWord(r.mask[i], t);
            if (w == blit::kWhite) return r.destination[i];
            return blit::StencilMixPixel(r.destination[i], fresh(r.source[i], r.destination[i], w), r.stencil[i]);
        });
}

// The same pointer as source and destination is allowed: each word is read before it
// is written.
TEST(BlitRows, InPlaceRunsEqualThePixelRules) {
    std::mt19937 random(99);
    for (int round = 0; round < 500; ++round) {
        const int32_t n = static_cast<int32_t>(random() % 33);
        const int32_t t = static_cast<int32_t>(random() % 257);
        Runs runs = RandomRuns(random, static_cast<size_t>(n));
        std::vector<uint32_t> expected(runs.source.size());
        for (int32_t i = 0; i < n; ++i) {
            // The source word stands on both sides of the blend, as it does when the row reads and
            // writes the same buffer.
            expected[i] = blit::BlendByWeight(runs.source[i], runs.source[i], blit::MaskWeightWord(runs.mask[i], t));
        }
        std::vector<uint32_t> actual = runs.source;
        blit::BlendRowMasked(actual.data(), actual.data(), runs.mask.data(), n, t);
        ASSERT_EQ(actual, expected) << round;
    }
}

// Copies within one buffer, moved left or right by any distance, equal memmove, in every
// vector width.
TEST(BlitRows, CopyRowIsOverlapSafe) {
    // All three have the same signature, so one loop holds each of them to the same seeded
    // sequence of copies.
    for (auto* copy : {&blit::CopyRow, &blit::CopyRowSse2, &blit::CopyRowAvx2}) {
        std::mt19937 random(11);
        for (int round = 0; round < 3000; ++round) {
            // Start and length are each at most 149, so a copy ends by word 298 and stays inside
            // the 300.
            std::vector<uint32_t> buffer(300);
            for (auto& word : buffer) word = random();
            const int32_t n = static_cast<int32_t>(random() % 150);
            const size_t from = random() % 150, to = random() % 150;
            std::vector<uint32_t> expected = buffer;
            // memmove counts bytes and the row copies count words, hence the factor 4.
            std::memmove(expected.data() + to, expected.data() + from, static_cast<size_t>(n) * 4);
            copy(buffer.data() + to, buffer.data() + from, n);
            // Comparing the whole buffer also catches words written before or after the target.
            ASSERT_EQ(buffer, expected) << "n " << n << " from " << from << " to " << to;
        }
    }
}

// The SSE2 and AVX2 forms of the blends each give the per-pixel words (the AVX2 forms
// run the SSE2 code on a processor without AVX2).
TEST(BlitRows, EveryVectorWidthEqualsThePixelRules) {
    if (!blit::RowsUseAvx2()) std::printf("no AVX2 here: the AVX2 forms run the SSE2 code\n");
    // Each width is called directly, whichever of them BlendRowUniform would use, and meets the
    // same runs as the other.
    for (auto* uniform : {&blit::BlendRowUniformSse2, &blit::BlendRowUniformAvx2}) {
        ExpectRowMatchesPixels(
            "uniform",
            [uniform](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
                uniform(d, r.source.data() + o, n, blit::OpaqueWeightWord(t));
            },
            [](const Runs& r, size_t i, int32_t t) {
                return blit::BlendByWeight(r.source[i], r.destination[i], blit::OpaqueWeightWord(t));
            });
    }
    // The masked forms are checked in the same way, with weights that differ inside one vector.
    for (auto* masked : {&blit::BlendRowMaskedSse2, &blit::BlendRowMaskedAvx2}) {
        ExpectRowMatchesPixels(
            "masked",
            [masked](uint32_t* d, const Runs& r, size_t o, int32_t n, int32_t t) {
                masked(d, r.source.data() + o, r.mask.data() + o, n, t);
            },
            [](const Runs& r, size_t i, int32_t t) {
                return blit::BlendByWeight(r.source[i], r.destination[i], blit::MaskWeightWord(r.mask[i], t));
            });
    }
}

}  // namespace
}  // namespace mirt
