#pragma once
// The SYSTEM CONFIG dialog: drawing mode and screen options chosen before the game
// starts. The dialog works on a scratch copy of four settings, which go back into the
// configuration only when the player leaves it with OK.
#include <cstdint>

#include "platform/ui.h"

namespace mirt {

struct SystemConfig;

// The four settings the dialog edits.
struct SystemConfigDialogValues {
    int32_t draw_mode = 0;  // 0 normal mode, 1 Direct3D mode
    uint8_t keep_resolution = 0;
    uint8_t wait_vertical_blank = 0;
    uint8_t start_full_screen = 0;
};

// The dialog's logic over its scratch copy.
class SystemConfigDialogLogic : public platform::SystemConfigDialogProcedure {
public:
    explicit SystemConfigDialogLogic(const SystemConfigDialogValues& scratch) : scratch_(scratch) {}

    void OnInit(platform::SystemConfigDialogChecks& checks) override;
    int OnCommand(int control_id, platform::SystemConfigDialogChecks& checks) override;
    void OnNotify(const platform::SystemConfigDialogChecks& checks) override;
    int OnClose(platform::SystemConfigDialogChecks& checks) override;

    const SystemConfigDialogValues& scratch() const { return scratch_; }

private:
    SystemConfigDialogValues scratch_;
};

// Dialog 199 as it is drawn: the two drawing-mode radio buttons, the three check boxes,
// "既定値に戻す", OK and Cancel, in dialog units, with its tab order.
platform::DialogTemplate SystemConfigDialogTemplate();

// Shows the dialog through `prompts` on the configuration's four settings and copies
// them back when it ends with OK. Returns the dialog's end code (1 OK, 2 Cancel).
int RunSystemConfigDialog(SystemConfig& config, platform::UiPrompts& prompts);

}  // namespace mirt
