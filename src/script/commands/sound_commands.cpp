/*
 * Turns script calls into operations on numbered sound voices and on groups of them. A play
 * command first decides whether the voice is muted, then replaces the voice under its number,
 * loads and starts it, and may note the file name for the history of the current page. Other
 * commands look a voice up by number and do nothing to it when it does not exist. Steps that read
 * a voice and then change it, or delete and create one, hold the sound lock so that they act as
 * one. Group settings go to the SoundManager, and several setters return the current value when
 * called with the group number alone.
 */
#include "script/commands/sound_commands.h"

#include <algorithm>
#include <mutex>

#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"

namespace mirt {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// Used when a script leaves the fade time out; a time that is given, even 0, takes its place.
constexpr int32_t kDefaultFadeMs = 1000;
constexpr int32_t kReplaceFadeMs = 100;         // a playing voice that a new sound replaces
constexpr double kStopAllRatePerMs = 0.002;     // every voice silent within 500 ms
constexpr double kPageVoiceRatePerMs = 0.01;    // the previous page's voices, 100 ms
constexpr uint32_t kPlayWaitPollMs = 100;

std::optional<ScriptValue> Number(int32_t n) { return ScriptValue::MakeNumber(n); }
std::optional<ScriptValue> Empty() { return ScriptValue::MakeEmpty(); }

SoundManager& Sound(EngineState& engine) { return engine.sound; }

// Without a game window the key counts as not held.
bool SkipKeyHeld(const EngineState& engine) {
    const WindowBase* window = GameWindowOf(engine);
    return window != nullptr && window->skip_key.IsHeld();
}

// A voice of an automode-skip group is muted while the text of a skippable frame is run
// through; a number of SilentSoundList always is.
bool Muted(EngineState& engine, int32_t n) {
    const SystemConfig& config = engine.config();
    // The list is asked first, so a listed number is muted even when nothing is being skipped and
    // no frame exists.
    if (config.silent_sound_list.Contains(n)) return true;
    if (!Sound(engine).IsAutomodeSkip(n)) return false;
    const ScriptFrame* top = engine.top_frame;
    // A frame with skip mode 0 cannot be skipped, so its voices sound even if a skip flag is still
    // set.
    if (top == nullptr || top->skip_mode == 0) return false;
    // Read-skip mutes only while the current statement has been read before. With read_skip_mode 1
    // and an unread statement the voice is heard, unless full skip is on or the skip key is held.
    return config.skip_mode.load() != 0 || (config.read_skip_mode.load() != 0 && engine.statement_already_read != 0) ||
           SkipKeyHeld(engine);
}

// The voice of a new page's first voice fades out the voices of the page before, and
// every voice played for the page is noted with it for the history.
void NoteHistoryVoice(EngineState& engine, int32_t n, const char* file) {
    const ScriptFrame* top = engine.top_frame;
    SoundManager& sound = Sound(engine);
    // Nothing is noted while the top frame runs an area script, while no history groups are
    // chosen, or when the voice's number lies outside them.
    if ((top != nullptr && top->area_script != 0) || engine.history_sound_group_count == 0 ||
        !sound.IsInHistoryGroup(n))
        return;
    // Absent names mean that this is the page's first voice; later voices of the same page only
    // add their names and fade nothing, so they can overlap.
    if (!engine.pending_voice_names) {
        // The voice just created under n must be left out of the fade, or it would silence itself.
        // This relies on the caller having recreated the voice beforehand.
        const SoundVoice* fresh = sound.Find(n);
        sound.ForEachVoice([&](SoundVoice& v) {
            if (&v == fresh || v.playing.load() == 0 || v.loop.load() != 0 || !sound.IsInHistoryGroup(v.number))
                return;
            // The rate is a share of the voice's own volume, so loud and quiet voices end
            // together: volume 80 falls by 0.8 per ms and reaches 0 after 100 ms.
            v.StartFade(0, -static_cast<double>(v.volume) * kPageVoiceRatePerMs, true, false);
        });
        // Names are joined by tabs: playing a and then b on one page leaves a, a tab, and b.
        engine.pending_voice_names = std::string(file);
    } else {
        *engine.pending_voice_names += '\t';
        *engine.pending_voice_names += file;
    }
}

// Voice n made anew: the old one deleted, a new one created, in one step of the lock.
SoundVoice* RecreateVoice(EngineState& engine, int32_t n) {
    // The lock is held over both calls so that no other holder of it finds the number without a
    // voice in between. Callers go on with the returned pointer, not with one they found earlier,
    // and must expect null.
    Guard guard(SoundLock());
    Sound(engine).Delete(n);
    return Sound(engine).Create(n);
}

void PlayWithFile(EngineState& engine, int32_t n, const char* file) {
    const bool muted = Muted(engine, n);
    SoundManager& sound = Sound(engine);
    // The fade has to start before the voice is recreated, because after that the number leads to
    // the new voice.
    if (SoundVoice* old = sound.Find(n); old != nullptr && old->playing.load() != 0) old->FadeOut(kReplaceFadeMs);
    SoundVoice* voice = RecreateVoice(engine, n);
    if (voice == nullptr) return;
    // A muted voice is created and given its name, but its file is neither loaded nor played. It
    // is still noted below, so the history also lists voices that were passed over during
    // skipping.
    if (muted) {
        voice->SetName(file);
    } else {
        voice->Load(file);
        voice->Play(false);
    }
    NoteHistoryVoice(engine, n, file);
}

// The callers make sure there is at least one argument. With a file the voice is made anew; with
// the number alone an existing voice is played once, and nothing is added to the history.
void Play(EngineState& engine, int32_t argc, const ParameterArea& params) {
    const int32_t n = params.Number(0);
    if (argc >= 2) {
        PlayWithFile(engine, n, params.Text(1));
        return;
    }
    SoundVoice* voice = Sound(engine).Find(n);
    if (voice != nullptr && !Muted(engine, n)) voice->PlayOnce();
}

// A fade of ms that ends the voice: ms <= 0 stops it at once.
void FadeToEnd(SoundVoice& voice, int32_t ms, bool delete_at_end) {
    if (ms <= 0) {
        voice.Stop();
        return;
    }
    // The last two arguments are always opposites, so exactly one of them is true for a given
    // fade.
    voice.StartFadeOut(ms, !delete_at_end, delete_at_end);
}

int32_t OptionalMs(int32_t argc, const ParameterArea& params, int index) {
    // The index counts from 0, so parameter 1 exists only when argc is at least 2; with argc 1 the
    // result is 1000.
    return argc > index ? params.Number(index) : kDefaultFadeMs;
}

}  // namespace

std::optional<ScriptValue> CommandSoundLoad(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    if (SoundVoice* voice = RecreateVoice(engine, params.Number(0))) voice->Load(params.Text(1));
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundLoadStream(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    SoundVoice* voice = RecreateVoice(engine, params.Number(0));
    if (voice == nullptr) return std::nullopt;
    const char* files = params.Text(1);
    // When the string cannot be opened as a stream, the same string is loaded as an ordinary
    // sound. The optional third parameter defaults to 0.
    if (!voice->LoadStream(files, argc >= 3 ? params.Number(2) : 0)) voice->Load(files);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundDelete(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    Sound(engine).Delete(params.Number(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundDeleteToFade(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    if (SoundVoice* voice = Sound(engine).Find(params.Number(0))) FadeToEnd(*voice, OptionalMs(argc, params, 1), true);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundPlayLoop(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    const int32_t n = params.Number(0);
    // Only the silent list mutes a loop. The automode-skip rule of Muted is not applied, so a loop
    // started while text is skipped still plays. A muted loop is loaded all the same, just not
    // started.
    const bool muted = engine.config().silent_sound_list.Contains(n);
    SoundVoice* voice = nullptr;
    if (argc >= 2) {
        voice = RecreateVoice(engine, n);
        if (voice != nullptr) voice->Load(params.Text(1));
    } else {
        voice = Sound(engine).Find(n);
    }
    if (voice != nullptr && !muted) voice->Play(true);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundPlay(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    Play(engine, argc, params);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundPlayOneOnly(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    Play(engine, argc, params);
    Guard guard(SoundLock());
    // The voice is looked up again after Play, which may have replaced it; a mark set earlier
    // would have been lost with the old voice. The mark is set even if muting kept the voice from
    // playing.
    if (SoundVoice* voice = Sound(engine).Find(params.Number(0))) voice->delete_when_finished = 1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundStop(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    SoundVoice* voice = Sound(engine).Find(params.Number(0));
    if (voice == nullptr) return std::nullopt;
    // Without a time the voice fades over the default time, even during skipping.
    if (argc == 1) {
        voice->FadeOut(kDefaultFadeMs);
        return std::nullopt;
    }
    const int32_t ms = params.Number(1);
    // A given time is honoured only outside skipping: 500 fades over 500 ms normally but stops the
    // voice at once while text is skipped, as 0 does in either case. CommandSoundStopToFade makes
    // no such distinction.
    if (!engine.IsSkipping() && ms != 0) {
        voice->FadeOut(ms);
    } else {
        voice->Stop();
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundStopToFade(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    if (SoundVoice* voice = Sound(engine).Find(params.Number(0))) FadeToEnd(*voice, OptionalMs(argc, params, 1), false);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundLoopSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    if (SoundVoice* voice = Sound(engine).Find(params.Number(0))) voice->loop = params.Number(1) != 0 ? 1 : 0;
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundLoopGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return Number(0);
    const SoundVoice* voice = Sound(engine).Find(params.Number(0));
    return Number(voice != nullptr && voice->loop.load() != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandSoundVolume(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    SoundVoice* voice = Sound(engine).Find(params.Number(0));
    if (voice == nullptr) return std::nullopt;
    Guard guard(SoundLock());
    // With the number alone, the voice's present volume is set once more.
    voice->SetVolume(argc >= 2 ? params.Number(1) : voice->volume);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundVolumeToFade(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    if (SoundVoice* voice = Sound(engine).Find(params.Number(0))) {
        const int32_t target = params.Number(1);
        const int32_t ms = OptionalMs(argc, params, 2);
        Guard guard(SoundLock());
        // The rate is signed and given per millisecond: from volume 100 to 40 in 300 ms it is
        // -0.2. The cast keeps the fraction that integer division would drop, and the test avoids
        // dividing by 0. The lock keeps the volume read here in step with the fade started next.
        const double rate = ms > 0 ? static_cast<double>(target - voice->volume) / ms : 0.0;
        voice->StartFade(target, rate, false, false);
    }
    // The guard's block has ended, so the lock is no longer held by this command during the call.
    platform::SleepMs(0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundStopALL(EngineState& engine, int32_t, ParameterArea&) {
    Sound(engine).ForEachVoice([](SoundVoice& v) {
        // A voice at volume 80 falls by 0.16 per ms and is silent after 500 ms, as is one at
        // volume 20 falling by 0.04.
        if (v.playing.load() != 0) v.StartFade(0, -static_cast<double>(v.volume) * kStopAllRatePerMs, true, false);
    });
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundPlayWait(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    SoundVoice* voice = Sound(engine).Find(params.Number(0));
    // A looping voice does not end by itself, so waiting for it could block the script for good.
    if (voice == nullptr || voice->loop.load() != 0) return std::nullopt;
    while (voice->GetStatus() == kVoicePlaying) {
        // Leaving the loop ends only the wait; the voice is not stopped here. The conditions are
        // looked at once per poll, so a key press or the end of the sound may be noticed up to
        // about 100 ms late.
        if (engine.StopRequested() || engine.IsSkipping() || SkipKeyHeld(engine)) break;
        platform::SleepMs(kPlayWaitPollMs);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundPlayCheck(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return Number(0);
    SoundVoice* voice = Sound(engine).Find(params.Number(0));
    // Returns the voice's status value rather than a plain yes or no; a number without a voice
    // counts as stopped.
    return Number(voice != nullptr ? voice->GetStatus() : kVoiceStopped);
}

std::optional<ScriptValue> CommandSoundSilentSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    engine.config().silent_sound_list.Set(params.Number(0), params.Number(1) != 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundSilentGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return Number(0);
    return Number(engine.config().silent_sound_list.Contains(params.Number(0)) ? 1 : 0);
}

// ---- sound groups ------------------------------------------------------------------------

std::optional<ScriptValue> CommandSoundGroupSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 3) return std::nullopt;
    Sound(engine).SetGroupRange(params.Number(0), params.Number(1), params.Number(2));
    return std::nullopt;
}

std::optional<ScriptValue> CommandSoundGroupVolumeSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    SoundManager& sound = Sound(engine);
    // The number alone makes this a query. Counts other than 1 and 2 give an empty value, not
    // nullopt as the voice commands do.
    if (argc == 1) return Number(sound.GetGroupVolume(params.Number(0)));
    if (argc != 2) return Empty();
    const int32_t result = sound.SetGroupVolume(params.Number(0), params.Number(1));
    // Volumes are applied after the new setting is stored, so that they are worked out from it.
    sound.ApplyVolumes();
    return Number(result);
}

std::optional<ScriptValue> CommandSoundGroupVolumeSetToFade(EngineState& engine, int32_t argc, ParameterArea& params) {
    SoundManager& sound = Sound(engine);
    if (argc == 1) return Number(sound.GetGroupVolume(params.Number(0)));
    if (argc != 2 && argc != 3) return Empty();
    return Number(sound.FadeGroupVolume(params.Number(0), params.Number(1), OptionalMs(argc, params, 2)));
}

std::optional<ScriptValue> CommandSoundGroupVolumeGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return Empty();
    return Number(Sound(engine).GetGroupVolume(params.Number(0)));
}

std::optional<ScriptValue> CommandSoundGroupSilentSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    SoundManager& sound = Sound(engine);
    if (argc == 1) return Number(sound.GetGroupSilent(params.Number(0)) == 1 ? 1 : 0);
    if (argc != 2) return Empty();
    // Only exactly 1 silences a group; 2 counts as 0. CommandSoundSilentSet, by contrast, takes
    // any non-zero value as on.
    const uint8_t result = sound.SetGroupSilent(params.Number(0), params.Number(1) == 1 ? 1 : 0);
    sound.ApplyVolumes();
    return Number(result == 1 ? 1 : 0);
}

std::optional<ScriptValue> CommandSoundGroupSilentSetToFade(EngineState& engine, int32_t argc, ParameterArea& params) {
    SoundManager& sound = Sound(engine);
    if (argc == 1) return Number(sound.GetGroupSilent(params.Number(0)) == 1 ? 1 : 0);
    if (argc != 2 && argc != 3) return Empty();
    return Number(sound.FadeGroupSilent(params.Number(0), params.Number(1) == 1 ? 1 : 0, OptionalMs(argc, params, 2)));
}

std::optional<ScriptValue> CommandSoundGroupSilentGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return Empty();
    return Number(Sound(engine).GetGroupSilent(params.Number(0)) == 1 ? 1 : 0);
}

std::optional<ScriptValue> CommandSoundGroupAutomodeSkipSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    SoundManager& sound = Sound(engine);
    if (argc == 1) return Number(sound.GetGroupAutomodeSkip(params.Number(0)) == 1 ? 1 : 0);
    if (argc != 2) return Empty();
    const uint8_t flag = params.Number(1) == 1 ? 1 : 0;
    sound.SetGroupAutomodeSkip(params.Number(0), flag);
    sound.ApplyVolumes();
    return Number(flag);
}

std::optional<ScriptValue> CommandSoundGroupAutomodeSkipGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return Empty();
    return Number(Sound(engine).GetGroupAutomodeSkip(params.Number(0)));
}

std::optional<ScriptValue> CommandSoundGroupRestrainTarget(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    Sound(engine).SetRestrainTarget(params.Number(0), params.Number(1), argc >= 3 ? params.Number(2) : kNoRestrainGroup);
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistorySoundGroupSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc > 0) {
        // Clearing first keeps entries of a longer earlier list from remaining behind a shorter
        // new one.
        engine.history_sound_groups.fill(0);
        const int32_t count = std::min(argc, kHistorySoundGroupMax);
        // Arguments beyond the maximum are dropped, and only the low byte of each is kept, so 258
        // becomes group 2.
        for (int32_t i = 0; i < count; ++i)
            engine.history_sound_groups[static_cast<size_t>(i)] = params.Number(i) & 0xFF;
        engine.history_sound_group_count = count;
    }
    // This also runs without arguments, in which case the manager is handed the present groups
    // again and the choice stays as it was.
    Sound(engine).SetHistoryGroups(engine.history_sound_groups.data(), engine.history_sound_group_count);
    return std::nullopt;
}

}  // namespace mirt
