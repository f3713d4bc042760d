/*
 * Checks how FileSearch finds a name, using small archives built in a temporary game folder that
 * is the current folder. Find looks in the archives of that folder and, once a volume text is set,
 * in those on drives whose volume name contains it; FindOrReadFile can also fall back to a plain
 * file. The damaged archives show that sizes and offsets stored in a file must be checked before
 * they are used. Most lookups pass through one helper that also checks the form of the returned
 * buffer.
 */
#include "shell/file_search.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shell/archive_builder.h"
#include "shell/in_game_folder.h"

namespace mirt {
namespace {

using test::ArchiveEntrySpec;
using test::BuildArchive;

std::string Found(FileSearch& search, const std::string& name) {
    std::vector<uint8_t> data;
    size_t size = 12345;
    if (!search.Find(name, data, size)) return "<none>";
    EXPECT_EQ(data.size(), size + 1);
    EXPECT_EQ(data.back(), 0);  // one zero byte after the data
    return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(FileSearch, NamesIgnoreCaseAndTheFirstArchiveWins) {
    test::InGameFolder folder;
    // One archive holds dup.txt twice in different letter case, and the entry stored first has to
    // win. The sky picture is in both archives, where RP01 comes before RP02.
    folder.game.Write("RP01.dat", BuildArchive({{"bg\\Sky.png", "first"}, {"dup.txt", "one"}, {"DUP.TXT", "two"}}));
    folder.game.Write("rp02.DAT", BuildArchive({{"bg\\sky.png", "second"}, {"only2.txt", "2"}}));
    FileSearch search;
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"BG\\SKY.PNG", "first"}, {"dup.txt", "one"}, {"Only2.txt", "2"}, {"missing.txt", "<none>"}, {"", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Found(search, c.name), c.expected) << c.name;
}

TEST(FileSearch, EmptyEntryAndEmptyName) {
    test::InGameFolder folder;
    folder.game.Write("RP01.dat", BuildArchive({{"empty.txt", ""}, {"", "nameless"}}));
    FileSearch search;
    // An entry without data is a hit of size 0 whose buffer holds just the closing zero byte. It
    // must not be taken for a miss.
    EXPECT_EQ(Found(search, "empty.txt"), "");
    std::vector<uint8_t> data;
    size_t size = 0;
    // Both this view and "" have length 0; they differ in their data pointer, which is null here.
    // A test of the length alone could not tell them apart.
    EXPECT_FALSE(search.Find(std::string_view(), data, size));  // a null name finds nothing
    EXPECT_TRUE(data.empty());
    ASSERT_TRUE(search.Find("", data, size));  // an empty name is compared like any other
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size)), "nameless");
}

TEST(FileSearch, DamagedEntriesAreNotFound) {
    test::InGameFolder folder;
    ArchiveEntrySpec oversized{"big.bin", "abc"};
    oversized.data_size = 0x7FFFFFF0;
    ArchiveEntrySpec past_end{"past.bin", "abc"};
    past_end.data_offset = 0xFFFFFFF0;
    // In 32 bits 0xFFFFFFF0 + 0x20 gives 0x10, an end that seems to lie inside the file, so the
    // bounds check must not add the two in 32 bits.
    past_end.data_size = 0x20;  // offset + size wraps in 32 bits
    ArchiveEntrySpec long_name{"name.bin", "abc"};
    long_name.name_length = 0x7FFFFFFF;
    ArchiveEntrySpec cut_name{"cutXXXX", "ok"};
    cut_name.name_length = 3;  // no zero within the stored length
    folder.game.Write("RP01.dat", BuildArchive({oversized, past_end, long_name, cut_name, {"good.bin", "fine"}}));
    FileSearch search;
    EXPECT_EQ(Found(search, "big.bin"), "<none>");
    EXPECT_EQ(Found(search, "past.bin"), "<none>");
    EXPECT_EQ(Found(search, "name.bin"), "<none>");
    // The stored length of 3 decides the name: "cutXXXX" is known as "cut".
    EXPECT_EQ(Found(search, "cut"), "ok");
    // Damaged entries are passed over one by one, so the intact entry after them is still found.
    EXPECT_EQ(Found(search, "good.bin"), "fine");
}

TEST(FileSearch, TruncatedArchiveReadsNothingPastItsEnd) {
    test::InGameFolder folder;
    std::vector<uint8_t> bytes = BuildArchive({{"a.txt", "aaaa"}});
    folder.game.Write("RP01.dat", bytes);
    FileSearch search;
    // This lookup makes the search read the index, which the next step relies on.
    EXPECT_EQ(Found(search, "a.txt"), "aaaa");
    // The file shrinks after its index was read: the entry now ends past the end.
    bytes.resize(30);
    folder.game.Write("RP01.dat", bytes);
    EXPECT_EQ(Found(search, "a.txt"), "<none>");

    // An index that lies past the end gives no entries.
    std::vector<uint8_t> cut = BuildArchive({{"b.txt", "bbbb"}});
    cut.resize(cut.size() - 5);
    folder.game.Write("RP02.dat", cut);
    EXPECT_EQ(Found(search, "b.txt"), "<none>");
}

TEST(FileSearch, FallsBackToThePlainFile) {
    test::InGameFolder folder;
    folder.game.Write("Default.INI", "WindowSize=800,600");
    FileSearch search;
    std::vector<uint8_t> data;
    size_t size = 0;
    ASSERT_TRUE(search.FindOrReadFile("default.ini", data, size));
    // The text is 18 characters long, and the buffer has one more byte for the closing zero.
    EXPECT_EQ(size, 18u);
    EXPECT_EQ(data.size(), 19u);
}

TEST(FileSearch, VolumePassReadsArchivesOfMatchingVolumes) {
    test::InGameFolder folder;
    test::TempGame other_volume, disc;
    other_volume.Write("RP01.dat", BuildArchive({{"movie.mpg", "wrong"}}));
    disc.Write("RP01.dat", BuildArchive({{"movie.mpg", "disc"}}));
    FileSearch search;
    // Two temporary folders play the part of optical drives, so the result does not depend on the
    // drives of the machine. The lambda refers to them by reference, and they are declared before
    // the search so that they outlive it.
    search.SetDriveLister([&] {
        return std::vector<platform::Drive>{
            {other_volume.path().string() + "/", platform::DriveType::kOptical, "OTHER"},
            {disc.path().string() + "/", platform::DriveType::kOptical, "MyGame_Disc1"},
        };
    });
    EXPECT_EQ(Found(search, "movie.mpg"), "<none>");  // no volume text configured
    search.SetVolumeName(std::string("mygame"));
    // The text "mygame" occurs in "MyGame_Disc1" when letter case is ignored, but not in "OTHER".
    // The other volume is listed first with the same entry, so "disc" proves that it was skipped.
    EXPECT_EQ(Found(search, "MOVIE.MPG"), "disc");
    search.SetVolumeName(std::string("nothing"));
    // A new volume text takes effect at once, although the disc's archive has just served a hit.
    EXPECT_EQ(Found(search, "movie.mpg"), "<none>");
}

TEST(ContainsIgnoreCaseDbcs, StepsOverDoubleByteCharacters) {
    EXPECT_TRUE(ContainsIgnoreCaseDbcs("GAME (D:)", "game"));
    EXPECT_TRUE(ContainsIgnoreCaseDbcs("abc", ""));
    EXPECT_FALSE(ContainsIgnoreCaseDbcs("\x83" "A", "A"));  // "A" is the trail byte here
    EXPECT_FALSE(ContainsIgnoreCaseDbcs("ab", "abc"));
}

}  // namespace
}  // namespace mirt
