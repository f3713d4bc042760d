#pragma once
// SurfaceList: every live Surface, in order of construction, so that the display device
// can drop the textures of all of them when it goes away.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace mirt {

class Surface;

class SurfaceList {
public:
    // The one process-wide list. It is never destroyed, so Surfaces that outlive main
    // (static images, threads still running at exit) can always unregister.
    static SurfaceList& Instance();

    void Add(Surface* surface);
    // Removes every entry equal to `surface`.
    void Remove(Surface* surface);
    size_t size() const;
    bool Contains(const Surface* surface) const;
    // Calls `visit` for every registered Surface in order of construction. The list is
    // locked meanwhile: `visit` must not construct or destroy a Surface.
    void ForEach(const std::function<void(Surface&)>& visit) const;

private:
    SurfaceList() = default;

    // Surfaces are made on several threads (script, window, frame); the lock keeps the
    // array itself consistent.
    mutable std::mutex mutex_;
    std::vector<Surface*> surfaces_;
};

}  // namespace mirt
