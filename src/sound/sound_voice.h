#pragma once
// SoundVoice: one numbered playable sound of a SoundManager. The sound system chooses at
// start-up how voices sound (the sound mode, sound_system.h); every voice made afterwards
// is of that mode's class: PlaySoundVoice (mode 1: only voice number 0 sounds, one sound
// at a time) or DirectSoundVoice (mode 2: a buffer of the mixer, whole or streamed).
//
// Fields are guarded by SoundLock (sound_lock.h), except the playing and loop flags,
// which the stream thread also reads and writes, and which are therefore atomic. The
// operations take SoundLock themselves where they touch shared state; FadeOut and
// Suspend wait for the sound timer and must be called without it.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirt {

class SoundManager;

// GetStatus results.
inline constexpr int32_t kVoiceStopped = 0;
inline constexpr int32_t kVoicePlaying = 1;
inline constexpr int32_t kVoiceLooping = 4;

inline constexpr int32_t kVoiceVolumeFull = 1000;

class SoundVoice {
public:
    SoundVoice() = default;
    virtual ~SoundVoice() = default;
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    // The operations, in their fixed order.
    // Frees what the voice holds (name, sound, buffers, stream); the loop flag is cleared.
    virtual void Unload() = 0;
    // Unloads, keeps the name and loads the sound of the file (or files, TAB-separated).
    virtual bool Load(const char* file) = 0;
    // Unloads and keeps only the name.
    virtual bool SetName(const char* file) = 0;
    virtual bool Play(bool loop) = 0;
    virtual bool PlayOnce() { return Play(false); }
    virtual bool Stop() = 0;
    // Fades out over ms and stops; blocks until the fade has ended.
    virtual bool FadeOut(int32_t ms) = 0;
    // Keeps the volume and fades out over a second; the playing flag stays as it was.
    virtual bool Suspend() = 0;
    // Stops the sound without touching the fade state.
    virtual bool Halt() = 0;
    // kVoiceStopped, kVoicePlaying or kVoiceLooping, as the device reports it.
    virtual int32_t GetStatus() = 0;
    virtual bool SetVolume(int32_t volume) = 0;
    // Writes the next block of a streamed voice.
    virtual bool Refill() { return false; }
    // Opens a streamed voice on a TAB-separated list of Ogg files.
    virtual bool LoadStream(const char* names, int32_t loop_back) {
        (void)names;
        (void)loop_back;
        return false;
    }

    // The list field a looped stream goes back to after its last field (0 for a voice
    // that does not stream).
    virtual int32_t LoopBackField() const { return 0; }

    // The volume the device gets for volume v: 0 when a group containing the voice's
    // number is silent, else v scaled by the volumes of the groups that contain it.
    int32_t EffectiveVolume(int32_t v) const;

    // Starts a fade to `target` at `rate` volume units per millisecond: the next ticks of
    // the sound timer carry it out. (Code that starts a fade or a pending start by storing
    // the fields below itself must then call WakeSoundTimer: the timer sleeps while idle.) A fade that cannot move (rate 0.0) ends at once: the
    // volume is set to the target and an end flag acts now (stop; delete stays marked).
    // SoundLock is taken.
    void StartFade(int32_t target, double rate, bool stop_at_end, bool delete_at_end);
    // The same with the rate that reaches 0 from the current volume in ms (ms <= 0: at once).
    void StartFadeOut(int32_t ms, bool stop_at_end, bool delete_at_end);
    bool FadeRunning() const;

    // --- fields, in their documented order ---
    SoundVoice* previous = nullptr;  // the manager's list
    SoundVoice* next = nullptr;
    int32_t number = 0;
    std::optional<std::string> file_name;  // for a streamed voice a TAB-separated list
    std::atomic<uint8_t> playing{0};       // what the script asked for; kept through Suspend
    std::atomic<uint8_t> loop{0};
    std::vector<uint8_t> sound_data;  // a WAVE image (PlaySound voices) or raw PCM
    std::vector<uint8_t> file_image;  // the raw file of a streamed voice
    int32_t volume = kVoiceVolumeFull;
    SoundManager* owner = nullptr;  // not owned
    uint8_t streamed = 0;
    double fade_rate = 0.0;  // volume units per millisecond; 0.0: no fade running
    int32_t fade_target = 0;
    uint8_t stop_at_fade_end = 0;
    uint8_t delete_at_fade_end = 0;
    uint8_t delete_when_finished = 0;
    uint8_t play_pending = 0;
    int32_t saved_volume = 0;  // the volume before a Suspend

    // The exact volume while a fade runs (the integer volume is its truncation), so that
    // slow fades move and long ones last their whole time.
    double fade_position = 0.0;
    // Set while the session pause holds the voice: deletion then only unlinks it, and the
    // pause destroys it when it lets go.
    int32_t pin_count = 0;
    bool destroy_when_unpinned = false;
};

// The waits of FadeOut: the longest a blocking fade of ms waits for the timer before it
// stops the voice itself, and the step of its polling.
inline constexpr uint32_t kFadeWaitStepMs = 100;
uint32_t FadeWaitLimitMs(int32_t ms);

}  // namespace mirt
