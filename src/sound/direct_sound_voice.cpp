/*
 * Plays one voice of the game, either as a sound decoded whole into a buffer or as an Ogg stream
 * fed block by block into a looping ring. Load and LoadStream prepare the voice, Play starts it,
 * and Refill keeps a stream's ring supplied, moving through the TAB-separated file list by
 * AdvanceField and OpenField. Most state is guarded by the recursive SoundLock, so methods that
 * hold it can call each other. Voice number 0 has no buffer here and is stopped through
 * SystemSoundStop. Stop, FadeOut and Unload end playback, and Unload also frees what was loaded.
 */
#include "sound/direct_sound_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "shell/system_config.h"
#include "sound/sound_file_list.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"
#include "sound/sound_stream_thread.h"
#include "sound/sound_system.h"
#include "sound/sound_timer_thread.h"
#include "sound/wave_image.h"

namespace mirt {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

constexpr int32_t kSuspendFadeMs = 1000;

// The PCM of one sound file: a WAVE file's sound, an Ogg file decoded whole, else none.
bool PcmOfFile(const std::string& name, PcmFormat* format, std::vector<uint8_t>* pcm) {
    std::optional<std::vector<uint8_t>> bytes = ReadSoundFile(name);
    if (!bytes) return false;
    if (ImageBeginsWith(*bytes, "RIFF")) return ParseWaveImage(bytes->data(), bytes->size(), format, pcm);
    if (ImageBeginsWith(*bytes, "Ogg")) return OggStream::LoadAllPcm(bytes->data(), bytes->size(), format, pcm);
    return false;
}

// The PCM of a name list: one file, or the files of a TAB-separated list joined. A file
// in another format than the first one that gave sound is left out (joined, it would
// play as noise); every part ends on a whole frame.
bool PcmOfList(const std::string& names, PcmFormat* format, std::vector<uint8_t>* pcm) {
    const int fields = CountSoundFields(names.c_str());
    if (fields <= 1) {
        // A single name goes straight through; success still requires at least one byte of PCM, as
        // it does for a list.
        if (!PcmOfFile(names, format, pcm)) return false;
        return !pcm->empty();
    }
    bool have = false;
    PcmFormat first;
    std::vector<uint8_t> joined;
    for (int i = 0; i < fields; ++i) {
        const std::optional<std::string> field = SoundField(names.c_str(), i);
        if (!field) continue;
        PcmFormat f;
        std::vector<uint8_t> part;
        if (!PcmOfFile(*field, &f, &part) || part.empty()) continue;
        if (!have) {
            first = f;
            have = true;
        } else if (!(f == first)) {
            continue;
        }
        joined.insert(joined.end(), part.begin(), part.end());
        // Drops a part's incomplete last frame so that the next part starts on a frame boundary:
        // with 4-byte frames, 10 joined bytes become 8. Otherwise the channels and sample bytes of
        // all later parts would be shifted.
        if (first.block_align > 0) joined.resize(joined.size() - joined.size() % first.block_align);
    }
    if (!have || joined.empty()) return false;
    *format = first;
    *pcm = std::move(joined);
    return true;
}

bool InsideBlock(uint32_t at, uint32_t block_start) {
    // Strictly inside [start, start + block), the ring's wrap included.
    const uint32_t end = block_start + kStreamBlockBytes;
    // The start itself does not count. For the wrap, take a block of 100 in a ring of 250: a block
    // at 200 ends at 300, so position 30 is inside because it lies below 300 % 250 = 50.
    if (block_start < at && at < end) return true;
    return end > kStreamRingBytes && at < block_start && at < end % kStreamRingBytes;
}

}  // namespace

// Turns a volume into the mixer's attenuation, where 0 is unchanged and negative values are
// quieter. Zero is handled first because its logarithm is not finite. A clamped volume of 100
// gives -3333 on the logarithmic curve (2 x 3333.3 - 10000) and -9000 on the straight one.
int32_t AttenuationOf(int32_t effective_volume, bool logarithmic) {
    const int32_t e = std::clamp(effective_volume, 0, kVoiceVolumeFull);
    if (e == 0) return platform::kVolumeSilent;
    const double db = logarithmic ? std::log10(static_cast<double>(e)) * (10000.0 / 3.0) - 10000.0
                                  : static_cast<double>(e) * 10.0 - 10000.0;
    return static_cast<int32_t>(std::trunc(db));
}

DirectSoundVoice::~DirectSoundVoice() { Unload(); }

int32_t DirectSoundVoice::Attenuation(int32_t v) const {
    // A voice without an owner or a configuration uses the straight curve.
    const SystemConfig* config = owner != nullptr ? owner->config() : nullptr;
    return AttenuationOf(EffectiveVolume(v), config != nullptr && config->voice_volume_log_scale != 0);
}

void DirectSoundVoice::ReleaseBuffer() {
    SoundMixer().Release(buffer_);
    buffer_ = nullptr;
}

// The order matters: Stop still needs streamed and buffer_, the stream thread must let go of the
// voice before its decoder and ring disappear, and the decoder is closed before file_image, the
// memory it was opened on, is freed. Remove is called here as well because Stop skips it when
// there is no buffer or DirectSound is not running.
void DirectSoundVoice::Unload() {
    Guard guard(SoundLock());
    Stop();
    if (SoundStreamThread* stream = TheSoundStreamThread()) stream->Remove(this);
    ogg_.Close();
    ogg_open_ = false;
    ReleaseBuffer();
    file_name.reset();
    file_image.clear();
    file_image.shrink_to_fit();
    sound_data.clear();
    sound_data.shrink_to_fit();
    fade_target = 0;
    fade_rate = 0.0;
    stop_at_fade_end = 0;
    delete_at_fade_end = 0;
    delete_when_finished = 0;
    loop = 0;
    streamed = 0;
    loop_back = 0;
    current_field = 0;
    silent_blocks = 0;
    run_out_ = false;
}

// Unload comes first because it resets file_name. A null name is stored as an empty one, which
// CreateBuffer still treats as a name being set. No buffer is made here; Play makes it on demand.
bool DirectSoundVoice::SetName(const char* file) {
    Guard guard(SoundLock());
    Unload();
    file_name = file != nullptr ? file : "";
    return true;
}

// Takes the name under the lock, reads and decodes without a hold of its own, then locks again to
// store the result. The state may have changed in between, so the name and buffer_ are checked a
// second time before the new buffer is kept.
bool DirectSoundVoice::CreateBuffer() {
    std::string names;
    {
        Guard guard(SoundLock());
        if (!DirectSoundRunning() || buffer_ != nullptr || !file_name) return false;
        names = *file_name;
    }
    PcmFormat format;
    std::vector<uint8_t> pcm;
    // The size limit protects the two casts to 32 bits below.
    if (!PcmOfList(names, &format, &pcm) || pcm.size() > UINT32_MAX) return false;
    platform::AudioBuffer* made = SoundMixer().CreateBuffer(format, static_cast<uint32_t>(pcm.size()));
    if (made == nullptr) return false;
    made->Write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
    Guard guard(SoundLock());
    if (buffer_ != nullptr || !file_name || *file_name != names) {
        // Loaded again meanwhile: the newer sound stays.
        SoundMixer().Release(made);
        return buffer_ != nullptr;
    }
    buffer_ = made;
    return true;
}

// The lock's scope closes before CreateBuffer, so this function does not hold it through file
// reading and decoding. Voice 0 just keeps the name.
bool DirectSoundVoice::Load(const char* file) {
    {
        Guard guard(SoundLock());
        Unload();
        file_name = file != nullptr ? file : "";
        if (number == 0) return true;
        if (!DirectSoundRunning()) return false;
    }
    return CreateBuffer();
}

// Opens one file of the list as the current stream. The new bytes are first tried in a separate
// decoder, so a rejected field leaves the present stream and its image untouched. Before the ring
// exists any format is accepted, and that format then binds the later fields.
bool DirectSoundVoice::OpenField(int32_t field) {
    const std::optional<std::string> name = file_name ? SoundField(file_name->c_str(), field) : std::nullopt;
    if (!name) return false;
    std::optional<std::vector<uint8_t>> bytes = ReadSoundFile(*name);
    if (!bytes || !ImageBeginsWith(*bytes, "Ogg")) return false;
    {
        // A field that does not decode, or decodes to another format than the ring's,
        // is not taken.
        OggStream probe;
        if (!probe.Open(bytes->data(), bytes->size())) return false;
        PcmFormat format;
        probe.GetFormat(&format, nullptr);
        if (buffer_ != nullptr && !(format == buffer_->format())) return false;
    }
    // The old stream was opened on the old file_image, so it is closed before that memory is
    // replaced.
    ogg_.Close();
    file_image = std::move(*bytes);
    ogg_open_ = ogg_.Open(file_image.data(), file_image.size());
    return ogg_open_;
}

// Prepares a stream without starting it: the first field sets the ring's format, and Play does the
// filling. A negative loop_back_field keeps the 0 that Unload has set.
bool DirectSoundVoice::LoadStream(const char* names, int32_t loop_back_field) {
    Guard guard(SoundLock());
    Unload();
    file_name = names != nullptr ? names : "";
    streamed = 1;
    if (number == 0 || !DirectSoundRunning()) return false;
    if (loop_back_field >= 0) loop_back = loop_back_field;
    current_field = 0;
    PcmFormat format;
    if (OpenField(0) && ogg_.GetFormat(&format, nullptr)) {
        // One block of working space, into which Refill decodes before copying to the ring.
        sound_data.assign(kStreamBlockBytes, 0);
        write_offset = 0;
        last_block_offset = 0;
        buffer_ = SoundMixer().CreateBuffer(format, kStreamRingBytes);
        if (buffer_ != nullptr) return true;
    }
    ogg_.Close();
    ogg_open_ = false;
    file_image.clear();
    sound_data.clear();
    return false;
}

bool DirectSoundVoice::Play(bool looped) {
    Guard guard(SoundLock());
    loop = looped ? 1 : 0;
    playing = 1;
    if (number == 0) return true;
    if (!DirectSoundRunning()) return false;
    // A sound that has just a name, from SetName or a load that failed, gets its buffer here. A
    // stream is not rebuilt this way.
    if (buffer_ == nullptr && streamed == 0) CreateBuffer();
    if (buffer_ == nullptr) return true;
    if (streamed == 0) {
        buffer_->Play(looped, Attenuation(volume));
        WakeSoundTimer();  // a restrain watches the voices that speak
        return true;
    }
    // A stream starts again from the start of its current file, in its ring made silent
    // (the same buffer serves again: it is stopped and out of the stream thread's table).
    const uint8_t was_looped = loop.load();
    const uint8_t was_playing = playing.load();
    // Stop takes the voice out of the stream thread's table and cancels a fade, but it also clears
    // playing, which is why the flags are saved and put back.
    Stop();
    loop = was_looped;
    playing = was_playing;
    static const std::vector<uint8_t> silence(kStreamRingBytes, 0);
    buffer_->Write(0, silence.data(), kStreamRingBytes);
    buffer_->SetPosition(0);
    // Refill recognises a fresh ring by zero offsets together with zero positions, so both must be
    // reset before it is called.
    write_offset = 0;
    last_block_offset = 0;
    silent_blocks = 0;
    run_out_ = false;
    ogg_.Rewind();
    Refill();
    Refill();
    SoundStreamThread* stream = TheSoundStreamThread();
    buffer_->SetBlockNotify(kStreamBlockBytes, stream != nullptr ? &stream->wake() : nullptr);
    if (stream != nullptr) stream->Add(this);
    // The ring wraps: the buffer always loops, whatever the voice's loop flag.
    buffer_->Play(true, Attenuation(volume));
    WakeSoundTimer();
    return true;
}

// Moves to the next file that opens, going from the last one to loop_back, or to 0 when loop_back
// is out of range. With three files and loop_back 1 the order is 0, 1, 2, 1, 2. Files that do not
// open are passed over, at most one round of the list, and current_field changes just when a file
// was taken.
bool DirectSoundVoice::AdvanceField() {
    const int fields = std::max(1, file_name ? CountSoundFields(file_name->c_str()) : 1);
    const int back = loop_back >= 0 && loop_back < fields ? loop_back : 0;
    int at = current_field;
    for (int tries = 0; tries < fields; ++tries) {
        const int next = at + 1 < fields ? at + 1 : back;
        if (next == current_field && ogg_open_) {
            // The same file again: its stream is rewound, not read again.
            return ogg_.Rewind();
        }
        if (OpenField(next)) {
            current_field = next;
            return true;
        }
        at = next;
    }
    return false;
}

// Decodes at most one block into the ring, and does nothing when it is not yet time for one. False
// means there is no buffer; a stream that has run out still returns true and is reported through
// run_out_.
bool DirectSoundVoice::Refill() {
    struct Flag {
        std::atomic<bool>& f;
        explicit Flag(std::atomic<bool>& flag) : f(flag) { f = true; }
        ~Flag() { f = false; }
    } refilling(refilling_);
    if (buffer_ == nullptr) return false;
    uint32_t p = 0;
    uint32_t q = 0;
    buffer_->GetPositions(&p, &q);
    const uint32_t l = last_block_offset;
    const uint32_t w = write_offset;
    // A fresh ring needs its own case: position 0 is not strictly inside a block starting at 0, so
    // the normal test would not let the first block through.
    const bool first_fill = p == 0 && q == 0 && w == 0 && l == 0;
    const bool entered = InsideBlock(p, l);
    const bool next_free = !InsideBlock(q, w);
    // Filling stays one block ahead of playback. With block size B, the first fill leaves l = 0
    // and w = B; once p is past 0 and q is not between B and 2B, the block at B is written and l
    // becomes B.
    if (!first_fill && !(entered && next_free)) return true;
    last_block_offset = w;

    uint8_t* block = sound_data.data();
    if (sound_data.size() < kStreamBlockBytes) return true;
    size_t filled = 0;
    // A looped list whose files give no sound must not spin: after every file has ended
    // once without a sample in between, the stream counts as ended.
    int ends = 0;
    // For two files the limit is 3, so the fourth end in a row without a sample breaks the loop.
    // Any decoded data sets the count back to 0.
    const int most_ends = std::max(1, file_name ? CountSoundFields(file_name->c_str()) : 1) + 1;
    // A block may span several files, so a short one leaves no gap before the next. A voice that
    // is not looped breaks at the first end and does not move on through the list.
    while (ogg_open_ && filled < kStreamBlockBytes) {
        const int64_t got = ogg_.Read(block + filled, kStreamBlockBytes - filled);
        if (got > 0) {
            filled += static_cast<size_t>(got);
            ends = 0;
            continue;
        }
        // The end of the file, or a decoder error, ends the file.
        if (loop.load() == 0 || ++ends > most_ends || !AdvanceField()) break;
    }
    // Silence fills the rest of the block, so that bytes left from an earlier pass are not heard
    // again.
    std::memset(block + filled, 0, kStreamBlockBytes - filled);
    if (filled == 0) {
        // The first empty block is filled just as the last block with sound begins to play, so
        // stopping then would cut it off. By the second one playback has moved into the silence.
        if (++silent_blocks >= 2) {
            // Run out: the voice stops here, without SoundLock; the stream thread drops it.
            buffer_->Stop();
            buffer_->SetVolume(platform::kVolumeSilent);
            playing = 0;
            run_out_ = true;
            return true;
        }
    } else {
        silent_blocks = 0;
    }
    WriteData(w, block, kStreamBlockBytes);
    write_offset = (w + kStreamBlockBytes) % kStreamRingBytes;
    return true;
}

bool DirectSoundVoice::WriteData(uint32_t offset, const void* bytes, uint32_t size) {
    return buffer_ != nullptr && buffer_->Write(offset, bytes, size);
}

// The exchange reads and clears the flag in one step, so each run-out is reported once.
bool DirectSoundVoice::TakeRunOut() { return run_out_.exchange(false); }

void DirectSoundVoice::StopBuffer() {
    if (buffer_ == nullptr) return;
    buffer_->SetVolume(platform::kVolumeSilent);
    buffer_->Stop();
    if (streamed != 0) {
        if (SoundStreamThread* stream = TheSoundStreamThread()) stream->Remove(this);
    }
}

// Also cancels a fade in progress and the pending orders to stop or delete the voice, so none of
// them can act on a later sound.
bool DirectSoundVoice::Stop() {
    Guard guard(SoundLock());
    fade_rate = 0.0;
    stop_at_fade_end = 0;
    delete_at_fade_end = 0;
    delete_when_finished = 0;
    if (number == 0) {
        SystemSoundStop();
        playing = 0;
        return true;
    }
    if (!DirectSoundRunning()) return false;
    StopBuffer();
    playing = 0;
    return true;
}

// Fades to silence and blocks the caller until the fade has ended or the time limit is reached.
// The lock's scope closes before the wait, so this function does not keep other threads out while
// it sleeps.
bool DirectSoundVoice::FadeOut(int32_t ms) {
    if (ms <= 0) return Stop();
    {
        Guard guard(SoundLock());
        if (number == 0) {
            SystemSoundStop();
            playing = 0;
            return true;
        }
        if (!DirectSoundRunning()) {
            playing = 0;
            return false;
        }
        if (buffer_ == nullptr) {
            playing = 0;
            return true;
        }
        stop_at_fade_end = 1;
        fade_target = 0;
        // The rate is volume per millisecond: from rate 0, volume 1000 over 500 ms gives -2.
        fade_rate = fade_rate - static_cast<double>(volume) / ms;
        fade_position = volume;
        if (fade_rate == 0.0) {
            // From volume 0 there is nothing to fade: the voice stops now.
            Stop();
            return true;
        }
    }
    WakeSoundTimer();
    // The sound timer carries the fade out; without its ticks the wait ends on its own.
    const uint32_t start = platform::TickCount();
    // The elapsed time is an unsigned difference, so it stays right when the tick counter wraps.
    const uint32_t limit = FadeWaitLimitMs(ms);
    while (FadeRunning() && platform::TickCount() - start < limit) platform::SleepMs(kFadeWaitStepMs);
    // Also covers a wait that ran into its limit: the voice is stopped either way.
    Stop();
    return true;
}

bool DirectSoundVoice::Suspend() {
    uint8_t was_playing = 0;
    {
        Guard guard(SoundLock());
        // Saved before the fade, together with playing, because FadeOut changes the voice's state.
        saved_volume = volume;
        was_playing = playing.load();
    }
    FadeOut(kSuspendFadeMs);
    // FadeOut has cleared the flag; putting it back records that the voice was playing although
    // its buffer is now stopped.
    playing = was_playing;
    return true;
}

// Stops the buffer but, unlike Stop, leaves its volume, the fade fields and the stream thread's
// table alone.
bool DirectSoundVoice::Halt() {
    Guard guard(SoundLock());
    if (number == 0) {
        SystemSoundStop();
        return true;
    }
    if (!DirectSoundRunning()) return false;
    if (buffer_ != nullptr && playing.load() != 0) buffer_->Stop();
    playing = 0;
    return true;
}

// Judges by the buffer rather than by the playing flag. A stream's ring loops even when the voice
// does not, so for streams the loop flag decides between playing and looping.
int32_t DirectSoundVoice::GetStatus() {
    Guard guard(SoundLock());
    if (!DirectSoundRunning() || buffer_ == nullptr || !buffer_->IsPlaying()) return kVoiceStopped;
    if (!buffer_->IsLooping()) return kVoicePlaying;
    if (streamed != 0) return loop.load() != 0 ? kVoiceLooping : kVoicePlaying;
    return kVoiceLooping;
}

bool DirectSoundVoice::SetVolume(int32_t v) {
    Guard guard(SoundLock());
    // Stored even when there is no buffer to set, since Play starts from this value.
    volume = v;
    if (number == 0) return true;
    if (!DirectSoundRunning() || buffer_ == nullptr) return false;
    buffer_->SetVolume(Attenuation(v));
    return true;
}

}  // namespace mirt
