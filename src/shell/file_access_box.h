#pragma once
// The "File Access Error" box of a game file that a loader cannot open or decode: it
// names the file, the error code (in hex) and a comment, and offers Abort, Retry and
// Ignore. Abort ends the program at once with exit code 3.
#include <cstdint>
#include <string_view>

namespace mirt {

inline constexpr int kAbortExitCode = 3;
inline constexpr char kFileAccessErrorCaption[] = "File Access Error";

// Shows the box; true when the answer is Retry (any answer but Retry and Abort gives up).
bool AskRetryFileAccess(std::string_view name_cp932, uint32_t code, std::string_view comment);

}  // namespace mirt
