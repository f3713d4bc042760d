// mirt [-systemconfig] [GAME_DIR]: plays the game in GAME_DIR (default: the current
// folder).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "app/process_objects.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);

    if (const auto game_dir = mirt::GameDirectoryArgument(arguments)) {
        if (!mirt::platform::SetCurrentDirectory(*game_dir)) {
            std::fprintf(stderr, "mirt: cannot enter the game folder %s: %s\n", game_dir->c_str(),
                         mirt::platform::LastErrorText().c_str());
            return 1;
        }
    }
    const std::string command_line = mirt::BuildCommandLineText(arguments);

    mirt::InstallInWindowPrompts();
    // The process-wide objects, in their fixed order. They are never destroyed: the
    // process ends below without running destructors, as threads may still use them.
    auto* objects = new mirt::ProcessObjects();
    const int exit_code = mirt::RunApplication(*objects, command_line.c_str());
    mirt::platform::EndProcess(exit_code);
}
