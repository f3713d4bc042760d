// The row routines of the blending transitions give exactly the per-pixel formula, on
// random pixels, weights, rule values and run lengths (the vector paths and the scalar
// tails alike).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "effects/blend_rows.h"
#include "effects/rule_planes.h"
#include "graphics/images/surface.h"

namespace mirt::effects {
namespace {

// The formula channel by channel: a + floor((b - a) * w / 256), top byte 0.
uint32_t Reference(uint32_t a, uint32_t b, int64_t w) {
    uint32_t out = 0;
    for (int c = 0; c < 24; c += 8) {
        // The signed 64-bit product lets the shift round down even when b is darker than a. With
        // ac = 10, bc = 0 and w = 1 it is -10 >> 8 = -1, so the channel becomes 9; a division
        // rounding toward zero would leave 10.
        const int64_t ac = (a >> c) & 0xFF, bc = (b >> c) & 0xFF;
        out |= static_cast<uint32_t>(ac + (((bc - ac) * w) >> 8)) << c;
    }
    return out;
}

// Input and output buffers of exactly n entries for one call of a row routine. n may be 0, which
// leaves every vector empty.
struct Rows {
    std::vector<uint32_t> a, b, dst;
    std::vector<uint8_t> rule;
    explicit Rows(std::mt19937& random, int32_t n) : a(n), b(n), dst(n), rule(n) {
        for (int32_t i = 0; i < n; ++i) {
            a[static_cast<size_t>(i)] = random();  // top bytes too: they must not leak
            b[static_cast<size_t>(i)] = random();
            rule[static_cast<size_t>(i)] = static_cast<uint8_t>(random());
        }
    }
};

TEST(BlendRows, PixelFormulaIsExactPerChannel) {
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        // The modulus 257 lets the weight reach 256, so both ends of the range 0 to 256 are drawn.
        const uint32_t a = random(), b = random(), w = random() % 257;
        ASSERT_EQ(BlendPixel(a, b, w), Reference(a, b, w)) << std::hex << a << " " << b << " " << w;
    }
    // The ends must be exact: weight 0 adds nothing to a, and at 256 the shift by 8 undoes the
    // multiplication, leaving a + (b - a) = b.
    EXPECT_EQ(BlendPixel(0x123456, 0xABCDEF, 0), 0x123456u);
    EXPECT_EQ(BlendPixel(0x123456, 0xABCDEF, 256), 0xABCDEFu);
}

// One set of row routines: the SSE2 forms or the AVX2 forms.
struct RowForms {
    const char* name;
    // The pointer types are taken from the SSE2 functions, so an entry in the table below compiles
    // only if its functions have the same signatures.
    decltype(&rows::BlendRowSse2) blend;
    decltype(&rows::BlendRowByRuleSse2) blend_by_rule;
    decltype(&rows::SelectRowByRuleSse2) select_by_rule;
    decltype(&rows::BlendRowFallingSse2) blend_falling;
};

const RowForms kForms[] = {
    {"SSE2", rows::BlendRowSse2, rows::BlendRowByRuleSse2, rows::SelectRowByRuleSse2, rows::BlendRowFallingSse2},
    {"AVX2", rows::BlendRowAvx2, rows::BlendRowByRuleAvx2, rows::SelectRowByRuleAvx2, rows::BlendRowFallingAvx2},
    {"dispatch", BlendRow, BlendRowByRule, SelectRowByRule, BlendRowFalling},
};

TEST(BlendRows, RowsMatchThePixelFormula) {
    for (const RowForms& forms : kForms) {
        SCOPED_TRACE(forms.name);
        // Seeding again for each set of routines gives them all the same pictures, lengths and
        // weights, so a failure in only one set points at that set.
        std::mt19937 random(11);
        for (int round = 0; round < 400; ++round) {
            // Lengths run from 0 to 69, which covers the empty row, rows shorter than one vector,
            // and rows that leave a tail, such as 13 pixels = 8 + 5.
            const int32_t n = static_cast<int32_t>(random() % 70);
            Rows rows(random, n);
            const uint32_t w = random() % 300;  // above 256 counts as 256
            forms.blend(rows.dst.data(), rows.a.data(), rows.b.data(), n, w);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(rows.dst[static_cast<size_t>(i)],
                          Reference(rows.a[static_cast<size_t>(i)], rows.b[static_cast<size_t>(i)], std::min<uint32_t>(w, 256)));

            // Offsets run from -700 to 699. From 256 upward every pixel is b and from -255
            // downward every pixel is a, whatever its rule value; in between the weight differs by
            // pixel.
            const int32_t offset = static_cast<int32_t>(random() % 1400) - 700;
            forms.blend_by_rule(rows.dst.data(), rows.a.data(), rows.b.data(), rows.rule.data(), n, offset);
            for (int32_t i = 0; i < n; ++i) {
                // The sum is clamped, not wrapped: rule 200 with offset 100 gives 300, which
                // counts as 256, and with offset -250 it gives -50, which counts as 0.
                const int64_t u = std::clamp<int64_t>(rows.rule[static_cast<size_t>(i)] + offset, 0, 256);
                ASSERT_EQ(rows.dst[static_cast<size_t>(i)], Reference(rows.a[static_cast<size_t>(i)], rows.b[static_cast<size_t>(i)], u));
            }

            // Thresholds run from -20 to 279, past both ends of a rule byte: at 0 or below the
            // whole row is b, above 255 it is all a. A rule value equal to the threshold selects
            // b.
            const int32_t threshold = static_cast<int32_t>(random() % 300) - 20;
            forms.select_by_rule(rows.dst.data(), rows.a.data(), rows.b.data(), rows.rule.data(), n, threshold);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(rows.dst[static_cast<size_t>(i)], rows.rule[static_cast<size_t>(i)] >= threshold
                                                                ? rows.b[static_cast<size_t>(i)]
                                                                : rows.a[static_cast<size_t>(i)]);

            // Mostly ramps crossing 0..256, sometimes far outside the 16-bit range.
            const int32_t first = round % 10 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 2400) - 1200;
            forms.blend_falling(rows.dst.data(), rows.a.data(), rows.b.data(), n, first);
            for (int32_t i = 0; i < n; ++i) {
                // The weight drops by one per pixel, so first = 2 gives 2, 1, 0, 0 and so on. The
                // subtraction is done in 64 bits because first can lie near the lowest 32-bit
                // value, where first - i would overflow.
                const int64_t u = std::clamp<int64_t>(int64_t{first} - i, 0, 256);
                ASSERT_EQ(rows.dst[static_cast<size_t>(i)], Reference(rows.a[static_cast<size_t>(i)], rows.b[static_cast<size_t>(i)], u));
            }
        }
    }
}

TEST(BlendRows, BlendingInPlace) {
    std::mt19937 random(3);
    Rows rows(random, 37);
    std::vector<uint32_t> expected(37);
    // The expected row has to be computed before the call, which overwrites a with its own result.
    for (size_t i = 0; i < 37; ++i) expected[i] = Reference(rows.a[i], rows.b[i], 77);
    BlendRow(rows.a.data(), rows.a.data(), rows.b.data(), 37, 77);
    EXPECT_EQ(rows.a, expected);
}

// The soft rule wipe's channel planes draw every level exactly as the rows do: rectangles
// of whole groups, partial groups and none, inside larger pictures whose top bytes are
// set, for levels across the whole range of offsets and beyond it.
TEST(BlendRows, RulePlanesDrawTheRowsLevels) {
    std::mt19937 random(13);
    // Right and bottom are exclusive, so the widths are 64, 33, 97, 31, 1 and 135 pixels.
    const Rect cases[] = {{0, 0, 64, 3}, {3, 1, 36, 5}, {1, 2, 98, 4}, {0, 0, 31, 2}, {7, 0, 8, 6}, {2, 1, 137, 3}};
    for (const Rect& r : cases) {
        Surface old_picture, new_picture, screen, expected;
        for (Surface* s : {&old_picture, &new_picture, &screen, &expected}) ASSERT_TRUE(s->Create(140, 7, 32));
        for (size_t i = 0; i < old_picture.pixel_count(); ++i) {
            old_picture.pixels()[i] = random();
            new_picture.pixels()[i] = random();
            // Both surfaces start from the same random pixels, so a write outside the rectangle
            // shows up as a difference later.
            screen.pixels()[i] = expected.pixels()[i] = random();
        }
        const int32_t width = r.right - r.left;
        // One rule byte per pixel of the rectangle, packed without padding: row y starts at (y -
        // r.top) * width, not at the surface's own row position.
        std::vector<uint8_t> values(static_cast<size_t>(width) * static_cast<size_t>(r.bottom - r.top));
        for (uint8_t& v : values) v = static_cast<uint8_t>(random());
        // Both extremes of the rule byte are put in by hand, since the smallest rectangle has only
        // 6 random values.
        values[0] = 0;
        values[values.size() - 1] = 255;
        SoftRulePlanes planes;
        // The planes are prepared once per rectangle and then reused for every offset. A false
        // result skips the whole test, not just this rectangle.
        if (!planes.Prepare(old_picture, new_picture, r, values.data())) GTEST_SKIP() << "no vector form here";
        // The step is 37 outside the inner range and 1 within it: the loop visits -300, -263, then
        // -226 to 260 one by one, and last 297.
        for (int32_t offset = -300; offset <= 300; offset += (offset > -260 && offset < 260) ? 1 : 37) {
            // The screen is not reset between levels, so each draw must overwrite every pixel of
            // the rectangle; one left alone would still hold the previous level.
            planes.DrawLevel(screen, old_picture, new_picture, values.data(), offset);
            for (int32_t y = r.top; y < r.bottom; ++y)
                BlendRowByRule(expected.Row(y) + r.left, old_picture.Row(y) + r.left, new_picture.Row(y) + r.left,
                               values.data() + static_cast<size_t>(y - r.top) * static_cast<size_t>(width), width,
                               offset);
            // The whole surface is compared, including the pixels around the rectangle and the top
            // bytes.
            for (size_t i = 0; i < screen.pixel_count(); ++i)
                ASSERT_EQ(screen.pixels()[i], expected.pixels()[i])
                    << "rectangle " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " offset "
                    << offset << " pixel " << i;
        }
    }
}

}  // namespace
}  // namespace mirt::effects
