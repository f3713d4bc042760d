// The skip test, the modes' cancelling by the player's input, skip mode 2 of a frame, the
// mode icons and the small switches of the mode commands.
#include <gtest/gtest.h>

#include "graphic_layer_commands_fixture.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/window/window_base.h"
#include "script/commands/skip_mode_commands.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"

namespace mirt::test {
namespace {

// Exercises the skip, read-skip and auto modes in two ways: single command handlers called on the
// engine, and small scripts run from start to end. SetUp binds a window and gives it the fixture's
// config, so the tests can set mode bytes and key presses directly and then read back what the
// engine made of them. Skipping depends on three things together: the mode bytes in config, the
// unconsumed or held keys of the window, and the skip_mode of the current script frame. The icon
// tests follow the same bytes through to sprites on a graphic layer.
class SkipModes : public LayerScriptFixture {
protected:
    void SetUp() override {
        LayerScriptFixture::SetUp();
        window = &BindWindow();
        window->SetConfig(config.get());
    }
    // An empty result becomes -999, so a command that returns nothing fails a comparison with 0 or
    // 1 instead of passing for a zero.
    int32_t Value(std::optional<ScriptValue> v) { return v ? v->number : -999; }

    // Set in SetUp from the reference BindWindow returns; this class does not delete it.
    WindowBase* window = nullptr;
};

// Crosses the ten reasons with frame skip modes 0, 1 and 2. A pressed decide key, for example,
// must give false in mode 0 and true in modes 1 and 2.
TEST_F(SkipModes, IsSkippingNeedsASkippableFrameAndOneReason) {
    enum Reason { kNone, kSkip, kReadSkipOverRead, kReadSkipOverNew, kDecide, kLeft, kRightWithSubMenu,
                  kRightWithoutSubMenu, kSkipKeyHeld, kConsumedDecide };
    struct Case {
        Reason reason;
        bool skipping;  // in a skippable frame
    } cases[] = {
        {kNone, false}, {kSkip, true}, {kReadSkipOverRead, true}, {kReadSkipOverNew, false},
        {kDecide, true}, {kLeft, true}, {kRightWithSubMenu, true}, {kRightWithoutSubMenu, false},
        {kSkipKeyHeld, true}, {kConsumedDecide, false},
    };
    for (const Case& c : cases) {
        for (int32_t frame_mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "reason " << c.reason << ", frame skip mode " << frame_mode);
            // A fresh frame per pass drops the sub_menu_enabled that the right-click case sets,
            // which would otherwise carry over into the case after it.
            engine->PopAllFrames();
            ScriptFrame* frame = engine->PushFrame();
            frame->skip_mode = frame_mode;
            config->skip_mode = c.reason == kSkip;
            // Read-skip mode is on in both of these cases; statement_already_read alone decides
            // between true and false.
            config->read_skip_mode = c.reason == kReadSkipOverRead || c.reason == kReadSkipOverNew;
            engine->statement_already_read = c.reason == kReadSkipOverRead;
            // Presses left from the previous pass would count as a reason of their own. The skip
            // key is released separately, because its case is about the key being held down.
            ConsumePendingPresses(*window);
            window->skip_key.Release();
            engine->sub_menu_script_set = 0;
            switch (c.reason) {
                case kDecide: window->decide_key.Press(); break;
                // A press that something has already taken is no longer a reason to skip.
                case kConsumedDecide: window->decide_key.Press(); window->decide_key.Consume(); break;
                case kLeft: window->left_button.Press(); break;
                case kRightWithSubMenu:
                    // The right button counts here with a script set and the frame allowing the
                    // sub menu. In the following case the name stays "menu.mts", but
                    // sub_menu_script_set is 0 and the frame is new, so the same click gives
                    // false.
                    engine->sub_menu_script = "menu.mts";
                    engine->sub_menu_script_set = 1;
                    frame->sub_menu_enabled = 1;
                    window->right_button.Press();
                    break;
                case kRightWithoutSubMenu: window->right_button.Press(); break;
                case kSkipKeyHeld: window->skip_key.Press(); break;
                default: break;
            }
            EXPECT_EQ(engine->IsSkipping(), c.skipping && frame_mode != 0);
        }
    }
    engine->PopAllFrames();
    EXPECT_FALSE(engine->IsSkipping());  // no frame at all
}

// The three modes start on in every row, so a 0 in the expected columns means that the input
// turned that mode off.
TEST_F(SkipModes, NewInputCancelsTheModesBeforeAStatement) {
    struct Case {
        const char* input;
        uint8_t skip_cancel;
        uint8_t skip, read_skip, auto_mode;  // after the statement
    } cases[] = {
        {"decide", 1, 0, 0, 0},
        {"decide", 0, 1, 0, 0},  // SkipModeCancelLKey(0) keeps skip mode on
        {"left", 0, 1, 0, 0},
        {"space", 0, 0, 0, 0},   // Space turns every mode off
        {"right", 0, 0, 0, 0},
        {"none", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        config->skip_mode = 1;
        config->read_skip_mode = 1;
        config->auto_mode = 1;
        // Only skip mode's cancel byte varies. That is why the second decide row keeps skip mode
        // while read-skip and auto mode still go off.
        config->skip_mode_cancel_key = c.skip_cancel;
        ConsumePendingPresses(*window);
        const std::string input = c.input;
        if (input == "decide") window->decide_key.Press();
        if (input == "left") window->left_button.Press();
        if (input == "space") window->space_key.Press();
        if (input == "right") window->right_button.Press();
        // The statement itself does not touch the modes, as the "none" row shows; running it gives
        // the engine the occasion to look at the input.
        EXPECT_TRUE(RunStart("Flag[1] = 1\n"));
        EXPECT_EQ(config->skip_mode.load(), c.skip);
        EXPECT_EQ(config->read_skip_mode.load(), c.read_skip);
        EXPECT_EQ(config->auto_mode.load(), c.auto_mode);
        // Space and right clicks are taken; the decide key and left clicks are left for the waits.
        EXPECT_FALSE(window->space_key.HasUnconsumed());
        EXPECT_FALSE(window->right_button.HasUnconsumed());
        EXPECT_EQ(window->decide_key.HasUnconsumed(), input == "decide");
    }
}

// The called script sets its own frame to mode 2 and then tries to set Flag[1], so that flag tells
// whether the frame ended early.
TEST_F(SkipModes, SkipModeTwoEndsTheFrameWhileSkipping) {
    WriteScript("sub.mts", "ScriptSkipMode(2)\nFlag[1] = 1\n");
    for (uint8_t skipping : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(skipping));
        // Without this reset the 1 from the first pass would still stand in the second, where
        // Flag[1] must stay 0.
        engine->flags[1] = 0;
        engine->flags[2] = 0;
        config->skip_mode = skipping;
        config->skip_mode_cancel_key = 0;
        EXPECT_TRUE(RunStart("ScriptCall(\"sub.mts\")\nFlag[2] = 1\n"));
        EXPECT_EQ(engine->flags[1], skipping ? 0 : 1);
        EXPECT_EQ(engine->flags[2], 1);  // the caller goes on
    }
}

// The command does two things at 0: it stores the frame's mode, and it clears the running modes
// along with the waiting click.
TEST_F(SkipModes, ScriptSkipModeZeroStopsSkippingAndTakesThePresses) {
    config->skip_mode = 1;
    config->read_skip_mode = 1;
    // With this byte at 0 a left click leaves skip mode on, so its going off below is the
    // command's work and not the click's.
    config->skip_mode_cancel_key = 0;
    config->already_skip_mode_cancel_key = 0;
    window->left_button.Press();
    // The command writes to the current frame, so one has to exist before the call.
    ScriptFrame* frame = engine->PushFrame();
    Call(CommandScriptSkipMode, Operands().N(0));
    EXPECT_EQ(frame->skip_mode, 0);
    EXPECT_EQ(config->skip_mode.load(), 0);
    EXPECT_EQ(config->read_skip_mode.load(), 0);
    EXPECT_FALSE(window->left_button.HasUnconsumed());
    Call(CommandScriptSkipMode, Operands().N(5));  // not a skip mode: nothing changes
    EXPECT_EQ(frame->skip_mode, 0);
}

TEST_F(SkipModes, AModeIconShowsExactlyWhileItsModeIsOn) {
    GraphicLayer* icons = manager().CreateLayer(40);
    manager().CreateLayer(41);
    Call(CommandIconSetSkip, Operands().N(40).N(5).N(6).N(41));  // four: nothing defined
    EXPECT_FALSE(engine->mode_icons[kModeIconSkip].IsDefined());
    // Turning the mode on without a defined icon must be harmless and add no sprite.
    Call(CommandSkipModeSet, Operands());
    EXPECT_EQ(icons->sprite_count, 0);
    // Skip mode goes off again so that the next part starts from the off state.
    Call(CommandSkipModeReset, Operands());

    Call(CommandIconSetSkip, Operands().N(40).N(5).N(6).N(41).N(0));
    Call(CommandSkipModeSet, Operands());
    EXPECT_EQ(config->skip_mode.load(), 1);
    ASSERT_EQ(icons->sprite_count, 1);
    Sprite* shown = engine->mode_icons[kModeIconSkip].sprite;
    // Asserted, not just expected, because the pointer is dereferenced below.
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(icons->HasSprite(shown));
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(shown->x, 5);
    EXPECT_EQ(shown->kind, kSpriteLayerPart);
    Call(CommandSkipModeReset, Operands());
    // The icon's pointer must be cleared together with the sprite, since later updates go by it.
    EXPECT_EQ(engine->mode_icons[kModeIconSkip].sprite, nullptr);
    EXPECT_EQ(icons->sprite_count, 0);

    // The game menu turns the mode on: the next update shows the icon, and a layer deleted
    // with the icon on it leaves nothing dangling behind.
    config->skip_mode = 1;
    UpdateModeIconsFromFlags(*engine);
    EXPECT_EQ(icons->sprite_count, 1);
    // This also ends the life of the layer behind icons, so from here on only the engine's own
    // icon entry is read.
    manager().DeleteLayer(40);
    config->skip_mode = 0;
    UpdateModeIconsFromFlags(*engine);
    EXPECT_EQ(engine->mode_icons[kModeIconSkip].sprite, nullptr);
}

// Both icons sit on layer 40, so the sprite count of 2 shows that one mode's icon does not replace
// the other's.
TEST_F(SkipModes, AutoAndReadSkipCommandsShowAndRemoveTheirIcons) {
    GraphicLayer* icons = manager().CreateLayer(40);
    manager().CreateLayer(41);
    Call(CommandIconSetAutoMode, Operands().N(40).N(0).N(0).N(41).N(0));
    Call(CommandIconSetAlreadySkip, Operands().N(40).N(9).N(0).N(41).N(1));
    Call(CommandAutoModeSet, Operands());
    Call(CommandAlreadySkipModeSet, Operands());
    EXPECT_EQ(icons->sprite_count, 2);
    ParameterArea none;
    EXPECT_EQ(Value(CommandAutoModeCheck(*engine, 0, none)), 1);
    EXPECT_EQ(Value(CommandAlreadySkipModeCheck(*engine, 0, none)), 1);
    Call(CommandAutoModeReset, Operands());
    Call(CommandAlreadySkipModeReset, Operands());
    EXPECT_EQ(icons->sprite_count, 0);
    EXPECT_EQ(config->auto_mode.load(), 0);
    EXPECT_EQ(config->read_skip_mode.load(), 0);
}

TEST_F(SkipModes, SwitchCommandsKeepTheirBytes) {
    ParameterArea none;
    // Kept as named objects because the handlers take the count and the area separately, and both
    // must come from the same operands.
    Operands zero = Operands().N(0);
    Operands two = Operands().N(2);
    // Cancel bytes: non-zero becomes 1, 0 stays 0; each returns the byte.
    EXPECT_EQ(Value(CommandSkipModeCancelLKey(*engine, two.count(), two.area())), 1);
    EXPECT_EQ(Value(CommandAutoModeCancelLKey(*engine, zero.count(), zero.area())), 0);
    EXPECT_EQ(config->auto_mode_cancel_key.load(), 0);
    EXPECT_EQ(Value(CommandAlreadySkipModeCancelLKey(*engine, 0, none)), 1);
    // AlreadyNoWaitModeSet(0) turns the mode off again.
    EXPECT_EQ(Value(CommandAlreadyNoWaitModeSet(*engine, two.count(), two.area())), 1);
    EXPECT_EQ(Value(CommandAlreadyNoWaitModeSet(*engine, zero.count(), zero.area())), 0);
    EXPECT_EQ(Value(CommandAlreadyNoWaitModeGet(*engine, 0, none)), 0);
    // DefaultKeyinSoundStopSet(0): voices are no longer stopped by a click.
    EXPECT_EQ(Value(CommandDefaultKeyinSoundStopGet(*engine, 0, none)), 1);
    EXPECT_EQ(Value(CommandDefaultKeyinSoundStopSet(*engine, zero.count(), zero.area())), 0);
    EXPECT_EQ(Value(CommandDefaultKeyinSoundStopGet(*engine, 0, none)), 0);
    // The config byte holds the opposite of the command's value: Set(0) stores 1 here, while Get
    // answers 0.
    EXPECT_EQ(config->keep_voices_on_click.load(), 1);
    // 0-or-1 switches ignore other values.
    config->save_enabled = 1;
    Call(CommandSaveEnableMode, Operands().N(0));
    // If any non-zero value meant on, the 7 would bring the byte back to 1; it must stay at the 0
    // just set.
    Call(CommandSaveEnableMode, Operands().N(7));
    EXPECT_EQ(config->save_enabled.load(), 0);
    // This switch belongs to the script frame and not to config, so a frame is pushed first.
    ScriptFrame* frame = engine->PushFrame();
    Call(CommandSubMenuEnableMode, Operands().N(1));
    EXPECT_EQ(frame->sub_menu_enabled, 1);
    Call(CommandSubMenuEnableMode, Operands().N(3));
    EXPECT_EQ(frame->sub_menu_enabled, 1);
}

}  // namespace
}  // namespace mirt::test
