#pragma once
// A named, system-wide single-instance token that disappears with its process:
// a non-blocking exclusive lock on a file in the temporary folder whose name is the
// FNV-1a 64 hash of the token name. The lock goes with the process however it ends.
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt::platform {

// FNV-1a 64-bit hash of bytes.
uint64_t Fnv1a64(std::string_view bytes);
// The lock file path for a token name: $TMPDIR (or /tmp) + "/mirt-<16 hex digits>.lock".
std::string InstanceLockPath(std::string_view token_name);

// What an attempt to take the token found.
enum class InstanceAcquire {
    kAcquired,       // this process holds the token now
    kHeldElsewhere,  // another holder (another process or another guard object) has it
    kUnavailable,    // the lock file could not be opened or locked: nothing is known
};

class InstanceGuard {
public:
    InstanceGuard() = default;
    ~InstanceGuard();  // releases
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // One atomic create-or-fail. Acquiring again while held gives kAcquired; a lock file
    // that cannot be opened or locked gives kUnavailable (with the error code set).
    InstanceAcquire Acquire(std::string_view token_name);
    // Gives the token up (no-op when not held).
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace mirt::platform
