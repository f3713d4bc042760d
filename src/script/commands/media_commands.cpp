/*
 * Checks the parameters of each statement and passes them to a player, doing without the CD or
 * movie player when there is none. CommandCD and CommandCDPlayMode record track and repeat flag in
 * the engine state before they look for a player, so ReplayCdAfterLoad can work from that record.
 * CommandCDWait and CommandMoviePlay hold up the script; the movie also takes over the window
 * until it ends.
 */
#include "script/commands/media_commands.h"

#include <atomic>

#include "graphics/window/click_region_wait.h"
#include "graphics/window/window_base.h"
#include "media/cd_player.h"
#include "media/midi_player.h"
#include "media/movie_player.h"
#include "graphics/layers/frame_thread.h"
#include "script/script_frame.h"
#include "platform/drives.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/skip_modes.h"

namespace mirt {
namespace {

constexpr int32_t kCdWaitRegion = 0;

// CDNameSet chooses the drive once per process.
std::atomic<bool> g_cd_name_set{false};

std::optional<ScriptValue> Number(int32_t n) { return ScriptValue::MakeNumber(n); }

}  // namespace

// Track 0 means stop. The track is recorded even when no player exists.
std::optional<ScriptValue> CommandCD(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    // Only 1 turns repeat on; 2 gives 0. When the parameter is missing the earlier flag stays in
    // force.
    if (argc >= 2) engine.cd_repeat = params.Number(1) == 1 ? 1 : 0;
    const int32_t track = params.Number(0);
    engine.cd_track = track;
    CdPlayer* player = TheCdPlayer();
    if (player == nullptr) return std::nullopt;
    const bool skipping = engine.IsSkipping();
    if (track != 0) {
        // While skipping, the player is stopped and cleared before the new track starts.
        if (skipping) player->StopAndClear();
        player->Play(track, engine.cd_repeat);
    } else if (skipping) {
        player->StopAndClear();
    } else {
        player->Stop();
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandCDPlayMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    engine.cd_repeat = params.Number(0) == 1 ? 1 : 0;
    if (CdPlayer* player = TheCdPlayer()) player->SetPlayMode(engine.cd_repeat);
    return std::nullopt;
}

std::optional<ScriptValue> CommandCDNameSet(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    CdPlayer* player = TheCdPlayer();
    // The exchange sets the flag and reads its old value in one atomic step, so only one call gets
    // through. The null test comes first, so a call without a player does not use up that one
    // chance.
    if (player == nullptr || g_cd_name_set.exchange(true)) return std::nullopt;
    // The tracks are files of the game folder: the drive is recorded, not read from.
    player->FindDriveByVolumeName(params.Text(0), platform::ListDrives());
    return std::nullopt;
}

// The time counts from the player's elapsed time, not from this call: with 5000 asked for and 3200
// elapsed, the wait lasts 1800 ms.
std::optional<ScriptValue> CommandCDWait(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    const int32_t ms = params.Number(0);
    CdPlayer* player = TheCdPlayer();
    if (ms < 1 || player == nullptr) return std::nullopt;
    const uint32_t elapsed = player->GetElapsed(kCdElapsedFirst);
    // Must come before the subtraction below, which is unsigned and would wrap to a huge wait. The
    // test for ms < 1 above keeps the cast from turning a negative number into a large one.
    if (elapsed >= static_cast<uint32_t>(ms)) return std::nullopt;
    WindowBase* window = GameWindowOf(engine);
    if (window == nullptr) return std::nullopt;
    // A click anywhere in the window ends the wait early.
    ClickRegionWait wait(window);
    // The right and bottom edges are the last pixels inside: a client width of 640 gives 0 to 639.
    wait.AddRegion(kCdWaitRegion)->SetRect(0, 0, window->client_width - 1, window->client_height - 1);
    wait.Wait(static_cast<uint32_t>(ms) - elapsed);
    return std::nullopt;
}

std::optional<ScriptValue> CommandCDPlayTime(EngineState&, int32_t, ParameterArea&) { return std::nullopt; }

std::optional<ScriptValue> CommandCDSilentSet(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    if (CdPlayer* player = TheCdPlayer()) player->SetSilent(params.Number(0) != 0);
    return std::nullopt;
}

// Without a player the answer is 0.
std::optional<ScriptValue> CommandCDSilentGet(EngineState&, int32_t, ParameterArea&) {
    const CdPlayer* player = TheCdPlayer();
    return Number(player != nullptr && player->silent() ? 1 : 0);
}

std::optional<ScriptValue> CommandMIDIPlay(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    MidiPlay(engine.game_window, params.Text(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandMIDIStop(EngineState&, int32_t, ParameterArea&) {
    MidiStop();
    return std::nullopt;
}

std::optional<ScriptValue> CommandMoviePlay(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    WindowBase* window = GameWindowOf(engine);
    MoviePlayer* player = TheMoviePlayer();
    if (window == nullptr || player == nullptr) return std::nullopt;
    // The player is told that the movie can be skipped only when a script frame exists and its
    // skip_mode is nonzero.
    const bool skippable = engine.top_frame != nullptr && engine.top_frame->skip_mode != 0;
    // The movie owns the window's picture while it plays.
    window->presents_suppressed.store(1);
    player->Play(*window, params.Text(0), skippable);
    // Lifted before the redraw below, so that the window can present its own picture again.
    window->presents_suppressed.store(0);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The whole client area is marked dirty because the movie may have covered all of it. Redraw
    // runs even without a layer manager.
    if (GraphicLayerManager* manager = window->layer_manager())
        manager->AddDirtyRect(0, 0, window->client_width, window->client_height);
    window->Redraw();
    return std::nullopt;
}

// Sets the volume only with exactly one parameter, so a call without parameters is a query. The
// result is read back from the player after the change, or is 1000 without a player.
std::optional<ScriptValue> CommandMovieVolumeSet(EngineState&, int32_t argc, ParameterArea& params) {
    MoviePlayer* player = TheMoviePlayer();
    if (player == nullptr) return Number(1000);
    if (argc == 1) player->set_volume(params.Number(0));
    return Number(player->volume());
}

// Reads cd_track and cd_repeat, so both must be restored before the call. Unlike CommandCD it does
// not look at skipping.
void ReplayCdAfterLoad(EngineState& engine) {
    CdPlayer* player = TheCdPlayer();
    if (player == nullptr) return;
    if (engine.cd_track != 0) {
        player->Play(engine.cd_track, engine.cd_repeat);
    } else {
        player->Stop();
    }
}

}  // namespace mirt
