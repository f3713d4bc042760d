// Sprite frame lists: loop modes, frame timing, jumps and character switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/text/font_set_images.h"
#include "graphics/layers/sprite.h"
#include "sprite_test_frames.h"

namespace mirt {
namespace {

using test::GiveCharacters;
using test::Jump;
using test::Shown;
using test::Switch;

// A resting frame is given this time, but it still counts down: after a tick of 1000 ms, kForever
// - 1000 is left.
constexpr int32_t kForever = kFrameTimeForever;
// A field whose right value is -1 cannot be checked through this table, because it would be
// skipped.
constexpr int32_t kAny = -1;  // not checked

// Only time_left is compared in every state; the other fields can be left open with kAny.
struct Expected {
    int32_t index;
    int32_t time_left;
    int32_t loop_mode = kAny;
    int32_t character = kAny;
};

struct AnimationCase {
    std::string name;
    std::vector<std::vector<CharacterFrame>> characters;  // the sprite shows character 0
    // In the cases below 2 loops forward, 4 runs forward once and 5 runs backward once. Adding 100
    // carries the time by which a tick overshoots a frame into the next one.
    int32_t loop_mode;
    std::vector<uint32_t> ticks;
    std::vector<Expected> expected;  // after SetCharacter, then after each tick
};

// Carrying shows best with three 30 ms frames and 40 ms ticks. Mode 104 has 20 ms left on frame 1
// and then 10 ms on frame 2, while mode 4 starts each frame with its full 30 ms. Frames without
// time are passed over; if no frame has time, a loop rests on the first and a single run on the
// last. A refused jump or switch moves on to the next frame, so with Jump(7) at index 1 the sprite
// goes from frame 0 to frame 2.
std::vector<AnimationCase> Cases() {
    return {
        {"OneFrameNeverEnds", {{Shown(50)}}, 2, {1000, 1000},
         {{0, kForever}, {0, kForever - 1000}, {0, kForever - 2000}}},
        {"CarryingModeKeepsTheOvershoot", {{Shown(30), Shown(30), Shown(30)}}, 104, {40, 40, 40},
         {{0, 30}, {1, 20}, {2, 10}, {2, kForever}}},
        {"PlainOnceModeDropsTheOvershoot", {{Shown(30), Shown(30), Shown(30)}}, 4, {40, 40, 40},
         {{0, 30}, {1, 30}, {2, 30}, {2, kForever}}},
        {"BackwardOnceRunsFromLastToFirst", {{Shown(10), Shown(20), Shown(30)}}, 5, {30, 20, 10},
         {{2, 30}, {1, 20}, {0, 10}, {0, kForever}}},
        {"LeadingFramesWithoutTimeAreSkipped", {{Shown(0), Shown(0), Shown(25), Shown(40)}}, 2, {25, 40},
         {{2, 25}, {3, 40}, {2, 25}}},
        {"AllZeroTimesInALoopRest", {{Shown(0), Shown(0), Shown(0)}}, 2, {16},
         {{0, kForever}, {0, kForever - 16}}},
        {"AllZeroTimesInACarryingLoopRest", {{Shown(0), Shown(0), Shown(0)}}, 102, {16},
         {{0, kForever}, {0, kForever - 16}}},
        {"AllZeroTimesOnceStopOnTheLast", {{Shown(0), Shown(0), Shown(0)}}, 4, {},
         {{2, kForever}}},
        {"FrameModeSwitchesToAForwardLoop", {{Shown(10), Shown(10, 2), Shown(10)}}, 4, {10, 10, 10},
         {{0, 10, 4}, {1, 10, 2}, {2, 10, 2}, {0, 10, 2}}},
        {"JumpOutsideTheListIsRefused", {{Shown(10), Jump(7), Shown(20)}}, 2, {10, 20},
         {{0, 10}, {2, 20}, {0, 10}}},
        {"JumpToItselfEnds", {{Shown(10), Jump(1)}}, 2, {10, 10},
         {{0, 10}, {0, 10}, {0, 10}}},
        {"JumpsWithoutAShownFrameRest", {{Jump(1), Jump(0)}}, 2, {},
         {{kAny, kForever}}},
        {"SwitchTakesTheOtherCharacter", {{Shown(10), Switch(1)}, {Shown(15), Shown(25)}}, 2, {10, 15},
         {{0, 10, kAny, 0}, {0, 15, kAny, 1}, {1, 25, kAny, 1}}},
        {"SwitchToAMissingCharacterIsRefused", {{Shown(10), Switch(5), Shown(20)}}, 2, {10},
         {{0, 10, kAny, 0}, {2, 20, kAny, 0}}},
        {"LongPauseInACarryingLoopIsBounded", {{Shown(1), Shown(1)}}, 102, {100000},
         {{0, 1}, {0, 1}}},
    };
}

class SpriteAnimationTable : public ::testing::TestWithParam<AnimationCase> {};

void ExpectState(const Sprite& sprite, const Expected& e, size_t step) {
    // The trace adds the step to each failure message; 0 is the state before the first tick.
    SCOPED_TRACE("state " + std::to_string(step));
    if (e.index != kAny) {
        EXPECT_EQ(sprite.frame_index, e.index);
    }
    EXPECT_EQ(sprite.frame_time_left, e.time_left);
    if (e.loop_mode != kAny) {
        EXPECT_EQ(sprite.loop_mode, e.loop_mode);
    }
    if (e.character != kAny) {
        EXPECT_EQ(sprite.character_number, e.character);
    }
}

TEST_P(SpriteAnimationTable, StepsAsTheLoopModeSays) {
    const AnimationCase& c = GetParam();
    // The loop reads expected[i + 1], so a shorter list would be read past its end.
    ASSERT_EQ(c.expected.size(), c.ticks.size() + 1);
    // The sprite keeps a pointer to this surface, which must therefore live at least as long as
    // the sprite.
    Surface image;
    GiveCharacters(image, c.characters);
    Sprite sprite;
    ASSERT_TRUE(sprite.SetCharacter(&image, 0, 5, 6, c.loop_mode, true));
    ExpectState(sprite, c.expected[0], 0);
    for (size_t i = 0; i < c.ticks.size(); ++i) {
        sprite.AdvanceTime(c.ticks[i]);
        ExpectState(sprite, c.expected[i + 1], i + 1);
    }
}

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sprite, SpriteAnimationTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AnimationCase>& info) { return info.param.name; });

TEST(SpriteAnimation, AppliedFrameSetsSizeAndSourceRectangle) {
    Surface image;
    // The third argument is the left edge of the frame within the image. The frames are 8 pixels
    // wide, so the source rectangles start at 16 and 24.
    GiveCharacters(image, {{Shown(10, 0, 16), Shown(10, 0, 24)}});
    Sprite sprite;
    ASSERT_TRUE(sprite.SetCharacter(&image, 0, 3, 4, 2, false));
    EXPECT_EQ(sprite.x, 3);
    EXPECT_EQ(sprite.y, 4);
    EXPECT_FALSE(sprite.visible);
    EXPECT_EQ(sprite.image, &image);
    EXPECT_EQ(sprite.width, 8);
    EXPECT_EQ(sprite.height, 8);
    EXPECT_TRUE(test::SameRect(sprite.source_rect, Rect{16, 0, 24, 8}));
    // A tick exactly as long as the frame ends it, and the result reports that the sprite changed.
    EXPECT_TRUE(sprite.AdvanceTime(10));
    EXPECT_TRUE(test::SameRect(sprite.source_rect, Rect{24, 0, 32, 8}));
}

TEST(SpriteAnimation, MissingCharacterChangesNothing) {
    Surface image;
    GiveCharacters(image, {{Shown(10)}, {Shown(20)}});
    Sprite sprite;
    ASSERT_TRUE(sprite.SetCharacter(&image, 1, 0, 0, 2, true));
    // These are the number just past the last character, a negative one and one far outside.
    for (int32_t n : {2, -1, 1000}) {
        // Position, loop mode and visibility all differ from the first call, so a refused call
        // that had already written some of them would be noticed.
        EXPECT_FALSE(sprite.SetCharacter(&image, n, 9, 9, 4, false));
        EXPECT_EQ(sprite.character_number, 1);
        EXPECT_EQ(sprite.x, 0);
        EXPECT_EQ(sprite.loop_mode, 2);
        EXPECT_TRUE(sprite.visible);
    }
    EXPECT_FALSE(sprite.SetCharacter(nullptr, 0, 0, 0, 2, true));
}

TEST(SpriteAnimation, HeldOrUnanimatedSpritesDoNotStep) {
    Surface image;
    GiveCharacters(image, {{Shown(10), Shown(10)}});
    Sprite held;
    ASSERT_TRUE(held.SetCharacter(&image, 0, 0, 0, 2, true));
    // Holding stops the clock as well as the frames: the full 10 ms are still there after a tick
    // of 50.
    held.hold = true;
    EXPECT_FALSE(held.AdvanceTime(50));
    EXPECT_EQ(held.frame_index, 0);
    EXPECT_EQ(held.frame_time_left, 10);
    Sprite still;
    // Loop mode 0 shows the first frame and does not animate, even without a hold.
    ASSERT_TRUE(still.SetCharacter(&image, 0, 0, 0, 0, true));
    EXPECT_FALSE(still.AdvanceTime(50));
    EXPECT_EQ(still.frame_index, 0);
}

TEST(SpriteAnimation, ResetRestartsAOnceAnimation) {
    Surface image;
    GiveCharacters(image, {{Shown(10), Shown(10), Shown(10)}});
    Sprite sprite;
    ASSERT_TRUE(sprite.SetCharacter(&image, 0, 0, 0, 4, true));
    // Two ticks reach the last frame and the third ends it, which leaves the sprite resting there.
    for (int i = 0; i < 3; ++i) sprite.AdvanceTime(10);
    EXPECT_EQ(sprite.frame_index, 2);
    EXPECT_EQ(sprite.frame_time_left, kForever);
    // Resetting brings back both the first frame and its full time, so the rest time does not
    // linger.
    EXPECT_TRUE(sprite.ResetAnimation());
    EXPECT_EQ(sprite.frame_index, 0);
    EXPECT_EQ(sprite.frame_time_left, 10);
}

TEST(SpriteAnimation, ExplicitFrameListsNeedAnImage) {
    const CharacterFrame frames[] = {Shown(0), Shown(12)};
    Surface image;
    image.Create(8, 8, 32);
    Sprite sprite;
    // Frame 0 has no time and is skipped at once, so the sprite starts on frame 1 with 12 ms. A
    // list passed in directly belongs to no character, hence the number -1.
    EXPECT_TRUE(sprite.SetFrames(&image, 1, 2, 2, true, frames, 2));
    EXPECT_EQ(sprite.character_number, -1);
    EXPECT_EQ(sprite.frame_count(), 2);
    EXPECT_EQ(sprite.frame_index, 1);
    EXPECT_EQ(sprite.frame_time_left, 12);
    Sprite empty;
    // Without an image the call still succeeds but takes over no frames. Applying or advancing
    // then has to cope with an empty list and returns false.
    EXPECT_TRUE(empty.SetFrames(nullptr, 0, 0, 2, true, frames, 2));
    EXPECT_EQ(empty.frame_count(), 0);
    EXPECT_FALSE(empty.ApplyFrame());
    EXPECT_FALSE(empty.AdvanceTime(100));
}

TEST(SpriteAnimation, FontImageCharactersTakeTheirKind) {
    // This image is shared beyond the test, which is why its characters are cleared again further
    // down.
    Surface& graphic = GraphicFontSetImage();
    GiveCharacters(graphic, {{Shown(5)}, {Shown(5, 0, 8)}});
    Sprite sprite;
    EXPECT_TRUE(sprite.SetGraphicFontChar(1, 4, 5));
    EXPECT_EQ(sprite.kind, kSpriteGraphicFont);
    // The font slot doubles as the character number: slot 1 shows the second character, whose
    // source starts at 8.
    EXPECT_EQ(sprite.font_slot, 1);
    EXPECT_EQ(sprite.image, &graphic);
    EXPECT_TRUE(sprite.visible);
    EXPECT_EQ(sprite.loop_mode, 0);
    EXPECT_TRUE(test::SameRect(sprite.source_rect, Rect{8, 0, 16, 8}));
    graphic.characters().Clear();

    Sprite original;
    // The image has no characters: a piece with no image that still stands at its place.
    EXPECT_TRUE(original.SetOriginalFontChar(3, 4, 6, 0x123456, 2, -1, 7));
    EXPECT_EQ(original.x, 4);
    EXPECT_EQ(original.y, 6);
    EXPECT_EQ(original.width, 0);
    EXPECT_EQ(original.kind, kSpriteOriginalFont);
    EXPECT_EQ(original.font_slot, 3);
    EXPECT_EQ(original.color, 0x123456u);
    EXPECT_EQ(original.border_color, 7);
    EXPECT_EQ(original.image, nullptr);
}

// Broken frame data (zero and negative times, jumps and switches anywhere, unknown
// operations, every loop mode) never hangs the animation or leaves the frame list.
TEST(SpriteAnimation, ArbitraryFrameDataStaysBounded) {
    // The seed is fixed, so repeated runs of one build see the same data and a failure can be
    // reproduced.
    uint32_t state = 12345;
    // Returns a number from low to high, both included. Unsigned arithmetic makes the wrap-around
    // well defined, and the lowest 8 bits are dropped because they repeat after short cycles in
    // this kind of generator.
    auto next = [&state](int32_t low, int32_t high) {
        state = state * 1103515245u + 12345u;
        return low + static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(high - low + 1));
    };
    // There are 17 entries, and the picks below use 0 to 16 as the index; change both together.
    const int32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 102, 103, 104, 105, 106, 107, 108, -1};
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::vector<CharacterFrame>> characters(static_cast<size_t>(next(1, 3)));
        for (auto& frames : characters) {
            const int32_t count = next(1, 6);
            for (int32_t i = 0; i < count; ++i) {
                // About four in seven frames get time 0, so runs of frames without time are
                // common. The others range from -5 to 40, and about half of the frames get mode 0.
                CharacterFrame f = Shown(next(-3, 3) <= 0 ? 0 : next(-5, 40), modes[next(0, 16)] * next(0, 1));
                f.operation = next(0, 6) < 4 ? 0 : next(1, 3);
                // Values from -2 to 7 fall outside on both sides, as a character has at most 6
                // frames and there are at most 3 characters.
                if (f.operation != 0) f.x = next(-2, 7);
                f.width = 8;  // never an all-zero record
                frames.push_back(f);
            }
        }
        Surface image;
        GiveCharacters(image, characters);
        Sprite sprite;
        ASSERT_TRUE(sprite.SetCharacter(&image, 0, 0, 0, modes[next(0, 16)], true));
        for (int tick = 0; tick < 20; ++tick) {
            // About one tick in ten is close to the 32-bit limit, giving a carrying loop a huge
            // overshoot to work off.
            const uint32_t dt = next(0, 9) == 0 ? 0xFFFFFFF0u : static_cast<uint32_t>(next(0, 50));
            sprite.AdvanceTime(dt);
            // An empty frame list has no valid index, so there is nothing to check then.
            if (sprite.frame_count() > 0) {
                ASSERT_GE(sprite.frame_index, 0);
                ASSERT_LT(sprite.frame_index, sprite.frame_count());
            }
            // A switch may change the character, but only to one the image has.
            ASSERT_GE(sprite.character_number, 0);
            ASSERT_LT(sprite.character_number, image.characters().character_count());
        }
    }
}

}  // namespace
}  // namespace mirt
