/*
 * Keeps unowned pointers to Surfaces under one mutex; each Surface adds itself on construction and
 * removes itself on destruction.
 */
#include "graphics/images/surface_list.h"

#include <algorithm>

namespace mirt {

SurfaceList& SurfaceList::Instance() {
    static SurfaceList* const list = new SurfaceList();
    return *list;
}

void SurfaceList::Add(Surface* surface) {
    std::lock_guard<std::mutex> lock(mutex_);
    surfaces_.push_back(surface);
}

void SurfaceList::Remove(Surface* surface) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(surfaces_, surface);
}

size_t SurfaceList::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return surfaces_.size();
}

bool SurfaceList::Contains(const Surface* surface) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares addresses without following them, so a pointer to a destroyed Surface may be asked
    // about.
    return std::find(surfaces_.begin(), surfaces_.end(), surface) != surfaces_.end();
}

void SurfaceList::ForEach(const std::function<void(Surface&)>& visit) const {
    // The mutex is not recursive, so calling any method of the list from `visit` would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    for (Surface* surface : surfaces_) visit(*surface);
}

}  // namespace mirt
