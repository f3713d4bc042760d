#pragma once
// What the game window's menus need of the engine, over the engine state and the
// configuration of the process.
#include "graphics/window/main_window.h"

namespace mirt {

class ProcessObjects;

class AppMenuServices : public GameMenuServices {
public:
    explicit AppMenuServices(ProcessObjects& objects) : objects_(objects) {}

    ScriptMenuState MenuState() override;
    void HoldScript() override;
    void ReleaseScript() override;
    bool SaveFromMenu(int32_t slot, std::string_view comment_cp932) override;
    bool SlotLoadable(int32_t slot) override;
    SlotMenuInfo SlotInfo(int32_t slot) override;
    std::string SaveFolder() override;

private:
    ProcessObjects& objects_;
};

}  // namespace mirt
