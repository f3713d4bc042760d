/*
 * Counts the open leases of each share mode per path and refuses a new one that clashes with them.
 * OpenSlotFile checks and counts under one lock, and the lease it returns gives its count back
 * when it is destroyed or assigned over. Paths are compared as text, so callers must spell a
 * file's path the same way each time.
 */
#include "script/save/slot_file_registry.h"

#include <map>
#include <mutex>

namespace mirt {
namespace {

struct Holders {
    int readers = 0;
    int replacers = 0;
    int exclusive = 0;
};

struct Registry {
    std::mutex lock;
    std::map<std::string, Holders> open;
};

// Created on first use and never destroyed: a thread may still hold a lease at exit.
Registry& TheRegistry() {
    static Registry* const registry = new Registry();
    return *registry;
}

int& CountOf(Holders& h, SlotShare share) {
    switch (share) {
        case SlotShare::kRead: return h.readers;
        case SlotShare::kReplace: return h.replacers;
        case SlotShare::kExclusive: break;
    }
    return h.exclusive;
}

// An exclusive holder refuses everyone. With two readers open, kReplace still passes but
// kExclusive does not; a second kReplace is refused while the first lasts.
bool Clashes(const Holders& h, SlotShare share) {
    if (h.exclusive > 0) return true;
    switch (share) {
        case SlotShare::kRead: return false;
        case SlotShare::kReplace: return h.replacers > 0;
        case SlotShare::kExclusive: return h.readers > 0 || h.replacers > 0;
    }
    return true;
}

void Release(const std::string& path, SlotShare share) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.open.find(path);
    if (found == registry.open.end()) return;
    --CountOf(found->second, share);
    const Holders& h = found->second;
    // The entry goes with its last count, so released paths do not pile up in the map.
    if (h.readers == 0 && h.replacers == 0 && h.exclusive == 0) registry.open.erase(found);
}

}  // namespace

SlotFileLease::~SlotFileLease() {
    if (held_) Release(path_, share_);
}

SlotFileLease::SlotFileLease(SlotFileLease&& other) noexcept
    : path_(std::move(other.path_)), share_(other.share_), held_(other.held_) {
    // Only one lease may own the count, or both destructors would lower it.
    other.held_ = false;
}

SlotFileLease& SlotFileLease::operator=(SlotFileLease&& other) noexcept {
    if (this != &other) {
        // Must come before the members are overwritten: the old path and share name the count to
        // lower.
        if (held_) Release(path_, share_);
        path_ = std::move(other.path_);
        share_ = other.share_;
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

std::optional<SlotFileLease> OpenSlotFile(const std::string& path, SlotShare share) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    Holders& holders = registry.open[path];
    if (Clashes(holders, share)) {
        if (holders.readers == 0 && holders.replacers == 0 && holders.exclusive == 0) registry.open.erase(path);
        return std::nullopt;
    }
    ++CountOf(holders, share);
    return SlotFileLease(path, share);
}

}  // namespace mirt
