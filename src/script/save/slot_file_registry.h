#pragma once
// Who has a save file open inside the process, so that the slot operations share a file as
// the save code expects: readers share it with each other and with a writer that replaces
// it (the replacement is a new file, the readers keep the old one); a change in place (a
// new comment or thumbnail) has the file to itself, and nobody else opens it meanwhile.
// The script thread, the window thread and the save-menu watcher meet here.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace mirt {

enum class SlotShare { kRead, kReplace, kExclusive };

class SlotFileLease {
public:
    SlotFileLease() = default;
    SlotFileLease(std::string path, SlotShare share) : path_(std::move(path)), share_(share), held_(true) {}
    ~SlotFileLease();
    SlotFileLease(SlotFileLease&& other) noexcept;
    SlotFileLease& operator=(SlotFileLease&& other) noexcept;
    SlotFileLease(const SlotFileLease&) = delete;
    SlotFileLease& operator=(const SlotFileLease&) = delete;

private:
    std::string path_;
    SlotShare share_ = SlotShare::kRead;
    bool held_ = false;
};

// Takes the file (a host path) in that share mode; none while the modes clash.
std::optional<SlotFileLease> OpenSlotFile(const std::string& path, SlotShare share);

}  // namespace mirt
