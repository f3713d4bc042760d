// Snow and sakura: spawn timing, where new particles start and how fast they fall,
// the guarded degenerate settings, and switching the effect on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/particles.h"
#include "graphics/layers/sprite.h"
#include "platform/ui.h"
#include "sprite_test_frames.h"

namespace mirt {
namespace {

using test::GiveCharacters;
using test::Shown;

// A particle image with the shapes of depths 0 and 1 (4 and 6 pixels high), fresh
// particle state, and scripted prompts so that a message box would be seen.
class ParticleTest : public ::testing::Test {
protected:
    // Particles() and ParticleImage() hand out shared objects that outlive a test, so both are set
    // afresh here. The prompts are installed first, so a message box raised at any later point is
    // recorded in prompts_.
    void SetUp() override {
        platform::SetPrompts(&prompts_);
        Particles() = ParticleState{};
        // The two shapes differ only in height. A start position of -4 or -6, or a sprite height
        // of 6, therefore tells which shape a particle took.
        CharacterFrame small = Shown(0);
        small.height = 4;
        CharacterFrame large = Shown(0);
        large.height = 6;
        GiveCharacters(ParticleImage(), {{small}, {large}});
    }
    // prompts_ is a member and dies with the fixture, so the platform's pointer to it must be
    // dropped here.
    void TearDown() override {
        Particles() = ParticleState{};
        ParticleImage().characters().Clear();
        platform::SetPrompts(nullptr);
    }

    // Slots below sprite_count can be null, for instance after ClearText, so the result may be
    // shorter than sprite_count.
    std::vector<const Sprite*> SpritesOf(const GraphicLayer& layer) const {
        std::vector<const Sprite*> out;
        for (int32_t i = 0; i < layer.sprite_count; ++i)
            if (layer.sprites[static_cast<size_t>(i)] != nullptr) out.push_back(layer.sprites[static_cast<size_t>(i)]);
        return out;
    }

    platform::ScriptedPrompts prompts_;
    GraphicLayerManager manager_;
};

TEST_F(ParticleTest, SpawnsFollowTheInterval) {
    ParticleState& state = Particles();
    EXPECT_EQ(TakeParticleSpawns(state, 16), 0);  // effect off
    state.mode = kParticlesSnow;
    state.spawn_interval = 10;
    state.spawn_countdown = 0;
    // The countdown goes from 0 to -16, and each spawn adds the interval until it is positive
    // again: -16, -6, 4. That makes two spawns with 4 ms left.
    EXPECT_EQ(TakeParticleSpawns(state, 16), 2);  // due at once, and again 10 ms later
    EXPECT_EQ(state.spawn_countdown, 4);
    EXPECT_EQ(TakeParticleSpawns(state, 0), 0);  // a tick of 0 ms leaves the countdown alone
    EXPECT_EQ(state.spawn_countdown, 4);
    EXPECT_EQ(TakeParticleSpawns(state, 3), 0);
    EXPECT_EQ(TakeParticleSpawns(state, 1), 1);  // lands exactly on 0: due
    EXPECT_EQ(state.spawn_countdown, 10);
    // From 10 the countdown drops to -25, and three intervals bring it back through -15 and -5 to
    // 5.
    EXPECT_EQ(TakeParticleSpawns(state, 35), 3);
    EXPECT_EQ(state.spawn_countdown, 5);
}

TEST_F(ParticleTest, DegenerateIntervalsAndLongTicksAreBounded) {
    ParticleState& state = Particles();
    state.mode = kParticlesSakura;
    // An interval of 0 or less would never bring the countdown back above 0, so it has to be
    // replaced by a positive one.
    for (int32_t interval : {0, -5, INT32_MIN}) {
        state.spawn_interval = interval;
        state.spawn_countdown = 0;
        // With 1 ms steps the countdown climbs from -16 to 1, which takes 17 spawns.
        EXPECT_EQ(TakeParticleSpawns(state, 16), 17) << interval;  // as if 1 ms
        EXPECT_EQ(state.spawn_countdown, 1);
    }
    state.spawn_interval = 1;
    // One tick never asks for more than a full layer holds. The rest of the backlog is dropped,
    // because the countdown must end between 1 and the interval instead of staying far below 0.
    EXPECT_EQ(TakeParticleSpawns(state, 0xFFFFFFFFu), kMaxSpritesPerLayer);
    EXPECT_GT(state.spawn_countdown, 0);
    EXPECT_LE(state.spawn_countdown, 1);
}

TEST_F(ParticleTest, SnowStartsAboveTheAreaAndFallsByDepth) {
    const int32_t layers[] = {40, 41};
    // Only columns 100 to 299 may be used, so an x taken from the wrong origin or width shows up.
    // The position of a layer number in the array becomes its depth.
    StartSnow(manager_, 10, Rect{100, 0, 300, 480}, layers, 2);
    ASSERT_NE(manager_.FindLayer(40), nullptr);  // created
    ASSERT_NE(manager_.FindLayer(41), nullptr);
    EXPECT_EQ(Particles().table.DepthOf(41), 1);
    // Depths without a layer hold -1.
    EXPECT_EQ(Particles().table.layers[2], -1);
    EXPECT_EQ(Particles().mode, kParticlesSnow);
    // Start column and drift vary from flake to flake, so 200 flakes are sampled. They have to fit
    // into one layer, as a full one would return fewer than 4.
    for (int round = 0; round < 50; ++round) {
        GraphicLayer* near = manager_.FindLayer(40);
        ASSERT_EQ(SpawnParticles(*near, 0, 4, Particles(), ParticleImage()), 4);
        EXPECT_TRUE(near->visible);
    }
    for (const Sprite* s : SpritesOf(*manager_.FindLayer(40))) {
        EXPECT_EQ(s->kind, kSpriteSharedImage);
        EXPECT_EQ(s->image, &ParticleImage());
        EXPECT_TRUE(s->visible);
        EXPECT_GE(s->x, 100);
        EXPECT_LT(s->x, 300);
        // The start is minus the shape's height, so the flake's lower edge just touches row 0 and
        // nothing of it shows yet.
        EXPECT_EQ(s->y, -4);
        EXPECT_EQ(s->pos_x, s->x);
        EXPECT_EQ(s->pos_y, -4.0);
        EXPECT_DOUBLE_EQ(s->velocity_y, 0.05);
        // The drift is half the fall speed divided by a whole number from -5 to 4. For 4 it is
        // 0.025 / 4 = 0.00625, and the calculation below gets the 4 back. A drift of 0 is left out
        // because it would be divided by.
        if (s->velocity_x != 0.0) {
            // A tenth to a half of the fall, either way.
            const double divisor = s->velocity_y * 0.5 / s->velocity_x;
            EXPECT_NEAR(divisor, std::round(divisor), 1e-9);
            EXPECT_GE(divisor, -5.0);
            EXPECT_LE(divisor, 4.0);
        }
    }
    GraphicLayer* far = manager_.FindLayer(41);
    ASSERT_EQ(SpawnParticles(*far, 1, 1, Particles(), ParticleImage()), 1);
    EXPECT_EQ(far->sprites[0]->y, -6);
    // Speeds are in pixels per millisecond; depth 1 falls half as fast as depth 0.
    EXPECT_DOUBLE_EQ(far->sprites[0]->velocity_y, 0.025);
}

TEST_F(ParticleTest, TheTickSpawnsOnEveryParticleLayerOnly) {
    const int32_t layers[] = {40, 41};
    // This layer is visible but not in the list given to StartSnow, so being visible must not be
    // enough to receive particles.
    manager_.CreateLayer(39)->visible = true;
    StartSnow(manager_, 10, Rect{0, 0, 640, 480}, layers, 2);
    EXPECT_TRUE(manager_.Tick(16));  // two due; they also fall in the same tick
    EXPECT_EQ(manager_.FindLayer(39)->sprite_count, 0);
    // The number of due spawns applies to each particle layer in full and is not shared out
    // between them.
    EXPECT_EQ(manager_.FindLayer(40)->sprite_count, 2);
    EXPECT_EQ(manager_.FindLayer(41)->sprite_count, 2);
    EXPECT_EQ(manager_.FindLayer(41)->sprites[0]->height, 6);
    // A new flake moves by the whole 16 ms, whenever within the tick it was due: -4 + 0.8 = -3.2.
    EXPECT_DOUBLE_EQ(manager_.FindLayer(40)->sprites[0]->pos_y, -4.0 + 16 * 0.05);
}

TEST_F(ParticleTest, ASnowAreaWithoutWidthSpawnsOnItsLeftEdge) {
    const int32_t layers[] = {40};
    // Left and right are equal, so there is no range to pick a column from.
    StartSnow(manager_, 10, Rect{50, 0, 50, 480}, layers, 1);
    GraphicLayer* layer = manager_.FindLayer(40);
    ASSERT_EQ(SpawnParticles(*layer, 0, 20, Particles(), ParticleImage()), 20);
    for (const Sprite* s : SpritesOf(*layer)) {
        EXPECT_EQ(s->x, 50);
        // A drift divisor of 0 must not turn into an infinite speed; 20 flakes give it a chance to
        // come up.
        EXPECT_TRUE(std::isfinite(s->velocity_x));
    }
}

TEST_F(ParticleTest, SakuraFallsFromABandAboveTheWindowAndTheWindStaysInRange) {
    const int32_t layers[] = {60, 61, 62};
    StartSakura(manager_, 5, layers, 3, 640, 480);
    EXPECT_EQ(Particles().mode, kParticlesSakura);
    EXPECT_TRUE(test::SameRect(Particles().area, Rect{0, 0, 640, 480}));
    GraphicLayer* layer = manager_.FindLayer(61);
    ASSERT_NE(layer, nullptr);
    // Starting the effect also gives the layer a work surface of the window's size.
    EXPECT_EQ(layer->work_surface.width(), 640);
    EXPECT_EQ(layer->work_surface.height(), 480);
    // The wind changes as petals spawn, so it is checked after each one. The return value is
    // ignored because the layer fills up before the 3000 rounds end.
    for (int round = 0; round < 3000; ++round) {
        SpawnParticles(*layer, 1, 1, Particles(), ParticleImage());
        ASSERT_LE(Particles().wind, 5);
        ASSERT_GE(Particles().wind, -5);
    }
    ASSERT_EQ(layer->sprite_count, kMaxSpritesPerLayer);  // then full: no more, no message
    EXPECT_TRUE(prompts_.Boxes().empty());
    for (const Sprite* s : SpritesOf(*layer)) {
        // Petals may start up to one window width to the left or right of the window.
        EXPECT_GE(s->x, -640);
        EXPECT_LE(s->x, 1280);
        EXPECT_LE(s->y, -6);
        // The band is one window height tall and ends where a petal 6 pixels high is just out of
        // sight, so y runs from -486 to -6.
        EXPECT_GE(s->y, -(480 + 6));
        EXPECT_DOUBLE_EQ(s->velocity_y, 0.8 / 4);
        // The sideways range is lopsided, from -0.05 to 0.1. The small margin allows for rounding
        // in the floating-point sums.
        EXPECT_GE(s->velocity_x, -0.05 - 1e-12);
        EXPECT_LE(s->velocity_x, 0.1 + 1e-12);
    }
}

TEST_F(ParticleTest, AFullLayerOrAMissingShapeSpawnsNothing) {
    const int32_t layers[] = {40, 41, 42};
    StartSnow(manager_, 1, Rect{0, 0, 640, 480}, layers, 3);
    GraphicLayer* deep = manager_.FindLayer(42);
    // Depth 2 needs a third shape, and the fixture's image has only two.
    EXPECT_EQ(SpawnParticles(*deep, 2, 5, Particles(), ParticleImage()), 0);  // no shape 2
    EXPECT_EQ(deep->sprite_count, 0);
    GraphicLayer* full = manager_.FindLayer(40);
    for (int i = 0; i < kMaxSpritesPerLayer; ++i) full->AddSprite(new Sprite());
    EXPECT_EQ(SpawnParticles(*full, 0, 5, Particles(), ParticleImage()), 0);
    full->DeleteSprite(full->sprites[7]);
    // One free slot yields one particle out of the five asked for: a request is cut to the room
    // left, not refused as a whole.
    EXPECT_EQ(SpawnParticles(*full, 0, 5, Particles(), ParticleImage()), 1);
    EXPECT_TRUE(prompts_.Boxes().empty());
}

TEST_F(ParticleTest, MoreThanTenLayersFillTheTenDepths) {
    std::vector<int32_t> layers;
    // Twelve numbers, 100 to 111, are offered. The first ten take depths 0 to 9, and no layer is
    // created for the others.
    for (int32_t n = 100; n < 112; ++n) layers.push_back(n);
    StartSnow(manager_, 10, Rect{0, 0, 640, 480}, layers.data(), static_cast<int32_t>(layers.size()));
    EXPECT_EQ(Particles().table.layers[9], 109);
    EXPECT_EQ(manager_.FindLayer(110), nullptr);
}

TEST_F(ParticleTest, StoppingSnowKeepsTheLayersAndStoppingSakuraDeletesThem) {
    // Layer 70 is listed twice, so deleting once per table entry would also remove the unrelated
    // layer 70 created below.
    const int32_t layers[] = {70, 71, 70};
    StartSakura(manager_, 10, layers, 3, 640, 480);
    manager_.CreateLayer(70);  // a second layer of the same number is not a particle layer
    // This only switches the mode off. The table keeps its layer numbers, which is how the next
    // call still finds what to delete.
    StopParticles();
    EXPECT_EQ(Particles().mode, kParticlesOff);
    EXPECT_NE(manager_.FindLayer(71), nullptr);
    StopParticlesAndDeleteLayers(manager_);
    EXPECT_EQ(manager_.FindLayer(71), nullptr);
    ASSERT_NE(manager_.FindLayer(70), nullptr);  // deleted once only
    EXPECT_EQ(manager_.FindLayer(70)->next, nullptr);
    EXPECT_EQ(Particles().table.DepthOf(70), -1);
    EXPECT_EQ(Particles().table.layers[0], -1);
}

TEST_F(ParticleTest, ParticlesLeavingTheAreaAreDeletedWithoutSkippingTheirNeighbours) {
    // No effect is started and layer 50 is in no table. Moving and deleting particles in Tick
    // depends on neither.
    Particles().area = Rect{0, 0, 640, 100};
    GraphicLayer* layer = manager_.CreateLayer(50);
    layer->visible = true;
    // Two text characters ahead of the particles leave holes in the slots once cleared.
    for (int i = 0; i < 2; ++i) {
        Sprite* text = new Sprite();
        text->kind = kSpriteText;
        layer->AddSprite(text);
    }
    std::vector<Sprite*> flakes;
    // At 1 pixel per millisecond a 5 ms tick takes these to 104, 104.5, 15, 104.9 and 25, and the
    // area ends at 100. The first two leave side by side, so a loop that steps on after a deletion
    // would miss the second.
    for (double start : {99.0, 99.5, 10.0, 99.9, 20.0}) {
        Sprite* flake = new Sprite();
        ASSERT_TRUE(flake->SetCharacter(&ParticleImage(), 0, 0, static_cast<int32_t>(start), kLoopNone, true));
        // SetCharacter takes a whole number, so the fraction has to be put into pos_y afterwards.
        flake->pos_y = start;
        flake->velocity_y = 1.0;
        layer->AddSprite(flake);
        flakes.push_back(flake);
    }
    layer->ClearText();
    ASSERT_EQ(layer->sprites[0], nullptr);
    EXPECT_TRUE(manager_.Tick(5));
    // The survivors move down to slots 0 and 1 in their old order. The other three pointers in
    // flakes are dangling from here on and must not be used.
    ASSERT_EQ(layer->sprite_count, 2);
    EXPECT_EQ(layer->sprites[0], flakes[2]);
    EXPECT_EQ(layer->sprites[0]->y, 15);
    EXPECT_EQ(layer->sprites[1], flakes[4]);
    EXPECT_EQ(layer->sprites[1]->y, 25);
}

TEST_F(ParticleTest, WithAStepSkipParticlesMoveByTheTimeCollected) {
    // The area is tall enough that the flake stays inside it for all seven ticks.
    Particles().area = Rect{0, 0, 640, 10000};
    Particles().step_skip = 2;
    GraphicLayer* layer = manager_.CreateLayer(50);
    layer->visible = true;
    Sprite* flake = new Sprite();
    ASSERT_TRUE(flake->SetCharacter(&ParticleImage(), 0, 0, 0, kLoopNone, true));
    flake->velocity_y = 1.0;
    layer->AddSprite(flake);
    std::vector<int32_t> seen;
    for (int tick = 1; tick <= 7; ++tick) {
        manager_.Tick(10);
        seen.push_back(flake->y);
    }
    // With a skip of 2 the flake moves on ticks 1, 4 and 7. Each later move covers the 30 ms
    // collected since the last one, so the average speed is kept.
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 10, 10, 40, 40, 40, 70}));
}

}  // namespace
}  // namespace mirt
