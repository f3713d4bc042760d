#pragma once
// The engine with its real game window, run in this process under SDL's dummy driver:
// a temporary game folder (with the system image) made the working folder, scripted
// prompts, the start-up sequence, the window thread's loop until the engine has ended,
// and the shutdown sequence when the test is over.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/ui.h"
#include "app/process_objects.h"
#include "support/temp_game.h"

namespace mirt::test {

class EngineRunTest : public ::testing::Test {
protected:
    explicit EngineRunTest(uint32_t time_limit_ms) : time_limit_ms_(time_limit_ms) {}

    void SetUp() override;
    void TearDown() override;

    // Starts the game and serves the window thread until the engine has ended (the host
    // window then asks the loop to end); false when it did not end within the time limit.
    // `player`, when given, runs on the window thread between messages: it plays the
    // part of the player (clicks, keys) while the game runs.
    bool RunGame(const std::function<void()>& player = {});

    TempGame game_;
    platform::ScriptedPrompts prompts_;
    std::unique_ptr<ProcessObjects> objects_;

private:
    uint32_t time_limit_ms_;
    std::filesystem::path old_dir_;
    bool started_ = false;
};

}  // namespace mirt::test
