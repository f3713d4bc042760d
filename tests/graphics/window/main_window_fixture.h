/*
 * Runs a real MainWindow in tests while the test controls both things it talks to: prompts that
 * answer menus and boxes from a queue, and menu services that log the calls made on them. SetUp
 * hands config, services and client size to the window before creating it, and TearDown undoes
 * this from the hooks inwards. A test queues its answer first, then sends a message, pumps what
 * was posted, and reads the result from the prompts, the event log, the config or a hook.
 */
#pragma once
// The game window made by MainWindow under SDL's dummy driver, with scripted prompts that
// record every menu and box, and menu services a test sets up.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graphics/window/main_window.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "shell/system_config.h"

namespace mirt::test {

// Only hold, release, save and load leave a trace in events; the state, slot and folder queries
// are answered silently. The public fields steer the answers, and the lock covers slots alone.
class FakeMenuServices : public GameMenuServices {
public:
    ScriptMenuState MenuState() override { return state; }
    bool HoldScript() override {
        events.push_back("hold");
        return holds;
    }
    void ReleaseScript() override { events.push_back("release"); }
    bool SaveFromMenu(int32_t slot, std::string_view comment) override {
        events.push_back("save " + std::to_string(slot) + " " + std::string(comment));
        return true;
    }
    bool RequestLoad(int32_t slot) override {
        events.push_back("load " + std::to_string(slot));
        // With the default of -1 every slot in the menu is refused, though the attempt is still
        // logged.
        return slot == loadable_slot;
    }
    // Asked on the watcher's thread.
    SlotMenuInfo SlotInfo(int32_t slot) override {
        std::lock_guard<std::mutex> guard(slots_lock);
        const auto it = slots.find(slot);
        // A slot no test has set gives a default SlotMenuInfo and is not added to the map. The
        // result is a copy, so it stays valid once the lock is released.
        return it == slots.end() ? SlotMenuInfo{} : it->second;
    }
    void SetSlot(int32_t slot, SlotMenuInfo info) {
        std::lock_guard<std::mutex> guard(slots_lock);
        slots[slot] = std::move(info);
    }
    std::string SaveFolder() override { return folder; }

    ScriptMenuState state;
    std::vector<std::string> events;
    int32_t loadable_slot = -1;
    bool holds = true;
    std::mutex slots_lock;
    std::map<int32_t, SlotMenuInfo> slots;
    std::string folder = ".";
};

// A hook that records what reaches it.
class SeeingHook : public WindowMessageHook {
public:
    explicit SeeingHook(int32_t kind = kHookClickRegionWait) : WindowMessageHook(kind) {}
    void HandleMessage(platform::WindowHandle, uint32_t msg, uintptr_t, intptr_t) override { seen.push_back(msg); }
    int Count(uint32_t msg) const {
        int n = 0;
        for (const uint32_t m : seen) n += m == msg;
        return n;
    }
    std::vector<uint32_t> seen;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitWindowSystem();
        platform::SetPrompts(&prompts);
        config = std::make_unique<SystemConfig>();
        config->desktop_depth = 32;
        config->save_enabled = 1;
        config->load_enabled = 1;
        window = std::make_unique<MainWindow>();
        window->SetConfig(config.get());
        window->SetServices(&services);
        window->client_width = 320;
        window->client_height = 240;
        ASSERT_TRUE(window->Create());
        // Kept as a copy so that a test can still ask about the window after it has been closed.
        handle = window->window.load();
    }
    // The window holds raw pointers to the hooks and the config, so hooks come off while it still
    // exists and it goes before the config does.
    void TearDown() override {
        for (SeeingHook* hook : installed) window->RemoveHook(hook);
        window.reset();
        config.reset();
        platform::SetPrompts(nullptr);
        platform::ShutdownWindowSystem();
    }

    intptr_t Send(uint32_t msg, uintptr_t wparam = 0, intptr_t lparam = 0) {
        return platform::SendToWindow(handle, msg, wparam, lparam);
    }
    void Pump() { platform::PumpMessagesUntil([] { return false; }, 10); }
    // Opens the pop-up menu with a right click and chooses the item (0: closes it).
    void RightClickAndChoose(uint32_t id) {
        prompts.QueueMenuChoice(id);
        Send(platform::kMsgRightDown, 2, 100 | (80 << 16));
        Pump();
    }
    // The item as the last menu showed it, found in any level that opened.
    std::optional<platform::MenuItem> Shown(uint32_t id) const {
        const auto menus = prompts.Menus();
        if (menus.empty()) return std::nullopt;
        for (const auto& level : menus.back().levels)
            for (const platform::MenuItem& item : level.items)
                if (item.id == id && !item.separator) return item;
        return std::nullopt;
    }
    SeeingHook& InstallHook(int32_t kind = kHookClickRegionWait) {
        // hooks owns the objects for the whole test, so the returned reference survives growth of
        // the vector; installed lists only those TearDown still has to remove.
        hooks.push_back(std::make_unique<SeeingHook>(kind));
        window->AddHook(hooks.back().get());
        installed.push_back(hooks.back().get());
        return *hooks.back();
    }

    platform::ScriptedPrompts prompts;
    FakeMenuServices services;
    std::unique_ptr<SystemConfig> config;
    std::unique_ptr<MainWindow> window;
    platform::WindowHandle handle = platform::kNoWindow;
    std::vector<std::unique_ptr<SeeingHook>> hooks;
    std::vector<SeeingHook*> installed;
};

}  // namespace mirt::test
