// The real program plays small games to their end, headless: it opens the game window,
// loads system.mtg, shows pictures on layers and ends by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

uint32_t Sky(int x, int y) { return static_cast<uint32_t>(y / 2) << 8 | static_cast<uint32_t>(x / 3); }

void ExpectSystemFiles(const test::TempGame& game) {
    const auto system_dat = game.Read("System.dat");
    ASSERT_TRUE(system_dat.has_value());
    EXPECT_GT(system_dat->size(), 104u);
    const auto already = game.Read("Already.dat");
    ASSERT_TRUE(already.has_value());
    ASSERT_GE(already->size(), 12u);
    EXPECT_EQ(std::memcmp(already->data(), "MTALREADY01", 12), 0);
}

TEST(ScenarioEngine, AGameWithPicturesRunsToTheEndOfItsScript) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("sky.bmp", test::BmpImage(640, 480, Sky));
    game.Write("start.mts",
               "GraphicLoad(0, \"sky.bmp\")\n"
               "GraphicMove(0, 0, 10)\n"
               "Wait(100)\n"
               "Flag[1] = 1\n");
    const auto result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(Contains(result.stderr_text, "Error")) << result.stderr_text;
    ExpectSystemFiles(game);
}

TEST(ScenarioEngine, ScriptExitEndsTheGameThroughTheGameWindow) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", "Flag[1] = 1\nScriptExit(1)\nWait(60000)\n");
    const auto result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(Contains(result.stderr_text, "Error")) << result.stderr_text;
    ExpectSystemFiles(game);
}

TEST(ScenarioEngine, ClosingTheGameWindowEndsTheGame) {
    // ScriptExit(0) asks the game window to close; the game ends with its window even
    // while the script would wait on.
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", "Flag[1] = 1\nScriptExit(0)\nWait(60000)\n");
    test::ScenarioOptions options;
    options.time_limit = std::chrono::milliseconds(15000);
    const auto result = test::RunMirt(game.path(), options);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    ExpectSystemFiles(game);
}

TEST(ScenarioEngine, AMissingSystemImageShowsTheFileBoxAndAbortEndsTheProgram) {
    // Without a display the box prints its line and takes its first button, Abort.
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    const auto result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 3) << result.stderr_text;
    EXPECT_TRUE(Contains(result.stderr_text, "File Access Error: filename:system.mtg")) << result.stderr_text;
}

TEST(ScenarioEngine, TheDemoGamePlaysToItsEndInAutoMode) {
    // Headless, nobody clicks: the copy of the demo starts with auto mode on, as a player
    // who chose automatic play would, so that every wait for a click ends by itself.
    test::TempGame game;
    test::CopyDemoGame(game);
    const auto script = game.Read("start.mts");
    ASSERT_TRUE(script.has_value());
    game.Write("start.mts", "AutoModeSet()\r\n" + std::string(script->begin(), script->end()));
    test::ScenarioOptions options;
    options.time_limit = std::chrono::milliseconds(60000);
    const auto result = test::RunMirt(game.path(), options);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(Contains(result.stderr_text, "Error")) << result.stderr_text;
    ExpectSystemFiles(game);
}

}  // namespace
}  // namespace mirt
