#pragma once
// Runs the real mirt program on a game folder, headless and with a time limit, and
// reports how it ended and what it printed on standard error.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mirt::test {

struct ScenarioResult {
    bool timed_out = false;   // the time limit passed and the program was killed
    int exit_code = -1;       // the exit code, or -1 when it ended by a signal
    int signal = 0;           // the signal that ended it, 0 when it exited
    std::string stderr_text;  // everything it wrote to standard error
};

struct ScenarioOptions {
    std::vector<std::string> args;                   // extra arguments before the game folder
    std::chrono::milliseconds time_limit{20000};
    std::vector<std::string> env;                    // extra NAME=VALUE entries
    bool pass_game_dir = true;                       // append the game folder as last argument
    std::filesystem::path working_dir;               // empty: the game folder
    int send_signal = 0;                             // sent once, when signal_when() first holds
    std::function<bool()> signal_when;               // polled about every 100 ms; empty: at once
};

ScenarioResult RunMirt(const std::filesystem::path& game_dir, const ScenarioOptions& options = {});

}  // namespace mirt::test
