// The five pixel programs as the GPU runs them, against the processor's reading of their
// text, on a grid of texels and diffuse alphas.
#include <cmath>
#include <thread>

#include "graphics/gpu/gpu_fixture.h"
#include "platform/gpu_shader.h"

namespace mirt {
namespace {

using platform::GpuVertex;

class PixelShaderGpuTest : public GpuFixture {
protected:
    // The size is set in the constructor because gtest runs SetUp only after it. One column per
    // texel and one row per diffuse alpha make each of the 256 pixels its own case.
    PixelShaderGpuTest() {
        width = 16;
        height = 16;
    }
};

// Packs alpha into the top byte, then red, green and blue. Inputs must lie in 0 to 1, since a
// larger value would spill into the next channel. Each is rounded, so 0.5 gives 127.5 and becomes
// 128.
uint32_t Word(float r, float g, float b, float a) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

TEST_F(PixelShaderGpuTest, EachProgramMatchesItsTextWithinOneStep) {
    const auto& texts = PixelShaderTexts();
    for (int index = 0; index < platform::kEnginePrograms; ++index) {
        platform::PixelShaderProgram program;
        std::string error;
        ASSERT_TRUE(platform::ParsePixelShader(texts[static_cast<size_t>(index)], &program, &error));
        // Programs 0 to 2 are judged by their colour, 3 and 4 by their alpha.
        const bool rule = index >= 3;
        // Texel x of the texture: colours for the filters; for the rules white with an
        // alpha ramp, so that the alpha (over black) is what the target shows.
        std::vector<uint32_t> texels(16);
        std::vector<platform::ShaderVector> values(16);
        for (int x = 0; x < 16; ++x) {
            const float f = static_cast<float>(x) / 15.0f;
            values[static_cast<size_t>(x)] = rule ? platform::ShaderVector{1.0f, 1.0f, 1.0f, f}
                                                  : platform::ShaderVector{f, 1.0f - f, std::fmod(f * 3.0f, 1.0f), 0.5f};
            const platform::ShaderVector& v = values[static_cast<size_t>(x)];
            texels[static_cast<size_t>(x)] = Word(v[0], v[1], v[2], v[3]);
            // The processor must read what an 8-bit texture can hold, not the exact ramp: 0.5
            // becomes 128 / 255, about 0.502. Without this the rounding of the input would use up
            // part of the one-step tolerance below.
            values[static_cast<size_t>(x)] = {std::lround(v[0] * 255) / 255.0f, std::lround(v[1] * 255) / 255.0f,
                                              std::lround(v[2] * 255) / 255.0f, std::lround(v[3] * 255) / 255.0f};
        }
        const platform::GpuTexture texture = device->CreateTexture(16, 1);
        ASSERT_TRUE(texture);
        ASSERT_TRUE(device->UpdateTexture(texture, 0, 0, 16, 1, texels.data(), 16));
        BeginScreenFrame(*device, 0, 0, 0);
        for (int y = 0; y < 16; ++y) {
            // Sixteen rows in steps of 17 reach both ends of the range exactly: row 0 gives 0 and
            // row 15 gives 255.
            const uint32_t alpha = static_cast<uint32_t>(y * 17);
            const uint32_t colour = (alpha << 24) | 0x00FFFFFFu;
            const float top = static_cast<float>(y);
            // One pixel high and 16 wide, with u running from 0 to 1 over 16 texels, so with point
            // filtering pixel x takes texel x alone.
            const std::array<GpuVertex, 4> quad = {GpuVertex{0, top, 0, colour, 0, 0}, GpuVertex{16, top, 0, colour, 1, 0},
                                                   GpuVertex{0, top + 1, 0, colour, 0, 1}, GpuVertex{16, top + 1, 0, colour, 1, 1}};
            // The filters are written unblended, so their 0.5 alpha cannot darken the colour that
            // is compared. The rules need blending to make their alpha visible.
            device->DrawQuad(quad, texture, static_cast<platform::GpuProgram>(index),
                             rule ? platform::GpuBlend::kAlpha : platform::GpuBlend::kNone, platform::GpuFilter::kPoint, nullptr);
        }
        std::vector<uint32_t> picture;
        ASSERT_TRUE(device->ReadTarget(&picture));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const platform::ShaderVector diffuse{1.0f, 1.0f, 1.0f, static_cast<float>(y * 17) / 255.0f};
                const platform::ShaderVector out = platform::EvaluatePixelShader(program, values[static_cast<size_t>(x)], diffuse);
                // The picture is read back bottom row first, so screen row 0 starts at word 240.
                const uint32_t got = picture[static_cast<size_t>((15 - y) * 16 + x)];
                // White blended over black with alpha a leaves a in all three channels, so a
                // rule's alpha is expected in each of them.
                const float expected[3] = {rule ? out[3] : out[0], rule ? out[3] : out[1], rule ? out[3] : out[2]};
                const int got_channels[3] = {static_cast<int>((got >> 16) & 0xFF), static_cast<int>((got >> 8) & 0xFF),
                                             static_cast<int>(got & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(got_channels[c], expected[c] * 255.0f, 1.0f)
                        << "program " << index << " texel " << x << " diffuse alpha " << y * 17 << " channel " << c;
                }
            }
        }
        device->DeleteTexture(texture);
    }
}

TEST_F(PixelShaderGpuTest, CallsStayOnTheOwnerThreadAndStaleTexturesAreIgnored) {
    // Only differences from this count are tested, so calls counted earlier do not matter.
    const uint64_t before = platform::GpuCallsOffOwnerThread();
    const platform::GpuTexture texture = device->CreateTexture(4, 4);
    ASSERT_TRUE(texture);
    platform::GpuTexture stale = texture;
    // The handle still names the same texture but no longer matches its generation. The update
    // must report failure and the delete must do nothing, and neither counts as a call from a
    // wrong thread.
    stale.generation += 1000;
    const uint32_t words[16] = {};
    EXPECT_FALSE(device->UpdateTexture(stale, 0, 0, 4, 4, words, 4));
    device->DeleteTexture(stale);
    EXPECT_EQ(platform::GpuCallsOffOwnerThread(), before);
    std::thread other([&] { device->Finish(); });
    // Joining first ensures that the other thread's call has been counted before the count is
    // read.
    other.join();
    EXPECT_EQ(platform::GpuCallsOffOwnerThread(), before + 1);
}

}  // namespace
}  // namespace mirt
