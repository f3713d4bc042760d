/*
 * Keeps the voices in a linked list sorted by number, and the sound groups, which are ranges of
 * voice numbers with a shared volume, silence and automode-skip flag. The sound timer drives Tick,
 * which moves the fades, starts pending voices and lowers chosen groups while a voice of the
 * history groups speaks. A fade_rate of 0 means that no fade runs, for groups and voices alike.
 * Public methods that touch the voices or groups take SoundLock themselves, while helpers such as
 * Restrain and Unlink count on their caller holding it. A deleted voice leaves the list at once,
 * but its memory stays while it is pinned.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "sound/sound_lock.h"
#include "sound/sound_system.h"
#include "sound/sound_timer_thread.h"

namespace mirt {

namespace {

// The float lies slightly above one thousandth, so a product that should be whole does not fall
// just below it before truncation: 1000 x 1000 gives about 1000.00005, cut to 1000.
constexpr double kVolumeScale = static_cast<double>(0.001f);
constexpr int32_t kRestrainFallMs = 200;
constexpr int32_t kRestrainRiseMs = 500;

using Guard = std::lock_guard<platform::RecursiveLock>;

// Wakes the sound timer when the scope ends: for the changes that may give a tick work
// (a fade, the restrain's groups, volumes and ranges), made under SoundLock.
struct WakeTimerAfterChange {
    WakeTimerAfterChange() = default;
    WakeTimerAfterChange(const WakeTimerAfterChange&) = delete;
    WakeTimerAfterChange& operator=(const WakeTimerAfterChange&) = delete;
    // Users declare this after their lock guard, so it is destroyed first: the timer is woken once
    // the change is complete, with SoundLock still held.
    ~WakeTimerAfterChange() { WakeSoundTimer(); }
};

// Cuts toward zero, so -1.9 gives -1. A NaN gives 0, and the clamp keeps the cast inside the range
// where it is defined.
int32_t Truncate(double v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Stops a voice that is not playing any more but keeps its deletion marks: the purge of
// the next voice creation still has to find them.
void StopKeepingDeletion(SoundVoice& v) {
    const uint8_t at_fade_end = v.delete_at_fade_end;
    const uint8_t when_finished = v.delete_when_finished;
    v.Stop();
    v.delete_at_fade_end = at_fade_end;
    v.delete_when_finished = when_finished;
}

}  // namespace

SoundManager::SoundManager(const SystemConfig* config) : config_(config) {}

SoundManager::~SoundManager() {
    DeleteAll();
    if (SoundTimerThread* timer = SoundTimerThread::Global()) timer->Unregister(this);
}

// ---- voices --------------------------------------------------------------------------

SoundVoice* SoundManager::Find(int32_t number) const {
    // When several voices share a number, the one created first is found.
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr; v = v->next)
        if (v->number == number) return v;
    return nullptr;
}

SoundVoice* SoundManager::Create(int32_t number) {
    // Voices that are done and marked for deletion are cleared out here, before the new one is
    // added.
    PurgeFinished();
    Guard guard(SoundLock());
    if (!registered_) {
        RegisterSoundManager(this, true);
        registered_ = true;
    }
    SoundVoice* voice = NewVoiceOfCurrentMode();
    if (voice == nullptr) return nullptr;
    voice->number = number;
    voice->owner = this;
    // Finds the first voice with a higher number. A new voice 5 in the list 2, 5, 9 goes between 5
    // and 9, so equal numbers stay in order of creation.
    SoundVoice* after = first_;
    while (after != nullptr && after->number <= number) after = after->next;
    voice->next = after;
    // Without a higher number the voice goes to the end, behind last_.
    voice->previous = after != nullptr ? after->previous : last_;
    if (voice->previous != nullptr) {
        voice->previous->next = voice;
    } else {
        first_ = voice;
    }
    if (after != nullptr) {
        after->previous = voice;
    } else {
        last_ = voice;
    }
    return voice;
}

// Clears the voice's own links as well, so a walk over the list has to read the next pointer
// before it calls this.
void SoundManager::Unlink(SoundVoice* voice) {
    if (voice->previous != nullptr) {
        voice->previous->next = voice->next;
    } else {
        first_ = voice->next;
    }
    if (voice->next != nullptr) {
        voice->next->previous = voice->previous;
    } else {
        last_ = voice->previous;
    }
    voice->previous = nullptr;
    voice->next = nullptr;
}

// Expects a voice that is already unlinked, since deleting it does not repair the list. A pinned
// voice is only marked, and whoever releases the last pin then deletes it, as
// PauseVoicesForSession does.
void SoundManager::DestroyVoice(SoundVoice* voice) {
    if (voice == nullptr) return;
    Guard guard(SoundLock());
    if (voice->pin_count > 0) {
        voice->destroy_when_unpinned = true;
        return;
    }
    delete voice;
}

// A number without a voice counts as success. Only the first voice with that number is removed.
bool SoundManager::Delete(int32_t number) {
    Guard guard(SoundLock());
    SoundVoice* voice = Find(number);
    if (voice == nullptr) return true;
    Unlink(voice);
    voice->Stop();
    DestroyVoice(voice);
    return true;
}

void SoundManager::DeleteAll() {
    Guard guard(SoundLock());
    // Each pass unlinks the head, so the loop ends even if a pinned voice is not freed yet.
    while (first_ != nullptr) {
        SoundVoice* voice = first_;
        Unlink(voice);
        DestroyVoice(voice);
    }
    DeleteOneShotRing();
}

void SoundManager::PurgeFinished() {
    Guard guard(SoundLock());
    SoundVoice* v = first_;
    while (v != nullptr) {
        // Read now, because v may be freed below.
        SoundVoice* next = v->next;
        bool remove = false;
        // TickVoiceFades sets this mark again after stopping the voice, so a finished fade is
        // found here.
        if (v->fade_rate == 0.0 && v->delete_at_fade_end != 0) {
            v->delete_at_fade_end = 0;
            remove = true;
        } else if (v->delete_when_finished != 0 && v->GetStatus() == kVoiceStopped) {
            v->delete_when_finished = 0;
            remove = true;
        }
        if (remove) {
            Unlink(v);
            v->Stop();
            DestroyVoice(v);
        }
        v = next;
    }
}

void SoundManager::ForEachVoice(const std::function<void(SoundVoice&)>& f) const {
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr;) {
        // Read before the call, so f may delete the voice it is given, though not the one after
        // it. SoundLock stays held while f runs.
        SoundVoice* next = v->next;
        f(*v);
        v = next;
    }
}

// ---- groups --------------------------------------------------------------------------

const SoundManager::Group* SoundManager::group(int32_t index) const {
    return ValidGroup(index) ? &groups_[static_cast<size_t>(index)] : nullptr;
}

bool SoundManager::SetGroupRange(int32_t group, int32_t a, int32_t b) {
    if (!ValidGroup(group)) return false;
    Guard guard(SoundLock());
    const WakeTimerAfterChange wake;
    Group& g = groups_[static_cast<size_t>(group)];
    // The bounds may come in either order: 20 and 10 are stored as 10 to 20.
    g.low = std::min(a, b);
    g.high = std::max(a, b);
    return true;
}

bool SoundManager::IsInGroup(int32_t number, int32_t group) const {
    if (!ValidGroup(group)) return false;
    Guard guard(SoundLock());
    return Contains(groups_[static_cast<size_t>(group)], number);
}

bool SoundManager::IsSilenced(int32_t number) const {
    Guard guard(SoundLock());
    // One silent group that contains the number is enough, whatever the other groups say.
    for (const Group& g : groups_)
        if (g.silent == 1 && Contains(g, number)) return true;
    return false;
}

bool SoundManager::IsAutomodeSkip(int32_t number) const {
    Guard guard(SoundLock());
    for (const Group& g : groups_)
        if (g.automode_skip == 1 && Contains(g, number)) return true;
    return false;
}

// Each group that contains the number scales the result in turn, starting from 1000 for full
// volume. Groups at 500 and 800 give 1000, then 500, then 400; a number in no group keeps 1000.
int32_t SoundManager::GroupVolumeProduct(int32_t number) const {
    Guard guard(SoundLock());
    int32_t p = 1000;
    for (const Group& g : groups_) {
        if (Contains(g, number)) p = Truncate(static_cast<double>(g.volume) * p * kVolumeScale);
    }
    return p;
}

// Ends a fade at its final state. A silencing fade that ran from 700 to 0 gets its 700 back
// together with the silent flag, so the group is mute but remembers its level. An ordinary fade
// ends at its target.
void SoundManager::FinishGroupFade(Group& g, bool forced) {
    g.fade_rate = 0.0;
    g.volume = g.restore_at_end != 0 ? g.saved_volume : g.fade_target;
    g.restore_at_end = 0;
    if (g.silence_at_end != 0) {
        g.silent = 1;
        g.silence_at_end = 0;
    }
    if (forced) g.fade_target = 0;
}

int32_t SoundManager::SetGroupVolume(int32_t group, int32_t volume) {
    if (!ValidGroup(group)) return 1000;
    Guard guard(SoundLock());
    const WakeTimerAfterChange wake;
    Group& g = groups_[static_cast<size_t>(group)];
    // A running fade is completed first, so a silence it was leading to still takes effect before
    // the volume is replaced.
    if (g.fade_rate != 0.0) FinishGroupFade(g, true);
    g.volume = volume;
    return volume;
}

int32_t SoundManager::FadeGroupVolume(int32_t group, int32_t target, int32_t ms) {
    if (!ValidGroup(group)) return 1000;
    Guard guard(SoundLock());
    const WakeTimerAfterChange wake;
    Group& g = groups_[static_cast<size_t>(group)];
    // A silent group has nothing to fade audibly, so it takes the new volume at once and stays
    // silent.
    if (g.silent != 0) {
        g.volume = target;
        return target;
    }
    // The new fade replaces a running one; clearing both marks also calls off a silence the old
    // one would have ended in.
    g.fade_target = target;
    g.saved_volume = target;
    g.restore_at_end = 0;
    g.silence_at_end = 0;
    if (ms <= 0) {
        // No time to fade over: the group is at its target at once.
        FinishGroupFade(g, false);
        return target;
    }
    // The rate is in volume units per millisecond: from 1000 to 400 in 200 ms it is -3. If the
    // volume is already at the target the rate is 0 and no fade runs.
    g.fade_rate = static_cast<double>(target - g.volume) / ms;
    g.fade_position = g.volume;
    return target;
}

int32_t SoundManager::GetGroupVolume(int32_t group) const {
    if (!ValidGroup(group)) return 1000;
    Guard guard(SoundLock());
    return groups_[static_cast<size_t>(group)].volume;
}

uint8_t SoundManager::GetGroupSilent(int32_t group) const {
    if (!ValidGroup(group)) return 0;
    Guard guard(SoundLock());
    return groups_[static_cast<size_t>(group)].silent;
}

uint8_t SoundManager::GetGroupAutomodeSkip(int32_t group) const {
    if (!ValidGroup(group)) return 0;
    Guard guard(SoundLock());
    return groups_[static_cast<size_t>(group)].automode_skip;
}

uint8_t SoundManager::SetGroupSilent(int32_t group, uint8_t flag) {
    if (!ValidGroup(group)) return 0;
    Guard guard(SoundLock());
    Group& g = groups_[static_cast<size_t>(group)];
    // Completing the fade settles the volume, and the given flag then overrides any silence the
    // fade ended in.
    if (g.fade_rate != 0.0) FinishGroupFade(g, true);
    g.silent = flag;
    return flag;
}

// Fades a group into silence (flag 1) or back out of it. The return value is 1 when a silence is
// on its way or was reached at once, and otherwise the pending mark.
uint8_t SoundManager::FadeGroupSilent(int32_t group, uint8_t flag, int32_t ms) {
    if (!ValidGroup(group)) return 0;
    Guard guard(SoundLock());
    const WakeTimerAfterChange wake;
    Group& g = groups_[static_cast<size_t>(group)];
    const bool running = g.fade_rate != 0.0;
    if (flag == 1) {
        if (g.silent != 0) return g.silence_at_end;
        g.saved_volume = g.volume;
        // If an ordinary fade is under way, its goal is kept rather than the level it has reached:
        // a fade from 1000 to 400 that stands at 700 keeps 400.
        if (running) g.saved_volume = g.restore_at_end != 0 ? g.volume : g.fade_target;
        g.restore_at_end = 1;
        g.fade_target = 0;
        g.silence_at_end = 1;
        // The rate is negative because the volume falls to 0: from 800 over 400 ms it is -2 per
        // millisecond.
        g.fade_rate = ms > 0 ? -static_cast<double>(g.volume) / ms : 0.0;
        g.fade_position = g.volume;
        if (g.fade_rate == 0.0) {
            // Already at 0 or no time: silent now, with the volume kept for later.
            FinishGroupFade(g, false);
            return 1;
        }
        return g.silence_at_end;
    }
    if (g.silent != 0) {
        // A silent group still holds the volume it had before, and that is the level to rise to.
        g.fade_target = running && g.restore_at_end != 0 ? g.saved_volume : g.volume;
        g.restore_at_end = 0;
        g.saved_volume = g.volume;
    } else if (!running) {
        // Neither silent nor fading, so there is nothing to undo.
        return g.silence_at_end;
    } else {
        // A silencing fade is turned around and heads for the volume it had set aside.
        if (g.restore_at_end != 0) g.fade_target = g.saved_volume;
        g.restore_at_end = 0;
        g.saved_volume = g.volume;
    }
    g.silence_at_end = 0;
    // Both cases rise from 0: a target of 700 over 350 ms gives 2 per millisecond. With no time,
    // or a target of 0, the rate is 0 and the fade is finished at once.
    g.volume = 0;
    g.silent = 0;
    g.fade_position = 0.0;
    g.fade_rate = ms > 0 ? static_cast<double>(g.fade_target) / ms : 0.0;
    if (g.fade_rate == 0.0) FinishGroupFade(g, false);
    return g.silence_at_end;
}

void SoundManager::SetGroupAutomodeSkip(int32_t group, uint8_t flag) {
    if (!ValidGroup(group)) return;
    Guard guard(SoundLock());
    groups_[static_cast<size_t>(group)].automode_skip = flag;
}

// Tick calls this after a step of the group fades, so that playing voices get SetVolume again
// although their own volume has not changed.
void SoundManager::ApplyVolumes() {
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr; v = v->next) {
        if (v->playing.load() != 0) {
            v->SetVolume(v->volume);
        } else {
            StopKeepingDeletion(*v);
        }
    }
}

void SoundManager::SetRestrainTarget(int32_t volume, int32_t group_a, int32_t group_b) {
    Guard guard(SoundLock());
    const WakeTimerAfterChange wake;
    restrain_volume_ = volume;
    restrain_group_a_ = group_a;
    restrain_group_b_ = group_b;
}

void SoundManager::SetHistoryGroups(const int32_t* groups, int32_t count) {
    Guard guard(SoundLock());
    const WakeTimerAfterChange wake;
    // Keeps the copy inside the fixed array. Invalid group numbers may be stored, since
    // IsInHistoryGroup skips them.
    const int32_t n = std::clamp(count, 0, kSoundGroupCount);
    for (int32_t i = 0; i < n; ++i) history_groups_[static_cast<size_t>(i)] = groups[i];
    history_group_count_ = n;
}

bool SoundManager::IsInHistoryGroup(int32_t number) const {
    Guard guard(SoundLock());
    for (int32_t i = 0; i < history_group_count_; ++i) {
        const int32_t g = history_groups_[static_cast<size_t>(i)];
        if (ValidGroup(g) && Contains(groups_[static_cast<size_t>(g)], number)) return true;
    }
    return false;
}

// ---- the tick ------------------------------------------------------------------------

bool SoundManager::SomeVoiceSpeaking() {
    for (SoundVoice* v = first_; v != nullptr; v = v->next) {
        // The flag alone does not show that sound is running, so the status is asked too. A
        // PlaySoundVoice always reports stopped and therefore never counts here.
        if (v->playing.load() != 0 && v->loop.load() == 0 && v->GetStatus() == kVoicePlaying &&
            IsInHistoryGroup(v->number))
            return true;
    }
    return false;
}

// Gives no target when there is nothing to start: the group is already fading, or it is already at
// the wanted volume. Without speech the wanted volume is 1000.
std::optional<int32_t> SoundManager::RestrainTarget(const Group& g, bool speaking) const {
    if (g.fade_rate != 0.0) return std::nullopt;
    const int32_t target = speaking ? restrain_volume_ : 1000;
    if (g.volume == target) return std::nullopt;
    return target;
}

void SoundManager::Restrain() {
    const bool speaking = SomeVoiceSpeaking();
    for (const int32_t index : {restrain_group_a_, restrain_group_b_}) {
        if (!ValidGroup(index)) continue;
        const std::optional<int32_t> target = RestrainTarget(groups_[static_cast<size_t>(index)], speaking);
        // With a restrain volume of 400, a group at 1000 falls by 3 per millisecond and later
        // rises by 1.2.
        if (target) FadeGroupVolume(index, *target, speaking ? kRestrainFallMs : kRestrainRiseMs);
    }
}

bool SoundManager::TickGroupFades(uint32_t elapsed) {
    bool ran = false;
    for (Group& g : groups_) {
        if (g.fade_rate == 0.0) continue;
        ran = true;
        const int32_t before = g.volume;
        // Restarts from the real volume if something else has changed it since the last tick.
        // Otherwise the fraction is kept, without which a slow fade would lose progress to
        // truncation.
        if (Truncate(g.fade_position) != before) g.fade_position = before;
        const double next = static_cast<double>(elapsed) * g.fade_rate + g.fade_position;
        // Judged by the volume before this step. At 410 with target 400, rate -3 and 10 ms
        // elapsed, the volume goes to 380, and the next tick sets 400.
        const bool moving = g.fade_rate > 0.0 ? g.fade_target > before : g.fade_target < before;
        if (moving) {
            // One step may pass the target; the next one ends the fade.
            g.fade_position = next;
            g.volume = Truncate(next);
        } else {
            FinishGroupFade(g, false);
        }
    }
    // Also true on the tick that ends a fade, so the final volume is applied to the voices.
    return ran;
}

void SoundManager::TickVoiceFades(uint32_t elapsed) {
    for (SoundVoice* v = first_; v != nullptr;) {
        SoundVoice* next = v->next;
        if (v->fade_rate != 0.0) {
            const int32_t before = v->volume;
            if (Truncate(v->fade_position) != before) v->fade_position = before;
            const double moved = static_cast<double>(elapsed) * v->fade_rate + v->fade_position;
            const bool rising = v->fade_rate > 0.0;
            const bool ended = rising ? v->fade_target <= before : v->fade_target >= before;
            if (!ended) {
                // Unlike a group, a voice is held at its target: from 10 toward 0 at -1 over 16 ms
                // it reaches 0, not -6. The next tick then finds the fade ended.
                v->fade_position = rising ? std::min(moved, static_cast<double>(v->fade_target))
                                          : std::max(moved, static_cast<double>(v->fade_target));
                v->SetVolume(Truncate(v->fade_position));
            } else {
                v->SetVolume(v->fade_target);
                v->fade_rate = 0.0;
                v->volume = v->fade_target;
                if (v->stop_at_fade_end != 0) {
                    v->stop_at_fade_end = 0;
                    v->Stop();
                }
                if (v->delete_at_fade_end != 0) {
                    v->Stop();
                    v->delete_at_fade_end = 1;  // the purge deletes it
                }
            }
        }
        v = next;
    }
    for (SoundVoice* v = first_; v != nullptr; v = v->next) {
        if (v->play_pending != 0) {
            // Cleared before playing, so one request starts the voice once.
            v->play_pending = 0;
            v->PlayOnce();
        }
    }
}

// Restrain comes first, so that a fade it starts already moves in this tick. The group volumes are
// applied last, after both kinds of fade have taken their step.
bool SoundManager::Tick(uint32_t elapsed) {
    Guard guard(SoundLock());
    if (restrain_volume_ != kRestrainOff) Restrain();
    const bool group_fades_ran = TickGroupFades(elapsed);
    TickVoiceFades(elapsed);
    if (group_fades_ran) ApplyVolumes();
    return true;
}

// Tells whether a tick would have work to do. It has to cover each reason Tick can act on, or a
// fade or pending voice would be left waiting.
bool SoundManager::TicksDue() {
    Guard guard(SoundLock());
    for (const Group& g : groups_)
        if (g.fade_rate != 0.0) return true;
    for (SoundVoice* v = first_; v != nullptr; v = v->next)
        if (v->fade_rate != 0.0 || v->play_pending != 0) return true;
    if (restrain_volume_ == kRestrainOff) return false;
    // While a voice speaks the ticks have to go on, because only a tick notices its end and raises
    // the groups again.
    if (SomeVoiceSpeaking()) return true;
    // No voice speaks at this point, so only a group that is not yet back at 1000 still needs a
    // tick.
    for (const int32_t index : {restrain_group_a_, restrain_group_b_})
        if (ValidGroup(index) && RestrainTarget(groups_[static_cast<size_t>(index)], false)) return true;
    return false;
}

// ---- what the waits ask --------------------------------------------------------------

void SoundManager::StopAutomodeSkipVoices() {
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr; v = v->next)
        if (v->loop.load() == 0 && IsAutomodeSkip(v->number)) v->Stop();
}

bool SoundManager::AutomodeSkipVoicePlayingOnce() {
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr; v = v->next) {
        // A voice in a silenced group does not count, even while it plays.
        if (IsAutomodeSkip(v->number) && !IsSilenced(v->number) && v->GetStatus() == kVoicePlaying) return true;
    }
    return false;
}

void SoundManager::FadeOutAutomodeSkipVoices(int32_t ms, const std::vector<int32_t>& except_numbers) {
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr; v = v->next) {
        // Voices that are not playing, that loop, or that lie outside the automode-skip groups are
        // left alone.
        if (v->playing.load() == 0 || v->loop.load() != 0 || !IsAutomodeSkip(v->number)) continue;
        if (std::find(except_numbers.begin(), except_numbers.end(), v->number) != except_numbers.end()) continue;
        v->StartFadeOut(ms, true, false);
    }
}

void SoundManager::FadeOutAllForDeletion(double per_ms) {
    Guard guard(SoundLock());
    for (SoundVoice* v = first_; v != nullptr;) {
        SoundVoice* next = v->next;
        // The rate is proportional to each voice's volume, so loud and quiet voices reach 0
        // together: with per_ms 0.001 a voice at 800 loses 0.8 per millisecond and needs 1000 ms,
        // as does one at 300.
        v->StartFade(0, -static_cast<double>(v->volume) * per_ms, false, true);
        v = next;
    }
}

}  // namespace mirt
