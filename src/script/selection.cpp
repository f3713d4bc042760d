/*
 * Offers the player the choices of a script block and sends the script on to the statement that
 * belongs to the one taken. RunSelection builds a Selection for the top frame; it reads the block
 * into click regions, sprites and timed records, shows them, waits, and cleans up. Choices,
 * markers, timed blocks and extra areas share one numbering, and the number a wait returns is
 * looked up in the target list. BindStatementParameters turns compiled tokens into parameters, and
 * the two SelectAlready functions remember under an identifier which numbers were taken.
 */
#include "script/selection.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"
#include "graphics/window/click_region.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/window/main_window.h"
#include "graphics/window/window_base.h"
#include "effects/transition.h"
#include "platform/clock.h"
#include "script/commands/flow_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/commands/value_commands.h"
#include "script/engine_state.h"
#include "script/save/save_slots.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "script/system_area.h"
#include "script/text_output.h"
#include "shell/already_data.h"
#include "shell/byte_io.h"
#include "shell/saturate.h"
#include "shell/system_config.h"
#include "sound/sound_manager.h"

namespace mirt {
namespace {

// Limits of one selection.
constexpr size_t kMaxSelectionSprites = 256;
// The cap is tested for TimeInterrupt blocks. The end record that Run appends is not subject to
// it, so a time limit still holds when 256 blocks are already listed.
constexpr size_t kMaxTimedRecords = 256;

// The area-mask bits of the extra areas, in the order their numbers are given.
constexpr int32_t kAreaHistory = 0x01;
constexpr int32_t kAreaWindowErase = 0x02;
constexpr int32_t kAreaSubMenu = 0x04;
constexpr int32_t kAreaScriptList = 0x08;
constexpr int32_t kAreaAutoMode = 0x10;
constexpr int32_t kAreaSkip = 0x20;
constexpr int32_t kAreaReadSkip = 0x40;
// This bit and the three after it add a key or wheel press to an area and count only together with
// that area's own bit: 0x201 offers the history with its key, while 0x200 alone offers nothing.
constexpr int32_t kKeyWindowErase = 0x80;
constexpr int32_t kWheelHistory = 0x100;
constexpr int32_t kKeyHistory = 0x200;
constexpr int32_t kKeyHistoryPage = 0x400;

constexpr int32_t kTimedEnd = 1;    // ends the selection with no choice
constexpr int32_t kTimedBlock = 2;  // runs a TimeInterrupt block ahead

constexpr const char kSelectErrorCaption[] = "Select Error";
constexpr const char kGraphicLayerErrorCaption[] = "Graphic Layer Error";

// The three text variables written without an index (code page 932).
constexpr const char kHeroNameWord[] = "\x8e\xe5\x90\x6c\x8c\xf6";
constexpr const char kGeneralStringWord[] = "\x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94";
constexpr const char kTempGlobalStringWord[] = "tempglobalstring";

bool NameIs(const char* name, const char* wanted) { return name != nullptr && std::strcmp(name, wanted) == 0; }
// A leading 'G' selects the global tables kept in the configuration; other names, and a missing
// one, mean the tables of the engine state.
bool IsGlobalName(const char* name) { return name != nullptr && name[0] == 'G'; }
// Types 1, 3 and 5 are left out: a word or a fixed text in front of "=" is no target. The number
// types 2 and 4 pass, although StoreAssigned keeps no value for them.
bool IsTargetType(uint32_t type) { return type == 2 || type == 4 || (type >= 6 && type <= 12); }

// How the wait of a selection ended.
struct WaitEnd {
    // kChoice continues at the target of the chosen number, kNone passes the block, and kScript
    // leaves the frame standing on the Select statement so that it is offered again. A stop
    // request also comes back as kNone.
    enum class How { kChoice, kNone, kScript } how = How::kNone;
    int32_t result = -1;  // the chosen number
};

// The time counts from the start of the wait, not from the previous record. For a kTimedBlock
// record, `first` is the position right behind the TimeInterrupt statement, where RunAhead expects
// the opening brace.
struct TimedRecord {
    int32_t flag = 0;
    uint32_t time = 0;
    int32_t first = -1;  // the block's "{"
};

// Both the check and the set build their key here, so the two must go on sharing it. Identifier 12
// gives ".SELECT:12"; the longest number needs 8 + 11 characters and the terminator, 20 bytes of
// the 32.
std::string SelectKey(int32_t id) {
    char key[32];
    std::snprintf(key, sizeof key, ".SELECT:%d", id);
    return key;
}

// The box of a layer a choice needs and does not find.
void ShowMissingLayerBox(const char* what, const char* command, const ScriptFrame& frame, int32_t layer, int32_t line) {
    ShowScriptErrorBox(FormatText("%s Graphic Layer Not Found\n\nCommand[%s]\nScripte[%s]\n\nGraphicLayerNumber[%d]"
                                  "\nSelectLine[%d]",
                                  what, command, frame.name.c_str(), layer, line),
                       kGraphicLayerErrorCaption);
}

// The logical height of a text window's font.
int32_t FontHeight(EngineState& engine, const GraphicLayer* layer) {
    TextOutput* out = TextOutputOf(engine);
    if (out == nullptr || layer == nullptr) return 0;
    return out->fonts().GetSlot(layer->font_slot).log_font.height;
}

// One selection from building to clean-up, living on the stack of RunSelection. It holds
// references to the engine, window and frame, so the frame has to stay on the stack until Run
// returns; a script started from the selection is pushed above it.
class Selection {
public:
    Selection(EngineState& engine, WindowBase& window, ScriptFrame& frame, int32_t argc, const ParameterArea& params,
              SelectTiming timing)
        : engine_(engine),
          config_(engine.config()),
          window_(window),
          frame_(frame),
          wait_(&window),
          kind_(engine.selection_kind),
          argc_(argc),
          limit_(argc >= 1 ? params.Number(0) : 0),
          timing_(timing),
          area_frame_(frame.area_script != 0) {}
    ~Selection() { wait_.Clear(); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    void Run();

private:
    // Building: the regions, sprites and timed blocks of the block that follows.
    void Prepare();
    void ReadBlock();
    void EvaluateAssignment(int32_t position, uint32_t target_token);
    void StoreAssigned(uint32_t target_token, const ScriptValue& value);
    void AddChoice(const char* name, int32_t position, int32_t target);
    void AddTextChoice(const BoundStatement& s, int first, int32_t number);
    void AddRectChoice(const BoundStatement& s, bool with_condition, int32_t number);
    void AddIndicate(const BoundStatement& s, const char* name, int32_t number);
    void AddMouseKey(const BoundStatement& s, int32_t number);
    void AddMarker(const BoundStatement& s, int32_t number);
    void AddExtraAreas();
    bool AlreadyChosen(int32_t number, int32_t target) const;
    // The voice a choice names as its hover or decide sound: parameter `index` when given
    // and naming an existing voice.
    SoundVoice* Voice(const BoundStatement& s, int index) const;
    // Sprite helpers; each placed sprite joins the selection's list (null when it is full).
    Sprite* Place(GraphicLayer& layer, Sprite* sprite);
    Sprite* CellSprite(GraphicLayer& display, GraphicLayer& source, int32_t cell, int32_t x, int32_t y, bool visible);
    // The display and sprite layers of a choice, with their boxes when missing.
    bool SpriteLayers(const char* command, int32_t display_number, int32_t source_number, int32_t line,
                      GraphicLayer** display, GraphicLayer** source);

    // Waiting: showing the choices, the wait itself and what the result does.
    void Show();
    WaitEnd WaitForChoice();
    // The action of a wait result: none to wait again.
    std::optional<WaitEnd> Act(int32_t result);
    void RunAhead(const TimedRecord& record);
    void StartScript(const std::string& name, bool sub_menu);
    void Finish(const WaitEnd& end);

    EngineState& engine_;
    SystemConfig& config_;
    WindowBase& window_;
    ScriptFrame& frame_;
    ClickRegionWait wait_;
    const int32_t kind_;
    const int32_t argc_;
    const int32_t limit_;
    const SelectTiming timing_;
    const bool area_frame_;
    // Whether the effect flag was already set when the selection began. Show then uses a
    // transition to bring up the choices, and Finish leaves the flag set unless a script was
    // started.
    bool frozen_ = false;
    uint32_t tte_start_ = 0;

    // The sprites belong to their layers; this list just remembers what Finish has to take out
    // again.
    std::vector<PlacedSprite> sprites_;
    std::vector<TimedRecord> timed_;
    // Grows in step with chosen_, one entry for each number given out. An index into either is the
    // number of a choice, so an entry must never be added to one list alone.
    std::vector<int32_t> targets_;  // the target statement of each number, -1 for none
    std::vector<bool> chosen_;      // the already-chosen flag of each number
    int32_t last_text_x_ = 0;       // where the last text choice stood
    int32_t last_text_y_ = 0;
    // The numbers of the extra areas, -1 while not offered.
    int32_t history_ = -1;
    int32_t window_erase_ = -1;
    int32_t skip_ = -1;
    int32_t auto_ = -1;
    int32_t read_skip_ = -1;
    int32_t first_script_area_ = -1;
    // The script areas hold the numbers from first_script_area_ up to, but not including,
    // first_script_area_ + script_area_count_.
    int32_t script_area_count_ = 0;
    int32_t sub_menu_ = -1;
};

// The count is at the same time the next free number, since numbers start at 0 and have no gaps.
int32_t NumberCount(const std::vector<int32_t>& targets) { return static_cast<int32_t>(targets.size()); }

// Two sources can answer. With select_id_auto_set it is the read mark of the target statement,
// otherwise the record kept under the frame's select identifier. Finish writes both, so either
// setting finds earlier choices. With neither marks nor an identifier the choice counts as new.
bool Selection::AlreadyChosen(int32_t number, int32_t target) const {
    if (config_.select_id_auto_set != 0) {
        return frame_.read_marks != nullptr && target >= 0 && target < frame_.CodeCount() &&
               frame_.read_marks[target] != 0;
    }
    return frame_.select_id_set != 0 && engine_.already_data != nullptr &&
           SelectAlreadyCheck(*engine_.already_data, frame_.select_id, number);
}

// The index counts the statement's parameters from its very first one, a leading condition
// included. A missing or negative parameter means no sound.
SoundVoice* Selection::Voice(const BoundStatement& s, int index) const {
    if (index >= s.argc) return nullptr;
    const int32_t number = s.params.Number(index);
    return number >= 0 ? engine_.sound.Find(number) : nullptr;
}

// Takes over the sprite in every case: it ends up in the layer or is destroyed. After a null
// result the caller must not touch the pointer it passed in, and the region simply goes without
// that sprite.
Sprite* Selection::Place(GraphicLayer& layer, Sprite* sprite) {
    if (sprites_.size() >= kMaxSelectionSprites) {
        delete sprite;
        return nullptr;
    }
    if (!layer.AddSprite(sprite)) return nullptr;  // a full layer has destroyed it
    sprites_.push_back(PlacedSprite{layer.number, sprite});
    return sprite;
}

Sprite* Selection::CellSprite(GraphicLayer& display, GraphicLayer& source, int32_t cell, int32_t x, int32_t y,
                              bool visible) {
    // A negative cell number is how a script says that this state has no picture.
    if (cell < 0) return nullptr;
    return Place(display, NewCellSprite(&source.surface, cell, x, y, kLoopNone, visible));
}

bool Selection::SpriteLayers(const char* command, int32_t display_number, int32_t source_number, int32_t line,
                             GraphicLayer** display, GraphicLayer** source) {
    GraphicLayerManager* manager = engine_.layer_manager;
    *display = manager != nullptr ? manager->FindLayer(display_number) : nullptr;
    *source = manager != nullptr ? manager->FindLayer(source_number) : nullptr;
    // Both layers are tested before returning, so a statement with two wrong numbers shows two
    // boxes. The caller may use the pointers after a true result only.
    if (*display == nullptr) ShowMissingLayerBox("Display", command, frame_, display_number, line);
    if (*source == nullptr) ShowMissingLayerBox("Sprite Base", command, frame_, source_number, line);
    return *display != nullptr && *source != nullptr;
}

void Selection::Prepare() {
    frozen_ = window_.effect_running.load() != 0;
    window_.effect_running.store(1);
    // Sprites left in the group this selection is about to use are removed first. Area scripts
    // have group 2 to themselves here, so a selection inside one does not delete the choices in
    // group 1.
    if (GraphicLayerManager* manager = engine_.layer_manager) manager->DeleteSpritesFromGroup(area_frame_ ? 2 : 1);
    if (kind_ == 1) {
        // For kind 1 a region of number -1 covers the whole coordinate range. Act treats a
        // negative result as no action, so a click beside the choices just leads to another wait.
        // It is not navigable, which keeps the starting focus off it.
        ClickRegion* outside = wait_.AddRegion(-1);
        outside->SetRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
        outside->not_navigable = 1;
    }
    if (GraphicLayer* text = CurrentTextLayer(engine_)) {
        // Choices start on a fresh line. With a left edge of 20, a cursor at (140, 60) and a font
        // height of 24, the cursor goes to (20, 84); a cursor already at the left edge stays where
        // it is.
        if (text->cursor_x != text->text_rect.left) {
            text->cursor_x = text->text_rect.left;
            text->cursor_y += FontHeight(engine_, text);
        }
    }
}

// Stores the result of an assignment found inside the block. An empty value changes nothing, a
// number goes to a flag or a local, and a text goes to a local; a text for any other target ends
// in the error box at the bottom.
void Selection::StoreAssigned(uint32_t target_token, const ScriptValue& value) {
    CompiledScript& script = frame_.script;
    if (target_token >= script.tokens.size()) return;
    ScriptToken& token = script.tokens[target_token];
    switch (token.Type()) {
        case ScriptTokenType::FlagVariable:
            if (value.IsText()) break;
            if (value.IsNumber()) {
                const int32_t index = script.ReadData32(token.extra);
                const bool global = IsGlobalName(script.DataText(token.name));
                // The cell as the parameter binding finds it, with its box outside the table.
                if (global ? (index >= 0 && index < kGlobalFlagCount) : (index >= 0 && index < kFlagCount)) {
                    int32_t* target = engine_.FlagCell(global, index);
                    if (target != nullptr) *target = value.number;
                } else {
                    ShowScriptErrorBox(global ? FormatText("GlobalFlagTable Out Of Area\n\n  GlobalFlag[%d]", index)
                                              : FormatText("FlagTable Out Of Area\n\n  Flag[%d]", index),
                                       global ? "GlobalFlag Out Of Area Error" : "Flag Out Of Area Error");
                }
            }
            return;
        case ScriptTokenType::Local:
        case ScriptTokenType::LocalNumber:
        case ScriptTokenType::LocalString: {
            if (token.value >= frame_.locals.size()) return;
            ScriptValue& local = frame_.locals[token.value];
            if (value.IsNumber()) {
                // The token itself is retagged, because BindStatementParameters decides by token
                // type whether to read the number or the text of the local. Without this, a later
                // statement using the same token would read the wrong member or get null.
                token.type = static_cast<uint32_t>(ScriptTokenType::LocalNumber);
                local = ScriptValue::MakeNumber(value.number);
            } else if (value.IsText()) {
                token.type = static_cast<uint32_t>(ScriptTokenType::LocalString);
                local = ScriptValue::MakeText(value.text);
            }
            return;
        }
        default:
            break;
    }
    // A number for a literal or a string variable is stored nowhere.
    if (value.IsText()) ShowScriptErrorBox("Select Calculate To String", kSelectErrorCaption);
}

// Runs while the block is being read, so it takes effect before the statements behind it are
// bound: a Case2 after the assignment already tests the new value.
void Selection::EvaluateAssignment(int32_t position, uint32_t target_token) {
    // Evaluated where it stands; the frame's positions are put back afterwards, so that a
    // snapshot taken later in this selection resumes at the Select statement.
    const int32_t position_before = frame_.position;
    const int32_t next_before = frame_.next_position;
    frame_.position = position;
    BoundStatement statement;
    BindStatementParameters(engine_, frame_, position, statement);
    const std::optional<ScriptValue> value = CommandAssign(engine_, statement.argc, statement.params);
    if (value) StoreAssigned(target_token, *value);
    frame_.position = position_before;
    frame_.next_position = next_before;
}

// Walks the compiled block once from its opening brace to the matching closing one. Statements at
// depth 1 become choices or assignments, while the bodies of the choices, at depth 2 and deeper,
// are stepped over. If the first entry is no "{", the depth is still 0 after it and the walk ends
// with nothing offered.
void Selection::ReadBlock() {
    const CompiledScript& script = frame_.script;
    const int32_t count = frame_.CodeCount();
    int32_t depth = 0;
    // The token index of a possible assignment target, valid only for the entry directly behind
    // it. Any other kind of entry resets it to -1, so a value standing elsewhere is not taken for
    // the left side of an "=".
    int64_t pending_target = -1;
    for (int32_t at = frame_.next_position; at >= 0 && at < count;) {
        const uint32_t word = script.code[static_cast<size_t>(at)];
        const bool known = word < script.tokens.size();
        const ScriptTokenType type = known ? script.tokens[word].Type() : ScriptTokenType::Word;
        int64_t length = 1;
        if (known && type == ScriptTokenType::Command) {
            const int64_t argc = at + 1 < count ? script.code[static_cast<size_t>(at) + 1] : 0;
            // A command takes its own slot, a count slot and its parameters. With 3 parameters at
            // position 10 the length is 5 and the next entry is at 15. The count is cut to the
            // code that is left; for a command in the very last slot this gives 2 + (-1) = 1,
            // which still moves forward.
            length = 2 + std::min<int64_t>(argc, count - at - 2);
        }
        const int32_t next = static_cast<int32_t>(std::min<int64_t>(at + length, count));
        if (known && type == ScriptTokenType::Word) {
            if (script.IsWord(word, "{")) ++depth;
            else if (script.IsWord(word, "}")) --depth;
            pending_target = -1;
        } else if (depth == 1 && known && type == ScriptTokenType::Command) {
            const char* name = script.TokenName(word);
            if (NameIs(name, "=")) {
                if (pending_target >= 0 && script.code[static_cast<size_t>(at) + 1] > 0)
                    EvaluateAssignment(at, static_cast<uint32_t>(pending_target));
            } else if (name != nullptr) {
                // `next` is the position right behind the statement's parameters, which is where
                // the script continues when this choice is taken.
                AddChoice(name, at, next);
            }
            pending_target = -1;
        } else if (known && IsTargetType(static_cast<uint32_t>(type))) {
            pending_target = word;
        } else {
            pending_target = -1;
        }
        at = next;
        if (depth <= 0) break;
    }
}

// Binds the statement and gives it the next number before its region is built. The number is taken
// even if the region or its sprites then fail to appear, so the numbers of later choices do not
// depend on missing layers or parameters.
void Selection::AddChoice(const char* name, int32_t position, int32_t target) {
    BoundStatement s;
    BindStatementParameters(engine_, frame_, position, s);
    const int32_t number = NumberCount(targets_);
    // The flag is filled in after both lists have grown, using the number that was free
    // beforehand.
    auto take_number = [&] {
        targets_.push_back(target);
        chosen_.push_back(false);
        chosen_.back() = AlreadyChosen(number, target);
    };
    if (NameIs(name, "Case")) {
        take_number();
        AddTextChoice(s, 0, number);
    } else if (NameIs(name, "Case2")) {
        // A Case2 whose condition is 0 takes no number, so the choices behind it move up by one.
        // MouseCase2 differs: it keeps its number and is shown disabled.
        if (s.argc < 1 || s.params.Number(0) == 0) return;
        take_number();
        AddTextChoice(s, 1, number);
    } else if (NameIs(name, "MouseCase") || NameIs(name, "MouseCase2")) {
        take_number();
        AddRectChoice(s, NameIs(name, "MouseCase2"), number);
    } else if (NameIs(name, "IndicateCase") || NameIs(name, "IndicateUsualCase") || NameIs(name, "IndicateUsualTimeCase")) {
        take_number();
        AddIndicate(s, name, number);
    } else if (NameIs(name, "MouseKeyCase")) {
        const int32_t button = s.argc >= 1 ? s.params.Number(0) : 0;
        // A button outside the known range leaves before a number is taken, so such a statement
        // does not shift the others.
        if (button < kRegionButtonLeft || button > kRegionWheelBackward) return;
        take_number();
        AddMouseKey(s, number);
    } else if (NameIs(name, "KeyTableCase")) {
        take_number();
        std::vector<int32_t> keys;
        for (int32_t i = 0; i < s.argc && i < kKeySequenceLength; ++i) keys.push_back(s.params.Number(i));
        if (ClickRegion* region = wait_.AddRegion(number)) region->SetKeySequence(keys);
    } else if (NameIs(name, "TimeInterrupt")) {
        take_number();
        // Negative times are raised to 0, because a negative value cast to unsigned would become a
        // wait of many days. A block with time 0 runs at the start of the wait.
        if (timed_.size() < kMaxTimedRecords && s.argc >= 1)
            timed_.push_back(TimedRecord{kTimedBlock, static_cast<uint32_t>(std::max(s.params.Number(0), 0)), target});
    } else if (NameIs(name, "AlreadyIndicatePreceding")) {
        take_number();
        AddMarker(s, number);
    }
    // KeyCase and every other statement offer nothing.
}

// Builds one line of a text menu. The parameters from `first` on are the caption, a position, a
// click rectangle, the hover sound and the decide sound; Case2 passes 1 to step over its
// condition. Left-out parts are derived from the text layer and the position settings.
void Selection::AddTextChoice(const BoundStatement& s, int first, int32_t number) {
    const ParameterArea& p = s.params;
    const SelectModeSettings& mode = config_.select_mode;
    const SelectPositionSettings& place = config_.select_position;
    GraphicLayerManager* manager = engine_.layer_manager;
    GraphicLayer* layer = manager != nullptr ? manager->FindLayer(place.layer) : nullptr;
    GraphicLayer* text = CurrentTextLayer(engine_);
    const int32_t argc = s.argc - first;
    int32_t x = 0;
    int32_t y = 0;
    if (layer != nullptr) {
        x = SaturateToInt32(int64_t{layer->cursor_x} + place.x + int64_t{place.dx} * number);
        // The line's number sets its offset: with the cursor at 100, a setting of 10 and a step of
        // 30, choice 2 stands at 100 + 10 + 60 = 170. The sum is done in 64 bits so that extreme
        // settings are clamped instead of overflowing.
        y = SaturateToInt32(int64_t{layer->cursor_y} + place.y + int64_t{place.dy} * number);
    }
    // The script's own position counts only when both coordinates are given and not negative;
    // otherwise the derived pair stays, never a mix of the two.
    if (argc >= 3 && p.Number(first + 1) >= 0 && p.Number(first + 2) >= 0) {
        x = p.Number(first + 1);
        y = p.Number(first + 2);
    }
    ClickRegion* region = wait_.AddRegion(number);
    if (region == nullptr) return;
    region->select_cursor = true;
    if (argc >= 7) {
        region->SetRect(p.Number(first + 3), p.Number(first + 4), p.Number(first + 5), p.Number(first + 6));
    } else if (layer != nullptr) {
        const int64_t left = TruncateToInt(layer->x);
        const int64_t top = int64_t{TruncateToInt(layer->y)} + y;
        const int64_t dy = place.dy;
        // With a text rectangle the region runs from 5 above the line to one step below it;
        // without one it gains half a step at both ends. For a top of 570 and a step of 30 that is
        // 565 to 600 in the first case and 555 to 615 in the second.
        if (!layer->text_rect_empty()) {
            region->SetRect(SaturateToInt32(left), SaturateToInt32(top - 5), SaturateToInt32(left + layer->text_rect.right),
                            SaturateToInt32(top + dy));
        } else {
            const int64_t width = layer->surface.width() > 0 ? layer->surface.width() : window_.client_width;
            region->SetRect(SaturateToInt32(left), SaturateToInt32(top - dy / 2), SaturateToInt32(left + width),
                            SaturateToInt32(top + dy + dy / 2));
        }
    }
    region->hover_sound = Voice(s, first + 7);
    region->decide_sound = Voice(s, first + 8);
    // Recorded before the exits below, so that AddMarker finds the position even in mode 1, where
    // no text is drawn.
    last_text_x_ = x;
    last_text_y_ = y;
    if (layer == nullptr || text == nullptr || mode.mode == 1) return;
    TextOutput* out = TextOutputOf(engine_);
    if (out == nullptr) return;
    const char* caption = p.Text(first);
    const TextEffectDefaults defaults = TextEffectDefaultsFrom(config_);
    const bool already = chosen_[static_cast<size_t>(number)];
    // -1 means "not set" at both levels: an already chosen line without its own colour uses the
    // ordinary one, and if that is missing too, the colour of the text window.
    auto colour_of = [&](int32_t wanted, int32_t already_wanted) {
        if (already && already_wanted != -1) return static_cast<uint32_t>(already_wanted);
        return wanted == -1 ? text->text_color : static_cast<uint32_t>(wanted);
    };
    auto text_sprite = [&](uint32_t colour, bool visible) {
        auto* sprite = new Sprite();
        sprite->SetTextString(out->fonts(), caption, x, y, text->font_slot,
                              TextStyle{colour, text->font_effect, text->shadow_color, text->border_color}, defaults);
        sprite->visible = visible;
        return Place(*layer, sprite);
    };
    region->normal_sprite = text_sprite(colour_of(mode.normal_colour, mode.already_normal_colour), true);
    // The normal text starts visible and the focused sprite hidden at the same place. Mode 0 uses
    // the caption again in another colour; other modes that get this far use a picture cell, if
    // its layer exists.
    if (mode.mode == 0) {
        region->focused_sprite = text_sprite(colour_of(mode.focused_colour, mode.already_focused_colour), false);
    } else if (GraphicLayer* picture = manager->FindLayer(mode.picture_layer)) {
        region->focused_sprite = CellSprite(*layer, *picture, mode.picture_cell, x, y, false);
    }
}

// After the optional condition come the rectangle, the display and source layers, a position, the
// cells for normal and focused, for MouseCase2 also one for disabled, then two sounds and the
// flags. Fewer than four values give no region at all, though the number stays taken.
void Selection::AddRectChoice(const BoundStatement& s, bool with_condition, int32_t number) {
    const ParameterArea& p = s.params;
    const int first = with_condition ? 1 : 0;
    const int32_t argc = s.argc - first;
    if (argc < 4) return;
    ClickRegion* region = wait_.AddRegion(number);
    if (region == nullptr) return;
    region->SetRect(p.Number(first), p.Number(first + 1), p.Number(first + 2), p.Number(first + 3));
    region->select_cursor = true;
    const bool enabled = !with_condition || p.Number(0) != 0;
    if (!enabled) {
        region->disabled = 1;
        region->select_cursor = false;
    }
    const int32_t sprite_params = with_condition ? 11 : 10;  // after the condition
    if (argc >= sprite_params) {
        GraphicLayer* display = nullptr;
        GraphicLayer* source = nullptr;
        if (SpriteLayers("MouseCase", p.Number(first + 4), p.Number(first + 5), number + 1, &display, &source)) {
            const int32_t x = p.Number(first + 6);
            const int32_t y = p.Number(first + 7);
            region->normal_sprite = CellSprite(*display, *source, p.Number(first + 8), x, y, true);
            region->focused_sprite = CellSprite(*display, *source, p.Number(first + 9), x, y, false);
            if (with_condition) region->disabled_sprite = CellSprite(*display, *source, p.Number(first + 10), x, y, false);
        }
    }
    // The sounds follow the sprite values. For MouseCase they are parameters 10 and 11 with the
    // flags at 12; for MouseCase2 the condition and the extra cell move them to 12, 13 and 14.
    region->hover_sound = Voice(s, first + sprite_params);
    region->decide_sound = Voice(s, first + sprite_params + 1);
    const int flags_at = first + sprite_params + 2;
    if (argc >= sprite_params + 3 && p.Number(flags_at) >= 0) {
        // The bits combine: 5 is 1 + 4 and switches off both the select cursor and the trigger. A
        // negative value is skipped as a whole, since all its high bits would otherwise read as
        // set.
        const int32_t flags = p.Number(flags_at);
        if ((flags & 1) != 0) region->select_cursor = false;
        if ((flags & 2) != 0) region->no_hover_link = true;
        if ((flags & 4) != 0) region->no_trigger = true;
        if ((flags & 8) != 0) region->not_navigable = 1;
    }
}

// An indicator reacts to the pointer but is marked disabled and not navigable. IndicateCase has a
// rectangle of its own; the two Usual forms cover the whole coordinate range, and the timed one
// has a leading delay that moves its other parameters by one.
void Selection::AddIndicate(const BoundStatement& s, const char* name, int32_t number) {
    const ParameterArea& p = s.params;
    ClickRegion* region = wait_.AddRegion(number);
    if (region == nullptr) return;
    region->disabled = 1;
    region->not_navigable = 1;
    if (NameIs(name, "IndicateCase")) {
        if (s.argc < 4) return;
        region->SetRect(p.Number(0), p.Number(1), p.Number(2), p.Number(3));
        region->kind = kRegionHover;
        region->hover_sound = Voice(s, 10);
        GraphicLayer* display = nullptr;
        GraphicLayer* source = nullptr;
        if (s.argc >= 10 && SpriteLayers(name, p.Number(4), p.Number(5), number + 1, &display, &source)) {
            region->normal_sprite = CellSprite(*display, *source, p.Number(8), p.Number(6), p.Number(7), true);
            region->focused_sprite = CellSprite(*display, *source, p.Number(9), p.Number(6), p.Number(7), false);
        }
        return;
    }
    region->SetRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    region->kind = kRegionHover;
    const bool timed = NameIs(name, "IndicateUsualTimeCase");
    const int first = timed ? 1 : 0;
    region->hover_sound = Voice(s, first + 5);
    GraphicLayer* display = nullptr;
    GraphicLayer* source = nullptr;
    if (s.argc < first + 5 || !SpriteLayers(name, p.Number(first), p.Number(first + 1), number + 1, &display, &source))
        return;
    Sprite* focused = CellSprite(*display, *source, p.Number(first + 4), p.Number(first + 2), p.Number(first + 3), false);
    region->focused_sprite = focused;
    if (focused == nullptr || !timed) return;
    // Nothing for the given time, then the cell's own frames.
    std::vector<CharacterFrame> frames;
    // The blank frame becomes the first one, so it takes over the loop mode of the frame that
    // stood first before.
    const int32_t loop_mode = focused->frames.empty() ? 0 : focused->frames.front().loop_mode;
    frames.push_back(CharacterFrame{0, 0, 0, 0, p.Number(0), loop_mode, 0, 0});
    frames.insert(frames.end(), focused->frames.begin(), focused->frames.end());
    // Place has already put the sprite into its layer, so its frames may be in use for drawing.
    // Frames, index and animation state change together under the lock, as the old index could
    // point past or into the wrong part of the new list.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    focused->frames = std::move(frames);
    focused->frame_index = 0;
    focused->ResetAnimation();
}

// AddChoice has checked the button range already. The rectangle is optional and applied only when
// all four of its values are there; the sprites need eleven parameters, and the two sounds stand
// behind them.
void Selection::AddMouseKey(const BoundStatement& s, int32_t number) {
    const ParameterArea& p = s.params;
    ClickRegion* region = wait_.AddRegion(number);
    if (region == nullptr) return;
    if (s.argc >= 5) region->SetRect(p.Number(1), p.Number(2), p.Number(3), p.Number(4));
    region->SetMouseButton(p.Number(0));
    region->hover_sound = Voice(s, 11);
    region->decide_sound = Voice(s, 12);
    GraphicLayer* display = nullptr;
    GraphicLayer* source = nullptr;
    if (s.argc >= 11 && SpriteLayers("MouseKeyCase", p.Number(5), p.Number(6), number + 1, &display, &source)) {
        region->normal_sprite = CellSprite(*display, *source, p.Number(9), p.Number(7), p.Number(8), true);
        region->focused_sprite = CellSprite(*display, *source, p.Number(10), p.Number(7), p.Number(8), false);
    }
}

// Shows whether the choice before it was taken earlier. With 4 parameters the marker stands at the
// last text choice, with 6 it brings its own position; the last two are the cells for not chosen
// and chosen.
void Selection::AddMarker(const BoundStatement& s, int32_t number) {
    if (s.argc != 4 && s.argc != 6) return;
    const ParameterArea& p = s.params;
    const bool placed = s.argc == 6;
    const int32_t x = placed ? p.Number(2) : last_text_x_;
    const int32_t y = placed ? p.Number(3) : last_text_y_;
    const int cells = placed ? 4 : 2;
    // "Preceding" is the entry with the number one lower, whatever its kind, so the marker belongs
    // directly behind its choice. After a Case2 that was left out it refers to the entry before
    // that one.
    const bool preceding_chosen = number > 0 && chosen_[static_cast<size_t>(number - 1)];
    GraphicLayer* display = nullptr;
    GraphicLayer* source = nullptr;
    if (!SpriteLayers("AlreadyIndicatePreceding", p.Number(0), p.Number(1), number + 1, &display, &source)) return;
    CellSprite(*display, *source, p.Number(cells + (preceding_chosen ? 1 : 0)), x, y, true);
}

// Runs after ReadBlock, so the script's own choices keep the numbers from 0 on whatever the mask
// says. With three choices and a mask of 0x21 the history becomes 3 and skip becomes 4. A
// selection with a parameter, such as a time limit, gets none of these areas.
void Selection::AddExtraAreas() {
    if (argc_ != 0) return;
    const int32_t mask = kind_ == 1 ? engine_.select_area_mask : engine_.mouse_select_area_mask;
    SystemAreaSet& areas = engine_.areas;
    auto next = [&] {
        const int32_t n = NumberCount(targets_);
        targets_.push_back(-1);
        chosen_.push_back(false);
        return n;
    };
    if ((mask & kAreaHistory) != 0) {
        history_ = next();
        engine_.AddSystemArea(areas.history_mode, history_, 1, 0, wait_, sprites_, false);
        // The key and wheel regions repeat the number of the area, so a press leads to the same
        // branch in Act as a click on it.
        if ((mask & kKeyHistory) != 0) wait_.AddRegion(history_)->SetKey(config_.keys.history);
        if ((mask & kWheelHistory) != 0) wait_.AddRegion(history_)->SetMouseButton(kRegionWheelForward);
        if ((mask & kKeyHistoryPage) != 0) wait_.AddRegion(history_)->SetKey(config_.keys.history_page);
    }
    if ((mask & kAreaWindowErase) != 0) {
        window_erase_ = next();
        engine_.AddSystemArea(areas.window_erase, window_erase_, 1, 0, wait_, sprites_, false);
        if ((mask & kKeyWindowErase) != 0) wait_.AddRegion(window_erase_)->SetKey(config_.keys.window_erase);
    }
    if ((mask & kAreaSkip) != 0) {
        skip_ = next();
        engine_.AddSystemArea(areas.skip, skip_, 1, 0, wait_, sprites_, false);
    }
    if ((mask & kAreaAutoMode) != 0) {
        auto_ = next();
        engine_.AddSystemArea(areas.auto_mode, auto_, 1, 0, wait_, sprites_, false);
    }
    if ((mask & kAreaReadSkip) != 0) {
        read_skip_ = next();
        engine_.AddSystemArea(areas.already_skip, read_skip_, 1, 0, wait_, sprites_, false);
    }
    if ((mask & kAreaScriptList) != 0) {
        // The list's nodes take consecutive numbers in list order, so that no other area
        // shares a number with one of them.
        first_script_area_ = NumberCount(targets_);
        for (const ScriptArea& node : areas.script_areas) {
            const int32_t n = next();
            ++script_area_count_;
            // A history viewer node gets a number but no area here. Act turns a number back into a
            // list position by subtraction, and that fails for the nodes behind if one is left
            // uncounted.
            if (!node.area.IsHistoryViewerArea())
                engine_.AddSystemArea(node.area, n, 1, 0, wait_, sprites_, !node.HasScriptName());
        }
    }
    // The test that the script name is present matters for Act, which dereferences it without
    // asking again once sub_menu_ has a number.
    if ((mask & kAreaSubMenu) != 0 && timing_ == SelectTiming::kNone && engine_.sub_menu_script_set != 0 &&
        engine_.sub_menu_script && frame_.sub_menu_enabled == 1) {
        sub_menu_ = next();
        wait_.AddRegion(sub_menu_)->SetMouseButton(kRegionButtonRight);
    }
}

// Makes the prepared choices visible and starts their animations together. The sprites are held
// first, the effect flag is cleared and a frame awaited, and then all are reset and released under
// one lock, so that time spent in a transition does not use up their first frames.
void Selection::Show() {
    UpdateModeIconsFromFlags(engine_);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (const PlacedSprite& placed : sprites_) {
            // This is the group number by which Prepare of the next selection finds leftovers.
            placed.sprite->group = area_frame_ ? 2 : 1;
            placed.sprite->ResetAnimation();
            placed.sprite->hold = true;
        }
    }
    // WaitForChoice takes the records from the front, so they must be in order of time. The sort
    // is stable and Run adds the end record last: a block due at 5000 still runs before a time
    // limit of 5000 ends the selection.
    std::stable_sort(timed_.begin(), timed_.end(),
                     [](const TimedRecord& a, const TimedRecord& b) { return a.time < b.time; });
    if (frozen_) {
        // The choices appear with the transition of the frozen screen.
        if (engine_.pending_unfreeze != 0) {
            // A pending unfreeze goes before the selection's own transition and is used up here,
            // so the two do not run one after the other.
            engine_.pending_unfreeze = 0;
            ShowNewPicture(engine_, 1, -1);
        } else if (engine_.selection_transition_type > 0) {
            ShowNewPicture(engine_, engine_.selection_transition_type, engine_.selection_transition_time);
        }
    }
    window_.effect_running.store(0);
    WaitForFrame(engine_);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (const PlacedSprite& placed : sprites_) {
        placed.sprite->ResetAnimation();
        placed.sprite->hold = false;
    }
}

// Runs a TimeInterrupt block in the middle of the wait and returns with the frame as it was. The
// choices stay offered meanwhile, and the main position does not move.
void Selection::RunAhead(const TimedRecord& record) {
    CompiledScript& script = frame_.script;
    const int32_t count = frame_.CodeCount();
    if (record.first < 0 || record.first >= count) return;
    const uint32_t brace = script.code[static_cast<size_t>(record.first)];
    const int32_t end = script.WordSlot(brace);
    // The entry must be an opening brace with a closing one behind it inside the code; otherwise
    // nothing runs and nothing has been changed yet.
    if (!script.IsWord(brace, "{") || end <= record.first || end >= count) return;
    const int32_t position = frame_.position;
    const int32_t next_position = frame_.next_position;
    const uint8_t has_target = frame_.has_target;
    const int32_t target_token = frame_.target_token;
    // The frame runs from the block's brace to its closing brace only.
    std::vector<uint32_t> rest(script.code.begin() + end, script.code.end());
    // The code is cut at the closing brace, so the executor runs out of statements there. With a
    // brace at 40, its partner at 55 and 200 entries, 145 are put aside and 40 to 54 run. They
    // must be put back before the saved positions are used again.
    script.code.resize(static_cast<size_t>(end));
    frame_.position = record.first;
    engine_.look_ahead_mode = 1;
    engine_.ExecuteFrame();
    // A frame the block pushed (a ScriptCall) runs to its end in look-ahead mode too.
    while (engine_.top_frame != nullptr && engine_.top_frame != &frame_) {
        ScriptFrame* top = engine_.top_frame;
        const bool went_on = engine_.ExecuteFrame();
        if (!went_on || engine_.StopRequested()) {
            while (engine_.top_frame != nullptr && engine_.top_frame != &frame_) engine_.PopFrame(engine_.top_frame);
            break;
        }
        // The executor may have removed the frame itself, so the stack is asked before the pointer
        // is read. A frame is popped here once it is on top and its position has reached its end;
        // one that has just called another script waits for it.
        if (engine_.IsOnStack(top) && top->above == nullptr && top->position >= top->CodeCount()) engine_.PopFrame(top);
    }
    engine_.look_ahead_mode = 0;
    script.code.insert(script.code.end(), rest.begin(), rest.end());
    frame_.position = position;
    frame_.next_position = next_position;
    frame_.has_target = has_target;
    frame_.target_token = target_token;
}

// Starts a script from within the selection. The position is set back before the snapshot is
// written, and the snapshot is written before the new frame is pushed, so the saved state stands
// at the Select statement without the started script.
void Selection::StartScript(const std::string& name, bool sub_menu) {
    wait_.SetFocus(nullptr);
    frame_.next_position = frame_.position;  // the selection is offered again afterwards
    if (sub_menu) window_.effect_running.store(1);
    SaveNamed(engine_, kSnapshotFileName, std::nullopt);
    engine_.RunScriptFile(name.c_str());
    // Marks the new frame as an area script: selections in it use sprite group 2, do not write
    // slot 0 and ignore the window and mode areas.
    if (engine_.top_frame != &frame_ && engine_.top_frame != nullptr) engine_.top_frame->area_script = 1;
}

std::optional<WaitEnd> Selection::Act(int32_t result) {
    // Must stay the first test: areas that are not offered hold -1, and a result of -1 would
    // otherwise match one of them.
    if (result < 0) return std::nullopt;
    const GraphicLayer* text = CurrentTextLayer(engine_);
    // The window and mode areas act only while the current text window is visible and the frame is
    // no area script. Otherwise the press is swallowed and the wait goes on.
    const bool system_actions = text != nullptr && text->visible && !area_frame_;
    if (result == window_erase_) {
        if (system_actions) engine_.HideTextWindowsUntilClick();
        return std::nullopt;
    }
    if (result == history_) {
        // The history viewer (HistoryLoop) comes with the history.
        return std::nullopt;
    }
    if (result == auto_ || result == skip_ || result == read_skip_) {
        if (system_actions) {
            SharedFlag& mode = result == auto_   ? config_.auto_mode
                               : result == skip_ ? config_.skip_mode
                                                 : config_.read_skip_mode;
            mode = mode.load() != 0 ? 0 : 1;
        }
        return std::nullopt;
    }
    if (result == sub_menu_) {
        StartScript(*engine_.sub_menu_script, true);
        return WaitEnd{WaitEnd::How::kScript, result};
    }
    if (first_script_area_ >= 0 && result >= first_script_area_ && result < first_script_area_ + script_area_count_) {
        auto node = engine_.areas.script_areas.begin();
        // The number's distance from the first script area is the list position: with the first at
        // 5, result 6 is the second node.
        std::advance(node, result - first_script_area_);
        if (!node->HasScriptName()) return std::nullopt;
        // A copy, so that the name does not depend on the list while the new script is being
        // loaded.
        const std::string name = *node->script;
        StartScript(name, false);
        engine_.now_script_state = 1;
        return WaitEnd{WaitEnd::How::kScript, result};
    }
    return WaitEnd{WaitEnd::How::kChoice, result};
}

// Waits in slices that end at the next timed record, and returns when a choice is made, a script
// is started, an end record falls due or a stop is requested. Results that Act has fully dealt
// with just start the next slice.
WaitEnd Selection::WaitForChoice() {
    if (timing_ != SelectTiming::kNone) tte_start_ = platform::TickCount();
    if ((kind_ == 1 ? config_.select_flag1 : config_.select_flag2) != 0) {
        // With the setting for this kind switched on, the first region that can be navigated to
        // has the focus from the start.
        for (const auto& region : wait_.regions()) {
            if (region->IsNavigable()) {
                wait_.SetFocus(region.get());
                break;
            }
        }
    }
    const uint32_t start = platform::TickCount();
    size_t next_record = 0;
    for (;;) {
        if (engine_.StopRequested()) return WaitEnd{};
        uint32_t limit = platform::kWaitInfinite;
        if (next_record < timed_.size()) {
            // Unsigned subtraction stays right when the tick counter wraps around. A record due at
            // 3000 with 1200 elapsed gives a wait of 1800; one that is overdue gives 0, so several
            // late records are worked off one per pass.
            const uint32_t elapsed = platform::TickCount() - start;
            const uint32_t due = timed_[next_record].time;
            limit = due > elapsed ? due - elapsed : 0;
        }
        int32_t result = -1;
        {
            // The scope ends before any record or action is handled, so the script counts as
            // parked for the wait itself and not while blocks run.
            ScriptHold::BlockingWait parked(engine_.script_hold);
            result = wait_.Wait(limit);
        }
        const bool timed_out = wait_.wait_result() == platform::kWaitTimeout;
        if (engine_.StopRequested()) return WaitEnd{};
        // A due record goes first even if the wait ended with a click. A block is run and the
        // click then handled, but an end record wins: with a limit of 5000, a click seen at 5003
        // no longer chooses anything.
        if (next_record < timed_.size() &&
            (timed_out || platform::TickCount() - start >= timed_[next_record].time)) {
            const TimedRecord record = timed_[next_record++];
            if (record.flag == kTimedEnd) return WaitEnd{};
            RunAhead(record);
            UpdateModeIconsFromFlags(engine_);
            if (engine_.StopRequested()) return WaitEnd{};
        }
        // A timeout carries no result to act on, so the loop turns to the next record.
        if (timed_out) continue;
        const std::optional<WaitEnd> end = Act(result);
        UpdateModeIconsFromFlags(engine_);
        if (end) return *end;
    }
}

// Takes the choices off the screen, stores the elapsed time and decides where the script
// continues. The sprites are removed while the effect flag is set, so the removal shows up in one
// step afterwards.
void Selection::Finish(const WaitEnd& end) {
    window_.effect_running.store(1);
    UpdateModeIconsFromFlags(engine_);
    RemovePlacedSprites(engine_.layer_manager, sprites_);
    if (GraphicLayerManager* manager = engine_.layer_manager) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        manager->MarkAllDirty();
    }
    // A screen frozen before the selection stays frozen, unless a script was started.
    if (!frozen_ || end.how == WaitEnd::How::kScript) {
        window_.effect_running.store(0);
        WaitForFrame(engine_);
    }
    if (timing_ != SelectTiming::kNone) {
        const uint32_t elapsed = platform::TickCount() - tte_start_;
        if (timing_ == SelectTiming::kTte) {
            engine_.tte_value = elapsed;
        } else {
            // Timings other than kTte keep the remainder of 10000 and replace 0 by 1, so the
            // stored value lies between 1 and 9999: 12345 gives 2345 and 20000 gives 1.
            engine_.tte_value = elapsed % 10000 == 0 ? 1 : elapsed % 10000;
        }
    }
    if (end.how == WaitEnd::How::kChoice) {
        const int32_t target = targets_[static_cast<size_t>(end.result)];
        // Moves the script to the chosen statement and sets its read mark, which AlreadyChosen
        // looks at when select_id_auto_set is on.
        if (target >= 0) {
            frame_.next_position = target;
            if (frame_.read_marks != nullptr && target < frame_.CodeCount()) frame_.read_marks[target] = 1;
        }
        // The count includes the numbers of extra areas, so the stored array can be longer than
        // the list of choices.
        if (frame_.select_id_set != 0 && engine_.already_data != nullptr)
            SelectAlreadySet(*engine_.already_data, frame_.select_id, NumberCount(targets_), end.result, 1);
        // An identifier serves one selection.
        frame_.select_id_set = 0;
        frame_.select_id = 0;
    } else if (end.how == WaitEnd::How::kNone) {
        // Without a choice the script has to step over the block, or its statements would be
        // executed as ordinary ones.
        SkipFollowingBlock(engine_);
    }
    ConsumePendingPresses(window_);
    // Skip mode goes off whichever way the wait ended; the auto and read-skip settings are not
    // touched here.
    config_.skip_mode = 0;
}

// The order is fixed: the block is read before the extra areas so that choice numbers start at 0,
// and the end records are added before Show, which sorts them.
void Selection::Run() {
    Prepare();
    ReadBlock();
    // A kind 1 selection with nothing to choose and no parameter ends at once through a record
    // with time 0; otherwise it would wait without anything to click.
    if (kind_ == 1 && targets_.empty() && argc_ == 0) timed_.push_back(TimedRecord{kTimedEnd, 0, -1});
    // A single parameter is the time limit. Zero and negative values end the selection as soon as
    // the wait begins.
    if (argc_ == 1) timed_.push_back(TimedRecord{kTimedEnd, static_cast<uint32_t>(std::max(limit_, 0)), -1});
    AddExtraAreas();
    Show();
    Finish(WaitForChoice());
}

}  // namespace

// Two records share the key and are told apart by size: one of 4 bytes holds the length of the
// other, which has one mark per number. Lengths below 5 are refused, since a length of 4 would
// find the length record itself. An unknown identifier or a number past the end counts as not
// chosen.
bool SelectAlreadyCheck(AlreadyData& store, int32_t id, int32_t choice) {
    const std::string key = SelectKey(id);
    const ReadMark* size_record = store.FindMarks(key, 4);
    if (size_record == nullptr || choice < 0) return false;
    const uint32_t size = ReadMarkWord(size_record);
    if (size < 5 || static_cast<uint32_t>(choice) >= size) return false;
    const ReadMark* marks = store.FindMarks(key, size);
    return marks != nullptr && marks[choice].load(std::memory_order_relaxed) != 0;
}

// Creates or enlarges the mark array as needed and stores one mark. The array never has fewer than
// 5 entries, to stay distinct from the 4-byte length record: a first selection of 3 gets 5, a
// later one of 8 gets a new array with the 5 old marks copied, and a smaller one afterwards keeps
// the 8.
void SelectAlreadySet(AlreadyData& store, int32_t id, int32_t count, int32_t choice, uint8_t value) {
    const std::string key = SelectKey(id);
    ReadMark* size_record = store.GetMarks(key, 4);
    const uint32_t wanted = static_cast<uint32_t>(std::max(count, 5));
    const uint32_t size = ReadMarkWord(size_record);
    ReadMark* marks = size >= 5 ? store.FindMarks(key, size) : nullptr;
    uint32_t used = size;
    if (marks == nullptr || size < wanted) {
        // A larger array is a new record with the old marks copied into it.
        ReadMark* larger = store.GetMarks(key, wanted);
        if (marks != nullptr && larger != marks) {
            for (uint32_t i = 0; i < std::min(size, wanted); ++i)
                larger[i].store(marks[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        marks = larger;
        used = wanted;
        // The length is written after the copy, so it names the new array only once the old marks
        // are in it. Later look-ups depend on this word to find the array.
        WriteMarkWord(size_record, used);
    }
    if (choice >= 0 && static_cast<uint32_t>(choice) < used) marks[choice].store(value, std::memory_order_relaxed);
}

// Turns the parameters of the statement at `position` into typed entries. Constants are read into
// the cells of `out`, while variables are passed by the address of their storage, so `out`, the
// frame's locals and the engine's tables must stay in place while the parameters are used. A
// position without room for a count gives zero parameters.
void BindStatementParameters(EngineState& engine, ScriptFrame& frame, int32_t position, BoundStatement& out) {
    out.params.Clear();
    out.argc = 0;
    CompiledScript& script = frame.script;
    const int64_t count = frame.CodeCount();
    if (position < 0 || position + 1 >= count) return;
    // The declared count is cut to what is really there: at position 12 of 20 entries, a count of
    // 10 becomes 20 - 12 - 2 = 6. The capacity of the parameter area limits it as well.
    const int64_t argc = std::min<int64_t>({script.code[static_cast<size_t>(position) + 1], count - position - 2,
                                            ParameterArea::kCapacity});
    out.argc = static_cast<int32_t>(argc);
    SystemConfig& config = engine.config();
    for (int32_t i = 0; i < out.argc; ++i) {
        const uint32_t index = script.code[static_cast<size_t>(position) + 2 + static_cast<size_t>(i)];
        // An entry that is no token keeps the state Clear gave it, and the parameters behind it
        // keep their places.
        if (index >= script.tokens.size()) continue;
        const ScriptToken& token = script.tokens[index];
        const uint8_t type = static_cast<uint8_t>(token.type);
        int32_t& cell = out.cells[static_cast<size_t>(i)];
        switch (token.Type()) {
            case ScriptTokenType::Word:
            {
                // A word carries both its name as text and a number, so a command can read it
                // either way.
                cell = script.ReadData32(token.value);
                const char* name = script.DataText(token.name);
                if (name == nullptr) {
                    out.params.SetNull(i, type);
                } else {
                    out.params.At(i) = Parameter{ParameterKind::Text, type, static_cast<uint32_t>(std::strlen(name)),
                                                 &cell, name};
                }
                break;
            }
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                cell = script.ReadData32(token.value);
                out.params.SetNumber(i, type, &cell);
                break;
            case ScriptTokenType::NamedString:
            case ScriptTokenType::StringLiteral:
                out.params.SetText(i, type, script.DataText(token.value));
                break;
            case ScriptTokenType::StringVariableWord: {
                const char* name = script.DataText(token.name);
                const std::optional<std::string>* text = NameIs(name, kTempGlobalStringWord) ? &engine.temp_global_string
                                                         : NameIs(name, kGeneralStringWord)   ? &engine.general_string
                                                                                              : nullptr;
                if (NameIs(name, kHeroNameWord)) {
                    out.params.SetText(i, type, config.hero_name.c_str());
                } else if (text != nullptr) {
                    // An unset variable of this kind is passed as a null text, whereas an unset
                    // numbered string further down is passed as "".
                    out.params.SetText(i, type, *text ? (*text)->c_str() : nullptr);
                } else {
                    out.params.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::FlagVariable: {
                const int32_t n = script.ReadData32(token.extra);
                const bool global = IsGlobalName(script.DataText(token.name));
                if (global ? (n >= 0 && n < kGlobalFlagCount) : (n >= 0 && n < kFlagCount)) {
                    out.params.SetNumber(i, type, global ? &config.global_flag[static_cast<size_t>(n)]
                                                         : &engine.flags[static_cast<size_t>(n)]);
                } else {
                    // A wrong index shows a box and binds null, and the statement still runs with
                    // its remaining parameters in place.
                    ShowScriptErrorBox(global ? FormatText("GlobalFlagTable Out Of Area\n\n  GlobalFlag[%d]", n)
                                              : FormatText("FlagTable Out Of Area\n\n  Flag[%d]", n),
                                       global ? "GlobalFlag Out Of Area Error" : "Flag Out Of Area Error");
                    out.params.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::StringVariable: {
                const int32_t n = script.ReadData32(token.extra);
                const bool global = IsGlobalName(script.DataText(token.name));
                if (global ? (n >= 0 && n < kGlobalStringCount) : (n >= 0 && n < kStringCount)) {
                    const std::optional<std::string>& entry = global ? config.global_string[static_cast<size_t>(n)]
                                                                     : engine.strings[static_cast<size_t>(n)];
                    out.params.SetText(i, type, entry ? entry->c_str() : "");
                } else {
                    ShowScriptErrorBox(
                        global ? FormatText("GlobalStringTable Out Of Area\n\n  GlobalStringFlag[%d]", n)
                               : FormatText("StringTable Out Of Area\n\n  StringFlag[%d]", n),
                        global ? "GlobalString Out Of Area Error" : "NomalFlag Out Of Area Error");
                    out.params.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::LocalNumber:
                if (token.value < frame.locals.size()) out.params.SetNumber(i, type, &frame.locals[token.value].number);
                else out.params.SetNull(i, type);
                break;
            case ScriptTokenType::LocalString:
                if (token.value < frame.locals.size()) out.params.SetText(i, type, frame.locals[token.value].text.c_str());
                else out.params.SetNull(i, type);
                break;
            default:
                // A local token still of type Local comes here too and is null until an assignment
                // such as StoreAssigned has tagged it as number or text.
                out.params.SetNull(i, type);
                break;
        }
    }
}

// Brings up the newly built picture. A main window with layers runs the given transition; other
// windows ignore type and time, clear the effect flag and are redrawn once in full. The flag is
// cleared before the redraw, as it marks the screen as frozen.
void ShowNewPicture(EngineState& engine, int32_t type, int32_t time_ms) {
    WindowBase* window = GameWindowOf(engine);
    if (window == nullptr) return;
    auto* game_window = dynamic_cast<MainWindow*>(window);
    if (game_window != nullptr && game_window->layer_manager() != nullptr) {
        TransitionRun(*game_window, type, time_ms, nullptr);
        return;
    }
    window->effect_running.store(0);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (GraphicLayerManager* manager = window->layer_manager()) manager->MarkAllDirty();
    }
    window->RedrawLocked();
}

// Entry point for the selection commands. A requested load or return to the title leaves at once,
// before slot 0 is overwritten and with the frame untouched.
void RunSelection(EngineState& engine, int32_t argc, const ParameterArea& params, SelectTiming timing) {
    SystemConfig& config = engine.config();
    if (config.load_request.load() != 0 || config.return_to_title_request.load() != 0) return;
    ScriptFrame* frame = engine.top_frame;
    if (frame == nullptr) return;
    // Slot 0 keeps the state at the last choice.
    if (frame->area_script == 0) SaveSlot(engine, 0);
    WindowBase* window = GameWindowOf(engine);
    if (window == nullptr) {
        // Nobody can choose: the block is passed.
        SkipFollowingBlock(engine);
        return;
    }
    Selection selection(engine, *window, *frame, argc, params, timing);
    selection.Run();
}

}  // namespace mirt
