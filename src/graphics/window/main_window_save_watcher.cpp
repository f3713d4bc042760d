#include "graphics/window/main_window_save_watcher.h"

#include "platform/clock.h"

namespace mirt {

SaveMenuWatcher::SaveMenuWatcher(platform::WindowHandle window, GameMenuServices& services)
    : window_(window), services_(services) {}

SaveMenuWatcher::~SaveMenuWatcher() {
    Stop(1000);
    folder_.Close();
}

bool SaveMenuWatcher::StartWatching() {
    // The folder the save files live in, not only the game folder.
    folder_.Open(services_.SaveFolder());
    return StartWith([this](ThreadObject&) { return Run(); });
}

void SaveMenuWatcher::WakeForStop() { folder_.RequestStop(); }

void SaveMenuWatcher::Rebuild() {
    bool changed = false;
    for (int32_t n = 1; n <= kSaveMenuSlots; ++n) {
        const SlotMenuInfo info = services_.SlotInfo(n);
        std::string text = MainWindow::SlotItemText(n, info);
        // The whole text is compared: a new comment within the same minute shows too. The
        // cache starts empty, so the first pass sets every slot's items.
        std::string& cached = cache_[static_cast<size_t>(n - 1)];
        if (text == cached) continue;
        cached = text;
        std::lock_guard<std::mutex> guard(pending_lock_);
        pending_.push_back(SlotText{n, std::move(text), info.exists});
        changed = true;
    }
    // The menus belong to the window thread: it sets the texts.
    if (changed) platform::PostToWindow(window_, kMsgSaveMenuTexts, 0, 0);
}

uint32_t SaveMenuWatcher::Run() {
    while (!StopRequested()) {
        Rebuild();
        if (!folder_.IsOpen()) {
            // A folder that cannot be watched (not there yet): looked at again each second.
            for (int i = 0; i < 20 && !StopRequested(); ++i) platform::SleepMs(50);
            folder_.Open(services_.SaveFolder());
            continue;
        }
        const platform::FolderWatcher::Result result = folder_.Wait(platform::kWaitInfinite);
        if (result == platform::FolderWatcher::Result::kStopped) break;
        if (result == platform::FolderWatcher::Result::kError) folder_.Close();
    }
    return 0;
}

std::vector<SaveMenuWatcher::SlotText> SaveMenuWatcher::TakeChangedTexts() {
    std::lock_guard<std::mutex> guard(pending_lock_);
    std::vector<SlotText> taken;
    taken.swap(pending_);
    return taken;
}

}  // namespace mirt
