// The transition layer as the Direct3D transitions drive it, read back mid-way: a
// cross-fade, a hard and a soft rule wipe (the right-to-left ramp of the first hard
// wipe), a slide, the shake's view offset, and no layer left at the end.
#include <cmath>

#include "graphics/gpu/gpu_composition.h"
#include "graphics/gpu/gpu_fixture.h"
#include "graphics/gpu/texture_tiles.h"
#include "graphics/gpu/transition_layer.h"
#include "graphics/gpu/transition_rules.h"
#include "graphics/layers/graphic_layer_manager.h"

namespace mirt {
namespace {

class TransitionLayerTest : public GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        if (HasFatalFailure()) return;
        InstallTileDropFunction();
        layer = manager.CreateLayer(0);
        layer->visible = true;
        ASSERT_TRUE(layer->surface.Create(width, height, 32));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) layer->surface.Pixel(x, y) = ((x / 16 + y / 16) % 2) != 0 ? 0xF0C020u : 0x2040A0u;
        old_picture = Frame();
        // The new picture.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) layer->surface.Pixel(x, y) = static_cast<uint32_t>((x % 256) << 16 | (y % 256) << 8 | 0x60);
        layer->surface.set_tiles_stale(true);
        new_picture = Frame();
    }
    std::vector<uint32_t> Frame(float ox = 0, float oy = 0) {
        BeginScreenFrame(*device, ox, oy, 0);
        ComposeLayersOn(*device, manager, kHighestLayerNumber, kLowestLayerNumber, kComposeDirect3D);
        std::vector<uint32_t> pixels;
        device->ReadTarget(&pixels);
        return pixels;
    }
    size_t At(int x, int y) const { return static_cast<size_t>((height - 1 - y) * width + x); }
    static int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
    // Largest channel difference from the old picture drawn with opacity o over the new one.
    int MixError(const std::vector<uint32_t>& got, int x, int y, double o) const {
        int worst = 0;
        for (int s = 0; s < 24; s += 8) {
            const double want = Channel(old_picture[At(x, y)], s) * o + Channel(new_picture[At(x, y)], s) * (1 - o);
            worst = std::max(worst, static_cast<int>(std::lround(std::abs(want - Channel(got[At(x, y)], s)))));
        }
        return worst;
    }
    std::vector<uint32_t> Ramp() const {
        // Type 3's rule: (w - x) * 255 / w, bottom-up rows.
        std::vector<uint32_t> rule(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) rule[At(x, y)] = static_cast<uint32_t>((width - x) * 255 / width);
        return rule;
    }

    GraphicLayerManager manager;
    GraphicLayer* layer = nullptr;
    std::vector<uint32_t> old_picture;
    std::vector<uint32_t> new_picture;
};

TEST_F(TransitionLayerTest, CrossFadeShowsBothPicturesMidWay) {
    auto transition = TransitionLayer::Begin(manager, width, height, old_picture, width, height, nullptr, 0, 0, 0);
    ASSERT_NE(transition, nullptr);
    EXPECT_LE(MaxChannelDifference(Frame(), old_picture), 1);
    transition->SetTransmittance(500);
    const std::vector<uint32_t> mid = Frame();
    for (int x : {0, 17, 160, 319})
        for (int y : {0, 100, 239}) EXPECT_LE(MixError(mid, x, y, 127.0 / 255.0), 2) << x << "," << y;
    transition.reset();
    EXPECT_EQ(manager.FindLayer(kTransitionLayerNumber), nullptr);
    EXPECT_LE(MaxChannelDifference(Frame(), new_picture), 1);
}

TEST_F(TransitionLayerTest, RuleWipesFollowTheRuleDisplay) {
    const std::vector<uint32_t> rule = Ramp();
    // Hard: at T = 500 the threshold A is 128; the right part (low rule values) still
    // shows the old picture, the left part the new one.
    {
        auto hard = TransitionLayer::Begin(manager, width, height, old_picture, width, height, &rule, width, height, kRuleHard);
        hard->SetTransmittance(500);
        const std::vector<uint32_t> mid = Frame();
        for (int x = 0; x < width; x += 7) {
            const int r = (width - x) * 255 / width;
            if (std::abs(r - 128) <= 1) continue;  // the edge itself may fall either way
            EXPECT_LE(MixError(mid, x, 50, r <= 128 ? 1.0 : 0.0), 1) << "hard x " << x;
        }
    }
    EXPECT_EQ(manager.FindLayer(kTransitionLayerNumber), nullptr);
    // Soft: the old picture's opacity is (2A - R) / 255.
    {
        auto soft = TransitionLayer::Begin(manager, width, height, old_picture, width, height, &rule, width, height, kRuleSoft);
        soft->SetTransmittance(500);
        const std::vector<uint32_t> mid = Frame();
        for (int x = 0; x < width; x += 9) {
            const int r = (width - x) * 255 / width;
            const double o = std::clamp((2.0 * 128 - r) / 255.0, 0.0, 1.0);
            EXPECT_LE(MixError(mid, x, 120, o), 3) << "soft x " << x;
        }
    }
    // A rule image of another size is stretched to the window first.
    Surface small;
    ASSERT_TRUE(small.Create(32, 24, 32));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) small.Pixel(x, y) = x < 16 ? 0xFFFFFF : 0;
    std::vector<uint32_t> stretched;
    ASSERT_TRUE(RuleImageForWindow(small, width, height, &stretched));
    ASSERT_EQ(stretched.size(), static_cast<size_t>(width * height));
    EXPECT_EQ(stretched[At(10, 10)] & 0xFF, 0xFFu);
    EXPECT_EQ(stretched[At(300, 10)] & 0xFF, 0u);
    Surface empty;
    EXPECT_FALSE(RuleImageForWindow(empty, width, height, &stretched));
}

TEST_F(TransitionLayerTest, RuleDrivenTypesGiveWayByTheirRuleImages) {
    // Mid-way (T = 437.5, A = 144) every pixel shows the old picture where its rule value
    // is not above A and the new one where it is.
    for (int32_t type : {1, 3, 7, 11, 14}) {
        std::vector<uint32_t> rule;
        ASSERT_TRUE(BuildTransitionRule(type, width, height, &rule));
        auto transition = TransitionLayer::Begin(manager, width, height, old_picture, width, height, &rule, width,
                                                 height, kRuleHard);
        transition->SetTransmittance(437.5);
        const int a = 255 - static_cast<int>(437.5 * 0.255);
        const std::vector<uint32_t> mid = Frame();
        int wrong = 0;
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3) {
                const int r = static_cast<int>(rule[At(x, y)] & 0xFF);
                if (std::abs(r - a) <= 1) continue;
                if (MixError(mid, x, y, r <= a ? 1.0 : 0.0) > 1) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "type " << type;
    }
    EXPECT_EQ(manager.FindLayer(kTransitionLayerNumber), nullptr);
}

TEST_F(TransitionLayerTest, SlideAndShakeMoveThePicture) {
    auto slide = TransitionLayer::Begin(manager, width, height, old_picture, width, height, nullptr, 0, 0, 0);
    slide->SetPosition(-100, 0);
    const std::vector<uint32_t> mid = Frame();
    EXPECT_EQ(mid[At(10, 30)], old_picture[At(110, 30)]);
    EXPECT_EQ(mid[At(250, 30)], new_picture[At(250, 30)]);
    slide->End();
    EXPECT_EQ(manager.FindLayer(kTransitionLayerNumber), nullptr);
    // A shake's view offset moves the whole picture right and down by its pixels.
    const std::vector<uint32_t> shaken = Frame(10, 6);
    EXPECT_EQ(shaken[At(60, 50)], new_picture[At(50, 44)]);
    EXPECT_EQ(shaken[At(5, 3)], 0u);  // uncovered: black
}

}  // namespace
}  // namespace mirt
