/*
 * Wraps one owned file descriptor, with -1 in fd_ meaning closed. Open finishes its type check,
 * lock and truncation on a local descriptor and stores it last, so a failed open leaves the object
 * closed. Reads and writes carry their own offsets and share no file position.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace mirt::platform {

namespace {

// The default argument is evaluated at each call, so Fail() takes the errno of the system call
// just before it. Returning false allows the form "call == 0 || Fail()".
bool Fail(int code = errno) {
    SetLastErrorCode(static_cast<uint32_t>(code));
    return false;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool File::Open(const std::string& path, Mode mode, bool exclusive) {
    // The previous file is closed even when the new open then fails.
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::kRead: flags |= O_RDONLY; break;
        case Mode::kReadWrite: flags |= O_RDWR; break;
        case Mode::kCreate: flags |= O_RDWR | O_CREAT; break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return Fail();
    struct stat st{};
    // A folder can be opened read-only, so it has to be refused here. The error is saved before
    // close, which may change errno.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return Fail(error);
    }
    // The lock is advisory: it holds off openers that also ask for exclusive, not plain ones. It
    // ends when the descriptor is closed.
    if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(error);
    }
    // Truncate only once the lock is held, so a refused opener never damages the file.
    if (mode == Mode::kCreate && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(error);
    }
    fd_ = fd;
    return true;
}

bool File::Close() {
    if (fd_ < 0) return true;
    // fd_ is cleared first so that a failed close is not repeated on a number the system may have
    // given out again. Linux releases the descriptor even on EINTR, which therefore counts as
    // closed.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return Fail();
    return true;
}

bool File::ReadAt(uint64_t offset, void* out, size_t size) {
    if (fd_ < 0) return Fail(EBADF);
    char* p = static_cast<char*>(out);
    // pread may deliver less than asked, so the loop goes on until size is used up. After a
    // failure, out may be partly filled.
    while (size > 0) {
        const ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        if (n == 0) return Fail(EIO);  // the file ends first
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool File::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0) return Fail(EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        if (n == 0) return Fail(EIO);
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<uint64_t> File::Size() const {
    struct stat st{};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        Fail(fd_ < 0 ? EBADF : errno);
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

// A size beyond the present end extends the file with zero bytes.
bool File::Truncate(uint64_t size) {
    if (fd_ < 0) return Fail(EBADF);
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || Fail();
}

bool File::Sync() {
    if (fd_ < 0) return Fail(EBADF);
    return ::fsync(fd_) == 0 || Fail();
}

}  // namespace mirt::platform
