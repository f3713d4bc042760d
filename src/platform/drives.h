#pragma once
// Drives: the mounted optical and removable file systems with their volume labels.
#include <string>
#include <string_view>
#include <vector>

namespace mirt::platform {

// The classic drive-type numbers.
enum class DriveType { kRemovable = 2, kOptical = 5 };

struct Drive {
    std::string root;        // mount point, host path ending in '/'
    DriveType type = DriveType::kOptical;
    std::string label_cp932; // volume label (from /dev/disk/by-label, else the mount
                             // point's last component), converted to CP932
};

// The drives mounted now: parses /proc/self/mounts and looks each device up in
// /sys/block (removable flag; sr*/cdrom devices and iso9660/udf file systems are optical).
std::vector<Drive> ListDrives();

// The same from given inputs, for tests: the text of a mounts file, the sysfs block
// folder ("/sys/block") and the by-label folder ("/dev/disk/by-label").
std::vector<Drive> ParseDrives(std::string_view mounts_text, const std::string& sys_block_dir,
                               const std::string& by_label_dir);

}  // namespace mirt::platform
