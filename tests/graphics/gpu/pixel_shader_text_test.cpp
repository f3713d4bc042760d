// Reading the engine's ps.1.0 pixel programs: what is accepted, what is refused, and
// what the five programs compute on the processor.
#include <gtest/gtest.h>

#include "graphics/gpu/display_device.h"
#include "platform/gpu_shader.h"

namespace mirt {
namespace {

using platform::EvaluatePixelShader;
using platform::ParsePixelShader;
using platform::PixelShaderProgram;
using platform::ShaderVector;

PixelShaderProgram Parse(std::string_view text) {
    PixelShaderProgram program;
    std::string error;
    EXPECT_TRUE(ParsePixelShader(text, &program, &error)) << error;
    return program;
}

TEST(PixelShaderTextTest, TheFiveProgramsTranslateToGlsl) {
    for (std::string_view text : PixelShaderTexts()) {
        std::string glsl;
        std::string error;
        ASSERT_TRUE(platform::TranslatePixelShader(text, &glsl, &error)) << text << "\n" << error;
        EXPECT_NE(glsl.find("#version 300 es"), std::string::npos);
        EXPECT_NE(glsl.find("o_colour = clamp(r0, 0.0, 1.0);"), std::string::npos);
    }
}

TEST(PixelShaderTextTest, OtherTextIsRefused) {
    const char* refused[] = {
        "",                                            // no program
        "ps.1.1\ntex t0\nmov r0, t0\n",                 // another version
        "ps.1.0\ntex t0\n",                             // r0 never written
        "ps.1.0\nmov r0, t0\n",                         // t0 read before tex
        "ps.1.0\nmov r0, c0\n",                         // constant not defined
        "ps.1.0\nmov r0, r1\n",                         // r1 read before written
        "ps.1.0\ntex t0\nmad r0, t0, t0, t0\n",         // instruction not supported
        "ps.1.0\ntex t0\nmov r0.xy, t0\n",              // mask not supported
        "ps.1.0\ntex t0\nmov r2, t0\n",                 // no such temporary
        "ps.1.0\ntex t0\nmov c0, t0\n",                 // constants are not written
        "ps.1.0\ntex t1\nmov r0, t1\n",                 // only t0
        "ps.1.0\ntex t0\nmov r0, t0\ndef c0, 1, 1, 1, 1\n",  // def after an instruction
        "ps.1.0\ndef c0, 1, x, 1, 1\ntex t0\nmov r0, t0\n",  // bad number
        "ps.1.0\ntex t0\nadd r0, t0\n",                 // one operand missing
        "ps.1.0\ntex t0\ncnd r0, t0, t0, t0\n",         // cnd tests r0.a only
        "ps.1.0\ntex t0\nmov r0, t0,\n",                // empty operand
    };
    for (const char* text : refused) {
        PixelShaderProgram program;
        std::string error;
        EXPECT_FALSE(ParsePixelShader(text, &program, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PixelShaderTextTest, TheProgramsComputeWhatTheyAreFor) {
    const auto& texts = PixelShaderTexts();
    const PixelShaderProgram gray = Parse(texts[0]);
    const PixelShaderProgram sepia = Parse(texts[1]);
    const PixelShaderProgram negative = Parse(texts[2]);
    const PixelShaderProgram hard = Parse(texts[3]);
    const PixelShaderProgram soft = Parse(texts[4]);
    const ShaderVector texel{0.2f, 0.6f, 1.0f, 0.75f};
    const ShaderVector diffuse{1.0f, 1.0f, 1.0f, 0.5f};
    const float y = 0.2f * 0.299f + 0.6f * 0.587f + 1.0f * 0.114f;
    const ShaderVector g = EvaluatePixelShader(gray, texel, diffuse);
    EXPECT_NEAR(g[0], y, 1e-6);
    EXPECT_NEAR(g[2], y, 1e-6);
    EXPECT_FLOAT_EQ(g[3], 0.75f);
    const ShaderVector s = EvaluatePixelShader(sepia, texel, diffuse);
    EXPECT_NEAR(s[0], y * 0.941f, 1e-6);
    EXPECT_NEAR(s[2], y * 0.569f, 1e-6);
    const ShaderVector n = EvaluatePixelShader(negative, texel, diffuse);
    EXPECT_NEAR(n[0], 0.8f, 1e-6);
    EXPECT_NEAR(n[2], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(n[3], 0.75f);
    // Hard rule: clear where the rule's alpha is above the threshold, opaque elsewhere.
    EXPECT_FLOAT_EQ(EvaluatePixelShader(hard, texel, diffuse)[3], 0.0f);
    EXPECT_FLOAT_EQ(EvaluatePixelShader(hard, texel, {1, 1, 1, 0.9f})[3], 1.0f);
    EXPECT_FLOAT_EQ(EvaluatePixelShader(hard, texel, diffuse)[0], 0.2f);
    // Soft rule: 2 x threshold - rule alpha, clamped.
    EXPECT_NEAR(EvaluatePixelShader(soft, texel, {1, 1, 1, 0.5f})[3], 0.25f, 1e-6);
    EXPECT_FLOAT_EQ(EvaluatePixelShader(soft, texel, {1, 1, 1, 0.1f})[3], 0.0f);
    EXPECT_FLOAT_EQ(EvaluatePixelShader(soft, texel, {1, 1, 1, 1.0f})[3], 1.0f);
}

}  // namespace
}  // namespace mirt
