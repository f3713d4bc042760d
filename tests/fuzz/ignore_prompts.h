#pragma once
// Prompts for the fuzz targets whose inputs name files that do not exist: every box is
// answered with Ignore, so that no box ends the program.
#include <cstdint>
#include <string_view>

#include "platform/ui.h"

namespace mirt::fuzz {

class IgnorePrompts : public platform::ScriptedPrompts {
public:
    int MessageBox(platform::WindowHandle, std::string_view, std::string_view, uint32_t) override {
        return platform::kAnswerIgnore;
    }
};

}  // namespace mirt::fuzz
