/*
 * Plays scripted clicks through the system configuration dialog and checks which settings reach
 * SystemConfig. The dialog works on scratch values copied from the configuration, and they are
 * copied back on OK alone. The first test runs the whole dialog through ScriptedPrompts; the other
 * two call SystemConfigDialogLogic directly to see the initial checks and the answers to single
 * events.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui.h"
#include "shell/system_config.h"
#include "shell/system_config_dialog.h"

namespace mirt {
namespace {

using platform::SystemConfigDialogScript;
using platform::SystemConfigDialogStep;
using Kind = platform::SystemConfigDialogStep::Kind;

SystemConfigDialogStep Click(int id) { return {Kind::kClick, id}; }

struct DialogCase {
    const char* label;
    SystemConfigDialogValues before;  // draw mode, keep resolution, vblank, full screen
    std::vector<SystemConfigDialogStep> steps;
    int result;
    SystemConfigDialogValues after;
};

// Copies the four values of a case into the configuration, which has further fields that the
// dialog does not show.
void Apply(SystemConfig& config, const SystemConfigDialogValues& v) {
    config.draw_mode = v.draw_mode;
    config.keep_resolution = v.keep_resolution;
    config.wait_vertical_blank = v.wait_vertical_blank;
    config.start_in_full_screen = v.start_full_screen;
}

TEST(StartupSystemConfigDialog, EndsAndCopiesBackOnlyOnOk) {
    // The expected result is 1 for OK and 2 for Cancel or the close box. Restoring the defaults
    // sets draw mode, resolution and vertical blank to 0 but leaves full screen as it was, hence
    // the two cases that differ in that value alone. Draw mode 5 matches neither radio button and
    // must come back as 5 unless the user picks one.
    const DialogCase cases[] = {
        {"cancel keeps every value", {1, 1, 1, 0},
         {Click(platform::kSysCfgNormalMode), Click(platform::kSysCfgKeepResolution), Click(platform::kSysCfgCancel)},
         2, {1, 1, 1, 0}},
        {"close box keeps every value", {1, 0, 1, 1},
         {Click(platform::kSysCfgNormalMode), {Kind::kClose, 0}}, 2, {1, 0, 1, 1}},
        {"restore defaults then OK, full screen on", {1, 1, 1, 1},
         {Click(platform::kSysCfgRestoreDefaults), Click(platform::kSysCfgOk)}, 1, {0, 0, 0, 1}},
        {"restore defaults then OK, full screen off", {1, 1, 1, 0},
         {Click(platform::kSysCfgRestoreDefaults), Click(platform::kSysCfgOk)}, 1, {0, 0, 0, 0}},
        {"choose Direct3D and vblank", {0, 0, 0, 0},
         {Click(platform::kSysCfgDirect3DMode), Click(platform::kSysCfgWaitVblank), Click(platform::kSysCfgOk)},
         1, {1, 0, 1, 0}},
        {"toggle full screen on", {0, 1, 0, 0},
         {Click(platform::kSysCfgStartFullScreen), Click(platform::kSysCfgOk)}, 1, {0, 1, 0, 1}},
        {"unknown draw mode survives OK untouched", {5, 0, 0, 0}, {Click(platform::kSysCfgOk)}, 1, {5, 0, 0, 0}},
        {"unknown draw mode, normal chosen", {5, 0, 0, 0},
         {Click(platform::kSysCfgNormalMode), Click(platform::kSysCfgOk)}, 1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto config = std::make_unique<SystemConfig>();
        config->Reset();
        Apply(*config, c.before);
        platform::ScriptedPrompts prompts;
        // The script is queued first because the dialog runs to its end inside the call below and
        // takes its clicks from there.
        prompts.QueueSystemConfigScript(SystemConfigDialogScript{c.steps});

        EXPECT_EQ(RunSystemConfigDialog(*config, prompts), c.result) << c.label;
        EXPECT_EQ(config->draw_mode, c.after.draw_mode) << c.label;
        EXPECT_EQ(config->keep_resolution, c.after.keep_resolution) << c.label;
        EXPECT_EQ(config->wait_vertical_blank, c.after.wait_vertical_blank) << c.label;
        EXPECT_EQ(config->start_in_full_screen.load(), c.after.start_full_screen) << c.label;
    }
}

TEST(StartupSystemConfigDialog, InitialChecksFollowTheScratchValues) {
    struct InitCase {
        SystemConfigDialogValues values;
        bool normal, direct3d, keep, vblank, full;
    };
    // Draw modes 0 and 1 each check one radio button. With 2 both stay clear, so the dialog does
    // not pretend that a known mode is set.
    const InitCase cases[] = {
        {{0, 0, 0, 0}, true, false, false, false, false},
        {{1, 1, 1, 1}, false, true, true, true, true},
        {{2, 0, 1, 0}, false, false, false, true, false},  // neither radio button touched
    };
    for (const auto& c : cases) {
        SystemConfigDialogLogic logic(c.values);
        platform::SystemConfigDialogChecks checks;
        logic.OnInit(checks);
        EXPECT_EQ(checks.normal_mode, c.normal);
        EXPECT_EQ(checks.direct3d_mode, c.direct3d);
        EXPECT_EQ(checks.keep_resolution, c.keep);
        EXPECT_EQ(checks.wait_vblank, c.vblank);
        EXPECT_EQ(checks.start_full_screen, c.full);
    }
}

TEST(StartupSystemConfigDialog, NotifyWithNormalCheckedSetsNormalModeAndButtonsKeepItOpen) {
    SystemConfigDialogLogic logic({1, 0, 0, 0});
    platform::SystemConfigDialogChecks checks;
    logic.OnInit(checks);
    // A notification changes the draw mode just when the normal button is checked. Here it is not,
    // so the 1 must survive.
    logic.OnNotify(checks);  // Direct3D checked: nothing changes
    EXPECT_EQ(logic.scratch().draw_mode, 1);
    // Moves the radio buttons by hand, as a click would, since no real window does it here.
    checks.normal_mode = true;
    checks.direct3d_mode = false;
    logic.OnNotify(checks);
    EXPECT_EQ(logic.scratch().draw_mode, 0);

    // An answer of 0 keeps the dialog open; restoring the defaults changes scratch values and
    // still waits for OK or Cancel.
    EXPECT_EQ(logic.OnCommand(platform::kSysCfgRestoreDefaults, checks), 0);
    EXPECT_EQ(logic.OnCommand(1013, checks), 0);
    // Closing gives the same 2 as Cancel, so a caller treats both as leaving without changes.
    EXPECT_EQ(logic.OnClose(checks), 2);
}

}  // namespace
}  // namespace mirt
