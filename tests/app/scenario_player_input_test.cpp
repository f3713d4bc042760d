// The engine with its real game window, in this process under SDL's dummy driver, and a
// player: clicks, keys and wheel notches go through the platform layer's input injection
// while the start script types text and waits. The player acts only once the engine is
// really waiting (a marker the script sets before each wait, and the game window's
// click-region-wait hook); the script records what every wait left behind into
// GlobalFlag[...], ends by ScriptExit, and the test reads them back from System.dat.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "graphics/window/window_message_hook.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "shell/byte_io.h"
#include "app/process_objects.h"
#include "shell/system_config.h"
#include "support/engine_run.h"
#include "support/game_images.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr uint32_t kGameTimeLimitMs = 30000;
// The script writes the number of the wait it is about to enter here.
constexpr int kMarker = 100;
constexpr int kFinished = 99;
// Long enough for the engine to have ended a wait that was (wrongly) ended by an input.
constexpr uint32_t kSettleMs = 300;

// The text window of a run is layer 10 at (24, 382).
constexpr int kTextWindowX = 24;
constexpr int kTextWindowY = 382;
constexpr int kButtonLeft = 1;
constexpr int kButtonRight = 3;

// `count` full-width kana (CP932): the text window holds 69 of them (three lines of 23)
// before its page is full.
std::string Kana(int count) {
    static const char* const kCycle[] = {"\x82\xa0", "\x82\xa2", "\x82\xa4", "\x82\xa6", "\x82\xa8"};
    std::string text;
    for (int i = 0; i < count; ++i) text += kCycle[i % 5];
    return text;
}

// The TTE block command runs its block when the last measured wait took more than 0 and
// less than the given milliseconds (and then clears the measure). This classifies it
// into GlobalFlag[index]: 0 nothing measured, 1 below kSettleMs, 2 kSettleMs or more.
std::string TteClass(int index) {
    const std::string flag = "GlobalFlag[" + std::to_string(index) + "]";
    return flag + " = 0\n"
           "TTE(" + std::to_string(kSettleMs) + ") { " + flag + " = 1 }\n"
           "TTE(600000) { " + flag + " = 2 }\n";
}

// Feeds the player's inputs one step at a time from the window thread's loop: a step
// acts once its condition has held for its settle time.
class Player {
public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
        uint32_t settle_ms = 0;
    };

    void Add(std::string name, std::function<bool()> ready, std::function<void()> act, uint32_t settle_ms = 0) {
        steps_.push_back(Step{std::move(name), std::move(ready), std::move(act), settle_ms});
    }

    void Serve() {
        if (next_ >= steps_.size()) return;
        const Step& step = steps_[next_];
        if (!step.ready()) {
            ready_since_.reset();
            return;
        }
        const uint32_t now = platform::TickCount();
        if (!ready_since_) ready_since_ = now;
        if (now - *ready_since_ < step.settle_ms) return;
        step.act();
        ready_since_.reset();
        ++next_;
    }

    bool done() const { return next_ >= steps_.size(); }
    std::string pending() const { return done() ? std::string("none") : steps_[next_].name; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::optional<uint32_t> ready_since_;
};

class ScenarioPlayerInputTest : public test::EngineRunTest {
protected:
    ScenarioPlayerInputTest() : EngineRunTest(kGameTimeLimitMs) {}

    // Runs the game with the player serving its steps from the window thread's loop.
    bool RunGame() {
        return EngineRunTest::RunGame([this] { player_.Serve(); });
    }

    // The script thread stores flags with relaxed atomic stores; the marker is read as one.
    int32_t Marker() {
        return std::atomic_ref<int32_t>(objects_->config().global_flag[kMarker]).load(std::memory_order_relaxed);
    }
    bool Waiting() { return objects_->main_window().HasHookOfKind(kHookClickRegionWait); }
    // The script is inside the wait it announced with `marker`.
    std::function<bool()> WaitingAt(int32_t marker) {
        return [this, marker] { return Marker() == marker && Waiting() && TextWindowVisible(); };
    }
    bool TextWindowVisible() {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        GraphicLayerManager* manager = objects_->main_window().layer_manager();
        const GraphicLayer* text = manager != nullptr ? manager->FindLayer(10) : nullptr;
        return text != nullptr && text->visible;
    }

    platform::WindowHandle Window() { return objects_->main_window().window.load(); }
    std::function<void()> Click(int button, int x, int y) {
        return [this, button, x, y] {
            EXPECT_TRUE(platform::InjectMouseButton(Window(), button, true, x, y));
            EXPECT_TRUE(platform::InjectMouseButton(Window(), button, false, x, y));
        };
    }
    std::function<void()> Key(const char* name) {
        return [this, name] {
            EXPECT_TRUE(platform::InjectKey(Window(), name, true));
            EXPECT_TRUE(platform::InjectKey(Window(), name, false));
        };
    }
    std::function<void()> KeyDown(const char* name, bool down) {
        return [this, name, down] { EXPECT_TRUE(platform::InjectKey(Window(), name, down)); };
    }
    std::function<void()> Wheel(float notches) {
        return [this, notches] { EXPECT_TRUE(platform::InjectWheel(Window(), notches)); };
    }

    // GlobalFlag as the end of the game left it in System.dat.
    std::vector<int32_t> StoredGlobalFlags() {
        std::vector<int32_t> flags;
        const auto bytes = test::ReadFileBytes(game_ / "System.dat");
        EXPECT_TRUE(bytes.has_value());
        if (!bytes || bytes->size() < 32) return flags;
        const uint32_t offset = ReadU32(*bytes, 24);
        const uint32_t size = ReadU32(*bytes, 28);
        EXPECT_EQ(size, 40000u);
        for (uint32_t at = offset; at + 4 <= offset + size && at + 4 <= bytes->size(); at += 4)
            flags.push_back(ReadI32(*bytes, at));
        return flags;
    }

    // Plays the game to its end with the player and checks what every run leaves: all the
    // player's steps taken, no box, one page in the history, and the stored GlobalFlag
    // (into `flags`) with the end marker.
    void PlayToTheEnd(std::vector<int32_t>* flags) {
        ASSERT_TRUE(RunGame()) << "the player was at: " << player_.pending() << ", marker " << Marker();
        EXPECT_TRUE(player_.done()) << player_.pending();
        EXPECT_TRUE(prompts_.Boxes().empty());
        EXPECT_EQ(objects_->engine().history_head, 1);
        *flags = StoredGlobalFlags();
        ASSERT_EQ(flags->size(), 10000u);
        EXPECT_EQ((*flags)[kMarker], kFinished);
    }

    Player player_;
};

TEST_F(ScenarioPlayerInputTest, EachInputEndsOrContinuesTheWaitItReaches) {
    game_.Write("start.mts",
                "DefaultTextWindowGroup(10)\n"
                "AreaSetAutoMode(10, 400, 0, 460, 30)\n"
                "AreaSetSkip(10, 500, 0, 560, 30)\n"
                "GlobalFlag[2] = 77\n"
                // Two pages: the page-full wait runs before the 70th character.
                "GlobalFlag[100] = 1\n"
                "StrOutNW(\"" + Kana(100) + "\")\n"
                "GlobalFlag[1] = 1\n"
                // KeyWait gives no value: the target keeps its own.
                "GlobalFlag[100] = 2\n"
                "GlobalFlag[2] = KeyWait()\n"
                "GlobalFlag[100] = 3\n"
                "KeyWaitTTE()\n" + TteClass(3) +
                // Right click (no sub-menu script) and Space go on waiting; a click ends it.
                "GlobalFlag[100] = 4\n"
                "KeyWait()\n"
                "GlobalFlag[4] = SkipModeCheck()\n"
                // The Skip area turns skip mode on and ends the wait; the next wait passes.
                "GlobalFlag[100] = 5\n"
                "KeyWait()\n"
                "GlobalFlag[5] = SkipModeCheck()\n"
                "KeyWait()\n"
                "SkipModeReset()\n"
                // The skip key ends a wait.
                "GlobalFlag[100] = 6\n"
                "KeyWaitTTELoop()\n" + TteClass(6) +
                // The AutoMode area turns auto mode on; the wait then ends by itself.
                "GlobalFlag[100] = 7\n"
                "KeyWait()\n"
                "GlobalFlag[7] = AutoModeCheck()\n"
                "AutoModeReset()\n"
                // KeyWaitNA waits the first time only.
                "Flag[0] = 0\n"
                "again\n"
                "GlobalFlag[100] = 8 + Flag[0]\n"
                "KeyWaitNA()\n"
                "Flag[0] = Flag[0] + 1\n"
                "if (Flag[0] < 2) { ScriptJump(again) }\n"
                "GlobalFlag[8] = Flag[0]\n"
                "GlobalFlag[100] = 99\n"
                "ScriptExit(1)\n");

    const int area_y = kTextWindowY + 15;
    player_.Add("page-full wait: left click", WaitingAt(1), Click(kButtonLeft, 100, 100));
    player_.Add("KeyWait: Return", WaitingAt(2), Key("Return"));
    player_.Add("KeyWaitTTE: wheel down after a while", WaitingAt(3), Wheel(-1), kSettleMs);
    player_.Add("KeyWait: right click", WaitingAt(4), Click(kButtonRight, 100, 100));
    player_.Add("KeyWait: Space after the right click", WaitingAt(4), Key("Space"), kSettleMs);
    player_.Add("hidden text window: click", [this] { return Marker() == 4 && Waiting() && !TextWindowVisible(); },
                Click(kButtonLeft, 100, 100));
    player_.Add("KeyWait again: left click", WaitingAt(4), Click(kButtonLeft, 100, 100), kSettleMs);
    player_.Add("KeyWait: the Skip area", WaitingAt(5), Click(kButtonLeft, kTextWindowX + 530, area_y));
    player_.Add("KeyWaitTTELoop: Ctrl", WaitingAt(6), Key("Left Ctrl"), kSettleMs);
    player_.Add("KeyWait: the AutoMode area", WaitingAt(7), Click(kButtonLeft, kTextWindowX + 430, area_y));
    player_.Add("KeyWaitNA, first time: left click", WaitingAt(8), Click(kButtonLeft, 100, 100));

    std::vector<int32_t> flags;
    // The one page in the history is the first page.
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(&flags));
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 77);
    EXPECT_EQ(flags[3], 2);  // the wait lasted until the input came
    EXPECT_EQ(flags[4], 0);
    EXPECT_EQ(flags[5], 1);
    EXPECT_EQ(flags[6], 2);
    EXPECT_EQ(flags[7], 1);
    EXPECT_EQ(flags[8], 2);
}

TEST_F(ScenarioPlayerInputTest, HoldingCtrlSkipsTheTextAndTheWaits) {
    game_.Write("start.mts",
                "ScriptSkipMode(1)\n"
                "DefaultTextWindowGroup(10)\n"
                "GlobalFlag[100] = 1\n"
                "KeyWait()\n"
                // With Ctrl held nothing below waits: neither the page-full wait nor the key
                // waits, and the text is typed without its 30 ms a character.
                "StrOut(\"" + Kana(100) + "\")\n"
                "KeyWait()\n"
                "KeyWaitTTE()\n" + TteClass(1) +
                "GlobalFlag[2] = SkipModeCheck()\n"
                "KeyWaitNA()\n"
                "StrOut(\"" + Kana(10) + "\")\n"
                "GlobalFlag[3] = 1\n"
                // A frame that cannot be skipped waits although Ctrl is still held.
                "ScriptSkipMode(0)\n"
                "GlobalFlag[100] = 2\n"
                "KeyWait()\n"
                // Ctrl was let go: the skippable frame waits again.
                "ScriptSkipMode(1)\n"
                "GlobalFlag[100] = 3\n"
                "KeyWait()\n"
                "GlobalFlag[4] = SkipModeCheck()\n"
                "GlobalFlag[100] = 99\n"
                "ScriptExit(1)\n");

    player_.Add("KeyWait: Ctrl down, kept down", WaitingAt(1), KeyDown("Left Ctrl", true));
    player_.Add("unskippable KeyWait with Ctrl held: Ctrl up", WaitingAt(2), KeyDown("Left Ctrl", false), kSettleMs);
    player_.Add("unskippable KeyWait: left click", WaitingAt(2), Click(kButtonLeft, 100, 100), kSettleMs);
    player_.Add("KeyWait without Ctrl: left click", WaitingAt(3), Click(kButtonLeft, 100, 100), kSettleMs);

    std::vector<int32_t> flags;
    // The one page in the history: the page feed ran without its wait.
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(&flags));
    EXPECT_LE(flags[1], 1);  // the skipped wait took (almost) no time
    EXPECT_EQ(flags[2], 0);  // holding Ctrl is not skip mode
    EXPECT_EQ(flags[3], 1);
    EXPECT_EQ(flags[4], 0);
}

TEST_F(ScenarioPlayerInputTest, AClickWhileTextIsTypedFinishesTheTextButNotTheWaitAfterIt) {
    game_.Write("start.mts",
                "ScriptSkipMode(1)\n"
                "GlobalFlag[100] = 1\n"
                "StrOut(\"" + Kana(100) + "\")\n"
                "GlobalFlag[1] = SkipModeCheck()\n"
                "GlobalFlag[100] = 2\n"
                "KeyWait()\n"
                "GlobalFlag[100] = 99\n"
                "ScriptExit(1)\n");

    // The first page takes about two seconds at 30 ms a character.
    player_.Add("typing: left click", [this] { return Marker() == 1 && !Waiting(); }, Click(kButtonLeft, 100, 100),
                100);
    player_.Add("page-full wait, after the click: left click", WaitingAt(1), Click(kButtonLeft, 100, 100), kSettleMs);
    player_.Add("KeyWait: Return", WaitingAt(2), Key("Return"), kSettleMs);

    std::vector<int32_t> flags;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(&flags));
    EXPECT_EQ(flags[1], 0);  // a click is no skip mode
}

}  // namespace
}  // namespace mirt
