// Key waits in the real program, headless: auto mode ends them by themselves, and
// read-skip passes over what an earlier start of the game read (the marks kept in
// Already.dat). A key wait that blocked would run into the time limit.
#include <gtest/gtest.h>

#include <chrono>

#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

TEST(ScenarioKeyWait, WithoutAModeTheKeyWaitWaitsForThePlayer) {
    test::TempGame game;
    game.Write("start.mts", "KeyWait()\n");
    game.Write("system.mtg", test::SystemImageMtg());
    test::ScenarioOptions options;
    options.time_limit = std::chrono::milliseconds(3000);
    const auto result = test::RunMirt(game.path(), options);
    EXPECT_TRUE(result.timed_out) << result.stderr_text;
}

TEST(ScenarioKeyWait, AutoModeEndsKeyWaitsByThemselves) {
    test::TempGame game;
    game.Write("start.mts", "AutoModeSet()\nKeyWait()\nKeyWait()\n");
    game.Write("system.mtg", test::SystemImageMtg());
    const auto result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
}

TEST(ScenarioKeyWait, ReadSkipPassesWhatAnEarlierStartRead) {
    test::TempGame game;
    // The first start skips (and reads) the key wait; later starts only read-skip it.
    game.Write("start.mts",
               "if (GlobalFlag[1] = 0) { SkipModeSet() } else { AlreadySkipModeSet() }\n"
               "KeyWait()\n"
               "GlobalFlag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const auto result = test::RunMirt(game.path());
        ASSERT_FALSE(result.timed_out) << result.stderr_text;
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    }
    EXPECT_TRUE(game.Exists("Already.dat"));
}

}  // namespace
}  // namespace mirt
