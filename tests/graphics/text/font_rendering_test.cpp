// Font slots: measuring with markup, the four text effects on IPAGothic, colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphics/text/font.h"
#include "graphics/layers/sprite.h"
#include "platform/fonts.h"

namespace mirt {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
const char kSquare[] = "\x81\xA1";  // a full-width black square: solid inside

struct Box {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
};

// Pixels of the mask that are drawn at all (any coverage).
Box DrawnBox(const Surface& image) {
    Box box;
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) {
            if ((image.MaskPixel(x, y) & 0xFFFFFF) == kWhite) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

class FontRenderingTest : public ::testing::Test {
protected:
    FontRenderingTest() {
        std::string("IPAGothic").copy(font.log_font.face_name.data(), 9);
        font.log_font.height = 24;
    }

    std::unique_ptr<Surface> Render(std::string_view text, int32_t effect, uint32_t colour = 0xFFFFFF,
                                    int32_t shadow = 0, int32_t border = 0) {
        TextStyle style{colour, effect, shadow, border};
        return font.RenderTextImage(text, style, defaults);
    }
    // Extent of the text at 4x, as the supersampled effects measure it.
    platform::TextExtent Extent4x(std::string_view text) {
        platform::FontDescription d{96, 0, 0, "IPAGothic"};
        return platform::LogicalFont::Create(d)->Measure(text);
    }

    Font font;
    TextEffectDefaults defaults;
};

TEST_F(FontRenderingTest, MeasureLeavesOutMarkupWithAFixedAdvance) {
    font.advance = 24;
    font.line_height = 30;
    struct Case {
        std::string text;
        int32_t width;
    };
    const Case cases[] = {
        {"AB@r(2,xy)CD", 48},
        {"AB@m(2)CD", 48},
        {"@mABCD", 48},
        {"AB@r(xy", 24},                    // the end of the text ends the group
        {"AB(xy)CD", 96},                   // parentheses without markup are text
        {"(x)@r(1,y)", 36},
        {"\x88\x9F" "A", 36},               // double-byte counts the whole advance
        {"\x81\x40r(x)", 72},               // '@' as a trail byte is no markup
        {std::string("A\x88\0ZZZZ", 7), 24},  // a lone lead byte stops at the zero
        {"@r(", 0},
    };
    for (const Case& c : cases) {
        TextSize size;
        ASSERT_TRUE(font.MeasureText(c.text, size)) << c.text;
        EXPECT_EQ(size.width, c.width) << c.text;
        EXPECT_EQ(size.height, 30) << c.text;
    }
    TextSize untouched{7, 8};
    EXPECT_FALSE(font.MeasureText("", untouched));
    EXPECT_FALSE(font.MeasureText(std::string_view("\0AB", 3), untouched));
    EXPECT_EQ(untouched.width, 7);
    EXPECT_EQ(untouched.height, 8);
}

TEST_F(FontRenderingTest, MeasureWithoutAdvanceUsesTheFontAtItsOwnSize) {
    font.advance = 0;
    TextSize size;
    ASSERT_TRUE(font.MeasureText("AB@r(2,xy)CD", size));
    platform::FontDescription d{24, 0, 0, "IPAGothic"};
    const platform::TextExtent extent = platform::LogicalFont::Create(d)->Measure("ABCD");
    EXPECT_EQ(size.width, extent.width);
    EXPECT_EQ(size.height, 24);

    // Bold without a bold face: one more pixel per glyph.
    font.log_font.weight = 700;
    TextSize bold;
    ASSERT_TRUE(font.MeasureText("ABCD", bold));
    EXPECT_EQ(bold.width, extent.width + 4);
    // The width is halved when the font is made: width 24 gives 24-pixel full-width glyphs.
    font.log_font.weight = 0;
    font.log_font.height = -24;
    font.log_font.width = 24;
    ASSERT_TRUE(font.MeasureText("\x88\x9F\x88\x9F", size));
    EXPECT_EQ(size.width, 48);
}

TEST_F(FontRenderingTest, PlainEffectMaskIsTheMonochromeGlyph) {
    const auto image = Render("Ag", 1, 0x123456);
    ASSERT_NE(image, nullptr);
    platform::FontDescription d{24, 0, 0, "IPAGothic"};
    const auto reference = platform::LogicalFont::Create(d);
    const platform::TextExtent extent = reference->Measure("Ag");
    ASSERT_EQ(image->width(), extent.width);
    ASSERT_EQ(image->height(), 24);
    EXPECT_EQ(image->type(), kSurfaceMasked);
    EXPECT_EQ(font.factor, 1);
    std::vector<uint32_t> glyph(static_cast<size_t>(extent.width) * 24, kWhite);
    reference->Draw(platform::PixelTarget{glyph.data(), extent.width, 24, extent.width}, 0, 0, "Ag",
                    platform::TextDrawStyle{});
    int drawn = 0;
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < extent.width; ++x) {
            ASSERT_EQ(image->MaskPixel(x, y), glyph[static_cast<size_t>(y) * extent.width + x]) << x << "," << y;
            EXPECT_EQ(image->Pixel(x, y), 0x123456u);
            drawn += image->MaskPixel(x, y) == 0;
        }
    }
    EXPECT_GT(drawn, 20);
}

TEST_F(FontRenderingTest, SupersampledSizesFollowTheExtentAtFourTimes) {
    const platform::TextExtent e = Extent4x("AB");
    const auto aa = Render("AB", 2);
    ASSERT_NE(aa, nullptr);
    EXPECT_EQ(aa->width(), e.width / 4);
    EXPECT_EQ(aa->height(), 24);
    EXPECT_EQ(font.factor, 4);
    EXPECT_EQ(font.glyph.width(), aa->width() * 4);
    EXPECT_EQ(font.glyph.height(), aa->height() * 4);

    const auto shadow = Render("AB", 3);
    EXPECT_EQ(shadow->width(), e.width / 4 + 2);
    EXPECT_EQ(shadow->height(), 24 + 2);
    // Effect 4 rounds the extent up to whole sprite pixels first.
    const auto border = Render("AB", 4);
    EXPECT_EQ(border->width(), (e.width + 3) / 4 + 2);
    EXPECT_EQ(border->height(), 24 + 2);
    EXPECT_EQ(font.glyph.width(), border->width() * 4);

    defaults.border_thickness = 5;
    EXPECT_EQ(Render("AB", 4)->width(), (e.width + 3) / 4 + 5);
}

TEST_F(FontRenderingTest, AntialiasedMaskHasGrayEdgesAndPlainColour) {
    const auto image = Render("\x82\xA0", 2, 0xFF0000);  // a hiragana: curved strokes
    bool gray = false;
    for (int32_t y = 0; y < image->height(); ++y) {
        for (int32_t x = 0; x < image->width(); ++x) {
            const uint32_t m = image->MaskPixel(x, y) & 0xFFFFFF;
            gray |= m != 0 && m != kWhite;
            EXPECT_EQ(image->Pixel(x, y), 0xFF0000u);
        }
    }
    EXPECT_TRUE(gray);
}

TEST_F(FontRenderingTest, ShadowIsTheMaskShiftedByExactlyTheThickness) {
    const auto plain = Render("\x82\xA0" "A", 2);
    const auto shadow = Render("\x82\xA0" "A", 3, 0xFFFFFF, 0x00FF00);
    ASSERT_EQ(shadow->width(), plain->width() + 2);
    ASSERT_EQ(shadow->height(), plain->height() + 2);
    auto plain_mask = [&](int32_t x, int32_t y) {
        return plain->Contains(x, y) ? plain->MaskPixel(x, y) & 0xFFFFFF : kWhite;
    };
    int shadow_only = 0;
    for (int32_t y = 0; y < shadow->height(); ++y) {
        for (int32_t x = 0; x < shadow->width(); ++x) {
            if (plain_mask(x, y) != kWhite) continue;  // the text itself covers this pixel
            // Uncovered by the text, the mask is the text's mask moved right and down by 2.
            ASSERT_EQ(shadow->MaskPixel(x, y) & 0xFFFFFF, plain_mask(x - 2, y - 2)) << x << "," << y;
            if (plain_mask(x - 2, y - 2) == 0) {
                ++shadow_only;
                EXPECT_EQ(shadow->Pixel(x, y), 0x00FF00u);  // the shadow colour, all of it
            }
        }
    }
    EXPECT_GT(shadow_only, 10);
    // Nothing of the shadow lies left of or above the text.
    const Box text = DrawnBox(*plain);
    const Box all = DrawnBox(*shadow);
    EXPECT_EQ(all.left, text.left);
    EXPECT_EQ(all.top, text.top);
    EXPECT_EQ(all.right, text.right + 2);
    EXPECT_EQ(all.bottom, text.bottom + 2);
}

TEST_F(FontRenderingTest, BorderReachesAboutOnePixelAroundTheText) {
    const auto plain = Render("\x82\xA0" "A", 2);
    const auto border = Render("\x82\xA0" "A", 4, 0xFFFFFF, 0, 0x0000FF);
    const Box text = DrawnBox(*plain);
    const Box all = DrawnBox(*border);
    ASSERT_FALSE(text.empty());
    // The colour pass lies one sprite pixel right and down (2T glyph pixels) and the mask
    // reaches one pixel beyond it on every side.
    EXPECT_EQ(all.left, text.left + 1 - 1);
    EXPECT_EQ(all.top, text.top + 1 - 1);
    EXPECT_EQ(all.right, text.right + 1 + 1);
    EXPECT_EQ(all.bottom, text.bottom + 1 + 1);
    // Every pixel of the text (moved by one) is drawn in the border mask with full cover,
    // and the colour around the text is the border colour (as a colour reference).
    for (int32_t y = 0; y < plain->height(); ++y) {
        for (int32_t x = 0; x < plain->width(); ++x) {
            if ((plain->MaskPixel(x, y) & 0xFFFFFF) != 0) continue;
            EXPECT_EQ(border->MaskPixel(x + 1, y + 1) & 0xFFFFFF, 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(border->Pixel(0, 0), 0xFF0000u);
}

TEST_F(FontRenderingTest, RedAndBlueExchangeInShadowAndBorderEffects) {
    struct Case {
        int32_t effect;
        uint32_t colour;
        uint32_t shown;
    };
    const Case cases[] = {
        {1, 0xFF0000, 0xFF0000}, {2, 0xFF0000, 0xFF0000}, {3, 0xFF0000, 0x0000FF}, {4, 0xFF0000, 0x0000FF},
        {1, 0x808080, 0x808080}, {2, 0x808080, 0x808080}, {3, 0x808080, 0x808080}, {4, 0x808080, 0x808080},
        {3, 0xFFFFFF, 0xFFFFFF}, {4, 0x123456, 0x563412},
    };
    for (const Case& c : cases) {
        const auto image = Render(kSquare, c.effect, c.colour);
        ASSERT_NE(image, nullptr);
        // The middle of the square is solid text in every effect.
        const int32_t cx = image->width() / 2;
        const int32_t cy = image->height() / 2;
        EXPECT_EQ(image->MaskPixel(cx, cy) & 0xFFFFFF, 0u) << c.effect;
        EXPECT_EQ(image->Pixel(cx, cy), c.shown) << "effect " << c.effect << " colour " << std::hex << c.colour;
    }
}

TEST_F(FontRenderingTest, BorderAndShadowHaveOneColourAllRound) {
    for (int effect : {3, 4}) {
        const auto image = Render("\x82\xA0", effect, 0xFFFFFF, 0x336699, 0x336699);
        int ground = 0;
        for (int32_t y = 0; y < image->height(); ++y) {
            for (int32_t x = 0; x < image->width(); ++x) {
                const uint32_t p = image->Pixel(x, y);
                // Either the ground colour (exchanged) or a mix toward white text.
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                EXPECT_GE(r, 0x99u);
                EXPECT_GE(g, 0x66u);
                EXPECT_GE(b, 0x33u);
                ground += p == 0x996633;
            }
        }
        EXPECT_GT(ground, image->width() * image->height() / 3) << effect;
    }
}

TEST_F(FontRenderingTest, DefaultEffectAndColoursFillWhatTheSpriteLeavesOpen) {
    // Effect 0 takes the default: 2 (anti-aliased) unless DefaultFontEffect set it.
    auto has_gray = [](const Surface& image) {
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x) {
                const uint32_t m = image.MaskPixel(x, y) & 0xFFFFFF;
                if (m != 0 && m != kWhite) return true;
            }
        return false;
    };
    EXPECT_TRUE(has_gray(*Render("\x82\xA0", 0)));
    defaults.effect = 1;  // DefaultFontEffect 0
    EXPECT_FALSE(has_gray(*Render("\x82\xA0", 0)));
    EXPECT_FALSE(has_gray(*Render("\x82\xA0", 7)));  // unknown effects are plain
    EXPECT_EQ(ResolveTextEffect(-3, defaults), 1);
    EXPECT_EQ(ResolveTextEffect(3, defaults), 3);

    // A shadow colour of -1 takes the default shadow colour.
    defaults.shadow_colour = 0x0000FF;
    const auto image = Render("A", 3, 0xFFFFFF, -1);
    EXPECT_EQ(image->Pixel(0, 0), 0xFF0000u);
}

TEST_F(FontRenderingTest, RenderTextMakesTheSpriteImage) {
    Sprite sprite;
    sprite.color = 0x00FF00;
    sprite.effect = 2;
    sprite.shadow_color = -1;
    sprite.border_color = -1;
    ASSERT_TRUE(font.RenderText(sprite, "AB", defaults));
    ASSERT_NE(sprite.image, nullptr);
    EXPECT_TRUE(sprite.owns_image());
    EXPECT_EQ(sprite.width, sprite.image->width());
    EXPECT_EQ(sprite.height, 24);
    EXPECT_EQ(sprite.source_rect.right, sprite.width);
    EXPECT_EQ(sprite.source_rect.bottom, 24);
    EXPECT_EQ(sprite.image->type(), kSurfaceMasked);

    Sprite empty;
    ASSERT_TRUE(font.RenderText(empty, "", defaults));
    EXPECT_EQ(empty.image, nullptr);
    EXPECT_EQ(empty.width, 0);
}

TEST_F(FontRenderingTest, PlainGlyphImageIsReusedAndNeverShrinks) {
    Render("ABCDEFGH", 1);
    const int32_t wide = font.glyph.width();
    Render("A", 1);
    EXPECT_EQ(font.glyph.width(), wide);
    const auto image = Render("A", 1);
    EXPECT_LT(image->width(), wide);
}

TEST_F(FontRenderingTest, HugeFontsDoNotCrash) {
    font.log_font.height = 200000;
    font.log_font.width = -300000;
    TextSize size;
    font.advance = 0;
    EXPECT_TRUE(font.MeasureText("A", size));
    EXPECT_EQ(size.height, 200000);
    for (int effect : {1, 2, 3, 4}) {
        Sprite sprite;
        sprite.effect = effect;
        EXPECT_TRUE(font.RenderText(sprite, "A", defaults));  // too large to make: no image
        EXPECT_EQ(sprite.image, nullptr);
    }
    font.log_font.height = 24;
    font.log_font.width = 0;
    EXPECT_NE(Render("A", 4), nullptr);
}

TEST_F(FontRenderingTest, OddBytesRenderWithoutHarm) {
    const std::string texts[] = {
        std::string("\x80\xA0\xFD\xFE\xFF"), std::string("\x81"), std::string("\x81\x20\x9F\x7F"),
        std::string("\xEF\x40\xFC\xFC"), std::string("\t\r\n"), std::string(300, '\xDF'),
    };
    for (const std::string& text : texts) {
        for (int effect : {1, 2, 3, 4}) {
            TextSize size;
            const auto image = font.RenderTextImage(text, TextStyle{0xFFFFFF, effect, 0, 0}, defaults, &size);
            ASSERT_NE(image, nullptr) << effect;
            EXPECT_EQ(image->width(), size.width);
            EXPECT_EQ(image->height(), size.height);
        }
    }
}

}  // namespace
}  // namespace mirt
