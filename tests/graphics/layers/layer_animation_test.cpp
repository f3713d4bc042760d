// The frame tick: sprite animations on layers, and timed layer animations whose rate
// came out of a zero or negative time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "sprite_test_frames.h"

namespace mirt {
namespace {

using test::GiveCharacters;
using test::Shown;

// Drives the layer manager's clock by hand: the tests set animation fields directly on a layer or
// sprite, call Tick with a number of milliseconds and check the state it leaves. The first tests
// cover sprite frame steps and the wait that MsUntilNextStep reports, which must agree with what
// Tick would then change. The others feed infinite and NaN rates to fade, zoom, rotation and
// scroll, where ordinary arithmetic would leave a layer at no usable position. Particle mode lives
// outside the manager, so it has to be reset before a test begins.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What (target - current) / time gives for a time of 0: an endless rate, or no number.
constexpr double kBrokenRates[] = {kInf, -kInf, kNaN};

// Gives a test one visible layer at 100, 50 and an image with two animation frames. The tests
// change fields through raw pointers, so nothing moves until they call Tick.
class LayerAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This state is global and outlives a test. A mode left switched on would make
        // MsUntilNextStep answer 0 in tests that expect a still screen.
        Particles() = ParticleState{};
        // Two frames of 10 ms each: the first test gets no step after 9 ms and one after 1 ms
        // more.
        GiveCharacters(image_, {{Shown(10, 0, 0), Shown(10, 0, 8)}});
        layer_ = manager_.CreateLayer(20);
        layer_->visible = true;
        layer_->x = 100;
        layer_->y = 50;
    }
    // Loop mode 2 runs round the frames, mode 0 stands still. The layer takes the sprite over; the
    // returned pointer is for changing its fields afterwards.
    Sprite* AddAnimated(int32_t loop_mode = 2) {
        Sprite* sprite = new Sprite();
        EXPECT_TRUE(sprite->SetCharacter(&image_, 0, 3, 4, loop_mode, true));
        layer_->AddSprite(sprite);
        return sprite;
    }

    // Declared before the manager and so destroyed after it, because the sprites are given this
    // surface's address.
    Surface image_;
    GraphicLayerManager manager_;
    GraphicLayer* layer_ = nullptr;
};

TEST_F(LayerAnimationTest, TheTickStepsSpriteAnimationsAndMarksThem) {
    Sprite* sprite = AddAnimated();
    // Empties what the setup has marked, so that HasDirty below reports the work of Tick alone.
    manager_.TakeDirty();
    EXPECT_FALSE(manager_.Tick(9));  // not due yet
    EXPECT_EQ(sprite->frame_index, 0);
    EXPECT_FALSE(manager_.HasDirty());
    EXPECT_TRUE(manager_.Tick(1));
    EXPECT_EQ(sprite->frame_index, 1);
    // Layer position 100, 50 plus sprite position 3, 4 gives the corner 103, 54; the 8 by 8 frame
    // ends at 111, 62.
    EXPECT_TRUE(test::SameRect(manager_.TakeDirty(), Rect{103, 54, 111, 62}));
    EXPECT_TRUE(manager_.Tick(10));
    EXPECT_EQ(sprite->frame_index, 0);
}

TEST_F(LayerAnimationTest, HiddenHeldOrStillSpritesDoNotAnimate) {
    Sprite* hidden = AddAnimated();
    hidden->visible = false;
    Sprite* held = AddAnimated();
    held->hold = true;
    Sprite* still = AddAnimated(0);
    Sprite* without_image = AddAnimated();
    without_image->image = nullptr;
    // 25 ms is longer than a frame's 10 ms, so a sprite whose time was running would have made
    // Tick return true.
    EXPECT_FALSE(manager_.Tick(25));
    for (const Sprite* s : {hidden, held, still, without_image}) EXPECT_EQ(s->frame_index, 0);

    Sprite* on_hidden_layer = AddAnimated();
    layer_->visible = false;
    EXPECT_FALSE(manager_.Tick(25));
    EXPECT_EQ(on_hidden_layer->frame_index, 0);
    layer_->visible = true;
    EXPECT_FALSE(manager_.Tick(5));  // its time stood still while the layer was hidden
    EXPECT_TRUE(manager_.Tick(5));
    EXPECT_EQ(on_hidden_layer->frame_index, 1);
}

TEST_F(LayerAnimationTest, TheNextStepIsDueWhenTheFirstAnimationWouldChangeSomething) {
    constexpr uint32_t kNever = GraphicLayerManager::kNoStepDue;
    EXPECT_EQ(manager_.MsUntilNextStep(), kNever);  // an empty, still screen
    // Sprites that time alone never changes.
    AddAnimated()->visible = false;
    AddAnimated()->hold = true;
    AddAnimated(0);
    EXPECT_EQ(manager_.MsUntilNextStep(), kNever);
    // A running frame animation: its frame time left.
    Sprite* running = AddAnimated();
    EXPECT_EQ(manager_.MsUntilNextStep(), 10u);
    manager_.Tick(4);
    EXPECT_EQ(manager_.MsUntilNextStep(), 6u);
    layer_->visible = false;  // its time stands still on a hidden layer
    EXPECT_EQ(manager_.MsUntilNextStep(), kNever);
    layer_->visible = true;
    running->velocity_y = 0.5;  // a moving particle: every tick
    EXPECT_EQ(manager_.MsUntilNextStep(), 0u);
    running->velocity_y = 0.0;
    // Layer animations move on every tick, on a hidden layer too (but a scroll only shown).
    GraphicLayer* other = manager_.CreateLayer(30);
    other->fade_rate = 0.5;
    EXPECT_EQ(manager_.MsUntilNextStep(), 0u);
    other->fade_rate = 0.0;
    other->scroll_mode = 1;
    // The other layer is still hidden, so its scroll does not count and the answer falls back to
    // the 6 ms left of the running sprite.
    EXPECT_EQ(manager_.MsUntilNextStep(), 6u);
    other->visible = true;
    EXPECT_EQ(manager_.MsUntilNextStep(), 0u);
    other->scroll_mode = 0;
    other->rotate_mode = 2;
    EXPECT_EQ(manager_.MsUntilNextStep(), 0u);
    other->rotate_mode = 0;
    Particles().mode = kParticlesSnow;
    EXPECT_EQ(manager_.MsUntilNextStep(), 0u);
    // Six again: the questions asked since the tick of 4 ms have used up no time.
    Particles().mode = kParticlesOff;
    EXPECT_EQ(manager_.MsUntilNextStep(), 6u);
}

// A time of 0 is tried as well, because infinity times 0 is NaN and every ordering comparison with
// NaN is false; a plain "past the target?" test would miss it. Minus infinity points away from 700
// and must land there too.
TEST_F(LayerAnimationTest, AFadeWithoutTimeLandsOnItsTarget) {
    for (double rate : kBrokenRates) {
        for (uint32_t dt : {0u, 16u}) {
            layer_->transmittance = 0.0;
            layer_->fade_target = 700.0;
            layer_->fade_rate = rate;
            manager_.Tick(dt);
            EXPECT_EQ(layer_->transmittance, 700.0) << rate << " " << dt;
            EXPECT_EQ(layer_->fade_rate, 0.0);
        }
    }
}

// One target lies above the start and one below, so an infinite rate of either sign runs the wrong
// way on one axis. The movement flag goes off while zoom_on stays, which keeps the layer at its
// new size.
TEST_F(LayerAnimationTest, AZoomWithoutTimeLandsOnItsTarget) {
    for (double rate : kBrokenRates) {
        for (uint32_t dt : {0u, 16u}) {
            layer_->zoom_on = true;
            layer_->zoom_x = layer_->zoom_y = 1.0;
            layer_->zoom_target_x = 2.0;
            layer_->zoom_target_y = 0.5;
            layer_->zoom_rate_x = rate;
            layer_->zoom_rate_y = rate;
            layer_->zoom_scrolling = true;
            manager_.Tick(dt);
            EXPECT_EQ(layer_->zoom_x, 2.0) << rate << " " << dt;
            EXPECT_EQ(layer_->zoom_y, 0.5);
            EXPECT_FALSE(layer_->zoom_scrolling);
            EXPECT_TRUE(layer_->zoom_on);
        }
    }
}

// Mode 1 has a target to land on. Mode 2 turns without one, so the angle stays at 100 and the
// rotation ends.
TEST_F(LayerAnimationTest, ARotationWithoutTimeLandsOnItsTargetOrStops) {
    for (double rate : kBrokenRates) {
        layer_->angle = 100.0;
        layer_->rotate_target = 1500;
        layer_->rotate_rate = rate;
        layer_->rotate_mode = 1;
        manager_.Tick(0);
        EXPECT_EQ(layer_->angle, 1500.0) << rate;
        EXPECT_EQ(layer_->rotate_mode, 0);

        layer_->angle = 100.0;
        layer_->rotate_rate = rate;
        layer_->rotate_mode = 2;
        manager_.Tick(16);
        EXPECT_EQ(layer_->angle, 100.0) << rate;
        EXPECT_EQ(layer_->rotate_mode, 0);
    }
}

TEST_F(LayerAnimationTest, AScrollWithoutTimeKeepsAFinitePosition) {
    for (int32_t mode : {1, 2}) {
        for (double speed : kBrokenRates) {
            layer_->x = 100;
            layer_->y = 50;
            // The start, 100, 50, lies inside these bounds, so a result on an edge must come from
            // the tick.
            layer_->scroll_bounds = Rect{0, 0, 300, 200};
            layer_->scroll_speed_x = speed;
            layer_->scroll_speed_y = 0.0;
            layer_->scroll_mode = mode;
            manager_.Tick(16);
            EXPECT_TRUE(std::isfinite(layer_->x)) << mode << " " << speed;
            EXPECT_GE(layer_->x, 0.0);
            EXPECT_LE(layer_->x, 300.0);
            EXPECT_EQ(layer_->y, 50.0);
            if (std::isinf(speed)) {
                EXPECT_EQ(layer_->x, speed > 0 ? 300.0 : 0.0);  // on the edge it ran to
                EXPECT_EQ(layer_->scroll_mode, 0);
            } else {
                EXPECT_EQ(layer_->x, 100.0);  // no number: no movement on that axis
            }
            layer_->scroll_mode = 0;
        }
    }
}

}  // namespace
}  // namespace mirt
