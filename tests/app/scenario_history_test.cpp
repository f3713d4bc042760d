// The real program, headless, types pages, feeds and records them into the history, reads
// them back through StrIn, makes a round trip through a text-entry box, and leaves what it
// found in GlobalFlag and GlobalString, which the test reads from System.dat.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui.h"
#include "shell/stored_font.h"
#include "shell/system_config.h"
#include "shell/system_data.h"
#include "support/stored_globals.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

const std::string kNihon = "\x93\xfa\x96\x7b";  // 日本

TEST(ScenarioHistory, PagesAndATextBoxRoundTripEndInSystemDat) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts",
               "TextWindowSet(10, 0, 0, 400, 100)\n"
               "DefaultFontSet(0, \"IPAGothic\", 24, 400)\n"
               "StrOutNW(\"one\")\n"
               "PF()\n"
               "StrOutNW(\"two\")\n"
               "HistoryRecord(10)\n"
               "GlobalString[0] = StrIn(10)\n"
               "PF()\n"
               "GlobalString[1] = StrIn(10)\n"
               "TextWindowSet(11, 0, 200, 400, 300)\n"
               "StrOutNW(11, \"three\", 10, \"four\")\n"
               "HistoryRecord(11, 10)\n"
               "GlobalString[2] = StrIn(11) + StrIn(10)\n"
               "TextBoxSet(10, 400, 200, 24, 16777215)\n"
               "TextBoxStringSet(\"name\")\n"
               "GlobalString[3] = TextBoxStringGet()\n"
               "TextBoxStringSet(\"" + kNihon + "\")\n"
               "GlobalString[4] = TextBoxStringGet()\n"
               "TextBoxDelete()\n"
               "GlobalString[5] = TextBoxStringGet()\n"
               "GlobalFlag[0] = HistoryExitToNext(1)\n"
               "GlobalFlag[1] = AreaSetHistoryPageSize(3)\n"
               "HistoryReset()\n"
               "HistoryMode()\n"
               "GlobalFlag[2] = 1\n"
               "ScriptExit(1)\n");
    const test::ScenarioResult result = test::RunMirt(game.path());
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;

    const auto file = game.Read("System.dat");
    ASSERT_TRUE(file.has_value());
    const test::StoredGlobals globals(*file);
    EXPECT_EQ(globals.String(0), "two");
    EXPECT_EQ(globals.String(1), "");  // the page feed cleared it
    EXPECT_EQ(globals.String(2), "threefour");
    EXPECT_EQ(globals.String(3), "name");
    EXPECT_EQ(globals.String(4), kNihon);
    EXPECT_EQ(globals.String(5), "");
    EXPECT_EQ(globals.Flag(0), 1);
    EXPECT_EQ(globals.Flag(1), 3);
    EXPECT_EQ(globals.Flag(2), 1);  // an empty history opened no viewer
}

}  // namespace
}  // namespace mirt
