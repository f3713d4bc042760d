// System queries and bring-ups: OS version, display modes, drives, libraries,
// session notification.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "platform/library.h"
#include "platform/session.h"
#include "platform/system_info.h"
#include "support/temp_game.h"

namespace mirt::platform {
namespace {

TEST(SystemInfoTest, ModernOsAndAFallbackModeWithoutADisplay) {
    const OsVersion v = GetOsVersion();
    EXPECT_EQ(v.platform_id, 2u);
    EXPECT_GE(v.major, 5u);
    // Set before the modes are asked for, so that the answer is the fallback list and not the
    // machine's own display. The setting stays for the rest of the process.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const auto modes = DisplayModes();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes[0].width, 1920);
    EXPECT_EQ(modes[0].height, 1080);
    EXPECT_EQ(modes[0].bits_per_pixel, 32);
    EXPECT_EQ(DesktopMode().bits_per_pixel, 32);
}

TEST(DrivesTest, OpticalAndRemovableMountsWithLabels) {
    test::TempGame dirs;
    // The made-up block and label folders stand in for the system's own, so the result does not
    // depend on the drives of the machine.
    const std::string block = (dirs.path() / "block").string();
    const std::string labels = (dirs.path() / "by-label").string();
    dirs.Write("block/sda/removable", "0\n");
    dirs.Write("block/sdb/removable", "1\n");
    dirs.Write("block/sr0/removable", "1\n");
    std::filesystem::create_directories(labels);
    // Label links write a space as \x20, while the mount table below writes it as \040. The device
    // is named by the last part of the link's target.
    std::filesystem::create_symlink("../../sr0", labels + "/GAME\\x20DISC");
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sr0 /media/user/GAME\\040DISC iso9660 ro 0 0\n"
        "/dev/sdb1 /media/user/STICK vfat rw 0 0\n";
    // Two of the four lines remain: sda is marked 0 and proc is no block device. The mark for sdb1
    // is found under its whole disk, sdb.
    const auto drives = ParseDrives(mounts, block, labels);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].root, "/media/user/GAME DISC/");
    // sr0 is marked removable too, so the optical type has to take precedence.
    EXPECT_EQ(drives[0].type, DriveType::kOptical);
    EXPECT_EQ(drives[0].label_cp932, "GAME DISC");
    EXPECT_EQ(drives[1].root, "/media/user/STICK/");
    EXPECT_EQ(drives[1].type, DriveType::kRemovable);
    EXPECT_EQ(drives[1].label_cp932, "STICK");  // from the mount point
    ListDrives();  // the real system: must simply work
}

TEST(LibraryTest, OnlyAbsolutePathsAreLoaded) {
    // The usual library search would find this name, so a null result shows that a bare name is
    // refused.
    EXPECT_EQ(OpenLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(OpenLibrary("/no/such/Text2mts.so"), nullptr);
    EXPECT_EQ(FindLibrarySymbol(nullptr, kScriptPreConvertSymbol), nullptr);
    CloseLibrary(nullptr);
}

TEST(SessionTest, NoSessionServiceIsReported) {
    EXPECT_FALSE(RegisterSessionNotification(1));
    EXPECT_FALSE(UnregisterSessionNotification(1));
}

}  // namespace
}  // namespace mirt::platform
