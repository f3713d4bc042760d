// The real program, headless, runs a script that changes the player's settings, asks a
// question (answered on standard error with its default), tests and extracts archive
// entries, and ends by ScriptExit: System.dat keeps the settings, the extracted files hold
// the entries' bytes.
#include <gtest/gtest.h>

#include <string>

#include "shell/archive_builder.h"
#include "shell/byte_io.h"
#include "support/stored_globals.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

const char kStartScript[] =
    "TextSpeedSet(5)\n"
    "TransitionMode(-1)\n"
    "AutoSpeedSet(1500)\n"
    "PlayTimeReset()\n"
    "FullScreenMode(0)\n"
    "GlobalFlag[0] = TextSpeedGet()\n"
    "GlobalFlag[1] = TransitionModeGet()\n"
    "GlobalFlag[2] = Confirmation(\"Extract\", \"Extract the files?\")\n"
    "GlobalFlag[3] = FileExtract(\"Notes.txt\")\n"
    "GlobalFlag[4] = FileExtract(\"data\\pic.bin\", \"out\\copy.bin\")\n"
    "GlobalFlag[5] = FileExtract(\"data\\pic.bin\", \"..\\outside.bin\")\n"
    "GlobalFlag[6] = FileExistCheck(\"out\\COPY.BIN\")\n"
    "GlobalFlag[7] = FullScreenModeGet()\n"
    "GlobalFlag[8] = PlayTime()\n"
    "ScriptExit(1)\n";

TEST(ScenarioSettings, SettingsReachSystemDatAndEntriesAreExtracted) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", std::string(kStartScript));
    game.Write("RP01.dat", test::BuildArchive({{"notes.TXT", "the notes"}, {"Data\\Pic.bin", std::string("\x89PNG\0\1", 6)}}));
    game.Write("out/.keep", std::string());
    const test::ScenarioResult result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    // The question went to standard error and got its first button.
    EXPECT_NE(result.stderr_text.find("Extract: Extract the files?"), std::string::npos) << result.stderr_text;

    const auto system = game.Read("System.dat");
    ASSERT_TRUE(system.has_value());
    ASSERT_GE(system->size(), 104u);
    EXPECT_EQ(ReadU32(*system, 40), 0u);  // window mode
    EXPECT_EQ(ReadI32(*system, 44), 5);   // text speed
    EXPECT_EQ(ReadI32(*system, 48), 0);   // transition mode "speed" (script value -1)
    EXPECT_LT(ReadU32(*system, 88), 60u); // the play time counted from the reset
    const test::StoredGlobals globals(*system);
    const int32_t expected[] = {5, -1, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(globals.Flag(i), expected[i]) << "GlobalFlag[" << i << "]";

    const auto notes = game.Read("Notes.txt");
    ASSERT_TRUE(notes.has_value());
    EXPECT_EQ(std::string(notes->begin(), notes->end()), "the notes");
    const auto copy = game.Read("out/copy.bin");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(std::string(copy->begin(), copy->end()), std::string("\x89PNG\0\1", 6));
    EXPECT_FALSE(std::filesystem::exists(game.path().parent_path() / "outside.bin"));
}

}  // namespace
}  // namespace mirt
