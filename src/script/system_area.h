#pragma once
// The clickable areas a key wait, a selection and the history viewer offer besides the
// plain click: the engine's fixed system areas (history, skip, read-skip, auto, hide the
// text windows, the history viewer's buttons) and the list of script areas that run a
// script of the game or only light up. Scripts define them with the area commands; a
// wait turns the enabled ones into click regions with EngineState::AddSystemArea.
#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace mirt {

class GraphicLayerManager;
class Sprite;
class Surface;
class ParameterArea;

// Flags bit of a script area that belongs to the history viewer: key waits and
// selections leave it out.
inline constexpr uint32_t kHistoryViewerAreaFlag = 0x80000000u;

// One clickable area. The rectangle is relative to its layer's position, edges included.
struct SystemArea {
    int32_t enabled = 0;        // 1 when defined
    int32_t layer = 0;          // offered only while this layer exists and is visible
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t sprite_layer = 0;   // the layer whose image cells the sprites show; -1 none
    int32_t sprite_x = 0;       // sprites' position on the area's layer
    int32_t sprite_y = 0;
    int32_t normal_cell = 0;    // -1 none
    int32_t focused_cell = 0;
    int32_t extra_cell = 0;     // stored, not shown by the key wait
    int32_t disabled_cell = 0;
    int32_t hover_sound = 0;    // sound voice numbers, -1 none
    int32_t decide_sound = 0;
    int32_t refusal_sound = 0;
    uint32_t flags = 0;         // kHistoryViewerAreaFlag

    bool IsHistoryViewerArea() const { return (flags & kHistoryViewerAreaFlag) != 0; }
};

// A node of the script-area list.
struct ScriptArea {
    SystemArea area;
    std::optional<std::string> script;  // script to run; none or empty: a hover area
    int32_t number = 0;                 // the number the script gave it

    bool HasScriptName() const { return script.has_value() && !script->empty(); }
};

// The history viewer's areas, in their fixed order.
enum class HistoryArea { Next, Prev, PageNext, PagePrev, Last, Head, Exit, MouseR, Count };

struct SystemAreaSet {
    SystemArea history_mode;
    SystemArea skip;
    SystemArea already_skip;
    SystemArea auto_mode;
    SystemArea window_erase;
    std::array<SystemArea, static_cast<size_t>(HistoryArea::Count)> history{};
    std::list<ScriptArea> script_areas;  // creation order; nodes stay where they are

    SystemArea& History(HistoryArea which) { return history[static_cast<size_t>(which)]; }
    // The node with the number, or null.
    ScriptArea* FindScriptArea(int32_t number);
    // The node with the number, appended (no script, flags 0) when there is none.
    ScriptArea& FindOrAddScriptArea(int32_t number);
};

// A sprite an area or a wait put on a layer, to be deleted when the wait ends.
struct PlacedSprite {
    int32_t layer_number = 0;
    Sprite* sprite = nullptr;
};

// A new sprite showing a cell of the image at (x, y). A cell the image does not have gives
// a sprite that draws nothing but stands at (x, y) all the same.
Sprite* NewCellSprite(Surface* image, int32_t cell, int32_t x, int32_t y, int32_t loop_mode, bool visible);

// Deletes the sprites that are still on their layers and empties the list.
void RemovePlacedSprites(GraphicLayerManager* manager, std::vector<PlacedSprite>& sprites);

// Fills an area from `count` area parameters starting at parameter `first` (the form
// shared by every area command). 0 parameters only disable it; unsupported counts show
// the parameter-count box naming `command` and the count, and keep the first five fields.
void ParseAreaParameters(SystemArea& area, const ParameterArea& params, int32_t first, int32_t count,
                         const char* command);

// The form of the hover areas (AreaSetIndicate): `count` parameters after the number, of
// which at most 11 are read.
void ParseIndicateParameters(SystemArea& area, const ParameterArea& params, int32_t first, int32_t count,
                             const char* command);

}  // namespace mirt
