#pragma once
// Movies played by the real movie player into a real (headless) game window: this thread
// is the window thread, with a host window that makes and frees the playback graph; the
// movie plays on a thread standing in for the script thread; a mixing thread takes the
// sound at its pace and keeps it. The fixtures are made by ffmpeg from generated colours
// and tones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/window/window_base.h"
#include "media/movie_player.h"
#include "platform/audio_mixer.h"
#include "platform/files.h"
#include "platform/present.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "shell/host_messages.h"
#include "shell/system_config.h"
#include "support/media_tools.h"
#include "support/temp_game.h"

namespace mirt::test {

inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kBlue = 0x0000FF;

// A movie of `seconds` of red then `seconds` of blue at 64 x 48, with a 440 Hz tone
// unless `audio_codec` is empty.
inline bool MakeColourMovie(const std::filesystem::path& out, const std::string& video_codec,
                            const std::string& audio_codec, double seconds = 1.0) {
    const std::string d = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=" + d,
                                     "-f", "lavfi", "-i", "color=c=blue:s=64x48:r=25:d=" + d};
    if (!audio_codec.empty()) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" +
                                                          std::to_string(2 * seconds)});
    }
    args.insert(args.end(), {"-filter_complex", "[0][1]concat=n=2:v=1:a=0[v]", "-map", "[v]"});
    if (!audio_codec.empty()) args.insert(args.end(), {"-map", "2", "-c:a", audio_codec, "-b:a", "128k"});
    args.insert(args.end(), {"-c:v", video_codec, "-q:v", "2", "-g", "12", out.string()});
    return RunFfmpeg(args);
}

class MovieFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        platform::SetPrompts(&prompts_);
        platform::InitWindowSystem();
        player_ = std::make_unique<MoviePlayer>(mixer_);
        host_ = platform::CreateWindowObject([this](platform::WindowHandle w, uint32_t msg, uintptr_t wparam,
                                                    intptr_t lparam) -> intptr_t {
            if (msg == kHostMovieSystemStart) {
                ++system_starts_;
                player_->SystemStart();
            }
            if (msg == kHostMovieSystemStop) {
                ++system_stops_;
                player_->SystemStop();
            }
            return platform::DefaultWindowProc(w, msg, wparam, lparam);
        });
        config_.host_window = host_;
        MakeWindow();
        mixer_.SetDriven(true);
        mixing_ = std::thread([this] { MixAtPace(); });
    }
    void TearDown() override {
        stop_mixing_ = true;
        if (mixing_.joinable()) mixing_.join();
        if (window_) window_->SetConfig(nullptr);
        window_.reset();
        player_.reset();
        platform::ShutdownWindowSystem();
        platform::SetPrompts(nullptr);
        platform::SetCurrentDirectory(previous_dir_);
    }

    void MakeWindow() {
        window_ = std::make_unique<WindowBase>();
        window_->client_width = 128;
        window_->client_height = 96;
        window_->SetConfig(&config_);
        ASSERT_TRUE(window_->Create());
    }

    // Plays the movie on another thread while this one serves the windows; `each` runs on
    // this thread about every 10 ms with the milliseconds since the start. Returns Play's
    // result.
    bool PlayServing(const std::string& file, bool skippable,
                     const std::function<void(int64_t)>& each = nullptr) {
        std::atomic<bool> done{false};
        bool result = false;
        const auto start = std::chrono::steady_clock::now();
        std::thread script([&] {
            result = player_->Play(*window_, file, skippable);
            done = true;
        });
        platform::PumpMessagesUntil([&] {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (each && !done) each(ms);
            return done.load();
        }, 30000);
        script.join();
        played_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return result;
    }

    // The picture the window shows (top-down 0x00RRGGBB), or empty before any.
    std::vector<uint32_t> Shown() {
        std::vector<uint32_t> pixels;
        int w = 0;
        int h = 0;
        if (!platform::ReadPresentedPicture(window_->window.load(), &pixels, &w, &h)) return {};
        if (w != window_->client_width || h != window_->client_height) return {};
        return pixels;
    }

    // The left channel of what was mixed so far.
    std::vector<int16_t> Mixed() {
        std::lock_guard<std::mutex> guard(mixed_lock_);
        return mixed_;
    }

    TempGame game_;
    platform::ScriptedPrompts prompts_;
    platform::AudioMixer mixer_;
    SystemConfig config_;
    std::unique_ptr<MoviePlayer> player_;
    std::unique_ptr<WindowBase> window_;
    platform::WindowHandle host_ = platform::kNoWindow;
    std::atomic<int> system_starts_{0};
    std::atomic<int> system_stops_{0};
    int64_t played_ms_ = 0;

private:
    void MixAtPace() {
        std::vector<int16_t> block(2 * 441);
        auto next = std::chrono::steady_clock::now();
        while (!stop_mixing_) {
            mixer_.Mix(block.data(), 441);
            {
                std::lock_guard<std::mutex> guard(mixed_lock_);
                for (size_t i = 0; i < block.size(); i += 2) mixed_.push_back(block[i]);
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    std::string previous_dir_;
    std::thread mixing_;
    std::atomic<bool> stop_mixing_{false};
    std::mutex mixed_lock_;
    std::vector<int16_t> mixed_;
};

}  // namespace mirt::test
