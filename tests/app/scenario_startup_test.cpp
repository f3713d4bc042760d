// The real program on temporary game folders, headless.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "support/scenario.h"
#include "support/game_images.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

using namespace std::chrono_literals;

// Puts the number together with the low byte first: 68 00 00 00 hex gives 104. The casts come
// before the shifts, since a byte would otherwise widen to a signed int and a shift by 24 could
// run into its sign bit. There is no range check, so callers test the size first.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The UTF-8 lines the boxes print on standard error when no display can show them.
constexpr char kDuplicateStartLine[] = "２重起動 Error: 同一アプリケーションが既に起動されています";
constexpr char kDisplayLine[] = "Display Error: 16bit色以上に設定出来ませんでしたので起動を中止します";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Polls (bounded) until the file exists.
bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Checks a file written with default settings. The total for an empty name is 104 + 40000 + 80000
// + 764 + 0 + 1 = 120869 bytes, the 1 being the name's closing zero. The ASSERT on the size guards
// the reads below, but it leaves just this helper: the calling test goes on with the failure
// recorded.
void CheckDefaultSystemDat(const std::vector<uint8_t>& bytes, size_t hero_name_length) {
    ASSERT_EQ(bytes.size(), 104u + 40000u + 80000u + 764u + hero_name_length + 1);
    EXPECT_EQ(U32At(bytes, 16), 104u);     // header size
    EXPECT_EQ(U32At(bytes, 24), 104u);     // GlobalFlag block
    EXPECT_EQ(U32At(bytes, 28), 40000u);
    EXPECT_EQ(U32At(bytes, 36), 764u);     // font block
    EXPECT_EQ(U32At(bytes, 40), 0u);       // start in full screen
    EXPECT_EQ(U32At(bytes, 44), 30u);      // TextSpeed
    EXPECT_EQ(U32At(bytes, 48), 2u);       // TransitionMode
    EXPECT_EQ(U32At(bytes, 72), hero_name_length + 1);
    EXPECT_EQ(U32At(bytes, 84), 80000u);   // GlobalString table
    EXPECT_EQ(U32At(bytes, 92), 0u);       // draw mode
    EXPECT_EQ(U32At(bytes, 96), 0u);       // keep resolution
    EXPECT_EQ(U32At(bytes, 100), 0u);      // wait for the vertical blank
}

TEST(ScenarioStartup, RunsToTheEndAndLeavesTheSystemFiles) {
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    const auto result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    const auto system_dat = game.Read("System.dat");
    ASSERT_TRUE(system_dat.has_value());
    CheckDefaultSystemDat(*system_dat, 0);
    EXPECT_FALSE(game.Exists("System.dat.bak"));
    // The read-marks of start.mts.
    const auto already = game.Read("Already.dat");
    ASSERT_TRUE(already.has_value());
    ASSERT_GE(already->size(), 20u);
    // Twelve bytes are 11 characters and the literal's closing zero; the record count follows
    // directly at offset 12.
    EXPECT_EQ(std::memcmp(already->data(), "MTALREADY01", 12), 0);
    EXPECT_EQ(U32At(*already, 12), 1u);  // one record
}

// SIGTERM and SIGINT end the game as closing its window does: the files are written on
// the way out. The start-up copy of System.dat is removed first, so the one found after
// the end is the shutdown's.
TEST(ScenarioStartup, TerminationSignalsEndTheGameAndWriteItsFiles) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        test::TempGame game;
        // The long Wait keeps the game running, so that the signal ends it and not the end of the
        // script.
        game.Write("start.mts", "Flag[1] = 1\nWait(60000)\n");
        game.Write("system.mtg", test::SystemImageMtg());
        const std::filesystem::path system_dat = game.path() / "System.dat";
        test::ScenarioOptions options;
        options.send_signal = signal_number;
        options.signal_when = [&] {
            std::error_code error;
            // True just when this call deleted the file, so polling before System.dat exists holds
            // the signal back. The error_code form reports a failure as false where the other form
            // would throw.
            return std::filesystem::remove(system_dat, error);
        };
        const auto result = test::RunMirt(game.path(), options);
        ASSERT_FALSE(result.timed_out) << result.stderr_text;
        // A signal of 0 together with exit code 0 tells an orderly end from a process that the
        // signal killed.
        EXPECT_EQ(result.signal, 0) << result.stderr_text;
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        const auto written = game.Read("System.dat");
        ASSERT_TRUE(written.has_value());
        CheckDefaultSystemDat(*written, 0);
    }
}

TEST(ScenarioStartup, CurrentFolderIsTheGameFolderWithoutAnArgument) {
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    test::ScenarioOptions options;
    // Keeps the folder off the command line; RunMirt still gets it, and the program has to find it
    // as its current folder.
    options.pass_game_dir = false;
    const auto result = test::RunMirt(game.path(), options);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(game.Exists("System.dat"));
}

TEST(ScenarioStartup, SystemFilesGoToTheConfiguredSaveFolder) {
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("default.ini", "SaveDataDirectory = save\r\n");
    // Made before the start, so the test does not depend on whether the program creates a missing
    // save folder.
    std::filesystem::create_directory(game / "save");
    const auto result = test::RunMirt(game.path());
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(game.Exists("System.dat"));
    const auto system_dat = game.Read("save/System.dat");
    ASSERT_TRUE(system_dat.has_value());
    CheckDefaultSystemDat(*system_dat, 0);
}

TEST(ScenarioStartup, MissingGameFolderEndsWithAMessage) {
    test::TempGame game;
    test::ScenarioOptions options;
    options.pass_game_dir = false;
    // With pass_game_dir off, the missing folder is the one named on the command line. The folder
    // given to RunMirt does exist and must not be used in its place, which the System.dat check at
    // the end shows.
    options.args = {(game / "no-such-folder").string()};
    const auto result = test::RunMirt(game.path(), options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.stderr_text, "no-such-folder")) << result.stderr_text;
    EXPECT_FALSE(game.Exists("System.dat"));
}

TEST(ScenarioStartup, SecondStartInTheSameFolderShowsTheBoxAndEndsAtOnce) {
    test::TempGame game;
    // The Wait must outlast the second start and the time check after it: once the first program
    // ends, the folder is free again and System.dat may have been rewritten.
    game.Write("start.mts", "Wait(4000)\n");
    game.Write("system.mtg", test::SystemImageMtg());
    // RunMirt returns when its program has ended, so the first run needs its own thread;
    // launch::async starts it now and not at get(). The future is declared after game and waits in
    // its destructor, so game outlives the run even when an ASSERT returns early.
    auto first = std::async(std::launch::async, [&] { return test::RunMirt(game.path()); });
    // The first one holds the token once it has written System.dat at start-up.
    ASSERT_TRUE(WaitForFile(game / "System.dat", 10s));
    const auto written = std::filesystem::last_write_time(game / "System.dat");

    const auto second = test::RunMirt(game.path());
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_TRUE(Contains(second.stderr_text, kDuplicateStartLine)) << second.stderr_text;
    // It read and wrote nothing: System.dat is still the first one's.
    EXPECT_EQ(std::filesystem::last_write_time(game / "System.dat"), written);

    // Another folder is another game: it runs.
    test::TempGame other;
    other.Write("start.mts", "Flag[1] = 1\n");
    other.Write("system.mtg", test::SystemImageMtg());
    const auto third = test::RunMirt(other.path());
    EXPECT_EQ(third.exit_code, 0) << third.stderr_text;
    EXPECT_FALSE(Contains(third.stderr_text, kDuplicateStartLine));
    EXPECT_TRUE(other.Exists("System.dat"));

    // Waits for the first program to end. The rewrite and replay below have to come after it, or
    // the last run could meet the duplicate box as well.
    const auto first_result = first.get();
    EXPECT_EQ(first_result.exit_code, 0) << first_result.stderr_text;
    EXPECT_FALSE(Contains(first_result.stderr_text, kDuplicateStartLine));

    // Once the first has ended, the folder can be played again.
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    const auto again = test::RunMirt(game.path());
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_FALSE(Contains(again.stderr_text, kDuplicateStartLine)) << again.stderr_text;
}

TEST(ScenarioStartup, WindowSizeLargerThanEveryDisplayModeEndsWithTheDisplayBox) {
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("default.ini", "WindowSize = 100000, 100000\r\n");
    const auto result = test::RunMirt(game.path());
    // The box ends the program with 0, so the exit code does not tell this case from a normal run;
    // the printed line does.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(Contains(result.stderr_text, kDisplayLine)) << result.stderr_text;
    // The start-up write of System.dat comes before the display test.
    EXPECT_TRUE(game.Exists("System.dat"));
}

TEST(ScenarioStartup, FileWriteFalseContinueKeepsGoingWhenSystemDatCannotBeWritten) {
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("default.ini", "FileWriteFalseContinue = 1\r\n");
    // A folder in the place of System.dat: no write can succeed, not even as root.
    std::filesystem::create_directory(game / "System.dat");
    const auto result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    // The failed write has to stay silent as well as harmless: standard error may not hold the
    // word "Error".
    EXPECT_FALSE(Contains(result.stderr_text, "Error")) << result.stderr_text;
    EXPECT_TRUE(std::filesystem::is_directory(game / "System.dat"));
}

TEST(ScenarioStartup, SystemConfigSwitchOpensTheDialogOnce) {
    test::TempGame game;
    game.Write("start.mts", "Flag[1] = 1\n");
    game.Write("system.mtg", test::SystemImageMtg());
    test::ScenarioOptions options;
    // Two spellings of the switch that differ in case; given together they must still open a
    // single dialog.
    options.args = {"-SystemConfig", "-systemconfig"};
    const auto result = test::RunMirt(game.path(), options);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    const std::string& err = result.stderr_text;
    const size_t first = err.find("SYSTEM CONFIG");
    ASSERT_NE(first, std::string::npos) << err;
    // The search resumes one character after the first hit, so a second dialog would be found.
    EXPECT_EQ(err.find("SYSTEM CONFIG", first + 1), std::string::npos) << err;

    // A run without the switch, to show that the dialog comes from the switch and not from every
    // start.
    test::TempGame plain;
    plain.Write("start.mts", "Flag[1] = 1\n");
    plain.Write("system.mtg", test::SystemImageMtg());
    EXPECT_FALSE(Contains(test::RunMirt(plain.path()).stderr_text, "SYSTEM CONFIG"));
}

}  // namespace
}  // namespace mirt
