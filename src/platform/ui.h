#pragma once
// Every prompt to the player goes through one UiPrompts interface. The interactive
// implementation shows it (SDL message boxes where a display exists; otherwise the
// prompt is written to standard error as "caption: text" in UTF-8 and answered with its
// default, first, button). Tests install ScriptedPrompts, which records each prompt and
// answers from a queue. Texts are CP932.
//
// Prompts still to come, as further virtual functions of UiPrompts: the game window's
// pop-up menus, the dialogs (volume and the like), the save-file dialog and the
// text-entry box's edit control; they will be drawn inside our own windows.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_handle.h"

namespace mirt::platform {

// Message-box style: buttons in the low nibble, icon in bits 4-6; other bits (default
// button, foreground, top-most and the like) are accepted and ignored.
constexpr uint32_t kBoxOk = 0x0;
constexpr uint32_t kBoxOkCancel = 0x1;
constexpr uint32_t kBoxAbortRetryIgnore = 0x2;
constexpr uint32_t kBoxYesNoCancel = 0x3;
constexpr uint32_t kBoxYesNo = 0x4;
constexpr uint32_t kBoxRetryCancel = 0x5;
constexpr uint32_t kBoxButtonsMask = 0xF;
constexpr uint32_t kBoxIconStop = 0x10;
constexpr uint32_t kBoxIconQuestion = 0x20;
constexpr uint32_t kBoxIconExclamation = 0x30;
constexpr uint32_t kBoxIconInformation = 0x40;
constexpr uint32_t kBoxIconMask = 0x70;

// Message-box results.
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerAbort = 3;
constexpr int kAnswerRetry = 4;
constexpr int kAnswerIgnore = 5;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// The answers a style offers, in button order (an unknown button set counts as OK).
std::vector<int> BoxAnswers(uint32_t style);
// The default answer of a style: its first button.
int DefaultBoxAnswer(uint32_t style);

// ---- the SYSTEM CONFIG dialog -------------------------------------------------------
// The platform shows the dialog and keeps its check marks; the caller's procedure
// holds the dialog's logic (what the buttons do, what is copied back).

// Control ids of the dialog.
constexpr int kSysCfgOk = 1;
constexpr int kSysCfgCancel = 2;
constexpr int kSysCfgKeepResolution = 1010;   // check box
constexpr int kSysCfgNormalMode = 1011;       // radio button, group with 1012
constexpr int kSysCfgDirect3DMode = 1012;     // radio button
constexpr int kSysCfgWaitVblank = 1014;       // check box
constexpr int kSysCfgRestoreDefaults = 1015;  // push button
constexpr int kSysCfgStartFullScreen = 1016;  // check box

// The check state of the dialog's radio buttons and check boxes.
struct SystemConfigDialogChecks {
    bool normal_mode = false;        // 1011
    bool direct3d_mode = false;      // 1012
    bool keep_resolution = false;    // 1010
    bool wait_vblank = false;        // 1014
    bool start_full_screen = false;  // 1016
    // The check of a control id, or nullptr for an id without a check mark.
    bool* Find(int control_id);
};

// The dialog's logic, called on the thread that shows the dialog.
class SystemConfigDialogProcedure {
public:
    virtual ~SystemConfigDialogProcedure() = default;
    // The dialog opens: set the initial checks.
    virtual void OnInit(SystemConfigDialogChecks& checks) = 0;
    // A push button (1 OK, 2 Cancel, 1015 restore defaults) was pressed; checks may be
    // changed. Returns the dialog's end code (non-zero ends it) or 0 to keep it open.
    virtual int OnCommand(int control_id, SystemConfigDialogChecks& checks) = 0;
    // A control notification (after the player changed a radio button or check box).
    virtual void OnNotify(const SystemConfigDialogChecks& checks) = 0;
    // The dialog's close box: returns the end code.
    virtual int OnClose(SystemConfigDialogChecks& checks) = 0;
};

// What a test's player does in the dialog, step by step. kClick on a radio button
// checks it and unchecks the other of its group, on a check box toggles it (each
// followed by OnNotify), on a push button calls OnCommand. The script ends with the
// first step whose command returns non-zero; a script that runs out presses Cancel.
struct SystemConfigDialogStep {
    enum class Kind { kClick, kClose } kind = Kind::kClick;
    int control_id = 0;
};
struct SystemConfigDialogScript {
    std::vector<SystemConfigDialogStep> steps;
};

// ---- the prompts interface ------------------------------------------------------------

class UiPrompts {
public:
    virtual ~UiPrompts() = default;
    // A message box; owner may be kNoWindow. Returns one of the kAnswer values offered by
    // the style. Safe from any thread; needs no engine lock.
    virtual int MessageBox(WindowHandle owner, std::string_view text_cp932,
                           std::string_view caption_cp932, uint32_t style) = 0;
    // The modal SYSTEM CONFIG dialog; returns the end code from the procedure.
    virtual int SystemConfigDialog(SystemConfigDialogProcedure& procedure) = 0;
};

// The interactive prompts: SDL message boxes when a display can show them, otherwise
// standard error and the default answer.
class InteractivePrompts : public UiPrompts {
public:
    int MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                   uint32_t style) override;
    // Until the in-window dialog exists: writes a line to standard error and answers
    // like Cancel without changing anything.
    int SystemConfigDialog(SystemConfigDialogProcedure& procedure) override;
};

// True when message boxes can be shown on a display (not under SDL's dummy or
// offscreen video drivers, and an X11 or Wayland display is named).
bool DisplayCanShowBoxes();
// The standard-error form of a box: "caption: text\n" in UTF-8.
std::string BoxFallbackLine(std::string_view text_cp932, std::string_view caption_cp932);

// Prompts for tests: records every prompt and answers from queues.
class ScriptedPrompts : public UiPrompts {
public:
    struct BoxRecord {
        WindowHandle owner = kNoWindow;
        std::string caption_cp932;
        std::string text_cp932;
        uint32_t style = 0;
        int answer = 0;
    };
    struct DialogRecord {
        SystemConfigDialogChecks initial;  // after OnInit
        SystemConfigDialogChecks final;    // when the dialog ended
        int result = 0;
    };

    // Queues the answer of the next message box (an answer the style does not offer is
    // still returned as given). Without queued answers a box gets its first button.
    void QueueAnswer(int answer);
    // Queues the player's steps for the next SYSTEM CONFIG dialog (default: Cancel).
    void QueueSystemConfigScript(SystemConfigDialogScript script);

    std::vector<BoxRecord> Boxes() const;
    std::vector<DialogRecord> Dialogs() const;
    void Clear();

    int MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                   uint32_t style) override;
    int SystemConfigDialog(SystemConfigDialogProcedure& procedure) override;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::deque<SystemConfigDialogScript> scripts_;
    std::vector<BoxRecord> boxes_;
    std::vector<DialogRecord> dialogs_;
};

// The process-wide current prompts (thread-safe). The interactive prompts until
// SetPrompts installs others; SetPrompts(nullptr) restores the interactive ones. The
// caller keeps an installed object alive while it is installed.
UiPrompts& Prompts();
void SetPrompts(UiPrompts* prompts);

}  // namespace mirt::platform
