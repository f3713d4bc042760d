#pragma once
// The CD-audio device of a game: its audio tracks as files ripped from the disc, played
// on the mixer's CD line. Track n (1 to 99, the disc's own number; track 1 of such discs
// holds data and has no file) is the first of cd/trackNN.ogg, cd/trackNN.flac,
// cd/trackNN.wav, then the same names in the game folder, found case-insensitively like
// every game file.
//
// A track is decoded block by block into the CD line's stream by the thread that plays
// it (CdLineOutput::Pump): the device never runs a thread of its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"

namespace mirt::platform {

class AudioStream;

inline constexpr int kFirstCdTrack = 1;
inline constexpr int kLastCdTrack = 99;

enum class CdTrackFormat { kOggVorbis, kFlac, kWave };

struct CdTrackFile {
    std::string path;  // host path
    CdTrackFormat format = CdTrackFormat::kWave;
};

// The file of track n in the game folder (the current directory); nullopt when the
// track number is outside 1..99 or no file exists.
std::optional<CdTrackFile> FindCdTrackFile(int track);

// A decoded track: stereo float frames at the mixer's rate, read from the start.
class AudioTrack {
public:
    virtual ~AudioTrack() = default;
    // The length the file gives, in milliseconds (0 when it tells none).
    virtual uint64_t DurationMs() const = 0;
    // Decodes up to `frames` frames into out (2 x frames floats); 0 at the end.
    virtual size_t Read(float* out, size_t frames) = 0;
};

// A compressed track (FLAC, or any single-stream audio file FFmpeg reads) from its
// bytes; null when they hold no decodable sound.
std::unique_ptr<AudioTrack> OpenCompressedTrack(std::vector<uint8_t> bytes);
// A PCM track whose bytes come from `read` (it fills up to n bytes and returns the count,
// 0 at the end, negative on an error); `frames` is the length it announces. Null for a
// format the mixer cannot take.
std::unique_ptr<AudioTrack> OpenPcmTrack(const PcmFormat& format, uint64_t frames,
                                         std::function<int64_t(uint8_t*, size_t)> read);

// The CD line's playback: one track at a time from its start up to a given end.
class CdLineOutput {
public:
    explicit CdLineOutput(AudioMixer& mixer);
    ~CdLineOutput();
    CdLineOutput(const CdLineOutput&) = delete;
    CdLineOutput& operator=(const CdLineOutput&) = delete;

    // Plays `track` from 0 up to end_ms without waiting, ending the previous one first.
    bool Start(std::unique_ptr<AudioTrack> track, uint64_t end_ms);
    // Decodes into the line's stream as far as it has room; false once nothing is left
    // to decode (the rest plays out by itself).
    bool Pump();
    // True while decoded sound of the track is still to come or to be heard.
    bool Sounding();
    // Stops at once: the track is closed and the stream emptied.
    void Stop();
    // Takes the line out of the mix for good; safe from any thread, also while the thread
    // that plays is inside another call (the program is ending).
    void Detach();

private:
    AudioMixer& mixer_;
    AudioStream* const stream_;  // made with the output, for its whole life
    std::unique_ptr<AudioTrack> track_;
    uint64_t frames_left_ = 0;  // of the track up to its end
    std::vector<float> block_;
};

}  // namespace mirt::platform
