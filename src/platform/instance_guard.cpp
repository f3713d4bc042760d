#include "platform/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace mirt::platform {

uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string InstanceLockPath(std::string_view token_name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    char name[64];
    std::snprintf(name, sizeof name, "mirt-%016llx.lock", static_cast<unsigned long long>(Fnv1a64(token_name)));
    return JoinPath(folder, name);
}

InstanceGuard::~InstanceGuard() { Release(); }

InstanceAcquire InstanceGuard::Acquire(std::string_view token_name) {
    if (fd_ >= 0) return InstanceAcquire::kAcquired;
    const std::string path = InstanceLockPath(token_name);
    // The file itself is left in place: only the lock on it is the token, so a process
    // that dies leaves nothing behind that could block the next start.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastErrorCode(static_cast<uint32_t>(errno));
        return InstanceAcquire::kUnavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        SetLastErrorCode(static_cast<uint32_t>(error));
        ::close(fd);
        // Only a lock someone else holds means a second start.
        return error == EWOULDBLOCK ? InstanceAcquire::kHeldElsewhere : InstanceAcquire::kUnavailable;
    }
    fd_ = fd;
    return InstanceAcquire::kAcquired;
}

void InstanceGuard::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace mirt::platform
