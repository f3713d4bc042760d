/*
 * Exercises the store that remembers which parts of a script were read. GetMarks finds or creates
 * a record and returns its array of marks, which the caller changes in place. Write saves the
 * records to Already.dat, and Read or Merge brings them back from a file or from bytes. The tests
 * pin down the file layout byte by byte, the handling of damaged input, writing while another
 * thread adds records, and what happens when saving fails.
 */
#include "shell/already_data.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/in_game_folder.h"
#include "shell/byte_io.h"

namespace mirt {
namespace {

TEST(AlreadyData, MarksAreKeyedByNameIgnoringCaseAndSize) {
    platform::ScriptedPrompts prompts;
    AlreadyData store(prompts);
    ReadMark* a = store.GetMarks("start.mts", 10);
    EXPECT_EQ(store.GetMarks("START.MTS", 10), a);
    ReadMark* b = store.GetMarks("start.mts", 12);  // recompiled with another code count
    EXPECT_NE(b, a);
    EXPECT_EQ(store.RecordCount(), 2u);
    // The pointer is used after a second record was added, so adding records must not move
    // existing marks.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], 0);
}

TEST(AlreadyData, RoundTrip) {
    test::InGameFolder folder;
    platform::ScriptedPrompts prompts;
    {
        AlreadyData store(prompts);
        EXPECT_TRUE(store.Write());  // empty: no file
        EXPECT_FALSE(folder.game.Exists("Already.dat"));
        store.GetMarks("a.mts", 3)[1] = 1;
        store.GetMarks("b.mts.SELECT:0", 2)[0] = 1;
        store.GetMarks("", 4);       // records without a name or size are not written
        store.GetMarks("zero", 0);
        ASSERT_TRUE(store.Write());
    }
    const std::vector<uint8_t> b = *folder.game.Read("Already.dat");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 12), std::string("MTALREADY01\0", 12));
    // The header is 20 bytes: 12 of signature, the record count at 12 and the index offset at 16.
    EXPECT_EQ(ReadU32(b, 12), 2u);
    EXPECT_EQ(b[20], 'a');  // the first name follows the header
    const uint32_t index = ReadU32(b, 16);
    // An index entry holds name offset, name size, marks size and marks offset. The name starts at
    // 20 and takes 7 bytes, so the marks start at 27.
    EXPECT_EQ(ReadU32(b, index), 20u);
    EXPECT_EQ(ReadU32(b, index + 4), 7u);  // "a.mts" + 2
    EXPECT_EQ(ReadU32(b, index + 8), 3u);
    EXPECT_EQ(ReadU32(b, index + 12), 27u);

    AlreadyData next(prompts);
    ASSERT_TRUE(next.Read());
    EXPECT_EQ(next.GetMarks("A.MTS", 3)[1].load(), 1);
    EXPECT_EQ(next.GetMarks("b.mts.SELECT:0", 2)[0].load(), 1);
    // Still 2: the lookups above found the loaded records instead of creating new ones.
    EXPECT_EQ(next.RecordCount(), 2u);
    EXPECT_TRUE(next.Read());  // the store already holds records: nothing more is read
}

TEST(AlreadyData, ForeignShortAndDamagedFiles) {
    platform::ScriptedPrompts prompts;
    AlreadyData source(prompts);
    source.GetMarks("s.mts", 4)[3] = 1;
    std::vector<uint8_t> bytes = source.Serialize();

    AlreadyData store(prompts);
    // 19 bytes is one short of the header.
    EXPECT_FALSE(store.Merge(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 19)));
    std::vector<uint8_t> foreign = bytes;
    foreign[3] = 'X';
    EXPECT_FALSE(store.Merge(foreign));
    std::vector<uint8_t> twelfth = bytes;
    twelfth[11] = '!';  // only the 11 characters are compared
    EXPECT_TRUE(store.Merge(twelfth));
    EXPECT_EQ(store.GetMarks("s.mts", 4)[3].load(), 1);

    // Entries that point outside the file are skipped.
    AlreadyData other(prompts);
    std::vector<uint8_t> damaged = bytes;
    const uint32_t index = ReadU32(damaged, 16);
    // Stored low byte first, the size 4 becomes 0x7F0000FF, far beyond the end of the file. Merge
    // still succeeds and only drops the record.
    damaged[index + 8] = 0xFF;  // marks size
    damaged[index + 11] = 0x7F;
    EXPECT_TRUE(other.Merge(damaged));
    EXPECT_EQ(other.RecordCount(), 0u);
    damaged.resize(index + 8);  // a cut index
    EXPECT_TRUE(other.Merge(damaged));
    EXPECT_EQ(other.RecordCount(), 0u);
}

TEST(AlreadyData, AppendWhileWriting) {
    test::InGameFolder folder;
    platform::ScriptedPrompts prompts;
    AlreadyData store(prompts);
    store.GetMarks("first", 8);
    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int i = 0; i < 2000; ++i) store.GetMarks("script" + std::to_string(i), 16)[i % 16] = 1;
        done = true;
    });
    int writes = 0;
    // The second condition forces at least one write even if the thread finishes first.
    while (!done || writes == 0) {
        ASSERT_TRUE(store.Write());
        ++writes;
    }
    script.join();
    // Writes made during the loop may miss late records, so one more follows the join. It must
    // hold "first" and the 2000 script records.
    ASSERT_TRUE(store.Write());
    AlreadyData next(prompts);
    ASSERT_TRUE(next.Read());
    EXPECT_EQ(next.RecordCount(), 2001u);
}

TEST(AlreadyData, FailedWriteKeepsThePreviousFile) {
    test::InGameFolder folder;
    platform::ScriptedPrompts prompts;
    AlreadyData store(prompts);
    store.SetRetry({2, 1});
    store.GetMarks("a", 1)[0] = 1;
    ASSERT_TRUE(store.Write());
    const auto before = folder.game.Read("Already.dat");
    store.GetMarks("b", 1);
    store.SetFileWriter([](const std::string&, const std::vector<uint8_t>&) { return false; });
    // The answer has to be queued before Write, which asks through a message box when saving
    // fails.
    prompts.QueueAnswer(platform::kAnswerCancel);
    EXPECT_FALSE(store.Write());
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(folder.game.Read("Already.dat"), before);
    // After this call a failing Write still returns false but opens no further box, so the count
    // stays at 1.
    store.Configure(true, "");
    EXPECT_FALSE(store.Write());
    EXPECT_EQ(prompts.Boxes().size(), 1u);
}

}  // namespace
}  // namespace mirt
