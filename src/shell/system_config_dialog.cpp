/*
 * Lets the player edit four screen settings on a private copy and hands them back only on OK.
 * RunSystemConfigDialog copies the settings into a SystemConfigDialogLogic and passes it to the
 * prompts; OnInit turns the copy into check marks, and OnCommand turns the marks back into values
 * when OK is pressed. The end code then decides whether the copy reaches the configuration. The
 * template function describes the controls separately, tied to the logic by the control ids alone.
 */
#include "shell/system_config_dialog.h"

#include "shell/system_config.h"

namespace mirt {

void SystemConfigDialogLogic::OnInit(platform::SystemConfigDialogChecks& checks) {
    // A draw mode other than 0 or 1 leaves both radio buttons as they are.
    if (scratch_.draw_mode == 0) {
        checks.normal_mode = true;
        checks.direct3d_mode = false;
    } else if (scratch_.draw_mode == 1) {
        checks.normal_mode = false;
        checks.direct3d_mode = true;
    }
    checks.keep_resolution = scratch_.keep_resolution != 0;
    checks.wait_vblank = scratch_.wait_vertical_blank != 0;
    checks.start_full_screen = scratch_.start_full_screen != 0;
}

// Returns the end code for OK and Cancel, and 0 for the defaults button and for ids it does not
// handle. The defaults button changes check marks alone, so its effect reaches the scratch copy
// through a later OK or OnNotify.
int SystemConfigDialogLogic::OnCommand(int control_id, platform::SystemConfigDialogChecks& checks) {
    switch (control_id) {
        case platform::kSysCfgRestoreDefaults:
            // The defaults: normal mode, no kept resolution, no vertical-blank wait; the
            // full-screen choice is the player's and stays.
            checks.normal_mode = true;
            checks.direct3d_mode = false;
            checks.keep_resolution = false;
            checks.wait_vblank = false;
            return 0;
        case platform::kSysCfgOk:
            // With neither radio button set, the scratch draw mode keeps its value: a stored mode
            // of 2, which OnInit shows as no choice, survives OK unless a button gets set. If both
            // were set, normal mode would win.
            if (checks.normal_mode) {
                scratch_.draw_mode = 0;
            } else if (checks.direct3d_mode) {
                scratch_.draw_mode = 1;
            }
            scratch_.keep_resolution = checks.keep_resolution ? 1 : 0;
            scratch_.wait_vertical_blank = checks.wait_vblank ? 1 : 0;
            scratch_.start_full_screen = checks.start_full_screen ? 1 : 0;
            return platform::kSysCfgOk;
        case platform::kSysCfgCancel:
            return platform::kSysCfgCancel;
        default:
            return 0;
    }
}

// Only the change to normal mode is taken early; mode 1 waits for OK. An early change is still
// lost on Cancel, because the caller then ignores the scratch copy.
void SystemConfigDialogLogic::OnNotify(const platform::SystemConfigDialogChecks& checks) {
    if (checks.normal_mode) scratch_.draw_mode = 0;
}

// Closing the window gives the same end code as Cancel, so the configuration stays as it was.
int SystemConfigDialogLogic::OnClose(platform::SystemConfigDialogChecks&) { return platform::kSysCfgCancel; }

platform::DialogTemplate SystemConfigDialogTemplate() {
    using platform::DialogControl;
    using platform::DialogControlKind;
    platform::DialogTemplate dialog;
    dialog.resource_id = 199;
    dialog.caption_cp932 = "SYSTEM CONFIG";
    dialog.width = 260;
    dialog.height = 113;
    // The captions below are CP932 bytes. A hex escape swallows every hex digit that follows it,
    // so "\x8Eg" ends before the g, while a letter from a to f in that place would need the
    // literal split in two.
    auto add = [&](DialogControlKind kind, int id, const char* text, int x, int y, int width, int height,
                   bool group_start = false) {
        dialog.controls.push_back(DialogControl{kind, id, text, x, y, width, height, group_start, false});
    };
    add(DialogControlKind::kRadio, platform::kSysCfgNormalMode,  // 通常（Direct3Dは使用しません）
        "\x92\xCA\x8F\xED\x81iDirect3D\x82\xCD\x8Eg\x97p\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81j", 10, 8, 240, 11, true);
    add(DialogControlKind::kRadio, platform::kSysCfgDirect3DMode, "Direct3D\x83\x82\x81[\x83h", 10, 21, 240, 11);  // Direct3Dモード
    add(DialogControlKind::kCheck, platform::kSysCfgKeepResolution,  // フルスクリーンモード時に解像度を変更しない(3Dモード時のみ使用)
        "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h\x8E\x9E\x82\xC9\x89\xF0\x91\x9C\x93x\x82\xF0\x95\xCF"
        "\x8DX\x82\xB5\x82\xC8\x82\xA2(3D\x83\x82\x81[\x83h\x8E\x9E\x82\xCC\x82\xDD\x8Eg\x97p)",
        10, 40, 245, 11);
    add(DialogControlKind::kCheck, platform::kSysCfgWaitVblank,  // 垂直同期を待って描写する
        "\x90\x82\x92\xBC\x93\xAF\x8A\xFA\x82\xF0\x91\xD2\x82\xC1\x82\xC4\x95`\x8E\xCA\x82\xB7\x82\xE9", 10, 53, 240, 11);
    add(DialogControlKind::kCheck, platform::kSysCfgStartFullScreen,  // フルスクリーンにて起動する
        "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x82\xC9\x82\xC4\x8BN\x93\xAE\x82\xB7\x82\xE9", 10, 66, 240, 11);
    add(DialogControlKind::kButton, platform::kSysCfgRestoreDefaults, "\x8A\xF9\x92\xE8\x92l\x82\xC9\x96\xDF\x82\xB7", 10,
        91, 66, 15);  // 既定値に戻す
    // The button row ends at 198 + 52 = 250, which leaves a margin of 10 in the width of 260, the
    // same as on the left.
    add(DialogControlKind::kButton, platform::kSysCfgOk, "OK", 140, 91, 52, 15);
    add(DialogControlKind::kButton, platform::kSysCfgCancel, "\x83L\x83\x83\x83\x93\x83Z\x83\x8B", 198, 91, 52, 15);  // キャンセル
    // The order differs from the order of creation: the defaults button is added before OK but
    // comes last here. A new control has to be entered in both places.
    dialog.tab_order = {platform::kSysCfgNormalMode, platform::kSysCfgDirect3DMode, platform::kSysCfgKeepResolution,
                        platform::kSysCfgWaitVblank, platform::kSysCfgStartFullScreen, platform::kSysCfgOk,
                        platform::kSysCfgCancel, platform::kSysCfgRestoreDefaults};
    dialog.default_button = platform::kSysCfgOk;
    dialog.cancel_button = platform::kSysCfgCancel;
    return dialog;
}

int RunSystemConfigDialog(SystemConfig& config, platform::UiPrompts& prompts) {
    SystemConfigDialogValues values;
    values.draw_mode = config.draw_mode;
    values.keep_resolution = config.keep_resolution;
    values.wait_vertical_blank = config.wait_vertical_blank;
    values.start_full_screen = config.start_in_full_screen;

    SystemConfigDialogLogic logic(values);
    const int result = prompts.SystemConfigDialog(logic);
    if (result == platform::kSysCfgOk) {
        // Only the stored draw mode changes; draw_mode_in_effect, the mode this process runs with,
        // is left alone.
        config.draw_mode = logic.scratch().draw_mode;
        config.keep_resolution = logic.scratch().keep_resolution;
        config.wait_vertical_blank = logic.scratch().wait_vertical_blank;
        config.start_in_full_screen = logic.scratch().start_full_screen;
    }
    return result;
}

}  // namespace mirt
