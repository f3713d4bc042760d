/*
 * Finds mounted optical and removable volumes by combining a mounts table with what sysfs says
 * about each device. ParseDrives takes a line through splitting, unescaping, reduction to the
 * whole-disk name, the filter and the label lookup. ListDrives feeds it the running system's table
 * and folders.
 */
#include "platform/drives.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace mirt::platform {

namespace {

// Undoes the octal escapes of /proc/self/mounts ("\040" for a space) and the hex
// escapes of udev's by-label names ("\x20").
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The first octal digit stops at 3 so the value fits a byte. "\040" gives 0 * 64 + 4 * 8 +
        // 0 = 32, a space. An escape cut short by the end of the string is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out.push_back(static_cast<char>(std::strtol(std::string(s.substr(i + 2, 2)).c_str(), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A file that cannot be opened gives "", so a device without a removable flag counts as fixed.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "/dev/sr0" -> "sr0"; "/dev/sdb1" -> "sdb" (the whole disk that holds the partition).
std::string BlockDeviceOf(const std::string& device, const std::string& sys_block_dir) {
    const size_t slash = device.find_last_of('/');
    std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    // Digits are dropped only while sysfs has no folder of that name, so "sr0" stays whole and
    // "sdb12" shrinks through "sdb1" to "sdb".
    while (!name.empty() && access((sys_block_dir + "/" + name).c_str(), F_OK) != 0 &&
           std::isdigit(static_cast<unsigned char>(name.back()))) {
        name.pop_back();
        // The 'p' is a partition separator only after a digit: "sdp1" becomes "sdp" and keeps its
        // letter.
        if (!name.empty() && name.back() == 'p' && name.size() > 1 &&
            std::isdigit(static_cast<unsigned char>(name[name.size() - 2]))) {
            name.pop_back();  // nvme0n1p1 -> nvme0n1
        }
    }
    return name;
}

// The label whose by-label link points at device ("../../sr0" for "/dev/sr0"), or "".
std::string LabelOf(const std::string& device, const std::string& by_label_dir) {
    DIR* dir = opendir(by_label_dir.c_str());
    if (dir == nullptr) return "";
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // taken. The comparison with the link target below relies on the same wrap.
    const std::string device_name = device.substr(device.find_last_of('/') + 1);
    std::string label;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        char target[4096];
        // readlink adds no terminating zero, so one byte of the buffer is held back for it.
        // Entries that are not links fail here and are skipped.
        const ssize_t n = readlink((by_label_dir + "/" + name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const std::string target_path = target;
        if (target_path.substr(target_path.find_last_of('/') + 1) == device_name) {
            label = Unescape(name);
            break;
        }
    }
    closedir(dir);
    return label;
}

bool IsOpticalFileSystem(const std::string& type) { return type == "iso9660" || type == "udf"; }

}  // namespace

std::vector<Drive> ParseDrives(std::string_view mounts_text, const std::string& sys_block_dir,
                               const std::string& by_label_dir) {
    std::vector<Drive> drives;
    std::istringstream lines{std::string(mounts_text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mount_point, type;
        // The split at white space must come before unescaping, since a space inside a mount point
        // is still written as "\040" at this stage.
        if (!(fields >> device >> mount_point >> type)) continue;
        // Leaves out file systems without a device node, such as proc and tmpfs.
        if (device.rfind("/dev/", 0) != 0) continue;
        device = Unescape(device);
        mount_point = Unescape(mount_point);
        const std::string block = BlockDeviceOf(device, sys_block_dir);
        const bool optical_device = block.rfind("sr", 0) == 0 || block.rfind("cdrom", 0) == 0;
        const bool removable = ReadFirstLine(sys_block_dir + "/" + block + "/removable") == "1";
        // The file system type alone is enough, so a disc image mounted through a loop device is
        // listed as optical.
        if (!optical_device && !removable && !IsOpticalFileSystem(type)) continue;
        Drive drive;
        // Mount points normally lack the final slash that Drive::root promises; "/" itself already
        // has it and is not doubled.
        drive.root = mount_point.empty() || mount_point.back() != '/' ? mount_point + "/" : mount_point;
        drive.type = (optical_device || IsOpticalFileSystem(type)) ? DriveType::kOptical : DriveType::kRemovable;
        std::string label = LabelOf(device, by_label_dir);
        if (label.empty()) {
            // Desktop systems mount a volume under its label (/media/<user>/<label>).
            const std::string trimmed = drive.root.substr(0, drive.root.size() - 1);
            // A root of "/media/user/DISC/" was trimmed to "/media/user/DISC", which gives the
            // label "DISC".
            const size_t slash = trimmed.find_last_of('/');
            label = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
        }
        drive.label_cp932 = Utf8ToCp932(label);
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::vector<Drive> ListDrives() {
    // If the table cannot be opened, text stays empty and the result is an empty list.
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    return ParseDrives(text.str(), "/sys/block", "/dev/disk/by-label");
}

}  // namespace mirt::platform
