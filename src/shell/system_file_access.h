#pragma once
// The access rule of the system files (System.dat, Already.dat): an attempt is tried up
// to ten times 100 ms apart; then the "File Access Error" box names the file and the
// system's error. A writer offers Retry and Cancel, a reader Abort, Retry and Ignore
// (Abort ends the program at once). With FileWriteFalseContinue on, the first failure
// gives up silently.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace mirt {

struct SystemConfig;

enum class SystemFileAccess { kRead, kWrite };

struct SystemFileRetry {
    int tries_per_round = 10;
    uint32_t pause_ms = 100;
};

// Runs attempt until it succeeds (true) or the player or the setting gives up (false).
bool AccessSystemFile(const std::function<bool()>& attempt, std::string_view name_cp932, SystemFileAccess access,
                      bool give_up_silently, platform::UiPrompts& prompts, SystemFileRetry retry = {});

// Replaces a file with the given bytes; true when the whole file was written.
using SystemFileWriter = std::function<bool(const std::string& host_path, const std::vector<uint8_t>& bytes)>;

// The whole system file of this CP932 name, read under the access rule; nullopt when it was
// not read.
std::optional<std::vector<uint8_t>> ReadSystemFile(const std::string& name_cp932, bool give_up_silently,
                                                   platform::UiPrompts& prompts, SystemFileRetry retry);
// Stores the bytes as the system file of this CP932 name with `write`, under the access rule.
bool WriteSystemFile(const std::string& name_cp932, const std::vector<uint8_t>& bytes, const SystemFileWriter& write,
                     bool give_up_silently, platform::UiPrompts& prompts, SystemFileRetry retry);

// The box text: "filename:%s\nerrorcode:%x\n\nerrorcomment:%s\n".
std::string SystemFileErrorText(std::string_view name_cp932, uint32_t code, std::string_view comment);

// The CP932 name of a system file: in the save folder when one is set, else in the game
// folder.
std::string SystemFileName(const SystemConfig& config, std::string_view file_name);

}  // namespace mirt
