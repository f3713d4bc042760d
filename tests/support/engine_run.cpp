/*
 * Brings the whole engine up and down around one test. SetUp prepares the folder, prompts and
 * process objects, RunGame starts the engine and pumps its messages, and TearDown undoes both.
 */
#include "support/engine_run.h"

#include "platform/window.h"
#include "app/startup.h"
#include "shell/system_config.h"
#include "support/game_images.h"

namespace mirt::test {

void EngineRunTest::SetUp() {
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(game_.path());
    game_.Write("system.mtg", SystemImageMtg());
    platform::SetPrompts(&prompts_);
    objects_ = std::make_unique<ProcessObjects>();
}

void EngineRunTest::TearDown() {
    // Only a start that succeeded is shut down, and while the objects still exist.
    if (started_) ShutDown(*objects_);
    platform::ShutdownWindowSystem();
    objects_.reset();
    platform::SetPrompts(nullptr);
    std::filesystem::current_path(old_dir_);
}

bool EngineRunTest::RunGame(const std::function<void()>& player) {
    started_ = StartUp(*objects_, "mirt");
    if (!started_) return false;
    platform::PumpMessagesUntil(
        [&player] {
            if (player) player();
            return false;
        },
        time_limit_ms_);
    if (objects_->config().host_destroyed.load() != 0) return true;
    // Reached when the time limit ran out first.
    objects_->config().quit_flag = 1;  // let the script thread end before shutdown
    return false;
}

}  // namespace mirt::test
