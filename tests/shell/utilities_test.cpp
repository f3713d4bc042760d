#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "shell/in_game_folder.h"
#include "platform/crt.h"
#include "shell/command_line.h"
#include "shell/dbcs_text.h"
#include "shell/directories.h"
#include "shell/random_range.h"
#include "support/reference_rand.h"

namespace mirt {
namespace {

TEST(CommandLineToken, QuotedTokenCountsAsOneWithoutQuotes) {
    char out[260];
    int count = -1;
    EXPECT_EQ(GetCommandLineToken("-a \"b c\" d", 2, out, sizeof out, &count), 4);
    EXPECT_STREQ(out, "b c");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetCommandLineToken("  -SystemConfig", 1, out, sizeof out, &count), 14);
    EXPECT_STREQ(out, "-SystemConfig");
}

TEST(CommandLineToken, EdgeCases) {
    char out[8];
    int count = -1;
    EXPECT_EQ(GetCommandLineToken(nullptr, 1, out, sizeof out, &count), -1);
    EXPECT_EQ(GetCommandLineToken("    ", 1, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetCommandLineToken("abc def", 0, out, sizeof out, nullptr), 1);  // token 0 copies nothing
    EXPECT_STREQ(out, "");
    // A token longer than the buffer is cut, never written past it.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(GetCommandLineToken("abcdefghijkl", 1, out, 4, nullptr), 4);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], 'x');
    // A lone lead byte at the end stops at the terminating zero.
    EXPECT_EQ(GetCommandLineToken("a \x82", 2, out, sizeof out, &count), 2);
    EXPECT_EQ(count, 2);
    // A double-byte character whose trail byte is a backslash is copied whole.
    EXPECT_EQ(GetCommandLineToken("\x95\x5C", 1, out, sizeof out, nullptr), 3);
    EXPECT_STREQ(out, "\x95\x5C");
}

TEST(DelimitedField, Fields) {
    char out[16];
    EXPECT_EQ(GetDelimitedField("a,b", out, sizeof out, ',', 2), 0);
    EXPECT_EQ(GetDelimitedField("a,b", out, sizeof out, ',', 1), 2);
    EXPECT_STREQ(out, "b");
    EXPECT_EQ(GetDelimitedField("a,,b", out, sizeof out, ',', 1), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetDelimitedField(nullptr, out, sizeof out, ',', 0), 0);
    // A trail byte equal to the delimiter belongs to its character.
    EXPECT_EQ(GetDelimitedField("\x81\x2C" "x,y", out, sizeof out, ',', 0), 4);
    EXPECT_STREQ(out, "\x81\x2C" "x");
    // A lone lead byte at the end: the scan stops at the zero.
    EXPECT_EQ(GetDelimitedField("ab\x81", out, sizeof out, ',', 1), 0);
    EXPECT_EQ(GetDelimitedField("ab\x81", out, sizeof out, ',', 0), 4);
}

TEST(FindCharDbcs, SkipsTrailBytesAndStopsAtZero) {
    const char* text = "\x95\x5C" "a\\b";
    EXPECT_EQ(FindCharDbcs(text, '\\'), text + 3);
    EXPECT_EQ(FindCharDbcs("", 'a'), nullptr);
    EXPECT_EQ(FindCharDbcs("ab\x81", '\\'), nullptr);
}

TEST(RandomRange, DegenerateRangesReturnHighWithoutDrawing) {
    platform::Srand(7);
    const int before = platform::Rand();
    platform::Srand(7);
    EXPECT_EQ(RandomRange(5, 5), 5);
    EXPECT_EQ(RandomRange(7, 3), 3);
    EXPECT_EQ(platform::Rand(), before);
}

// The values drawn, pinned against a model of the generator: each value takes two draws,
// the first one the high half of r = high * 65536 + low (0 to 0x7FFF7FFF); a range of n
// values draws again while r is at least 0x7FFF7FFF - n and gives low + r mod n; a range
// as wide as the draws or wider takes the first r.
TEST(RandomRange, FollowsTheGeneratorsSequence) {
    platform::Srand(4321);
    test::ReferenceRand ref{4321};
    auto wide = [&ref] {
        const int64_t high = ref.Next();
        return high * 65536 + ref.Next();
    };
    struct Range { int32_t low, high; } const ranges[] = {
        {-3, 4}, {0, 1}, {10, 20}, {0, 0x3FFFFFFF}, {-2000000000, 2000000000}, {INT32_MIN, INT32_MAX}};
    for (int round = 0; round < 50; ++round) {
        for (const Range& range : ranges) {
            const int64_t n = static_cast<int64_t>(range.high) - range.low + 1;
            int64_t r = wide();
            if (n < 0x7FFF7FFF) {
                while (r >= 0x7FFF7FFF - n) r = wide();
            }
            ASSERT_EQ(RandomRange(range.low, range.high), static_cast<int32_t>(range.low + r % n))
                << range.low << ".." << range.high << " round " << round;
        }
    }
    EXPECT_EQ(platform::Rand(), ref.Next());  // no draw more, none less
}

TEST(RandomRange, StaysInRangeAndWideRangesTerminate) {
    platform::Srand(1);
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = RandomRange(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 4);
    }
    for (int i = 0; i < 100; ++i) (void)RandomRange(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 100; ++i) {
        const int32_t v = RandomRange(-2000000000, 2000000000);
        ASSERT_GE(v, -2000000000);
    }
}

TEST(Directories, CreateTreeOnShortRelativePath) {
    test::InGameFolder folder;
    EXPECT_FALSE(DirectoryExists("a\\"));
    EXPECT_TRUE(CreateDirectoryTree("a\\b\\c\\"));
    EXPECT_TRUE(folder.game.Exists("a/b/c"));
    EXPECT_TRUE(DirectoryExists("a\\b\\c\\"));
    EXPECT_TRUE(DirectoryExists("A\\B"));  // resolved without regard to case
    EXPECT_TRUE(CreateDirectoryTree("a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree("x"));
    EXPECT_TRUE(folder.game.Exists("x"));
}

TEST(Directories, FileExistsWithPattern) {
    test::InGameFolder folder;
    folder.game.Write("save/savedata.001", "x");
    EXPECT_TRUE(FileExists("save\\savedata.001"));
    EXPECT_TRUE(FileExists("SAVE\\savedata.*"));
    EXPECT_FALSE(FileExists("save\\*.002"));
    EXPECT_FALSE(FileExists("save"));  // a folder is not a file
    EXPECT_FALSE(DirectoryExists("save\\savedata.001"));
    platform::TimeStamp created, accessed, written;
    EXPECT_TRUE(GetFileTimes("save\\savedata.001", &created, &accessed, &written));
    EXPECT_GT(written.seconds, 0);
    EXPECT_FALSE(GetFileTimes("missing", &created, nullptr, nullptr));
    EXPECT_EQ(created.seconds, 0);
}

}  // namespace
}  // namespace mirt
