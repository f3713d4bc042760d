/*
 * Tests the file layer from names to contents: splitting CP932 game names and matching them to
 * UTF-8 names on disk, whole-file reads and writes, atomic replacement, wildcard search, the
 * current directory and the folder watcher. Most tests work in a temporary folder of their own.
 * Failures are checked through the return value and often through LastErrorCode, which is read
 * straight after the failing call, before another call can change it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/thread.h"
#include "support/temp_game.h"

namespace mirt::platform {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(GameNameTest, SplitsOnBothSeparatorsKeepsTrailByte5CAndRejectsEscapes) {
    EXPECT_EQ(SplitGameName("bg\\Sub/01.png"), (std::vector<std::string>{"bg", "Sub", "01.png"}));
    // Empty parts and "." are dropped.
    EXPECT_EQ(SplitGameName("a\\\\.\\b"), (std::vector<std::string>{"a", "b"}));
    // 0x95 0x5C is one CP932 character whose second byte equals the backslash, so a split byte by
    // byte would cut it in two.
    EXPECT_EQ(SplitGameName("\x95\x5C\\x.txt"), (std::vector<std::string>{"\x95\x5C", "x.txt"}));
    EXPECT_EQ(SplitGameName("ab\x82"), (std::vector<std::string>{"ab\x82"}));  // lone lead byte at the end
    // A lead byte before a separator is a lone byte: the separator still separates.
    EXPECT_EQ(SplitGameName("a\x82/b"), (std::vector<std::string>{"a\x82", "b"}));
    // The slash after the lone lead byte counts as a separator, so the ".." parts behind it are
    // seen and refused.
    EXPECT_FALSE(SplitGameName("x\x82/../../etc").has_value());
    // ".." is refused even where the path would stay inside, as in a/../b. So are absolute names,
    // drive letters, and names that leave no part at all.
    for (const char* bad : {"", "..", "..\\x", "a\\..\\..\\x", "a/../b", "\\abs", "/abs", "C:\\x", "c:x", "."}) {
        EXPECT_FALSE(SplitGameName(bad).has_value()) << bad;
    }
}

TEST(GameNameTest, ResolvesCaseInsensitivelyInsideTheRoot) {
    test::TempGame game;
    game.Write("BG/Title.PNG", "png");
    game.Write("\xE8\xA1\xA8/a.txt", "x");  // the folder "表" on disk, in UTF-8
    const std::string root = game.path().string();

    // The result carries the spelling found on disk, not the one asked for.
    const auto found = ResolveExisting(root, "bg\\title.png");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, root + "/BG/Title.PNG");
    EXPECT_EQ(ReadWholeFile(*found), Bytes("png"));

    // The name comes in as CP932 and the folder is stored as UTF-8, so it has to be converted
    // before it can match; the ASCII part still ignores case.
    const auto kanji = ResolveExisting(root, "\x95\x5C\\A.TXT");
    ASSERT_TRUE(kanji.has_value());
    EXPECT_EQ(*kanji, root + "/\xE8\xA1\xA8/a.txt");

    EXPECT_FALSE(ResolveExisting(root, "bg\\missing.png"));
    // Both names lead to a file that exists, but are refused for their form: one climbs out and
    // comes back, the other is absolute.
    EXPECT_FALSE(ResolveExisting(root, "..\\" + game.path().filename().string() + "\\BG\\Title.PNG"));
    EXPECT_FALSE(ResolveExisting(root, root + "/BG/Title.PNG"));

    // For writing: existing folders matched, the new name kept as given.
    const auto target = ResolveForWrite(root, "bg\\New.dat");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, root + "/BG/New.dat");
    // An existing file is matched too, so that saving under another case reuses it instead of
    // making a second file beside it. A missing folder is not created but fails.
    EXPECT_EQ(ResolveForWrite(root, "bg\\TITLE.png"), root + "/BG/Title.PNG");
    EXPECT_FALSE(ResolveForWrite(root, "nofolder\\x.dat"));
}

TEST(FilesTest, WriteReadCopyDeleteAndFolders) {
    test::TempGame game;
    const std::string root = game.path().string();
    const std::string file = root + "/a.dat";
    ASSERT_TRUE(WriteWholeFile(file, Bytes("hello")));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_EQ(FileSize(file), 5u);
    const auto zero = ReadWholeFileZeroTerminated(file);
    ASSERT_TRUE(zero.has_value());
    // Length 6 takes in the literal's closing zero: five letters and the terminator.
    EXPECT_EQ(*zero, Bytes(std::string("hello", 6)));

    // With `true` the copy refuses a target that exists: the first call makes b.dat, the second
    // finds it there.
    ASSERT_TRUE(CopyFile(file, root + "/b.dat", true));
    EXPECT_FALSE(CopyFile(file, root + "/b.dat", true));
    EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(EEXIST));
    EXPECT_EQ(ReadWholeFile(root + "/b.dat"), Bytes("hello"));

    EXPECT_TRUE(DeleteFile(root + "/b.dat"));
    EXPECT_FALSE(DeleteFile(root + "/b.dat"));
    EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(LastErrorText().empty());
    EXPECT_FALSE(ReadWholeFile(root + "/b.dat").has_value());

    ASSERT_TRUE(CreateDirectoryTree(root + "/x/y/z/"));
    EXPECT_TRUE(DirectoryExists(root + "/x/y/z/"));
    EXPECT_TRUE(DirectoryExists(root + "/x/y"));
    // A folder can be neither deleted nor read as a file, though its path exists.
    EXPECT_FALSE(DeleteFile(root + "/x"));
    EXPECT_FALSE(ReadWholeFile(root + "/x").has_value());

    // A file larger than a read chunk comes back whole; one whose size says nothing
    // (the kernel's files give 0) is read to its end all the same.
    std::string big(200000, 'm');
    // Changing letters at every seventh byte make a chunk that is lost, repeated or out of place
    // show up in the comparison.
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteWholeFile(root + "/big.dat", Bytes(big)));
    EXPECT_EQ(ReadWholeFile(root + "/big.dat"), Bytes(big));
    const auto status = ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);

    TimeStamp write;
    ASSERT_TRUE(GetFileTimes(file, nullptr, &write));
    EXPECT_GT(write.seconds, 0);
    EXPECT_FALSE(LastWriteTime(root + "/none").has_value());

    // On Linux, writes to /dev/full fail with ENOSPC, which tests a full disk without filling one.
    EXPECT_FALSE(WriteWholeFile("/dev/full", Bytes("x")));
    EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOSPC));
}

TEST(FilesTest, AtomicReplaceKeepsTheOldFileWhenTheWriteFails) {
    test::TempGame game;
    const std::string file = game.path().string() + "/System.dat";
    ASSERT_TRUE(ReplaceFileAtomically(file, Bytes("old contents")));
    ASSERT_TRUE(ReplaceFileAtomically(file, Bytes("new contents")));
    EXPECT_EQ(ReadWholeFile(file), Bytes("new contents"));

    // A child process whose file size limit makes the write fail part-way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default, passing the size limit kills the process with this signal; ignored, it lets
        // the write return an error that the function can handle.
        signal(SIGXFSZ, SIG_IGN);
        // 16 of the 4096 bytes fit. The limit holds for the whole process and can't normally be
        // raised again, hence the child.
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<uint8_t> big(4096, 'x');
        // Status 0 means that the replacement failed, as it should here. _exit skips the exit
        // handlers and the buffered output copied from the parent.
        _exit(ReplaceFileAtomically(file, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    EXPECT_EQ(ReadWholeFile(file), Bytes("new contents"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(game.path())) ++entries;
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";

    EXPECT_FALSE(ReplaceFileAtomically(game.path().string() + "/no/such/folder.dat", Bytes("x")));
}

TEST(FilesTest, WildcardSearchIsCaseInsensitive) {
    EXPECT_TRUE(WildcardMatch("*.DAT", "savedata.001.dat"));
    EXPECT_TRUE(WildcardMatch("savedata.???", "SAVEDATA.012"));
    // Each "?" takes exactly one character, so a fourth digit is left over.
    EXPECT_FALSE(WildcardMatch("savedata.???", "savedata.0123"));
    // "*.*" also matches a name without a dot.
    EXPECT_TRUE(WildcardMatch("*.*", "noext"));
    EXPECT_TRUE(WildcardMatch("a*b*c", "aXXbYYc"));
    EXPECT_FALSE(WildcardMatch("a*b*c", "aXXbYY"));
    EXPECT_TRUE(WildcardMatch("?", "\x95\x5C"));  // one double-byte character
    // The second bytes look like "a" and "A", but they are halves of double-byte characters, and
    // case is not folded there.
    EXPECT_FALSE(WildcardMatch("\x82\x61", "\x82\x41"));

    test::TempGame game;
    game.Write("SaveData.001", "1");
    game.Write("savedata.002", "2");
    game.Write("other.txt", "3");
    std::filesystem::create_directory(game.path() / "savedata.dir");
    const auto found = FindFiles(game.path().string(), "savedata.*");
    // The search returns folders along with files, and the checks by index rely on its order.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name_cp932, "SaveData.001");
    EXPECT_EQ(found[1].name_cp932, "savedata.002");
    EXPECT_TRUE(found[2].is_directory);
    // FileExists takes wildcards as well, but a match that is a folder does not count.
    EXPECT_TRUE(FileExists(game.path().string() + "/SAVEDATA.00?"));
    EXPECT_FALSE(FileExists(game.path().string() + "/*.dir"));
}

TEST(FilesTest, CurrentDirectoryAndGameFiles) {
    test::TempGame game;
    game.Write("Start.mts", "x");
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    const std::string before = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(game.path().string()));
    // The system reports the directory with symbolic links resolved, so the expected path is
    // resolved too.
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()), std::filesystem::canonical(game.path()));
    EXPECT_TRUE(ResolveGameFile("START.MTS").has_value());
    EXPECT_TRUE(ResolveGameFileForWrite("System.dat").has_value());
    ASSERT_TRUE(SetCurrentDirectory(before));
}

TEST(FolderWatcherTest, ReportsChangesAndStopsOnRequest) {
    test::TempGame game;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Open(game.path().string()));
    EXPECT_EQ(watcher.Wait(10), FolderWatcher::Result::kTimeout);
    game.Write("savedata.001", "x");
    // The change was made before this call, so the watch must collect changes from Open on, not
    // just during a wait.
    EXPECT_EQ(watcher.Wait(5000), FolderWatcher::Result::kChanged);

    Thread stopper;
    ASSERT_TRUE(stopper.Start([&] {
        // The pause lets the main thread enter its endless wait first. The order isn't critical,
        // since a stop requested early stays pending until ClearStop.
        SleepMs(20);
        watcher.RequestStop();
        return 0u;
    }));
    EXPECT_EQ(watcher.Wait(kWaitInfinite), FolderWatcher::Result::kStopped);
    EXPECT_EQ(stopper.Join(5000), kWaitSignalled);
    EXPECT_EQ(watcher.Wait(0), FolderWatcher::Result::kStopped);  // stays pending
    watcher.ClearStop();
    // A timeout here shows that neither the stop nor an earlier change is still waiting to be
    // reported.
    EXPECT_EQ(watcher.Wait(10), FolderWatcher::Result::kTimeout);
}

}  // namespace
}  // namespace mirt::platform
