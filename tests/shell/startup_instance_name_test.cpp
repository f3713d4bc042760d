/*
 * Checks the name that identifies a running instance: an optional global prefix, a fixed word and
 * the game's folder, with the folder's backslashes changed. A version rule decides about the
 * prefix, and a length limit cuts the folder part from its front. The first tests pass plain
 * values, while the last one changes the current folder of the process and has to put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/instance_name.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

struct NameCase {
    const char* label;
    bool global_prefix;
    std::string directory;
    std::string expected;
};

// Windows object names reserve the backslash for the namespace prefix, so those in the folder
// become underscores while the one in "Global\" stays.
TEST(StartupInstanceName, BuildsPrefixAndTurnsBackslashesIntoUnderscores) {
    const NameCase cases[] = {
        {"nt5 prefix", true, "C:\\Games\\Sample", "Global\\MirtSystemRunning-C:_Games_Sample"},
        {"old system, no prefix", false, "C:\\Games", "MirtSystemRunning-C:_Games"},
        {"posix path kept", true, "/home/player/game", "Global\\MirtSystemRunning-/home/player/game"},
        // 0x95 0x5C is one double-byte character: its 0x5C trail byte stays.
        {"trail byte 0x5C kept", true, "C:\\\x95\x5C\\x", "Global\\MirtSystemRunning-C:_\x95\x5C_x"},
        // A lone lead byte at the end takes nothing with it.
        {"lead byte at the end", false, "a\\\x95", "MirtSystemRunning-a_\x95"},
        {"empty directory", false, "", "MirtSystemRunning-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildInstanceName(c.global_prefix, c.directory), c.expected) << c.label;
    }
}

TEST(StartupInstanceName, LongDirectoryKeepsItsTailAndGivesExactly260Bytes) {
    const std::string prefix = "Global\\MirtSystemRunning-";
    // Just below the limit: the whole directory stays.
    std::string fits(259 - prefix.size(), 'a');
    EXPECT_EQ(BuildInstanceName(true, fits), prefix + fits);

    // Reaching the limit and beyond: the tail, 260 bytes in all.
    for (size_t extra : {0u, 1u, 300u}) {
        // With extra 0 the folder has 5 + 235 + 5 = 245 bytes, 10 more than fit after the prefix.
        // The cut therefore falls on "\head", and the end of the path, which tells neighbouring
        // folders apart, survives.
        std::string directory = "\\head" + std::string(260 - prefix.size() + extra, 'x') + "\\tail";
        std::string name = BuildInstanceName(true, directory);
        ASSERT_EQ(name.size(), kInstanceNameMaxLength) << extra;
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        EXPECT_EQ(name.substr(name.size() - 5), "_tail");
    }

    std::string no_prefix_dir(400, 'd');
    EXPECT_EQ(BuildInstanceName(false, no_prefix_dir).size(), kInstanceNameMaxLength);
}

TEST(StartupInstanceName, VersionRuleForTheGlobalPrefix) {
    EXPECT_FALSE(UsesGlobalNamespace(0, 10));
    EXPECT_FALSE(UsesGlobalNamespace(1, 4));
    EXPECT_FALSE(UsesGlobalNamespace(2, 4));
    EXPECT_TRUE(UsesGlobalNamespace(2, 5));
    EXPECT_TRUE(UsesGlobalNamespace(2, 10));
    // The first number is compared before the second: 3 passes even with 0, while 0 fails even
    // with 10. The 5 matters just when the first number is 2.
    EXPECT_TRUE(UsesGlobalNamespace(3, 0));
}

TEST(StartupInstanceName, FoldersWhoseNamesCodePage932CannotHoldStayApart) {
    test::TempGame root;
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::create_directory(root / "\xF0\x9F\x8E\xAE");  // two characters without a CP932 form
    std::filesystem::create_directory(root / "\xF0\x9F\x8E\xB2");
    std::filesystem::current_path(root / "\xF0\x9F\x8E\xAE");
    const std::string first = CurrentInstanceName();
    std::filesystem::current_path(root / "\xF0\x9F\x8E\xB2");
    const std::string second = CurrentInstanceName();
    // Goes back before the checks, so that a failed one does not leave later tests in a folder
    // that is about to be removed.
    std::filesystem::current_path(old_dir);
    // If both characters were replaced by the same substitute, the two folders would share one
    // name and a game in one would appear to be running in the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("Global\\MirtSystemRunning-/", 0), 0u) << first;
}

}  // namespace
}  // namespace mirt
