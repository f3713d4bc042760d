#include "platform/audio_device.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

namespace mirt::platform {

namespace {

std::mutex g_device_lock;
SDL_AudioDeviceID g_device = 0;
AudioMixer* g_mixer = nullptr;

}  // namespace

bool OpenAudioDevice(AudioMixer& mixer, bool dummy_driver) {
    std::lock_guard<std::mutex> guard(g_device_lock);
    if (g_device != 0) return false;
    if (dummy_driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "mirt: no audio output (%s)\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kMixerRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kMixerChannels;
    wanted.samples = kAudioDeviceFrames;
    wanted.callback = &AudioMixer::MixCallback;
    wanted.userdata = &mixer;
    // The mixer works in exactly this format: no allowed changes, SDL converts.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "mirt: no audio device (%s)\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_device = device;
    g_mixer = &mixer;
    // From now on the callback takes the streams' sound at its own pace.
    mixer.SetDriven(true);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void CloseAudioDevice() {
    std::lock_guard<std::mutex> guard(g_device_lock);
    if (g_device == 0) return;
    // Closing waits for a running callback to return.
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    if (g_mixer != nullptr) g_mixer->SetDriven(false);
    g_mixer = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioDeviceOpen() {
    std::lock_guard<std::mutex> guard(g_device_lock);
    return g_device != 0;
}

const char* AudioDriverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr ? name : "";
}

}  // namespace mirt::platform
