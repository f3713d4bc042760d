#pragma once
// The command-line tools the media tests make their fixtures with (ffmpeg, fluidsynth):
// run with their output discarded.
#include <string>
#include <vector>

namespace mirt::test {

// Runs the program with the arguments (no shell); true when it exits with 0.
bool RunTool(const std::vector<std::string>& args);

// ffmpeg -y -loglevel error <args...>; true on success.
bool RunFfmpeg(const std::vector<std::string>& args);

}  // namespace mirt::test
