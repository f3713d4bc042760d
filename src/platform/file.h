#pragma once
// An open file for positioned reads and writes (in-place changes of save files and
// the like). Whole-file reads, writes and atomic replacement are in platform/files.h.
// Failures record the system error for LastErrorCode/LastErrorText.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mirt::platform {

class File {
public:
    enum class Mode {
        kRead,       // an existing file, read only
        kReadWrite,  // an existing file, read and write
        kCreate,     // created or truncated, read and write
    };

    File() = default;
    ~File();  // closes
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a host path. With exclusive set, the open fails (error EWOULDBLOCK) while
    // another exclusive opener, in this or another process, holds the file.
    bool Open(const std::string& path, Mode mode, bool exclusive = false);
    // Closes; false when the system reported a failure (data may not be written).
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads exactly size bytes at offset; false on a short read or an error.
    bool ReadAt(uint64_t offset, void* out, size_t size);
    // Writes all size bytes at offset (the file grows as needed).
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    std::optional<uint64_t> Size() const;
    bool Truncate(uint64_t size);
    // Flushes written data to the storage device.
    bool Sync();

private:
    int fd_ = -1;
};

}  // namespace mirt::platform
