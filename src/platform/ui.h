#pragma once
// Every prompt to the player goes through one UiPrompts interface: message boxes, pop-up
// menus, dialogs, the SYSTEM CONFIG dialog and the save-file dialog. The platform's own
// implementation (InteractivePrompts) shows message boxes through SDL where a display
// exists; otherwise a prompt is written to standard error as "caption: text" in UTF-8 and
// answered with its default, first, button, and menus, dialogs and file choices are
// answered as if the player closed them. The engine installs its own implementation,
// which draws every prompt inside the game window (src/ui). Tests install
// ScriptedPrompts, which records each prompt and answers from queues. Texts are CP932.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui_dialog.h"
#include "platform/ui_menu.h"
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

// ---- the save-file dialog -------------------------------------------------------------

constexpr uint32_t kSaveOverwritePrompt = 0x00000002;  // ask before replacing a file
constexpr uint32_t kSaveNoChangeDir = 0x00000008;      // the current folder stays
constexpr uint32_t kSavePathMustExist = 0x00000800;    // the chosen folder must exist

struct SaveFileRequest {
    std::string title_cp932;
    // In: the initial file name. Out, when a file was chosen: its full path (CP932).
    std::string file_name_cp932;
    // The chosen path must fit this many bytes with its terminating zero; a longer one
    // fails the dialog.
    size_t buffer_size = 2049;
    uint32_t flags = 0;
    // Host path of the folder the chooser starts in; empty: the current folder.
    std::string initial_folder;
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
    // A pop-up menu at a client point of its owner (game coordinates); kPopupAlignRight
    // puts its right edge at the point. Called by TrackPopupMenu on the window thread,
    // which wraps it in the menu loop; the implementation announces each level before it
    // opens (AnnounceMenuLevel). Returns the chosen command id, 0 for none. Without
    // anyone to choose: 0.
    virtual uint32_t PopupMenu(WindowHandle owner, MenuHandle menu, int x, int y, uint32_t flags);
    // A modal dialog over its owner (kNoWindow: a window of its own); returns the code
    // the procedure ended it with. Without anyone to answer: as if the player pressed
    // Escape.
    virtual int Dialog(WindowHandle owner, const DialogTemplate& dialog, DialogProcedure& procedure);
    // The save-file dialog; true when a file was chosen (request.file_name_cp932 holds
    // its path). Without anyone to answer: false.
    virtual bool SaveFileDialog(WindowHandle owner, SaveFileRequest& request);
};

// The interactive prompts: SDL message boxes when a display can show them, otherwise
// standard error and the default answer.
class InteractivePrompts : public UiPrompts {
public:
    int MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                   uint32_t style) override;
    // Without the engine's own prompts: writes a line to standard error and answers like
    // Cancel without changing anything.
    int SystemConfigDialog(SystemConfigDialogProcedure& procedure) override;
    bool SaveFileDialog(WindowHandle owner, SaveFileRequest& request) override;
};

// A box on standard error, answered with the style's default (the unattended answer):
// what every implementation does when no display can show the box.
int AnswerBoxOnStderr(std::string_view text_cp932, std::string_view caption_cp932, uint32_t style);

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
    // One level of a pop-up menu as it opened (after the owner set its states).
    struct MenuLevelRecord {
        MenuHandle menu = kNoMenu;
        std::vector<MenuItem> items;
    };
    struct MenuRecord {
        WindowHandle owner = kNoWindow;
        int x = 0;
        int y = 0;
        uint32_t flags = 0;
        std::vector<MenuLevelRecord> levels;  // the top level first, then each opened sub-menu
        uint32_t chosen = 0;                  // the id returned (0: nothing)
    };
    struct TemplateDialogRecord {
        WindowHandle owner = kNoWindow;
        int resource_id = 0;
        std::string caption_cp932;
        DialogControlStates initial;  // after OnInit
        DialogControlStates final;    // when it ended
        int result = 0;
    };
    struct SaveFileRecord {
        WindowHandle owner = kNoWindow;
        SaveFileRequest request;  // as asked
        bool chosen = false;
    };

    // Queues the answer of the next message box (an answer the style does not offer is
    // still returned as given). Without queued answers a box gets its first button.
    void QueueAnswer(int answer);
    // Queues the player's steps for the next SYSTEM CONFIG dialog (default: Cancel).
    void QueueSystemConfigScript(SystemConfigDialogScript script);
    // Queues the command id the player chooses in the next pop-up menu (0: closes it).
    // The levels on the way to the item open first; a greyed item cannot be chosen (the
    // menu gives 0). Without a queued choice a menu is closed without one.
    void QueueMenuChoice(uint32_t id);
    // Queues a look at the next pop-up menu: the levels on the way to the item open (and
    // are recorded), then the menu closes without a choice.
    void QueueMenuBrowse(uint32_t id);
    // Queues the player's steps for the next template dialog (default: Escape).
    void QueueDialogSteps(std::vector<DialogStep> steps);
    // Queues the path (CP932) the player picks in the next save-file dialog; nullopt
    // cancels. Without a queued answer the dialog is cancelled.
    void QueueSaveFileAnswer(std::optional<std::string> path_cp932);

    std::vector<BoxRecord> Boxes() const;
    std::vector<DialogRecord> Dialogs() const;
    std::vector<MenuRecord> Menus() const;
    std::vector<TemplateDialogRecord> TemplateDialogs() const;
    std::vector<SaveFileRecord> SaveFileDialogs() const;
    void Clear();

    int MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                   uint32_t style) override;
    int SystemConfigDialog(SystemConfigDialogProcedure& procedure) override;
    uint32_t PopupMenu(WindowHandle owner, MenuHandle menu, int x, int y, uint32_t flags) override;
    int Dialog(WindowHandle owner, const DialogTemplate& dialog, DialogProcedure& procedure) override;
    bool SaveFileDialog(WindowHandle owner, SaveFileRequest& request) override;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::deque<SystemConfigDialogScript> scripts_;
    struct MenuAnswer {
        uint32_t id = 0;
        bool choose = true;
    };
    std::deque<MenuAnswer> menu_choices_;
    std::deque<std::vector<DialogStep>> dialog_steps_;
    std::deque<std::optional<std::string>> save_answers_;
    std::vector<BoxRecord> boxes_;
    std::vector<DialogRecord> dialogs_;
    std::vector<MenuRecord> menus_;
    std::vector<TemplateDialogRecord> template_dialogs_;
    std::vector<SaveFileRecord> save_files_;
};

// The process-wide current prompts (thread-safe). The interactive prompts until
// SetPrompts installs others; SetPrompts(nullptr) restores the interactive ones. The
// caller keeps an installed object alive while it is installed.
UiPrompts& Prompts();
void SetPrompts(UiPrompts* prompts);

}  // namespace mirt::platform
