/*
 * Builds the message text, shows it and reports the answer, so a loader can call it in a loop and
 * try again while it returns true.
 */
#include "shell/file_access_box.h"

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/ui.h"

namespace mirt {

bool AskRetryFileAccess(std::string_view name_cp932, uint32_t code, std::string_view comment) {
    // Room for the eight hex digits of a 32-bit code and the zero.
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "%x", code);
    std::string text = "filename:";
    text.append(name_cp932);
    text += "\nerrorcode:";
    text += code_text;
    text += "\n\nerrorcomment:";
    text.append(comment);
    const int answer = platform::Prompts().MessageBox(platform::kNoWindow, text, kFileAccessErrorCaption,
                                                      platform::kBoxAbortRetryIgnore | platform::kBoxIconStop);
    if (answer == platform::kAnswerAbort) platform::EndProcess(kAbortExitCode);
    return answer == platform::kAnswerRetry;
}

}  // namespace mirt
