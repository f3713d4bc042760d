#pragma once
// SilentSoundList: the sound numbers that are never played (SoundSilentSet). The script
// thread changes it while the window thread reads it for click sounds and for the resume
// after a locked session, so it has a small lock of its own. A free slot holds a negative
// number; the list only grows.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace mirt {

class SilentSoundList {
public:
    bool Contains(int32_t number) const {
        std::lock_guard<std::mutex> guard(lock_);
        return std::find(entries_.begin(), entries_.end(), number) != entries_.end();
    }
    // silent: the number goes into the first free slot unless it is listed already, or
    // the list grows by one; not silent: the first entry equal to it becomes free.
    void Set(int32_t number, bool silent) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto listed = std::find(entries_.begin(), entries_.end(), number);
        if (!silent) {
            if (listed != entries_.end()) *listed = -1;
            return;
        }
        if (listed != entries_.end()) return;
        const auto free = std::find_if(entries_.begin(), entries_.end(), [](int32_t n) { return n < 0; });
        if (free != entries_.end()) {
            *free = number;
        } else {
            entries_.push_back(number);
        }
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.clear();
    }
    std::vector<int32_t> Entries() const {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<int32_t> entries_;
};

}  // namespace mirt
