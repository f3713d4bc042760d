#pragma once
// The one engine object of the script thread: the frame stack, the current text window and
// layer manager of the run, the script variable tables and the script-visible state that is
// not a setting of SystemConfig. EngineMain runs the game on the script thread; RunInterpreter
// runs one run of it.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/window_handle.h"
#include "script/save/script_hold.h"
#include "script/skip_modes.h"
#include "script/system_area.h"
#include "sound/sound_manager.h"

namespace mirt {

struct SystemConfig;
struct ScriptFrame;
class ScriptPreConvertHook;
class FileSearch;
class AlreadyData;
class GraphicLayer;
class GraphicLayerManager;
class ClickRegionWait;
struct ClickRegion;
class MainWindow;
class Surface;
class FrameThread;
class WindowBase;
class TextOutput;

inline constexpr int kFlagCount = 65536;
inline constexpr int kStringCount = 65536;
inline constexpr int kKeyWaitGraphicListMax = 16;
inline constexpr int kHistorySoundGroupMax = 32;

// The captions and texts of the out-of-area boxes, one per variable table.
enum class VariableTable { GlobalFlag, Flag, GlobalString, String };

class EngineState {
public:
    explicit EngineState(SystemConfig& config);
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    SystemConfig& config() const { return config_; }

    // Creates the run event when there is none, clears the history, sets the selection
    // transition to type 2 and time -1 and the key-wait icon switch to 0.
    void Reset();

    // --- frames ---
    // Links a new frame on top; it inherits the skip mode, the sub-menu flag and the
    // area-script flag of the frame below.
    ScriptFrame* PushFrame();
    // Unlinks and frees a frame of the stack; false when it is not on it.
    bool PopFrame(ScriptFrame* frame);
    void PopAllFrames();
    bool IsOnStack(const ScriptFrame* frame) const;
    // Pushes a frame and loads the script into it (the load's result is not examined).
    bool RunScriptFile(const char* name);
    // Loads a script into a frame with the engine's file search and pre-converter, and
    // gives it the read marks of (name, code count).
    bool LoadFrame(ScriptFrame& frame, const char* name);

    // Executes statements of the top frame until it ends, pushes a frame or a request stops
    // the engine; false when stopped by a request (quit, load, return to title, host gone).
    bool ExecuteFrame();
    // One run: executes frames until none is left; false when it ended on the quit flag.
    bool RunInterpreter();

    // The return to title's end of the sounds: every voice fades out (within 500 ms) and
    // is deleted at its fade's end; 700 ms later every voice left is deleted.
    void FadeOutAndDeleteVoices();

    // True when the quit, load, return-to-title or host-destroyed flag is set.
    bool StopRequested() const;

    // What the game window's menu reads of this thread while it runs, instead of the
    // frames themselves: the current frame's skip mode (-1 without a frame) and its
    // area-script flag. Published when a frame starts to run, after every statement that
    // ran a handler, and when the stack changes.
    void PublishFrameState();
    std::atomic<int32_t> published_frame_skip_mode{-1};
    std::atomic<uint8_t> published_area_script{0};

    // --- variables ---
    // The cell of Flag[index] or GlobalFlag[index]; outside its table the out-of-area box is
    // shown and null returned.
    int32_t* FlagCell(bool global, int32_t index);
    // The entry of String[index] or GlobalString[index]; null outside the table, with the box
    // when `box_when_outside`.
    std::optional<std::string>* StringCell(bool global, int32_t index, bool box_when_outside);
    // Shows the out-of-area box of a table for an index.
    void ShowOutOfAreaBox(VariableTable table, int32_t index) const;

    // --- the data of the engine state, in its documented order ---
    ScriptFrame* bottom_frame = nullptr;
    ScriptFrame* top_frame = nullptr;
    GraphicLayer* current_text_layer = nullptr;
    int32_t current_text_layer_number = 0;
    GraphicLayerManager* layer_manager = nullptr;
    SoundManager sound;  // the numbered voices and the 34 sound groups
    int32_t cd_track = 0;
    int32_t cd_repeat = 0;
    uint8_t history_text_colour_set = 0;
    int32_t history_text_colour = 0;
    int32_t history_text_colour_already = 0;
    int32_t history_window_set = 0;
    int32_t history_window_layer = 0;
    std::array<int32_t, kHistorySoundGroupMax> history_sound_groups{};
    int32_t history_sound_group_count = 0;
    int32_t history_voice_icon_layer = 0;
    int32_t history_voice_icon_set = 0;
    int32_t history_voice_icon_x = 0;
    int32_t history_voice_icon_y = 0;
    std::vector<int32_t> flags;                        // Flag, all 0
    std::vector<std::optional<std::string>> strings;   // String; nullopt = unset (reads as "")
    std::optional<std::string> temp_global_string;     // tempglobalstring
    std::optional<std::string> general_string;         // 汎用文字変数
    std::optional<std::string> index_text;             // set by Index
    uint8_t statement_already_read = 0;                // read mark of the running statement
    uint8_t already_no_wait_mode = 0;                  // AlreadyNoWaitMode
    std::optional<platform::Event> run_event;          // manual reset; held reset during a menu save
    // How another thread holds the script thread and knows it has stopped (a menu save).
    ScriptHold script_hold;
    std::atomic<int32_t> selection_kind{0};            // 0 none, 1 Select, 2 MouseSelect; read by the menu
    int32_t selection_transition_type = 2;
    int32_t selection_transition_time = -1;
    int32_t select_area_mask = 127;
    int32_t mouse_select_area_mask = 0;
    int32_t look_ahead_mode = 0;                       // LookAheadMode
    int32_t key_wait_icon_number = 0;
    int32_t history_head = 0;
    int32_t history_tail = 0;
    std::optional<std::string> pending_voice_names;
    // The history ring, the system areas and the script-area list come with the history
    // and the key wait.
    std::optional<std::string> sub_menu_script;        // SubMenuScript
    uint8_t sub_menu_script_set = 0;
    uint8_t pending_unfreeze = 0;
    uint8_t key_wait_icon_switch = 0;                  // KeyWaitIcon
    int32_t history_page_size = 2;
    std::array<int32_t, kKeyWaitGraphicListMax> key_wait_show_list{};
    int32_t key_wait_show_count = 0;
    std::array<int32_t, kKeyWaitGraphicListMax> key_wait_hide_list{};
    int32_t key_wait_hide_count = 0;
    // The block table of the last save body written or read (the state header of a save
    // file): a write fills it, a read copies the stored header over it.
    std::array<uint8_t, 332> save_state_header{};

    // The milliseconds the last TTE key wait or selection wait took (process-wide).
    uint32_t tte_value = 0;

    // --- key wait, system areas and skip modes (key_wait.cpp, skip_modes.cpp) ---
    // The one skip test of the script thread: the top frame is skippable and skip mode is
    // on, or read-skip over a statement already read, or the player has an unconsumed
    // decide-key press or left click, an unconsumed right click while the sub-menu script
    // may open, or holds the skip key.
    bool IsSkipping() const;
    // Shows or removes mode icon n (kModeIconAuto ... kModeIconAlreadyRead).
    void ShowModeIcon(int n);
    void RemoveModeIcon(int n);
    // Shows each defined icon of the three modes exactly while its mode is on.
    void UpdateModeIcons(bool auto_on, bool read_skip_on, bool skip_on);
    // The player's wait between pieces of text (KeyWait and the page-full wait).
    void KeyWaitLoop();
    // Hides the text windows of DefaultTextWindowGroup until a click or the window-erase key.
    void HideTextWindowsUntilClick();
    // The history viewer: the recorded pages laid out again, scrolled by the player, until
    // it closes (history_viewer_loop.cpp).
    void HistoryLoop();
    // Turns an enabled area whose layer exists and is visible into a rectangle region of
    // `wait` with the id (a hover area when `hover_area`), its sprites appended to
    // `sprites`; null when the area is not offered.
    ClickRegion* AddSystemArea(const SystemArea& area, int32_t id, int32_t not_navigable, int32_t disabled,
                               ClickRegionWait& wait, std::vector<PlacedSprite>& sprites, bool hover_area);

    SystemAreaSet areas;
    ModeIcons mode_icons{};
    // Moves with every change of mode_icons (a definition, a sprite shown or removed), so
    // that the statement loop sees whether a handler touched them.
    uint32_t mode_icon_edits = 0;
    int32_t now_script_state = 0;      // NowScriptState: 0 area script of a key wait, 1 of a selection
    uint8_t sub_menu_script_flag = 0;  // SubMenuScript parameter 2; bit 0 keeps the voices
    // The game window's pop-up menu as the first SubMenuScript found it (given back when
    // the sub-menu script is removed).
    std::optional<uintptr_t> kept_popup_menu;

    // The game window; kNoWindow until EngineMain has it created (a send to kNoWindow
    // returns 0 at once).
    platform::WindowHandle game_window = platform::kNoWindow;
    // The process-wide objects EngineMain prepares the game with: the game window object,
    // the system image (system.mtg) and the frame thread that redraws the window. Null in
    // an engine without a screen (tests): the runs then keep their layers in a manager of
    // their own and nothing is drawn.
    MainWindow* main_window = nullptr;
    Surface* system_image = nullptr;
    FrameThread* frame_thread = nullptr;
    // What the commands draw on, wait for and type with (BindLayerCommandScreen and
    // TextOutput set them): null until bound, and in tests that run without them.
    WindowBase* command_window = nullptr;
    FrameThread* command_frame_thread = nullptr;
    TextOutput* text_output = nullptr;
    // Statements executed so far, and a limit for tests and fuzzing: when `statement_budget`
    // is not 0 and that many statements have run, the quit flag is set (the game ends as on
    // ScriptExit). 0 = no limit.
    uint64_t statements_executed = 0;
    uint64_t statement_budget = 0;

    // The optional pre-converter of source scripts; null when the game has none.
    ScriptPreConvertHook* pre_convert = nullptr;
    // The component archives scripts are looked for in first; null: the game folder only.
    FileSearch* file_search = nullptr;
    // The read-marks store that hands each loaded script its marks; null: no marks kept.
    AlreadyData* already_data = nullptr;

private:
    SystemConfig& config_;
};

// The body of the script thread: prepares the game and runs it as a sequence of runs, each
// starting with start.mts, until a run ends without a return-to-title request. Returns 0.
int32_t EngineMain(EngineState& engine);

}  // namespace mirt
