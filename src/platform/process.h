#pragma once
// The end of the process.

namespace mirt::platform {

// Ends the process at once with `exit_code`. Standard output and standard error are
// flushed first; no destructor of a static or process-wide object runs, so a thread
// that is still running never sees objects torn down under it.
[[noreturn]] void EndProcess(int exit_code);

}  // namespace mirt::platform
