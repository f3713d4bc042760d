#pragma once
// Pop-up menus: menu objects of items (a command id, a CP932 text, a check mark, a grey
// state, a separator or a sub-menu), and the menu loop every prompt follows when it shows
// one.
//
// Menus are process-wide objects named by a handle; every function is safe from any
// thread (one lock guards them all). Items are found by command id through the whole
// tree of sub-menus, as a menu bar finds them; by position only in their own menu.
//
// The menu loop (TrackPopupMenu, window thread): the owner receives kMsgEnterMenuLoop
// with wparam 1, then kMsgInitMenuPopup (wparam the menu, lparam its position in the
// parent, 0 for the top level) before each level opens, so its handler can set checks
// and greys; when the menu closes, kMsgExitMenuLoop; a chosen item arrives afterwards as
// a posted kMsgCommand with the item's id as wparam.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_handle.h"

namespace mirt::platform {

using MenuHandle = uintptr_t;
constexpr MenuHandle kNoMenu = 0;

constexpr uint32_t kMsgInitMenuPopup = 0x0117;

// Alignment of a pop-up at its point: the top-left corner there (0), or its right edge
// (kPopupAlignRight, the top still at the point).
constexpr uint32_t kPopupAlignRight = 0x0008;

struct MenuItem {
    uint32_t id = 0;  // command id; 0 for separators and plain sub-menu labels
    std::string text_cp932;
    bool separator = false;
    bool checked = false;
    bool greyed = false;  // shown grey and not choosable
    MenuHandle submenu = kNoMenu;
};

// A new empty menu; never kNoMenu.
MenuHandle CreateMenu();
// Destroys the menu and every sub-menu attached to it; false for an unknown handle.
bool DestroyMenu(MenuHandle menu);
bool IsMenu(MenuHandle menu);

// Appends or inserts an item (position past the end appends); false for an unknown menu.
bool AppendMenuItem(MenuHandle menu, const MenuItem& item);
bool InsertMenuItem(MenuHandle menu, int position, const MenuItem& item);
// Number of items of the menu itself; -1 for an unknown menu.
int MenuItemCount(MenuHandle menu);
// A copy of the menu's items, in order (empty for an unknown menu).
std::vector<MenuItem> MenuItems(MenuHandle menu);
// The sub-menu of the item at a position, or kNoMenu.
MenuHandle SubMenuAt(MenuHandle menu, int position);
// The first item with that command id in the menu or any of its sub-menus.
std::optional<MenuItem> FindMenuItem(MenuHandle menu, uint32_t id);

// Changes of the first item with that id (searched like FindMenuItem); false when none.
bool SetMenuItemText(MenuHandle menu, uint32_t id, std::string_view text_cp932);
bool CheckMenuItem(MenuHandle menu, uint32_t id, bool checked);
bool EnableMenuItem(MenuHandle menu, uint32_t id, bool enabled);
bool SetMenuItemSubMenu(MenuHandle menu, uint32_t id, MenuHandle submenu);

// Grows with every change to any menu: a shown menu compares it to know when to draw
// itself again.
uint64_t MenuRevision();

// Shows the menu at a point of the owner's client area (game coordinates) and runs the
// menu loop above with the current prompts (see platform/ui.h). Runs on the window thread
// (from another thread it is carried out there). Returns the chosen id, 0 when the menu
// was closed without a choice.
uint32_t TrackPopupMenu(WindowHandle owner, MenuHandle menu, int x, int y, uint32_t flags);

// For the prompts: tells the owner that a level is about to open (kMsgInitMenuPopup).
void AnnounceMenuLevel(WindowHandle owner, MenuHandle menu, int position_in_parent);

}  // namespace mirt::platform
