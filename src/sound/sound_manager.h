#pragma once
// SoundManager: the numbered voices of one engine state and its 34 sound groups. A group
// is a range of voice numbers with a volume, a silent flag, an automode-skip flag and a
// fade of its own; a voice's effective volume is its volume scaled by every group that
// contains its number. The manager runs the voice fades and the group fades, and lowers
// (restrains) two chosen groups while a voice of the history groups speaks. The sound
// timer thread ticks it every 10 ms while it has something to do (sound_timer_thread.h).
//
// Threads: the script thread creates, deletes and drives voices; the sound timer thread
// ticks; the window thread plays click sounds and pauses voices for a locked session.
// Everything that touches the list or the group state takes SoundLock.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sound/sound_voice.h"

namespace mirt {

struct SystemConfig;

inline constexpr int kSoundGroupCount = 34;
inline constexpr int32_t kNoRestrainGroup = 34;
inline constexpr int32_t kRestrainOff = 1000;

class SoundManager {
public:
    // config gives the volume scale (SoundVolumeType); null: linear.
    explicit SoundManager(const SystemConfig* config = nullptr);
    // Deletes every voice and leaves the sound timer.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    const SystemConfig* config() const { return config_; }

    // --- voices ---
    // The first voice with the number, or null.
    SoundVoice* Find(int32_t number) const;
    // Purges finished voices, then links in a new voice of the current sound mode before
    // the first voice with a greater number. The first call registers the manager with
    // the sound timer.
    SoundVoice* Create(int32_t number);
    // Unlinks the first voice with the number, stops and destroys it; true also when none.
    bool Delete(int32_t number);
    // Destroys every voice, then the voices of the one-shot ring.
    void DeleteAll();
    // Destroys the voices whose fade has ended with delete-at-fade-end, and those marked
    // delete-when-finished that have stopped.
    void PurgeFinished();
    SoundVoice* first() const { return first_; }
    SoundVoice* last() const { return last_; }
    // Calls f for every voice in list order, under SoundLock.
    void ForEachVoice(const std::function<void(SoundVoice&)>& f) const;

    // --- groups (an index outside 0..33: getters give the defaults, setters do nothing) ---
    bool SetGroupRange(int32_t group, int32_t a, int32_t b);
    bool IsInGroup(int32_t number, int32_t group) const;
    bool IsSilenced(int32_t number) const;
    bool IsAutomodeSkip(int32_t number) const;
    int32_t SetGroupVolume(int32_t group, int32_t volume);
    int32_t FadeGroupVolume(int32_t group, int32_t target, int32_t ms);
    int32_t GetGroupVolume(int32_t group) const;
    uint8_t GetGroupSilent(int32_t group) const;
    uint8_t GetGroupAutomodeSkip(int32_t group) const;
    uint8_t SetGroupSilent(int32_t group, uint8_t flag);
    uint8_t FadeGroupSilent(int32_t group, uint8_t flag, int32_t ms);
    void SetGroupAutomodeSkip(int32_t group, uint8_t flag);
    // Every playing voice gets its volume again; every other voice is stopped.
    void ApplyVolumes();
    void SetRestrainTarget(int32_t volume, int32_t group_a, int32_t group_b);
    void SetHistoryGroups(const int32_t* groups, int32_t count);
    bool IsInHistoryGroup(int32_t number) const;

    // The product of the volumes of the groups that contain the number (1000 when none).
    int32_t GroupVolumeProduct(int32_t number) const;

    // One step of the fades and the restrain by `elapsed` milliseconds; true.
    bool Tick(uint32_t elapsed);
    // True while a tick has something to do: a group or voice fade runs, a voice waits to
    // be started, or, with restraining on, a voice speaks (its end is only seen by the
    // tick) or a restrained group is not yet where the restrain puts it. Without any of
    // these the sound timer sleeps; whatever starts one of them wakes it.
    bool TicksDue();

    // --- what the waits ask ---
    // Stops every voice of an automode-skip group that does not loop.
    void StopAutomodeSkipVoices();
    // True when a voice of an automode-skip group, in no silent group, plays once.
    bool AutomodeSkipVoicePlayingOnce();
    // Fades out over ms every playing voice of an automode-skip group that does not loop,
    // except those with the numbers listed (stop at the fade's end; nothing waits for it).
    void FadeOutAutomodeSkipVoices(int32_t ms, const std::vector<int32_t>& except_numbers);
    // Fades every voice to 0 at a rate of its volume x per_ms, deleted at the fade's end.
    void FadeOutAllForDeletion(double per_ms);

    // --- the group state, for the save files and the tests ---
    struct Group {
        int32_t low = 0;
        int32_t high = 0;  // (0, 0): not set, contains no number
        int32_t volume = 1000;
        uint8_t silent = 0;
        uint8_t automode_skip = 0;
        double fade_rate = 0.0;
        int32_t fade_target = 0;
        uint8_t restore_at_end = 0;
        int32_t saved_volume = 1000;
        uint8_t silence_at_end = 0;
        double fade_position = 0.0;  // the exact volume while fading
    };
    const Group* group(int32_t index) const;
    int32_t history_group_count() const { return history_group_count_; }
    int32_t restrain_volume() const { return restrain_volume_; }
    bool registered() const { return registered_; }

    // Destroys a voice that is no longer linked (or leaves it to the session pause that
    // holds it). SoundLock is taken.
    static void DestroyVoice(SoundVoice* voice);

private:
    static bool ValidGroup(int32_t group) { return group >= 0 && group < kSoundGroupCount; }
    bool Contains(const Group& g, int32_t number) const { return (g.low != 0 || g.high != 0) && g.low <= number && number <= g.high; }
    void FinishGroupFade(Group& g, bool forced);
    void Unlink(SoundVoice* voice);
    bool SomeVoiceSpeaking();
    // The volume the restrain moves the group to now; none when it leaves it alone.
    std::optional<int32_t> RestrainTarget(const Group& g, bool speaking) const;
    void Restrain();
    bool TickGroupFades(uint32_t elapsed);
    void TickVoiceFades(uint32_t elapsed);

    const SystemConfig* config_;
    SoundVoice* first_ = nullptr;
    SoundVoice* last_ = nullptr;
    std::array<Group, kSoundGroupCount> groups_{};
    std::array<int32_t, kSoundGroupCount> history_groups_{};
    int32_t history_group_count_ = 0;
    int32_t restrain_group_a_ = kNoRestrainGroup;
    int32_t restrain_group_b_ = kNoRestrainGroup;
    int32_t restrain_volume_ = kRestrainOff;
    bool registered_ = false;
};

}  // namespace mirt
