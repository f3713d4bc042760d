// The real program saves, changes its state, loads and records what it found into the
// global variables; the test reads System.dat and the slot files. And the program killed
// at random moments while it saves one slot over and over: the slot always loads and
// holds a value that was written.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "graphics/text/font_table.h"
#include "platform/ui.h"
#include "script/save/save_image.h"
#include "shell/byte_io.h"
#include "shell/system_config.h"
#include "shell/system_data.h"
#include "support/stored_globals.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

const char kSaveLoadScript[] =
    "Flag[1] = 11\n"
    "String[1] = \"before\"\n"
    "Index(\"chapter\")\n"
    "SaveDataSave(1, \"first save\")\n"
    "GlobalFlag[1] = GlobalFlag[1] + 1\n"
    "if (GlobalFlag[1] = 1) { Flag[1] = 22  String[1] = \"changed\"  SaveDataLoad(1) }\n"
    "GlobalFlag[2] = Flag[1]\n"
    "GlobalString[1] = String[1]\n"
    "GlobalFlag[3] = SaveDataCheck(1)\n"
    "SaveDataCopy(1, 2)\n"
    "SaveDataCommentChange(2, \"copied\")\n"
    "GlobalFlag[4] = SaveDataCheck(2)\n"
    "SaveDataDelete(2)\n"
    "GlobalFlag[5] = SaveDataCheck(2)\n"
    "GlobalFlag[6] = SystemDataWrite()\n"
    "ScriptExit(1)\n";

TEST(ScenarioSave, TheProgramSavesLoadsAndKeepsWhatItFound) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", std::string(kSaveLoadScript));
    game.Write(".savedata.001.tmp-Xy12Zw", std::string("what a killed save left"));
    const test::ScenarioResult result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "");

    const std::optional<std::vector<uint8_t>> system_dat = game.Read("System.dat");
    ASSERT_TRUE(system_dat.has_value());
    const test::StoredGlobals globals(*system_dat);
    EXPECT_EQ(globals.Flag(1), 2) << "the statements after the save ran again after the load";
    EXPECT_EQ(globals.Flag(2), 11) << "Flag[1] as it was saved";
    EXPECT_EQ(globals.String(1), "before");
    EXPECT_EQ(globals.Flag(3), 1);
    EXPECT_EQ(globals.Flag(4), 1);
    EXPECT_EQ(globals.Flag(5), 0);
    EXPECT_EQ(globals.Flag(6), 1) << "System.dat written on request";

    // The slot as the format lays it out, with its comment and index text.
    const std::optional<std::vector<uint8_t>> slot = game.Read("savedata.001");
    ASSERT_TRUE(slot.has_value());
    ASSERT_GT(slot->size(), 72u);
    EXPECT_EQ(std::string(slot->begin(), slot->begin() + 6), "Mirt  ");
    const std::optional<SaveImage> image = ParseSaveImage(*slot, SaveReadOptions{});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->comment, std::optional<std::string>("first save"));
    EXPECT_EQ(image->index_text, std::optional<std::string>("chapter"));
    EXPECT_GT(ReadU32(*slot, 52), 54u) << "a thumbnail BMP";
    EXPECT_FALSE(game.Exists("savedata.002"));
    EXPECT_FALSE(game.Exists("savedata.000")) << "slot 0 does not outlive the program";
    EXPECT_FALSE(game.Exists(".savedata.001.tmp-Xy12Zw")) << "the leftover of an interrupted save is gone";
}

// Saves slot 1 over and over, each time with the next value of a counter.
const char kSaveLoopScript[] =
    "again\n"
    "Flag[1] = Flag[1] + 1\n"
    "String[1] = \"value \" + NumberToString(Flag[1])\n"
    "SaveDataSave(1, String[1])\n"
    "ScriptJump(again)\n";

TEST(ScenarioSave, AKilledSaveNeverLeavesABrokenSlot) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", std::string(kSaveLoopScript));
    const std::filesystem::path slot_path = game.path() / "savedata.001";
    std::mt19937 random(20240305);
    int killed_while_saving = 0;
    int previous_counter = 0;
    constexpr int kTrials = 100;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto delay = std::chrono::milliseconds(random() % 400);
        std::chrono::steady_clock::time_point first_seen{};
        test::ScenarioOptions options;
        options.time_limit = std::chrono::milliseconds(20000);
        options.send_signal = SIGKILL;
        options.signal_when = [&] {
            if (!std::filesystem::exists(slot_path)) return false;
            const auto now = std::chrono::steady_clock::now();
            if (first_seen == std::chrono::steady_clock::time_point{}) first_seen = now;
            return now - first_seen >= delay;
        };
        // Each trial starts from the slot the last one left.
        const test::ScenarioResult result = test::RunMirt(game.path(), options);
        ASSERT_FALSE(result.timed_out) << "trial " << trial;
        if (result.signal == SIGKILL) ++killed_while_saving;
        const std::optional<std::vector<uint8_t>> bytes = game.Read("savedata.001");
        ASSERT_TRUE(bytes.has_value()) << "trial " << trial;
        const std::optional<SaveImage> image = ParseSaveImage(*bytes, SaveReadOptions{});
        ASSERT_TRUE(image.has_value()) << "trial " << trial << ": the slot does not load";
        const std::vector<uint8_t>& flags = image->state.flag_bytes;
        ASSERT_GE(flags.size(), 8u);
        const int32_t counter = ReadI32(flags, 4);
        ASSERT_GE(counter, 1) << "trial " << trial;
        ASSERT_EQ(image->comment, std::optional<std::string>("value " + std::to_string(counter)))
            << "trial " << trial << ": the comment and the state belong to one save";
        previous_counter = counter;
        // A kill in the middle of a write may leave its temporary file; the next start
        // removes it, so they never pile up.
        std::vector<std::string> temporaries;
        for (const auto& entry : std::filesystem::directory_iterator(game.path()))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                temporaries.push_back(entry.path().filename().string());
        ASSERT_LE(temporaries.size(), 1u) << "trial " << trial << ": " << ::testing::PrintToString(temporaries);
    }
    EXPECT_GT(previous_counter, 0);
    EXPECT_EQ(killed_while_saving, kTrials);
}

}  // namespace
}  // namespace mirt
