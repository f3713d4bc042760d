#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"

namespace mirt {
namespace {

TEST(StartupCommandLine, SwitchIsFoundInAnyCaseAnywhere) {
    struct Case {
        const char* line;
        bool asks;
    };
    const Case cases[] = {
        {"mirt -systemconfig", true},
        {"mirt -SystemConfig /games/a", true},
        {"mirt /games/a -SYSTEMCONFIG", true},
        {"  mirt   -sYsTeMcOnFiG  ", true},
        {"mirt \"-systemconfig\"", true},         // quotes are not part of the token
        {"mirt -syst\"em\"config", true},         // quotes inside a token are dropped too
        {"mirt -systemconfig -systemconfig", true},
        {"mirt", false},
        {"mirt -systemconfig2", false},
        {"mirt \"-systemconfig x\"", false},      // one quoted token with a blank
        {"mirt systemconfig", false},
        {"", false},
        {"      ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineAsksSystemConfig(c.line), c.asks) << c.line;
    EXPECT_FALSE(CommandLineAsksSystemConfig(nullptr));
}

TEST(StartupCommandLine, OverlongTokenIsCutSafelyAndNeverMatches) {
    std::string line = "mirt " + std::string(5000, 'x') + " " + std::string(259, 'y');
    EXPECT_FALSE(CommandLineAsksSystemConfig(line.c_str()));
    // A switch after an over-long token is still seen.
    EXPECT_TRUE(CommandLineAsksSystemConfig((line + " -systemconfig").c_str()));
}

TEST(StartupCommandLine, ArgumentsBecomeOneTextThatTokenisesBack) {
    const std::vector<std::string> arguments{"/opt/mirt", "-systemconfig", "/home/me/My Game", ""};
    const std::string line = BuildCommandLineText(arguments);
    EXPECT_EQ(line, "/opt/mirt -systemconfig \"/home/me/My Game\" \"\"");
    EXPECT_TRUE(CommandLineAsksSystemConfig(line.c_str()));

    // A folder whose name holds a blank or quotes stays one token: never taken for the switch.
    EXPECT_FALSE(CommandLineAsksSystemConfig(BuildCommandLineText({"mirt", "a -systemconfig"}).c_str()));
    EXPECT_FALSE(CommandLineAsksSystemConfig(BuildCommandLineText({"mirt", "a\" -systemconfig"}).c_str()));
    EXPECT_EQ(BuildCommandLineText({"mirt", "a\"b", "\"-systemconfig\""}), "mirt ab -systemconfig");
}

TEST(StartupCommandLine, GameFolderIsTheFirstArgumentThatIsNotTheSwitch) {
    EXPECT_EQ(GameDirectoryArgument({"mirt"}), std::nullopt);
    EXPECT_EQ(GameDirectoryArgument({"mirt", "-SYSTEMCONFIG"}), std::nullopt);
    EXPECT_EQ(GameDirectoryArgument({"mirt", "-systemconfig", "game"}), "game");
    EXPECT_EQ(GameDirectoryArgument({"mirt", "game", "-systemconfig"}), "game");
    EXPECT_EQ(GameDirectoryArgument({"mirt", "My Game"}), "My Game");
}

}  // namespace
}  // namespace mirt
