#pragma once
// A temporary game folder that is the current folder while the object lives.
#include <string>

#include "platform/files.h"
#include "support/temp_game.h"

namespace mirt::test {

class InGameFolder {
public:
    InGameFolder() : previous_(platform::CurrentDirectory()) { platform::SetCurrentDirectory(game.path().string()); }
    ~InGameFolder() { platform::SetCurrentDirectory(previous_); }
    InGameFolder(const InGameFolder&) = delete;
    InGameFolder& operator=(const InGameFolder&) = delete;

    TempGame game;

private:
    std::string previous_;
};

}  // namespace mirt::test
