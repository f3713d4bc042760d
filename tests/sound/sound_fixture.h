#pragma once
// A sound system without an audio device: mode 2 (the mixer back end) with the mixer
// driven by the test, a temporary game folder holding the test's sound files as the
// working folder, a configuration and a manager ticked by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/system_config.h"
#include "sound/direct_sound_voice.h"
#include "sound/sound_manager.h"
#include "sound/sound_system.h"
#include "support/temp_game.h"

namespace mirt::test {

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        SetSoundModeForTesting(kSoundModeMixer, true);
        config_ = std::make_unique<SystemConfig>();
        manager_ = std::make_unique<SoundManager>(config_.get());
    }
    void TearDown() override {
        manager_.reset();
        DeleteOneShotRing();
        SystemSoundStop();
        SetSoundModeForTesting(kSoundModePlaySound, false);
        platform::SetCurrentDirectory(previous_dir_);
    }

    // Mixes frames of output and returns them (interleaved stereo).
    std::vector<int16_t> MixFrames(size_t frames) {
        std::vector<int16_t> out(2 * frames);
        SoundMixer().Mix(out.data(), frames);
        return out;
    }
    static platform::AudioBuffer* BufferOf(SoundVoice* voice) {
        auto* mixed = dynamic_cast<DirectSoundVoice*>(voice);
        return mixed != nullptr ? mixed->buffer() : nullptr;
    }

    TempGame game_;
    std::unique_ptr<SystemConfig> config_;
    std::unique_ptr<SoundManager> manager_;

private:
    std::string previous_dir_;
};

}  // namespace mirt::test
