/*
 * Opens one SDL output that pulls its sound from the caller's fill callback, with SDL's silent
 * dummy driver as second choice. StartAudio fills an AudioOutput that the other calls take as
 * their handle; while its device is 0 they do nothing. The device starts paused, so no sound is
 * pulled until PauseAudio is called with false. StopAudio closes the device and clears the handle.
 */
#include "platform/audio_init.h"

#include <SDL.h>

#include <cstdio>

namespace mirt::platform {

namespace {

SDL_AudioDeviceID OpenOutput(const AudioOutputRequest& request, SDL_AudioSpec* obtained) {
    SDL_AudioSpec wanted{};
    wanted.freq = request.frequency;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(request.channels);
    wanted.samples = static_cast<Uint16>(request.samples);
    wanted.callback = request.fill;
    wanted.userdata = request.user;
    // The mixer works in exactly this format: SDL converts for the device.
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, obtained, 0);
}

}  // namespace

bool StartAudio(const AudioOutputRequest& request, AudioOutput* out) {
    if (out == nullptr || request.fill == nullptr) return false;
    *out = AudioOutput{};
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        device = OpenOutput(request, &obtained);
        // SDL counts subsystem initialisations, so this undoes the one above; the second attempt
        // can then choose its driver anew.
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (device == 0) {
        // SDL does not fall back to its dummy driver by itself: without a usable sound
        // device the game would lose its audio timing, so run on a silent output.
        std::fprintf(stderr, "mirt: no audio device (%s); sound is off\n", SDL_GetError());
        // The driver is picked inside SDL_InitSubSystem, so the hint has to come first; override
        // priority lets it win over an SDL_AUDIODRIVER setting.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        device = OpenOutput(request, &obtained);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        out->fallback_dummy = true;
    }
    out->device = device;
    out->frequency = obtained.freq;
    out->channels = obtained.channels;
    out->samples = obtained.samples;
    return true;
}

void PauseAudio(const AudioOutput& output, bool paused) {
    if (output.device != 0) SDL_PauseAudioDevice(output.device, paused ? 1 : 0);
}

// The fill callback cannot run while this lock is held, so hold it briefly.
void LockAudio(const AudioOutput& output) {
    if (output.device != 0) SDL_LockAudioDevice(output.device);
}

void UnlockAudio(const AudioOutput& output) {
    if (output.device != 0) SDL_UnlockAudioDevice(output.device);
}

void StopAudio(AudioOutput* output) {
    if (output == nullptr || output->device == 0) return;
    SDL_CloseAudioDevice(output->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    *output = AudioOutput{};
}

const char* AudioDriverName() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr ? name : "";
}

}  // namespace mirt::platform
