#pragma once
// The history viewer (EngineState::HistoryLoop): the recorded pages of the history ring
// laid out again as ordinary text sprites, one page at a time in the game's own text
// windows, or as a list in the history window's text rectangle; the player scrolls with
// the keys, the wheel and the viewer's areas, clicks a page to hear its voice again, and
// the screen is given back as it was when the viewer closes.
//
// Everything here runs on the script thread; sprites are added, moved and removed under
// DrawLock, and the frame thread composes them like any other sprite.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/images/surface.h"
#include "graphics/text/font.h"

namespace mirt {

class ClickRegionWait;
class FontTable;
class GraphicLayer;
class GraphicLayerManager;
class Sprite;
struct ClickRegion;
struct HistoryEntry;
struct SystemConfig;

// The viewer's region ids.
inline constexpr int32_t kHistoryClickClose = 0;
inline constexpr int32_t kHistoryWindowErase = 1;
inline constexpr int32_t kHistoryBack = 2;
inline constexpr int32_t kHistoryForward = 3;
inline constexpr int32_t kHistoryWheelBack = 4;
inline constexpr int32_t kHistoryWheelForward = 5;
inline constexpr int32_t kHistoryExit = 6;
inline constexpr int32_t kHistoryRightClick = 7;
inline constexpr int32_t kHistoryPageBack = 8;
inline constexpr int32_t kHistoryPageForward = 9;
inline constexpr int32_t kHistoryHead = 10;
inline constexpr int32_t kHistoryLast = 11;
inline constexpr int32_t kHistoryFirstIndicateArea = 12;
inline constexpr int32_t kHistoryFirstVoicePage = 10000;

// The page colours while HistoryTextColor has not run: pages without a voice and pages
// with one.
inline constexpr uint32_t kHistoryDefaultColour = 0xC0C090;
inline constexpr uint32_t kHistoryDefaultVoiceColour = 0x0000FF;

// The viewer's working record of one recorded page.
struct HistoryEntryView {
    const HistoryEntry* entry = nullptr;
    bool active = false;           // its sprites exist
    std::vector<Sprite*> sprites;  // one per record (null where a full layer refused it)
    // The union of the laid-out pieces relative to the text rectangle; the bottom
    // includes HistoryRowsMargin.
    Rect page;
    int32_t first_line_end = 0;  // right end of the pieces on the page's first line
    int32_t text_end = 0;        // right end of the last character piece
    GraphicLayer* last_layer = nullptr;  // the layer of the page's last piece
    int32_t offset = 0;                  // the vertical offset of the last layout
    ClickRegion* region = nullptr;       // pages with a voice only
    int32_t region_id = 0;
    Sprite* icon_normal = nullptr;   // voice icons, on last_layer
    Sprite* icon_focused = nullptr;
    bool icon_below_limit = false;

    int32_t height() const { return page.bottom; }
    bool has_voice() const;
};

// What a page layout needs besides the page itself.
struct HistoryLayoutContext {
    GraphicLayerManager* manager = nullptr;
    FontTable* fonts = nullptr;
    const SystemConfig* config = nullptr;
    TextEffectDefaults defaults;
    bool list_mode = false;
    GraphicLayer* viewing_layer = nullptr;  // list mode: every piece goes there
    // One-page mode: the text window group, and one flag per group entry set when the
    // page put text on that layer.
    std::span<const int32_t> group;
    std::vector<uint8_t>* group_holds_text = nullptr;
    uint32_t colour = kHistoryDefaultColour;
    uint32_t voice_colour = kHistoryDefaultVoiceColour;
    ClickRegionWait* wait = nullptr;  // where a voice page's region goes (may be null)
    // The voice icon (HistorySoundIconSet): the layer whose image cells it shows, or null.
    GraphicLayer* icon_layer = nullptr;
    int32_t icon_normal_cell = -1;
    int32_t icon_focused_cell = -1;
};

// Lays one page out at the vertical offset: the first time it makes one sprite per record
// on the page's layers (shown or hidden as `visible` says); later it only moves them and
// computes the page's rectangle, icons and region again. A page with a voice gets the
// region `region_id` in the context's wait.
void LayoutHistoryPage(HistoryEntryView& view, int32_t offset, const HistoryLayoutContext& context,
                       int32_t region_id, bool visible);
// Removes the page's sprites and icons from their layers and its region from the wait;
// nothing for a view that is not active.
void ReleaseHistoryView(HistoryEntryView& view, ClickRegionWait* wait);
// List mode: shows the pieces of an active page that end at or above `limit` (the bottom
// of the viewer's text rectangle, layer coordinates) and hides the others; with
// HistoryStringVisibleCompleteOnly a page that does not fit whole is hidden whole. Voice
// icons that would end below the limit are not shown, and the page's region ends there.
void UpdateTextVisibility(HistoryEntryView& view, int32_t limit, const SystemConfig& config);

// The voice a page replays: of the names recorded for it (joined by TAB when several
// voices played) the first.
std::string FirstVoiceName(std::string_view names);

// In list mode, the oldest page from which the pages up to the newest (`last`) fit into
// `height` when stacked; the newest page when even it alone does not fit, 0 when there are
// no pages. `height_of` lays page i out and gives its height; it is asked for the pages
// from the newest back, and only as far as they fit.
int32_t HistoryListStart(int32_t last, int32_t height, const std::function<int32_t(int32_t)>& height_of);

}  // namespace mirt
