/*
 * Connects the volume lines of an AudioMixer with the windows that want to hear of changes. One
 * locked, process-wide table maps component types to line controls and listener ids to windows.
 * Setting a line passes the value to the mixer, and NotifyMixerLineChanged posts
 * kMsgMixerControlChange to the listening windows.
 */
#include "platform/ui_mixer.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_stream.h"
#include "platform/window.h"

namespace mirt::platform {

namespace {

struct MixerRegistry {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<MixerLineControl>> lines;
    std::map<uint32_t, WindowHandle> listeners;
    uint32_t next_listener = 1;
};

MixerRegistry& Registry() {
    static auto* registry = new MixerRegistry;
    return *registry;
}

// Holds only a reference, so the mixer must outlive the shared pointers to this line, including
// those handed out by FindMixerLine. SetValue stores before it notifies, so listeners hear of a
// value the mixer already has.
class WaveLine : public MixerLineControl {
public:
    explicit WaveLine(AudioMixer& mixer) : mixer_(mixer) {}
    uint32_t Minimum() const override { return 0; }
    uint32_t Maximum() const override { return AudioMixer::kWaveLineFull; }
    uint32_t Value() const override { return mixer_.WaveLine(); }
    void SetValue(uint32_t value) override {
        mixer_.SetWaveLine(value);
        NotifyMixerLineChanged(kMixerLineWave);
    }

private:
    AudioMixer& mixer_;
};

class CdLine : public MixerLineControl {
public:
    explicit CdLine(AudioMixer& mixer) : mixer_(mixer) {}
    uint32_t Minimum() const override { return 0; }
    uint32_t Maximum() const override { return kCdLineMaximum; }
    uint32_t Value() const override { return mixer_.CdLineVolume(); }
    // The mixer tells the listeners itself.
    void SetValue(uint32_t value) override { mixer_.SetCdLineVolume(value); }

private:
    AudioMixer& mixer_;
};

}  // namespace

std::shared_ptr<MixerLineControl> WaveLineOf(AudioMixer& mixer) { return std::make_shared<WaveLine>(mixer); }

std::shared_ptr<MixerLineControl> CdLineOf(AudioMixer& mixer) { return std::make_shared<CdLine>(mixer); }

// A second registration for the same type replaces the first.
void RegisterMixerLine(uint32_t component_type, std::shared_ptr<MixerLineControl> control) {
    MixerRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    r.lines[component_type] = std::move(control);
}

void UnregisterMixerLine(uint32_t component_type) {
    MixerRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    r.lines.erase(component_type);
}

// The shared pointer keeps the control alive for the caller even if the line is unregistered
// meanwhile.
std::shared_ptr<MixerLineControl> FindMixerLine(uint32_t component_type) {
    MixerRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.lines.find(component_type);
    return it == r.lines.end() ? nullptr : it->second;
}

uint32_t AddMixerListener(WindowHandle window) {
    if (window == kNoWindow) return 0;
    MixerRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    const uint32_t id = r.next_listener++;
    r.listeners[id] = window;
    return id;
}

// An unknown id is ignored.
void RemoveMixerListener(uint32_t id) {
    MixerRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    r.listeners.erase(id);
}

void NotifyMixerLineChanged(uint32_t component_type) {
    // The handles are copied so that the lock is released before posting. A window removed in
    // between is still sent this message, and one added twice is sent two.
    std::vector<WindowHandle> windows;
    {
        MixerRegistry& r = Registry();
        std::lock_guard lock(r.mutex);
        for (const auto& [id, window] : r.listeners) windows.push_back(window);
    }
    for (const WindowHandle window : windows) PostToWindow(window, kMsgMixerControlChange, component_type, 0);
}

}  // namespace mirt::platform
