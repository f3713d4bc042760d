#pragma once
// What the game window's menus need of the engine: the state the script thread publishes,
// its hold, and the save slots.
#include "graphics/window/main_window.h"

namespace mirt {

class EngineState;

class AppMenuServices : public GameMenuServices {
public:
    explicit AppMenuServices(EngineState& engine) : engine_(engine) {}

    ScriptMenuState MenuState() override;
    bool HoldScript() override;
    void ReleaseScript() override;
    bool SaveFromMenu(int32_t slot, std::string_view comment_cp932) override;
    bool RequestLoad(int32_t slot) override;
    SlotMenuInfo SlotInfo(int32_t slot) override;
    std::string SaveFolder() override;

private:
    EngineState& engine_;
};

}  // namespace mirt
