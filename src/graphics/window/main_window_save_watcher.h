#pragma once
// The save-menu watcher: a thread that keeps the texts of the save and load pop-ups as
// the slot files are. It watches the save folder for changes, builds each slot's text
// (its file's date and time and its comment, or a row of dashes for a slot without a
// file) and hands the texts that changed to the game window, whose thread sets them. A
// stop request wakes it at once.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/window/main_window.h"
#include "platform/files.h"
#include "shell/thread_object.h"

namespace mirt {

// Posted to the game window when new item texts wait (wparam, lparam 0).
inline constexpr uint32_t kMsgSaveMenuTexts = platform::kMsgApp + 120;

class SaveMenuWatcher : public ThreadObject {
public:
    SaveMenuWatcher(platform::WindowHandle window, GameMenuServices& services);
    ~SaveMenuWatcher() override;

    // Starts watching (the texts are built once at the start); false without a thread.
    bool StartWatching();

    struct SlotText {
        int32_t slot = 0;
        std::string text;
        bool exists = false;
    };
    // The texts that changed since the last call (window thread, on kMsgSaveMenuTexts).
    std::vector<SlotText> TakeChangedTexts();

protected:
    void WakeForStop() override;

private:
    uint32_t Run();
    void Rebuild();

    platform::WindowHandle window_;
    GameMenuServices& services_;
    platform::FolderWatcher folder_;
    std::array<std::string, kSaveMenuSlots> cache_;  // the whole text last handed over, per slot
    std::mutex pending_lock_;
    std::vector<SlotText> pending_;
};

}  // namespace mirt
