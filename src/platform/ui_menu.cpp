/*
 * Stores menus in one process-wide table keyed by handle and runs the pop-up loop. Sub-menus are
 * entries of the same table, linked only by the handle in an item, so searching and destroying
 * walk from handle to handle. Functions that touch the table take its lock and hand out copies,
 * and edits raise a revision that can be read without the lock. TrackPopupMenu holds no lock while
 * the menu is shown, which lets the owner's handlers edit items meanwhile.
 */
#include "platform/ui_menu.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/ui.h"
#include "platform/window.h"
#include "platform/ui_thread.h"

namespace mirt::platform {

namespace {

struct MenuRegistry {
    std::mutex mutex;
    std::unordered_map<MenuHandle, std::vector<MenuItem>> menus;
    MenuHandle next = 1;
    std::atomic<uint64_t> revision{1};
};

// Created on first use and never deleted, so calls made while the program exits still find it.
MenuRegistry& Registry() {
    static MenuRegistry* registry = new MenuRegistry;
    return *registry;
}

// The first item with the id in the menu tree (depth first, in item order); the
// registry lock is held. `depth` bounds a tree that a caller made cyclic.
MenuItem* FindLocked(MenuRegistry& r, MenuHandle menu, uint32_t id, int depth = 0) {
    if (depth > 32) return nullptr;
    const auto it = r.menus.find(menu);
    if (it == r.menus.end()) return nullptr;
    // The menu's own items are checked before any sub-menu is entered, so a direct item wins over
    // one with the same id inside an earlier item's sub-menu. Id 0 never matches, since separators
    // and plain labels share it.
    for (MenuItem& item : it->second) {
        if (!item.separator && item.id == id && id != 0) return &item;
    }
    for (MenuItem& item : it->second) {
        if (item.submenu == kNoMenu) continue;
        if (MenuItem* found = FindLocked(r, item.submenu, id, depth + 1)) return found;
    }
    return nullptr;
}

void DestroyLocked(MenuRegistry& r, MenuHandle menu, int depth = 0) {
    if (depth > 32) return;
    const auto it = r.menus.find(menu);
    if (it == r.menus.end()) return;
    // The items are moved out and the entry erased before the recursion. A sub-menu that leads
    // back here then finds no entry and stops, and the vector being walked can't be erased under
    // the loop.
    std::vector<MenuItem> items = std::move(it->second);
    r.menus.erase(it);
    for (const MenuItem& item : items) {
        if (item.submenu != kNoMenu) DestroyLocked(r, item.submenu, depth + 1);
    }
}

// The change runs with the lock held, so it must not call the menu functions: std::mutex isn't
// recursive. The revision rises even when the new value equals the old.
bool ChangeItem(MenuHandle menu, uint32_t id, const std::function<void(MenuItem&)>& change) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    MenuItem* item = FindLocked(r, menu, id);
    if (item == nullptr) return false;
    change(*item);
    r.revision.fetch_add(1);
    return true;
}

}  // namespace

MenuHandle CreateMenu() {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    MenuHandle handle = r.next++;
    // Skips 0 on wrap-around, as it means no menu.
    if (r.next == kNoMenu) r.next = 1;
    // operator[] adds the empty item list, which makes the handle known to IsMenu.
    r.menus[handle];
    r.revision.fetch_add(1);
    return handle;
}

bool DestroyMenu(MenuHandle menu) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    if (r.menus.find(menu) == r.menus.end()) return false;
    DestroyLocked(r, menu);
    r.revision.fetch_add(1);
    return true;
}

bool IsMenu(MenuHandle menu) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    return r.menus.find(menu) != r.menus.end();
}

bool InsertMenuItem(MenuHandle menu, int position, const MenuItem& item) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.menus.find(menu);
    if (it == r.menus.end()) return false;
    std::vector<MenuItem>& items = it->second;
    // A negative position also appends, which AppendMenuItem relies on. In a menu of three items,
    // 1 inserts before the second, while 3 and 7 both append.
    const size_t at = position < 0 || static_cast<size_t>(position) > items.size() ? items.size()
                                                                                  : static_cast<size_t>(position);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
    r.revision.fetch_add(1);
    return true;
}

bool AppendMenuItem(MenuHandle menu, const MenuItem& item) { return InsertMenuItem(menu, -1, item); }

int MenuItemCount(MenuHandle menu) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.menus.find(menu);
    return it == r.menus.end() ? -1 : static_cast<int>(it->second.size());
}

std::vector<MenuItem> MenuItems(MenuHandle menu) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.menus.find(menu);
    return it == r.menus.end() ? std::vector<MenuItem>{} : it->second;
}

MenuHandle SubMenuAt(MenuHandle menu, int position) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.menus.find(menu);
    if (it == r.menus.end() || position < 0 || static_cast<size_t>(position) >= it->second.size()) return kNoMenu;
    return it->second[static_cast<size_t>(position)].submenu;
}

std::optional<MenuItem> FindMenuItem(MenuHandle menu, uint32_t id) {
    MenuRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const MenuItem* item = FindLocked(r, menu, id);
    if (item == nullptr) return std::nullopt;
    return *item;
}

bool SetMenuItemText(MenuHandle menu, uint32_t id, std::string_view text_cp932) {
    return ChangeItem(menu, id, [&](MenuItem& item) { item.text_cp932.assign(text_cp932); });
}

bool CheckMenuItem(MenuHandle menu, uint32_t id, bool checked) {
    return ChangeItem(menu, id, [&](MenuItem& item) { item.checked = checked; });
}

bool EnableMenuItem(MenuHandle menu, uint32_t id, bool enabled) {
    return ChangeItem(menu, id, [&](MenuItem& item) { item.greyed = !enabled; });
}

bool SetMenuItemSubMenu(MenuHandle menu, uint32_t id, MenuHandle submenu) {
    return ChangeItem(menu, id, [&](MenuItem& item) { item.submenu = submenu; });
}

uint64_t MenuRevision() { return Registry().revision.load(); }

void AnnounceMenuLevel(WindowHandle owner, MenuHandle menu, int position_in_parent) {
    SendToWindow(owner, kMsgInitMenuPopup, menu, position_in_parent);
}

uint32_t TrackPopupMenu(WindowHandle owner, MenuHandle menu, int x, int y, uint32_t flags) {
    if (!IsMenu(menu)) return 0;
    intptr_t chosen = 0;
    // The lambda uses this call's locals by reference, so RunUiTask has to finish it before
    // returning. The command is posted only after kMsgExitMenuLoop was sent, so the owner hears of
    // the choice with the loop closed.
    RunUiTask([&]() -> intptr_t {
        SendToWindow(owner, kMsgEnterMenuLoop, 1, 0);
        const uint32_t id = Prompts().PopupMenu(owner, menu, x, y, flags);
        SendToWindow(owner, kMsgExitMenuLoop, 1, 0);
        if (id != 0) PostToWindow(owner, kMsgCommand, id, 0);
        return static_cast<intptr_t>(id);
    }, &chosen);
    return static_cast<uint32_t>(chosen);
}

}  // namespace mirt::platform
