#pragma once
// The global file lookup: every loader asks FileSearch for a file by name first and
// reads the plain file of the game folder only when it finds nothing. It searches ten
// archives in a fixed order ("RP01.dat" to "RP05.dat", then five without a name) and
// then, when a volume text is configured, the same archive names on every mounted
// optical or removable volume whose label contains that text.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "shell/component_archive.h"

namespace mirt {

class FileSearch {
public:
    static constexpr int kArchiveCount = 10;
    using DriveLister = std::function<std::vector<platform::Drive>()>;

    FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Finds an entry: data receives its bytes followed by one added zero byte, size the
    // entry's size. On failure (also for a null name: a view without data) neither is
    // changed. An empty name is compared like any other.
    bool Find(std::string_view name_cp932, std::vector<uint8_t>& data, size_t& size);
    // The bytes of an entry, without the added zero byte; nullopt when none is found.
    std::optional<std::vector<uint8_t>> FindBytes(std::string_view name_cp932);
    // The same, or else the plain file of that name in the game folder (data again ends
    // with an added zero byte).
    bool FindOrReadFile(std::string_view name_cp932, std::vector<uint8_t>& data, size_t& size);

    // FileSearchVolumeName: nullopt when not configured; the empty text matches every volume.
    void SetVolumeName(std::optional<std::string> text_cp932);
    std::optional<std::string> VolumeName() const;
    // For tests: where the volume pass gets its drives (platform::ListDrives by default).
    void SetDriveLister(DriveLister lister);

    ComponentArchive& Archive(int i) { return archives_[static_cast<size_t>(i)]; }

private:
    bool SearchVolumes(std::string_view name_cp932, std::vector<uint8_t>& data, size_t& size);

    std::array<ComponentArchive, kArchiveCount> archives_;
    mutable std::mutex lock_;  // guards the volume text, the drive lister and the volume pass
    std::optional<std::string> volume_name_;
    DriveLister list_drives_;
};

// True when `needle` occurs in `text`, letter case ignored, testing only at character
// starts (double-byte characters are stepped over whole). The empty needle always occurs.
bool ContainsIgnoreCaseDbcs(std::string_view text, std::string_view needle);

}  // namespace mirt
