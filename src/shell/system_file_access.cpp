/*
 * Runs reads and writes of the system files under one retry rule. ReadSystemFile and
 * WriteSystemFile put the path lookup and the transfer into a lambda and hand it to
 * AccessSystemFile, which repeats it and then asks the player. A failed attempt returns false and
 * leaves its reason in the platform's last error code, from which the box text is built.
 */
#include "shell/system_file_access.h"

#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/directories.h"
#include "shell/system_config.h"

namespace mirt {

namespace {
constexpr int kAbnormalExitCode = 3;
constexpr uint32_t kErrorNoFile = 2;  // reported when the name has no host path
}  // namespace

std::string SystemFileErrorText(std::string_view name_cp932, uint32_t code, std::string_view comment) {
    // %s needs a closing zero, which a string_view does not promise, hence the two copies.
    const std::string name(name_cp932);
    const std::string text(comment);
    // The fixed words, up to eight hex digits and the closing zero take 45 bytes, so 64 spare
    // bytes hold them whatever the code.
    std::vector<char> buffer(name.size() + text.size() + 64);
    std::snprintf(buffer.data(), buffer.size(), "filename:%s\nerrorcode:%x\n\nerrorcomment:%s\n", name.c_str(), code,
                  text.c_str());
    return buffer.data();
}

bool AccessSystemFile(const std::function<bool()>& attempt, std::string_view name_cp932, SystemFileAccess access,
                      bool give_up_silently, platform::UiPrompts& prompts, SystemFileRetry retry) {
    for (;;) {
        for (int i = 0; i < retry.tries_per_round; ++i) {
            if (attempt()) return true;
            if (give_up_silently) return false;
            // No pause follows the last try: ten tries 100 ms apart sleep nine times, 900 ms
            // before the box appears.
            if (i + 1 < retry.tries_per_round) platform::SleepMs(retry.pause_ms);
        }
        // Read right after the failed attempt, before a later platform call can replace the code.
        const uint32_t code = platform::LastErrorCode();
        const std::string text = SystemFileErrorText(name_cp932, code, platform::ErrorText(code));
        if (access == SystemFileAccess::kWrite) {
            const int answer = prompts.MessageBox(platform::kNoWindow, text, "File Access Error",
                                                  platform::kBoxRetryCancel | platform::kBoxIconExclamation);
            if (answer != platform::kAnswerRetry) return false;
        } else {
            const int answer = prompts.MessageBox(platform::kNoWindow, text, "File Access Error",
                                                  platform::kBoxAbortRetryIgnore | platform::kBoxIconExclamation);
            if (answer == platform::kAnswerAbort) platform::EndProcess(kAbnormalExitCode);
            // Ignore ends here with false, as Cancel does for a writer; Retry starts a whole new
            // round.
            if (answer != platform::kAnswerRetry) return false;
        }
    }
}

std::optional<std::vector<uint8_t>> ReadSystemFile(const std::string& name_cp932, bool give_up_silently,
                                                   platform::UiPrompts& prompts, SystemFileRetry retry) {
    std::optional<std::vector<uint8_t>> bytes;
    const bool opened = AccessSystemFile(
        [&] {
            const auto path = GameNameToHostPath(name_cp932, false);
            if (!path) {
                // Without this the box would show whatever error an earlier call had left behind.
                platform::SetLastErrorCode(kErrorNoFile);
                return false;
            }
            bytes = platform::ReadWholeFile(*path);
            return bytes.has_value();
        },
        name_cp932, SystemFileAccess::kRead, give_up_silently, prompts, retry);
    if (!opened) return std::nullopt;
    return bytes;
}

bool WriteSystemFile(const std::string& name_cp932, const std::vector<uint8_t>& bytes, const SystemFileWriter& write,
                     bool give_up_silently, platform::UiPrompts& prompts, SystemFileRetry retry) {
    return AccessSystemFile(
        [&] {
            const auto path = GameNameToHostPath(name_cp932, true);
            if (!path) {
                platform::SetLastErrorCode(kErrorNoFile);
                return false;
            }
            return write(*path, bytes);
        },
        name_cp932, SystemFileAccess::kWrite, give_up_silently, prompts, retry);
}

std::string SystemFileName(const SystemConfig& config, std::string_view file_name) {
    // The folder and the name are joined as they are, so the folder must bring its own trailing
    // separator.
    std::string name = config.save_folder_set ? config.save_data_directory : std::string();
    name.append(file_name);
    return name;
}

}  // namespace mirt
