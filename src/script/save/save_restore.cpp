/*
 * Puts a parsed save image into the running engine. ApplySaveImage sets the index text and window
 * title, clears the history, hands the engine state to ApplyStateImage and then refills the
 * history when the setting asks for it. ApplyStateImage resets the engine and copies the stored
 * header into engine.save_state_header before anything else, because the later steps read their
 * values from that copy by offset. Flags, strings, layers, voices, frames, particles, selection
 * settings, timers and cursors follow in turn. Layers and particles change under the draw lock,
 * voices under the sound lock.
 */
#include "script/save/save_restore.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/particles.h"
#include "graphics/window/window_base.h"
#include "platform/window.h"
#include "script/commands/graphic_layer_commands.h"
#include "script/engine_state.h"
#include "script/save/save_image.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "script/text_output.h"
#include "shell/already_data.h"
#include "shell/cursors.h"
#include "shell/file_search.h"
#include "shell/silent_sound_list.h"
#include "shell/system_config.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"

namespace mirt {
namespace {

namespace sh = state_header;

// A load fades the voices playing before it out within 500 ms.
constexpr double kLoadFadeRatePerMs = 0.002;

int32_t Get32(const uint8_t* h, uint32_t offset) { return ReadI32(h + offset); }

bool Listed(const std::vector<int32_t>& list, int32_t number) {
    return std::find(list.begin(), list.end(), number) != list.end();
}

// Rewrites the whole table in three parts: the values stored whole, at most one value stored in
// part, and zeros for the rest. With 10 stored bytes, flags 0 and 1 come whole, flag 2 is built
// from bytes 8 and 9, and flags from 3 on become 0.
void RestoreFlags(EngineState& engine, const std::vector<uint8_t>& bytes) {
    // Limited by the engine's table too, so a longer stored table is cut and not written past the
    // end.
    const size_t stored = std::min(bytes.size() / 4, engine.flags.size());
    for (size_t i = 0; i < stored; ++i) engine.flags[i] = ReadI32(bytes.data() + 4 * i);
    size_t next = stored;
    // A stored table that ends inside a value fills only its first bytes.
    if (bytes.size() % 4 != 0 && next < engine.flags.size()) {
        uint32_t value = 0;
        // The bytes are little-endian, so k % 4 gives the place of each: of 10 bytes, byte 8 goes
        // to bits 0-7 and byte 9 to bits 8-15. The missing upper bytes stay 0.
        for (size_t k = 4 * next; k < bytes.size(); ++k) value |= static_cast<uint32_t>(bytes[k]) << (8 * (k % 4));
        engine.flags[next++] = static_cast<int32_t>(value);
    }
    // Without the fill, flags set before the load would survive behind a short stored table.
    std::fill(engine.flags.begin() + static_cast<std::ptrdiff_t>(next), engine.flags.end(), 0);
}

// The String table as stored: the stored texts (in index order) in place of every entry;
// an entry that keeps a text keeps its memory.
void RestoreStrings(EngineState& engine, const std::vector<std::pair<int32_t, std::string>>& stored) {
    // Compares the indexes alone, so a list with repeated indexes still counts as sorted and the
    // walk below has to deal with repeats.
    const auto by_index = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(stored.begin(), stored.end(), by_index)) {
        // The walk below needs ascending indexes. For any other order the table is emptied first
        // and each text is put at its index, which gives the same result: the last text of an
        // index wins.
        for (std::optional<std::string>& entry : engine.strings) entry.reset();
        for (const auto& [index, text] : stored) engine.strings[static_cast<size_t>(index)] = text;
        return;
    }
    // Walks the table and the stored list side by side, and `next` only moves forward. With
    // (2,"a"), (2,"b"), (5,"c") stored, entry 2 ends as "b", entries 3 and 4 are reset and entry 5
    // becomes "c".
    auto next = stored.begin();
    for (size_t i = 0; i < engine.strings.size(); ++i) {
        if (next != stored.end() && static_cast<size_t>(next->first) == i) {
            engine.strings[i] = next->second;
            // Indexes are stored once each; a repeated one takes the last text as before.
            while (++next != stored.end() && static_cast<size_t>(next->first) == i) engine.strings[i] = next->second;
        } else if (engine.strings[i].has_value()) {
            engine.strings[i].reset();
        }
    }
}

// Makes the manager's layers match the image: layers the image lacks are deleted, the others are
// created where needed and filled from their records. A layer on the
// save_data_without_graphic_layer list is skipped in the second step only, so it keeps its present
// state if the image has it and is deleted if not.
void RestoreLayers(EngineState& engine, const StateSaveImage& state) {
    GraphicLayerManager* manager = engine.layer_manager;
    if (manager == nullptr) return;
    const SystemConfig& config = engine.config();
    LayerRestoreContext context;
    if (TextOutput* text = TextOutputOf(engine)) context.fonts = &text->fonts();
    context.text_defaults = TextEffectDefaultsFrom(config);

    // Held until the text layer is set again at the end, so another holder of the lock does not
    // meet a half-restored set of layers or a cleared text layer.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // Cleared before the deletions, since the layer it points to may be among those deleted.
    engine.current_text_layer = nullptr;
    engine.current_text_layer_number = 0;
    std::set<int32_t> stored;
    for (const LayerSaveImage& layer : state.layers) stored.insert(layer.number);
    for (GraphicLayer* layer = manager->first(); layer != nullptr;) {
        // Read before DeleteLayer, after which `layer` must not be used any more.
        GraphicLayer* next = layer->next;
        if (stored.count(layer->number) == 0) manager->DeleteLayer(layer->number);
        layer = next;
    }
    for (const LayerSaveImage& image : state.layers) {
        if (Listed(config.save_data_without_graphic_layer, image.number)) continue;
        GraphicLayer* layer = manager->FindLayer(image.number);
        if (layer == nullptr) layer = manager->CreateLayer(image.number);
        // Kept from before the record is applied, so that a layer on the transmittance list can
        // get its own values back below. For a layer created just now these are the values it was
        // created with.
        const int32_t level = layer->transmittance_level;
        const double transmittance = layer->transmittance;
        ApplyLayerSaveRecord(*layer, image, context);
        if (Listed(config.save_data_without_graphic_transmittance, image.number)) {
            layer->transmittance_level = level;
            layer->transmittance = transmittance;
        }
        // A restored layer can switch the key wait icon on by itself. ApplyStateImage looks at the
        // header's own byte only while the switch is still 0, so this has to run before that.
        if (layer->restore_marker == 1) engine.key_wait_icon_switch = 1;
    }
    // The number can be resolved only now that the layers exist. If no layer has it, the pointer
    // stays null while the number is kept.
    engine.current_text_layer_number = Get32(engine.save_state_header.data(), sh::kTextLayer);
    engine.current_text_layer = manager->FindLayer(engine.current_text_layer_number);
}

// The voices of the file in place of every voice there is: a looped voice that was
// playing starts again (a muted number keeps its playing flag without sounding); every
// other voice comes back stopped. The stored volume is not used.
void RestoreVoices(EngineState& engine, const StateSaveImage& state) {
    SoundManager& sound = engine.sound;
    const SilentSoundList& silent = engine.config().silent_sound_list;
    // Spans the deletion and the rebuilding, so other holders of the lock do not see a partly
    // filled list. The lock is recursive, so calls made here may take it again on this thread.
    std::lock_guard<platform::RecursiveLock> guard(SoundLock());
    while (SoundVoice* voice = sound.first()) sound.Delete(voice->number);
    for (const SoundSaveImage& record : state.sounds) {
        SoundVoice* voice = sound.Create(record.number);
        if (voice == nullptr) continue;
        voice->streamed = record.streamed;
        if (record.streamed != 1) {
            voice->SetName(record.name.c_str());
        } else {
            voice->LoadStream(record.name.c_str(), record.loop_back);
        }
        // Set before the choice below: a muted looped voice keeps this value because Play is not
        // called for it, while the other branch overwrites it with 0.
        voice->playing = record.playing;
        voice->loop = record.loop;
        if (record.loop != 0 && record.playing != 0) {
            if (!silent.Contains(record.number)) voice->Play(true);
        } else {
            voice->playing = 0;
        }
    }
}

// Replaces the particle picture and settings under one hold of the draw lock, so a drawing pass
// that takes the lock does not combine the new picture with the old area or layer table.
void RestoreParticles(const uint8_t* h, const StateSaveImage& state) {
    ParticleState& particles = Particles();
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        // Released even when the image names no picture, so the picture from before the load does
        // not stay in use.
        ParticleImage().Release();
        if (state.particle_name) ParticleImage().LoadFile(*state.particle_name);
        particles.area = Rect{Get32(h, sh::kParticleArea), Get32(h, sh::kParticleArea + 4),
                              Get32(h, sh::kParticleArea + 8), Get32(h, sh::kParticleArea + 12)};
        particles.mode = Get32(h, sh::kParticleMode);
        for (int i = 0; i < ParticleLayerTable::kDepths; ++i)
            particles.table.layers[static_cast<size_t>(i)] = Get32(h, sh::kParticleLayers + 4 * static_cast<uint32_t>(i));
        particles.spawn_interval = Get32(h, sh::kSpawnInterval);
        particles.spawn_countdown = Get32(h, sh::kSpawnCountdown);
    }
}

// Fills the settings of a selection from the header copy. The two `already` colours of the same
// settings are not among them; ApplyStateImage sets those itself further down.
void RestoreSelectionSettings(EngineState& engine, const uint8_t* h) {
    SystemConfig& config = engine.config();
    SelectModeSettings& mode = config.select_mode;
    SelectPositionSettings& position = config.select_position;
    mode.normal_colour = Get32(h, sh::kSelectNormalColour);
    mode.focused_colour = Get32(h, sh::kSelectFocusedColour);
    mode.mode = Get32(h, sh::kSelectMode);
    mode.picture_layer = Get32(h, sh::kSelectPictureLayer);
    mode.picture_cell = Get32(h, sh::kSelectPictureCell);
    position.layer = Get32(h, sh::kSelectPositionLayer);
    position.x = Get32(h, sh::kSelectX);
    position.y = Get32(h, sh::kSelectY);
    position.dx = Get32(h, sh::kSelectDx);
    position.dy = Get32(h, sh::kSelectDy);
    engine.select_area_mask = Get32(h, sh::kSelectAreaMask);
    engine.mouse_select_area_mask = Get32(h, sh::kMouseSelectAreaMask);
}

void RestoreCursors(EngineState& engine, const StateSaveImage& state) {
    SystemConfig& config = engine.config();
    if (config.save_data_into_mouse_cursor != 1) return;
    // Stands in when the engine has no file search of its own. It is a local object, so `files`
    // may be used only within this call.
    FileSearch game_folder_only;
    FileSearch& files = engine.file_search != nullptr ? *engine.file_search : game_folder_only;
    // A name too long for the cursor settings keeps the current cursor.
    if (state.normal_cursor && state.normal_cursor->size() <= kCursorNameMax) {
        config.current_normal_cursor_name = *state.normal_cursor;
        ReloadCursors(config, files);
        platform::SendToWindow(engine.game_window, platform::kMsgSetCursor, 0, 1);
    }
    if (state.select_cursor && state.select_cursor->size() <= kCursorNameMax) {
        config.current_select_cursor_name = *state.select_cursor;
        ReloadCursors(config, files);
    }
}

// A code word is an index into the token list. One outside the list counts as unusable, which also
// keeps the lookup below in range.
bool IsCommandOrWord(const CompiledScript& script, uint32_t word) {
    if (word >= script.tokens.size()) return false;
    const ScriptTokenType type = script.tokens[word].Type();
    return type == ScriptTokenType::Command || type == ScriptTokenType::Word;
}

}  // namespace

// Walks the statements from word 0, since a parameter word cannot be told from a statement start
// by its value. The choice is the first statement at or after the position if it is usable, else
// the last usable one before it, else the next usable one after it, else 0. Take a command at 0
// with two parameters, covering words 0 to 3: position 2 gives 4 if the statement there is usable,
// and 0 if not.
int32_t StatementStartNear(const ScriptFrame& frame, int32_t position) {
    const CompiledScript& script = frame.script;
    // 64 bits wide, because a parameter count read from the code can be any 32-bit value and is
    // added to the walking position.
    const int64_t count = static_cast<int64_t>(script.code.size());
    auto is_command = [&](int64_t at) {
        const uint32_t word = script.code[static_cast<size_t>(at)];
        return word < script.tokens.size() && script.tokens[word].Type() == ScriptTokenType::Command;
    };
    // Statement starts from word 0: a command spans its token, its count and its
    // parameters, any other statement one word. A command statement that starts at the
    // position keeps it.
    int64_t last_before = -1;
    // Set once the first statement at or after the position has been looked at. If that one was
    // unusable and nothing usable lay before it, the first usable statement after it is taken.
    bool first_at_or_after_seen = false;
    for (int64_t at = 0; at < count;) {
        const bool usable = IsCommandOrWord(script, script.code[static_cast<size_t>(at)]);
        if (at >= position) {
            if (!first_at_or_after_seen) {
                first_at_or_after_seen = true;
                if (usable) return static_cast<int32_t>(at);
                if (last_before >= 0) return static_cast<int32_t>(last_before);
            } else if (usable) {
                return static_cast<int32_t>(at);
            }
        } else if (usable) {
            last_before = at;
        }
        // Moves on by at least one word, so the walk ends. A command in the last word has no count
        // word to read and is taken to have no parameters.
        at += is_command(at) ? 2 + (at + 1 < count ? static_cast<int64_t>(script.code[static_cast<size_t>(at) + 1]) : 0)
                             : 1;
    }
    // Reached when the walk finds no usable statement at or after the position. A last_before of 0
    // or more here means that no statement starts there at all, as with a position inside the
    // parameters of the last command.
    return last_before >= 0 ? static_cast<int32_t>(last_before) : 0;
}

void RestoreFrame(EngineState& engine, ScriptFrame& frame, const FrameSaveImage& image) {
    frame.Release();
    // Decides how the stored positions are treated. With the stored script they fit as they are;
    // with a script loaded again by name they may not, and the block further down adjusts them.
    const bool reloaded = !image.script.has_value();
    if (!reloaded) {
        frame.name = image.name.value_or(std::string());
        frame.script = *image.script;
        // Gives every local an empty value first, since the image may hold fewer values than the
        // record's count.
        frame.locals.assign(image.locals_count, ScriptValue{});
    } else if (image.name && !image.name->empty()) {
        engine.LoadFrame(frame, image.name->c_str());
    }
    // A script loaded again may have another number of locals than at the time of saving. With 5
    // stored and 3 in the script, the first 3 are copied and the rest dropped.
    const size_t locals = std::min(frame.locals.size(), image.locals.size());
    for (size_t i = 0; i < locals; ++i) frame.locals[i] = image.locals[i];

    frame.position = image.position();
    frame.next_position = image.next_position();
    frame.target_token = image.target_token();
    frame.has_target = image.has_target();
    frame.skip_mode = image.skip_mode();
    frame.sub_menu_enabled = image.sub_menu_enabled();
    frame.select_id_set = image.select_id_set();
    frame.select_id = image.select_id();
    if (reloaded) {
        // The script as it is now: a frame without it, or past its end, ends; any other
        // position is moved to a statement start.
        const int32_t count = frame.CodeCount();
        if (frame.position < 0 || frame.position >= count || frame.name.empty()) {
            // A position equal to the code count stands past the last word, which is how a frame
            // ends.
            frame.position = frame.next_position = count;
        } else {
            frame.position = StatementStartNear(frame, frame.position);
        }
        // Unlike the position, the next position may equal the count. With a count of 100, a
        // stored 100 is kept while 101 falls back to the position just chosen.
        if (frame.next_position < 0 || frame.next_position > count) frame.next_position = frame.position;
        if (frame.has_target != 0 && (frame.target_token < 0 ||
                                      frame.target_token >= static_cast<int32_t>(frame.script.tokens.size())))
            frame.has_target = 0;
    }
    // Fetched last, because the marks go by the script's name and code count, and both are settled
    // only after the load above.
    frame.read_marks = nullptr;
    if (engine.already_data != nullptr && !frame.name.empty())
        frame.read_marks = engine.already_data->GetMarks(frame.name, static_cast<uint32_t>(frame.CodeCount()));
}

void ApplyStateImage(EngineState& engine, const StateSaveImage& state, uint32_t now) {
    SystemConfig& config = engine.config();
    // Comes before everything that is restored, as it would otherwise wipe values already taken
    // from the image.
    engine.Reset();
    // Copies only the bytes the file had; the header bytes after them stay as Reset left them.
    std::memcpy(engine.save_state_header.data(), state.header.data(), state.stored_bytes);
    // An (offset, size) pair that was not stored in full is cleared, so half a pair is not taken
    // for a real one. With 100 stored bytes, a pair at 92 ends at 100 and stays, while one at 96
    // would end at 104 and becomes zero.
    for (const uint32_t pair : sh::kPairs)
        if (pair + 8 > state.stored_bytes) std::memset(engine.save_state_header.data() + pair, 0, 8);
    const uint8_t* h = engine.save_state_header.data();

    engine.cd_track = Get32(h, sh::kCdTrack);
    engine.cd_repeat = Get32(h, sh::kCdRepeat);
    RestoreFlags(engine, state.flag_bytes);
    RestoreStrings(engine, state.strings);

    // The voices playing now fade out (and go with their fade); the saved ones replace them.
    engine.sound.FadeOutAllForDeletion(kLoadFadeRatePerMs);
    RestoreLayers(engine, state);
    RestoreVoices(engine, state);
    // Pushed in stored order, so the image's last frame is also the last one pushed.
    for (const FrameSaveImage& image : state.frames) RestoreFrame(engine, *engine.PushFrame(), image);

    config.save_enabled = Get32(h, sh::kSaveEnabled) != 0 ? 1 : 0;
    config.load_enabled = Get32(h, sh::kLoadEnabled) != 0 ? 1 : 0;
    engine.selection_transition_type = Get32(h, sh::kSelectTransitionType);
    engine.selection_transition_time = Get32(h, sh::kSelectTransitionTime);
    RestoreParticles(h, state);
    RestoreSelectionSettings(engine, h);
    for (int i = 0; i < kTimerCount; ++i) {
        // Stored as a distance from the tick of the save, and the sum wraps in 32 bits. A timer
        // started 5000 ms before the save is stored as 4294962296; with `now` at 20000 it gets the
        // start 15000, again 5000 ms back.
        const uint32_t stored = ReadU32(h + sh::kTimers + 4 * static_cast<uint32_t>(i));
        // 0 is a timer never started, and a started one never reads as 0.
        uint32_t start = stored == 0 ? 0 : stored + now;
        // The wrapped sum can hit 0 by chance, as 4294962296 does with `now` at 5000. Using 1
        // shifts the timer by a millisecond but keeps it started.
        if (stored != 0 && start == 0) start = 1;
        config.timers[static_cast<size_t>(i)] = start;
    }
    engine.tte_value = ReadU32(h + sh::kTteValue);
    engine.pending_unfreeze = Get32(h, sh::kPendingUnfreeze) != 0 ? 1 : 0;
    engine.pending_voice_names = state.pending_voice_names;
    // Leaves the switch alone if a restored layer has already turned it on in RestoreLayers.
    if (engine.key_wait_icon_switch == 0) engine.key_wait_icon_switch = h[sh::kKeyWaitIconSwitch] != 0 ? 1 : 0;
    config.select_mode.already_normal_colour = Get32(h, sh::kSelectAlreadyNormalColour);
    config.select_mode.already_focused_colour = Get32(h, sh::kSelectAlreadyFocusedColour);
    if (config.save_data_into_key_wait_icon_number == 1) engine.key_wait_icon_number = Get32(h, sh::kKeyWaitIconNumber);
    RestoreCursors(engine, state);
}

void ApplySaveImage(EngineState& engine, const SaveImage& image, uint32_t now) {
    engine.index_text = image.index_text;
    SetWindowTitle(engine, image.title);
    // Done whatever the history setting says, so pages from before the load do not remain beside
    // the restored state.
    ClearHistory(engine);
    ApplyStateImage(engine, image.state, now);
    if (engine.config().save_data_into_history_data != 1) return;
    TextOutput* text = TextOutputOf(engine);
    if (text == nullptr) return;
    for (const HistoryPageImage& page : image.history) text->history.Push(page.records, page.voice_names);
}

}  // namespace mirt
