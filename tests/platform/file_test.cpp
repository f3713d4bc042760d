/*
 * Runs File against real files in a temporary folder: access at given offsets, changes of size,
 * failed opens with their error codes, and exclusive opens competing within one process. Contents
 * are read back by path with ReadWholeFile, apart from the File object under test.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files.h"
#include "support/temp_game.h"

namespace mirt::platform {
namespace {

TEST(FileTest, PositionedReadsAndWritesChangeAFileInPlace) {
    test::TempGame game;
    const std::string path = game.Write("savedata.001", "0123456789").string();
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::kReadWrite));
    ASSERT_TRUE(file.WriteAt(2, "ab", 2));
    char four[4];
    ASSERT_TRUE(file.ReadAt(1, four, 4));
    EXPECT_EQ(std::string(four, 4), "1ab4");
    // Only bytes 8 and 9 are left of the ten, and a read that can't fill the whole request fails.
    EXPECT_FALSE(file.ReadAt(8, four, 4));  // past the end
    // Writing at 12 skips bytes 10 and 11 and still succeeds, growing the file to 13.
    ASSERT_TRUE(file.WriteAt(12, "z", 1));
    EXPECT_EQ(file.Size(), 13u);
    ASSERT_TRUE(file.Truncate(4));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'0', '1', 'a', 'b'}));

    EXPECT_FALSE(file.Open(game.path().string() + "/none", File::Mode::kRead));
    EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(file.Open(game.path().string(), File::Mode::kRead));  // a folder
}

TEST(FileTest, ExclusiveOpenersExcludeEachOtherAndRefusalKeepsTheData) {
    test::TempGame game;
    const std::string path = game.Write("savedata.002", "keep").string();
    File first;
    ASSERT_TRUE(first.Open(path, File::Mode::kReadWrite, true));
    File second;
    // kCreate empties a file it opens, so the refusal has to come before the truncation; the
    // contents are checked below for that reason.
    EXPECT_FALSE(second.Open(path, File::Mode::kCreate, true));
    EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(EWOULDBLOCK));
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(second.Open(path, File::Mode::kRead));  // a plain opener is not refused
    first.Close();
    EXPECT_TRUE(second.Open(path, File::Mode::kCreate, true));
    EXPECT_EQ(second.Size(), 0u);
}

}  // namespace
}  // namespace mirt::platform
