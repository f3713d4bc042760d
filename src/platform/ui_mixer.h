#pragma once
// Mixer lines of the audio output, as the volume dialog sees them: a line, named by its
// component type, has one volume control whose value runs between a minimum and a
// maximum. The sound system provides the lines it has (register); a line nobody provides
// does not exist. Windows that listen are posted kMsgMixerControlChange when a line's
// value changes, whoever changed it. Every function is safe from any thread.
#include <cstdint>
#include <memory>

#include "platform/window_handle.h"

namespace mirt::platform {

constexpr uint32_t kMixerLineCompactDisc = 0x1005;  // the CD line
constexpr uint32_t kMixerLineWave = 0x1008;         // the wave output: the gain of every voice
constexpr uint32_t kMsgMixerControlChange = 0x03D1;  // wparam: the line's component type

class MixerLineControl {
public:
    virtual ~MixerLineControl() = default;
    virtual uint32_t Minimum() const = 0;
    virtual uint32_t Maximum() const = 0;
    virtual uint32_t Value() const = 0;
    // Sets the value (kept inside the range); the provider then calls NotifyMixerLineChanged.
    virtual void SetValue(uint32_t value) = 0;
};

// The provider of a line registers it (replacing one of the same type) and unregisters it
// when it goes.
void RegisterMixerLine(uint32_t component_type, std::shared_ptr<MixerLineControl> control);
void UnregisterMixerLine(uint32_t component_type);
// The line of that type, or null.
std::shared_ptr<MixerLineControl> FindMixerLine(uint32_t component_type);

// Listening windows; AddMixerListener returns an id for RemoveMixerListener (0: none).
uint32_t AddMixerListener(WindowHandle window);
void RemoveMixerListener(uint32_t id);
// Posts kMsgMixerControlChange to every listener.
void NotifyMixerLineChanged(uint32_t component_type);

class AudioMixer;
// The wave line of a mixer (its gain over every voice, 0 to 65535) and its CD line (the
// gain of the CD tracks, 0 to 65535), as line controls.
std::shared_ptr<MixerLineControl> WaveLineOf(AudioMixer& mixer);
std::shared_ptr<MixerLineControl> CdLineOf(AudioMixer& mixer);

}  // namespace mirt::platform
