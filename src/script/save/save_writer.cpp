/*
 * Builds a complete save file in memory: header, texts, thumbnail, engine state, history and, when
 * given, a copy of slot 0. Everything goes through one ByteWriter, so every stored offset counts
 * from the first byte of the file, even those inside the state body and its frames. The file, the
 * state body and each frame begin with a fixed-size record written as a placeholder; the data it
 * describes is appended after it, and the finished record is copied over the placeholder last.
 * BuildSaveFile runs the parts in file order, and the sound and draw locks are held only around
 * the parts that read voices, layers or the composed picture.
 */
#include "script/save/save_writer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "graphics/images/blitter.h"
#include "graphics/images/surface.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/layer_composition.h"
#include "graphics/layers/layer_save_record.h"
#include "graphics/layers/particles.h"
#include "graphics/window/window_base.h"
#include "platform/text.h"
#include "script/engine_state.h"
#include "script/save/save_file_layout.h"
#include "script/save/sound_save_record.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "script/text_output.h"
#include "shell/byte_io.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

namespace sh = state_header;
namespace fr = frame_record;

// Keeps the low 32 bits, so positions, counts and signed values share one function; -1 is stored
// as 0xFFFFFFFF.
void Put32(uint8_t* record, uint32_t offset, int64_t v) { WriteU32(record + offset, static_cast<uint32_t>(v)); }

// Writes a text with its zero and stores its pair (offset, size) in the record.
void WriteTextPair(ByteWriter& out, uint8_t* record, uint32_t field, const std::string& text) {
    // The offset must be taken before the text goes out. The size counts the closing zero: "abc"
    // stores 4 and an empty text stores 1, which keeps it apart from a pair left at 0, 0 for no
    // text at all.
    Put32(record, field, static_cast<int64_t>(out.Position()));
    Put32(record, field + 4, static_cast<int64_t>(text.size()) + 1);
    out.Text(text);
}

// A timer's start tick as stored: 0 for a timer never started; a started one that would
// store 0 stores -1, so that it does not read back as never started.
int32_t StoredTimer(uint32_t start, uint32_t now) {
    if (start == 0) return 0;
    // Unsigned subtraction stays right when the tick counter wraps between the two ticks. A timer
    // started at 1000 and saved at 4000 stores -3000, a distance that does not depend on this
    // run's tick count.
    const uint32_t relative = start - now;
    return relative == 0 ? -1 : static_cast<int32_t>(relative);
}

// What a save keeps of a voice: a running fade counts as done, so a fade that stops the
// voice keeps it stopped and the volume is the fade's target.
SoundSaveImage SoundRecordOf(const SoundVoice& voice) {
    SoundSaveImage record;
    // A fade rate other than zero means that a fade is running.
    const bool fading = voice.fade_rate != 0.0;
    record.number = voice.number;
    // A voice fading from 80 to 0 that stops at the end is recorded as not playing with volume 0;
    // one fading to 50 without a stop keeps its playing state and gets volume 50.
    record.playing = fading && voice.stop_at_fade_end != 0 ? 0 : voice.playing.load();
    record.loop = voice.loop.load();
    record.streamed = voice.streamed;
    record.name = voice.file_name.value_or(std::string());
    record.volume = fading ? voice.fade_target : voice.volume;
    record.loop_back = voice.LoopBackField();
    return record;
}

// With without_script the code, token and data pairs stay zero, and the record keeps just the
// name, the locals and the positions within the script.
void WriteFrameRecord(const ScriptFrame& frame, bool without_script, ByteWriter& out) {
    std::array<uint8_t, kFrameSaveRecordBytes> record{};
    uint8_t* r = record.data();
    const size_t start = out.Position();
    Put32(r, fr::kSize, kFrameSaveRecordBytes);
    // Reserves the record's place; the fields are filled in the local copy while the data behind
    // it is written.
    out.Bytes(r, record.size());
    if (!frame.name.empty()) WriteTextPair(out, r, fr::kName, frame.name);
    if (!without_script) {
        const CompiledScript& s = frame.script;
        Put32(r, fr::kCode, static_cast<int64_t>(out.Position()));
        // The second half of these pairs counts elements, not bytes: 32-bit words for the code,
        // entries of four words for the tokens. Only for the data is it a byte count.
        Put32(r, fr::kCode + 4, static_cast<int64_t>(s.code.size()));
        out.U32s(s.code.data(), s.code.size());
        Put32(r, fr::kTokens, static_cast<int64_t>(out.Position()));
        Put32(r, fr::kTokens + 4, static_cast<int64_t>(s.tokens.size()));
        for (const ScriptToken& t : s.tokens) {
            out.U32(t.type);
            out.U32(t.name);
            out.U32(t.value);
            out.U32(t.extra);
        }
        Put32(r, fr::kData, static_cast<int64_t>(out.Position()));
        Put32(r, fr::kData + 4, static_cast<int64_t>(s.data.size()));
        out.Bytes(s.data.data(), s.data.size());
    }
    // The texts of the locals go out first, because the table after them must be contiguous and
    // needs their offsets.
    std::vector<uint32_t> text_at(frame.locals.size(), 0);
    for (size_t i = 0; i < frame.locals.size(); ++i) {
        if (!frame.locals[i].IsText()) continue;
        text_at[i] = static_cast<uint32_t>(out.Position());
        out.Text(frame.locals[i].text);
    }
    Put32(r, fr::kLocals, static_cast<int64_t>(out.Position()));
    Put32(r, fr::kLocals + 4, static_cast<int64_t>(frame.locals.size()));
    for (size_t i = 0; i < frame.locals.size(); ++i) {
        const ScriptValue& local = frame.locals[i];
        // Each entry is kind, value, size. The number 5 is stored as 1, 5, 0; the text "ab" as 2,
        // its offset, 3.
        if (local.IsNumber()) {
            out.I32(1);
            out.I32(local.number);
            out.U32(0);
        } else if (local.IsText()) {
            out.I32(2);
            out.U32(text_at[i]);
            out.U32(static_cast<uint32_t>(local.text.size()) + 1);
        } else {
            // A local that is neither number nor text still takes a whole entry, so that the
            // locals after it keep their index.
            out.Zeros(kLocalSaveRecordBytes);
        }
    }
    Put32(r, fr::kPosition, frame.position);
    Put32(r, fr::kNextPosition, frame.next_position);
    Put32(r, fr::kTargetToken, frame.target_token);
    r[fr::kHasTarget] = frame.has_target;
    Put32(r, fr::kSkipMode, frame.skip_mode);
    Put32(r, fr::kSubMenuEnabled, frame.sub_menu_enabled != 0 ? 1 : 0);
    Put32(r, fr::kSelectIdSet, frame.select_id_set != 0 ? 1 : 0);
    Put32(r, fr::kSelectId, frame.select_id);
    // The position just past everything this frame wrote, which is where the record of the frame
    // above begins if there is one.
    Put32(r, fr::kNext, static_cast<int64_t>(out.Position()));
    // The buffer's address is fetched only now, since appending can move the buffer; a pointer
    // taken at the start could be stale.
    std::memcpy(out.Buffer().data() + start, r, record.size());
}

void WriteHistory(const EngineState& engine, ByteWriter& out) {
    const TextOutput* text = TextOutputOf(engine);
    // Without a text output nothing is written, and the caller stores a history size of 0.
    if (text == nullptr) return;
    const HistoryRing& ring = text->history;
    // Runs from the oldest end to the head, wrapping at the ring's size: in a ring of 8 with tail
    // 6 and head 1 the slots are 6, 7, 0. Equal tail and head mean an empty ring. No page count is
    // written; the section's size in the file header marks the end.
    for (int32_t i = ring.tail(); i != ring.head(); i = (i + 1) % kHistoryRingSize) {
        const HistoryEntry& page = ring.slot(i);
        out.U32(static_cast<uint32_t>(page.records.size()));
        for (const HistoryCharRecord& record : page.records) record.Write(out);
        out.U32(static_cast<uint32_t>(page.voice_names_length()));
        if (page.voice_names) out.Text(*page.voice_names);
    }
}

}  // namespace

// Cuts at a character boundary, so a double-byte character is never split: three two-byte
// characters with max 5 give 4 bytes. The closing zero is not part of max.
std::string CutText(const std::string& text, size_t max) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = platform::CharLengthCp932(text, end);
        if (length == 0 || end + length > max) break;
        end += length;
    }
    return text.substr(0, end);
}

void WriteStateBody(EngineState& engine, uint32_t now, ByteWriter& out) {
    SystemConfig& config = engine.config();
    // The header is built in the engine's own member, so each save overwrites it and it still
    // holds the last saved values afterwards.
    std::array<uint8_t, kSaveStateHeaderBytes>& header = engine.save_state_header;
    header.fill(0);
    uint8_t* h = header.data();
    // The body does not begin at the start of the buffer, so its place is remembered for the final
    // copy.
    const size_t start = out.Position();
    Put32(h, sh::kSize, kSaveStateHeaderBytes);
    out.Bytes(h, header.size());  // placeholder, completed below

    Put32(h, sh::kTextLayer, engine.current_text_layer_number);
    Put32(h, sh::kCdTrack, engine.cd_track);
    Put32(h, sh::kCdRepeat, engine.cd_repeat);

    Put32(h, sh::kFlags, static_cast<int64_t>(out.Position()));
    Put32(h, sh::kFlags + 4, kFlagTableBytes);
    static_assert(sizeof(int32_t) == sizeof(uint32_t));
    out.U32s(reinterpret_cast<const uint32_t*>(engine.flags.data()), engine.flags.size());

    // String n uses entries 2n and 2n + 1. A string that is not set keeps 0, 0, while an empty one
    // has an offset and size 1. The texts precede the index because it holds their offsets.
    std::vector<uint32_t> index(2 * static_cast<size_t>(kStringCount), 0);  // offset, size
    for (size_t i = 0; i < engine.strings.size() && i < kStringCount; ++i) {
        const std::optional<std::string>& entry = engine.strings[i];
        if (!entry) continue;
        index[2 * i] = static_cast<uint32_t>(out.Position());
        index[2 * i + 1] = static_cast<uint32_t>(entry->size()) + 1;
        out.Text(*entry);
    }
    Put32(h, sh::kStringIndex, static_cast<int64_t>(out.Position()));
    Put32(h, sh::kStringIndex + 4, kStringIndexBytes);
    out.U32s(index.data(), index.size());

    {
        // Held for the whole walk, so that the voice list and the fade fields read for each record
        // stay consistent.
        std::lock_guard<platform::RecursiveLock> guard(SoundLock());
        if (engine.sound.first() != nullptr) {
            Put32(h, sh::kSounds, static_cast<int64_t>(out.Position()));
            int32_t count = 0;
            for (const SoundVoice* voice = engine.sound.first(); voice != nullptr; voice = voice->next) {
                // Voices about to go away are not kept.
                if (voice->delete_when_finished != 0 || voice->delete_at_fade_end != 0) continue;
                WriteSoundSaveRecord(SoundRecordOf(*voice), out);
                ++count;
            }
            // Counted during the walk because skipped voices must not be included; it can be 0
            // although the offset is set.
            Put32(h, sh::kSounds + 4, count);
        }
    }

    if (GraphicLayerManager* manager = engine.layer_manager) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        Put32(h, sh::kLayers, static_cast<int64_t>(out.Position()));
        int32_t count = 0;
        for (GraphicLayer* layer = manager->first(); layer != nullptr; layer = layer->next, ++count)
            WriteLayerSaveRecord(*layer, out);
        Put32(h, sh::kLayers + 4, count);
    }
    if (engine.bottom_frame != nullptr) {
        Put32(h, sh::kFrames, static_cast<int64_t>(out.Position()));
        int32_t count = 0;
        // Frames are written from the bottom up, following the above links, so the file keeps the
        // call order.
        for (const ScriptFrame* frame = engine.bottom_frame; frame != nullptr; frame = frame->above, ++count)
            WriteFrameRecord(*frame, config.save_data_without_script_data == 1, out);
        Put32(h, sh::kFrames + 4, count);
    }

    Put32(h, sh::kSaveEnabled, config.save_enabled.load() != 0 ? 1 : 0);
    Put32(h, sh::kLoadEnabled, config.load_enabled.load() != 0 ? 1 : 0);
    Put32(h, sh::kSelectTransitionType, engine.selection_transition_type);
    Put32(h, sh::kSelectTransitionTime, engine.selection_transition_time);
    const std::string& particle_name = ParticleImage().colour_file_name();
    if (!particle_name.empty()) WriteTextPair(out, h, sh::kParticleName, particle_name);
    const ParticleState& particles = Particles();
    Put32(h, sh::kParticleArea, particles.area.left);
    Put32(h, sh::kParticleArea + 4, particles.area.top);
    Put32(h, sh::kParticleArea + 8, particles.area.right);
    Put32(h, sh::kParticleArea + 12, particles.area.bottom);
    Put32(h, sh::kParticleMode, particles.mode);
    for (int i = 0; i < ParticleLayerTable::kDepths; ++i)
        Put32(h, sh::kParticleLayers + 4 * static_cast<uint32_t>(i), particles.table.layers[static_cast<size_t>(i)]);
    Put32(h, sh::kSpawnInterval, particles.spawn_interval);
    Put32(h, sh::kSpawnCountdown, particles.spawn_countdown);

    const SelectModeSettings& mode = config.select_mode;
    const SelectPositionSettings& position = config.select_position;
    Put32(h, sh::kSelectNormalColour, mode.normal_colour);
    Put32(h, sh::kSelectFocusedColour, mode.focused_colour);
    Put32(h, sh::kSelectMode, mode.mode);
    Put32(h, sh::kSelectPictureLayer, mode.picture_layer);
    Put32(h, sh::kSelectPictureCell, mode.picture_cell);
    Put32(h, sh::kSelectPositionLayer, position.layer);
    Put32(h, sh::kSelectX, position.x);
    Put32(h, sh::kSelectY, position.y);
    Put32(h, sh::kSelectDx, position.dx);
    Put32(h, sh::kSelectDy, position.dy);
    Put32(h, sh::kSelectAreaMask, engine.select_area_mask);
    Put32(h, sh::kMouseSelectAreaMask, engine.mouse_select_area_mask);
    // All timers are stored against the same tick, so their distances from each other are kept.
    for (int i = 0; i < kTimerCount; ++i)
        Put32(h, sh::kTimers + 4 * static_cast<uint32_t>(i), StoredTimer(config.timers[static_cast<size_t>(i)], now));

    Put32(h, sh::kTteValue, engine.tte_value);
    const WindowBase* window = GameWindowOf(engine);
    Put32(h, sh::kPendingUnfreeze, window != nullptr && window->effect_running.load() != 0 ? 1 : 0);
    if (engine.pending_voice_names) WriteTextPair(out, h, sh::kPendingVoiceNames, *engine.pending_voice_names);
    h[sh::kKeyWaitIconSwitch] = engine.key_wait_icon_switch != 0 ? 1 : 0;
    Put32(h, sh::kSelectAlreadyNormalColour, mode.already_normal_colour);
    Put32(h, sh::kSelectAlreadyFocusedColour, mode.already_focused_colour);
    Put32(h, sh::kKeyWaitIconNumber, engine.key_wait_icon_number);
    WriteTextPair(out, h, sh::kNormalCursor, config.current_normal_cursor_name);
    WriteTextPair(out, h, sh::kSelectCursor, config.current_select_cursor_name);
    // Must come after the last field is set, as the bytes in the buffer are still the blank
    // placeholder until here.
    std::memcpy(out.Buffer().data() + start, h, header.size());
}

// Returns an empty image without a game window, with a width or height of zero or less, or when
// the surface cannot be created; the save then goes on with a thumbnail of size 0.
std::vector<uint8_t> BuildThumbnail(EngineState& engine, int32_t width, int32_t height) {
    std::vector<uint8_t> bmp;
    WindowBase* window = GameWindowOf(engine);
    if (window == nullptr || width <= 0 || height <= 0) return bmp;
    // Covers both composing and copying, so the picture cannot change between the two.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The copy below reads the composition surface, so while Direct3D does the drawing the layers
    // are first composed into it in software.
    if (Direct3DDrawingActive()) {
        if (GraphicLayerManager* manager = window->layer_manager())
            manager->Compose(window->composition_surface, kFullClip, kHighestLayerNumber, kLowestLayerNumber,
                             kComposeSoftwareInD3D);
    }
    Surface thumbnail;
    if (!thumbnail.Create(width, height, 32)) return bmp;
    // The game screen, which in full screen is smaller than the window's client area.
    StretchBlit(thumbnail, 0, 0, width, height, window->composition_surface, 0, 0, window->client_width,
                window->client_height);
    thumbnail.ExportBmp(bmp);
    return bmp;
}

std::vector<uint8_t> BuildSaveFile(EngineState& engine, const SaveFileInputs& inputs) {
    ByteWriter out;
    // The two tables alone take most of a small file.
    out.Reserve(kFlagTableBytes + kStringIndexBytes + (1 << 20));
    std::array<uint8_t, kSaveFileHeaderBytes> header{};
    uint8_t* h = header.data();
    std::memcpy(h + save_header::kTag, kSaveFileTag, sizeof kSaveFileTag);
    Put32(h, save_header::kSize, kSaveFileHeaderBytes);
    out.Bytes(h, header.size());  // placeholder, completed below

    // A missing comment is written as an empty text, so this pair is always set. The index text
    // below is written only when there is one, and uncut.
    WriteTextPair(out, h, save_header::kComment, CutText(inputs.comment.value_or(std::string()), kSaveTextMax));
    if (engine.index_text) WriteTextPair(out, h, save_header::kIndex, *engine.index_text);
    const WindowBase* window = GameWindowOf(engine);
    WriteTextPair(out, h, save_header::kTitle, CutText(window != nullptr ? window->title : std::string(), kSaveTextMax));

    const std::vector<uint8_t> thumbnail = BuildThumbnail(engine, inputs.thumbnail_width, inputs.thumbnail_height);
    Put32(h, save_header::kThumbnail, static_cast<int64_t>(out.Position()));
    Put32(h, save_header::kThumbnail + 4, static_cast<int64_t>(thumbnail.size()));
    out.Bytes(thumbnail.data(), thumbnail.size());

    Put32(h, save_header::kBody, static_cast<int64_t>(out.Position()));
    WriteStateBody(engine, inputs.now, out);
    // The size is the distance from the offset stored just before, so that offset must already be
    // in the header: a body from 5000 to 905000 gives 900000.
    Put32(h, save_header::kBody + 4, static_cast<int64_t>(out.Position() - ReadU32(h + save_header::kBody)));

    Put32(h, save_header::kHistory, static_cast<int64_t>(out.Position()));
    // When the setting is not 1 the section keeps its offset and gets size 0.
    if (engine.config().save_data_into_history_data == 1) WriteHistory(engine, out);
    Put32(h, save_header::kHistory + 4, static_cast<int64_t>(out.Position() - ReadU32(h + save_header::kHistory)));

    // The whole file image of slot 0 is embedded as it is; without one the pair stays zero.
    if (inputs.slot0_copy) {
        Put32(h, save_header::kSlot0Copy, static_cast<int64_t>(out.Position()));
        Put32(h, save_header::kSlot0Copy + 4, static_cast<int64_t>(inputs.slot0_copy->size()));
        out.Bytes(inputs.slot0_copy->data(), inputs.slot0_copy->size());
    }
    // The file header sits at the very start of the buffer, and this completes it once all
    // sections have their offsets and sizes.
    std::memcpy(out.Buffer().data(), h, header.size());
    return std::move(out.Buffer());
}

}  // namespace mirt
