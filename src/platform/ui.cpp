/*
 * Answers prompts to the player in one of two ways: through SDL boxes with standard error as the
 * fallback, or from queues filled beforehand. A caller gets the current implementation from
 * Prompts(), which reads one atomic pointer and falls back to a lazily made interactive instance.
 * BoxAnswers turns a style into its ordered buttons, and the SDL box, the standard-error answer
 * and the scripted default all build on that order. The scripted prompts take an answer from a
 * queue under their lock, release it while a caller's procedure or menu owner runs, then lock
 * again to store the record.
 */
#include "platform/ui.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_events.h"

namespace mirt::platform {

namespace {

std::mutex g_stderr_mutex;

// The lock spans the write and the flush, so lines from several threads come out whole and in
// turn. The caller supplies the line break.
void WriteStderrLine(const std::string& line) {
    std::lock_guard lock(g_stderr_mutex);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The labels are string literals, so the pointers placed in SDL's button data stay valid for as
// long as the box is open.
const char* ButtonLabel(int answer) {
    switch (answer) {
        case kAnswerOk: return "OK";
        case kAnswerCancel: return "Cancel";
        case kAnswerAbort: return "Abort";
        case kAnswerRetry: return "Retry";
        case kAnswerIgnore: return "Ignore";
        case kAnswerYes: return "Yes";
        case kAnswerNo: return "No";
    }
    return "OK";
}

// Only bits 4-6 count: style 0x34 masks to 0x30 and gives the warning icon. The question icon, the
// information icon and no icon at all share the default.
Uint32 SdlIconFlags(uint32_t style) {
    switch (style & kBoxIconMask) {
        case kBoxIconStop: return SDL_MESSAGEBOX_ERROR;
        case kBoxIconExclamation: return SDL_MESSAGEBOX_WARNING;
        default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// With nobody to answer, the same box answered Retry again and again would never end
// (a system file that cannot be written, say): after a few Retries in a row the box
// gets its next button.
constexpr int kUnattendedRetryLimit = 3;

}  // namespace

// Consecutive boxes count as the same when their whole output line matches; the style is not
// compared. Any other box in between starts the count again at 1. The statics are shared by all
// threads and are touched only under repeat_mutex.
int AnswerBoxOnStderr(std::string_view text_cp932, std::string_view caption_cp932, uint32_t style) {
    static std::mutex repeat_mutex;
    static std::string last_box;
    static int repeats = 0;

    const std::string line = BoxFallbackLine(text_cp932, caption_cp932);
    WriteStderrLine(line);
    const std::vector<int> answers = BoxAnswers(style);
    std::lock_guard lock(repeat_mutex);
    repeats = line == last_box ? repeats + 1 : 1;
    last_box = line;
    // For a Retry/Cancel box shown over and over, calls one to three return Retry, the fourth has
    // repeats == 4 and returns Cancel, and the reset makes the fifth count as the first again.
    // Abort/Retry/Ignore never gets here, because its first button is Abort.
    if (answers.front() == kAnswerRetry && answers.size() > 1 && repeats > kUnattendedRetryLimit) {
        repeats = 0;
        return answers[1];
    }
    return answers.front();
}

namespace {

bool IsRadio(int id) { return id == kSysCfgNormalMode || id == kSysCfgDirect3DMode; }

// Plays a scripted player's steps against the dialog procedure; returns the end code.
int RunDialogScript(const SystemConfigDialogScript& script, SystemConfigDialogProcedure& procedure,
                    SystemConfigDialogChecks& checks) {
    for (const SystemConfigDialogStep& step : script.steps) {
        // The close step ends the dialog with whatever OnClose returns, even 0; later steps are
        // not played.
        if (step.kind == SystemConfigDialogStep::Kind::kClose) return procedure.OnClose(checks);
        // Radio buttons must be tested before Find, which knows their ids too: the toggle below
        // would let both be checked or neither. Setting both marks from one id keeps exactly one
        // checked.
        if (IsRadio(step.control_id)) {
            checks.normal_mode = step.control_id == kSysCfgNormalMode;
            checks.direct3d_mode = step.control_id == kSysCfgDirect3DMode;
            procedure.OnNotify(checks);
        } else if (bool* check = checks.Find(step.control_id)) {
            *check = !*check;
            procedure.OnNotify(checks);
        } else if (const int result = procedure.OnCommand(step.control_id, checks); result != 0) {
            return result;
        }
    }
    // The steps ran out with the dialog still open. If the procedure answers Cancel with 0 (stay
    // open), nothing more could end it, so the result becomes kAnswerCancel.
    const int result = procedure.OnCommand(kSysCfgCancel, checks);
    return result != 0 ? result : kAnswerCancel;
}

// Null stands for the interactive prompts, so nothing has to be installed before the first prompt.
// The pointer does not own its object.
std::atomic<UiPrompts*> g_prompts{nullptr};

UiPrompts& InteractiveInstance() {
    // Never destroyed: a thread may still show a box while the process ends.
    static InteractivePrompts* prompts = new InteractivePrompts;
    return *prompts;
}

}  // namespace

// The order is the contract: the first entry is the default answer and the list is never empty, so
// callers may use front() unchecked. Style 0x34 masks to 4 and gives Yes, No.
std::vector<int> BoxAnswers(uint32_t style) {
    switch (style & kBoxButtonsMask) {
        case kBoxOkCancel: return {kAnswerOk, kAnswerCancel};
        case kBoxAbortRetryIgnore: return {kAnswerAbort, kAnswerRetry, kAnswerIgnore};
        case kBoxYesNoCancel: return {kAnswerYes, kAnswerNo, kAnswerCancel};
        case kBoxYesNo: return {kAnswerYes, kAnswerNo};
        case kBoxRetryCancel: return {kAnswerRetry, kAnswerCancel};
        default: return {kAnswerOk};
    }
}

int DefaultBoxAnswer(uint32_t style) { return BoxAnswers(style).front(); }

// The pointer leads into this object, so writing through it changes the check mark directly.
// RunDialogScript takes nullptr to mean a push button and sends the id to OnCommand.
bool* SystemConfigDialogChecks::Find(int control_id) {
    switch (control_id) {
        case kSysCfgNormalMode: return &normal_mode;
        case kSysCfgDirect3DMode: return &direct3d_mode;
        case kSysCfgKeepResolution: return &keep_resolution;
        case kSysCfgWaitVblank: return &wait_vblank;
        case kSysCfgStartFullScreen: return &start_full_screen;
    }
    return nullptr;
}

bool DisplayCanShowBoxes() {
    // Once video is running, the driver in use decides. Before that, only the requested driver can
    // be examined, and a headless name in either the hint or the environment rules boxes out.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        if (IsHeadlessVideoDriver(SDL_GetCurrentVideoDriver())) return false;
    } else {
        if (IsHeadlessVideoDriver(SDL_GetHint(SDL_HINT_VIDEODRIVER))) return false;
        if (IsHeadlessVideoDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
    }
    return NamedDisplay() != nullptr;
}

std::string BoxFallbackLine(std::string_view text_cp932, std::string_view caption_cp932) {
    return Cp932ToUtf8(caption_cp932) + ": " + Cp932ToUtf8(text_cp932) + "\n";
}

// ---- UiPrompts defaults ----------------------------------------------------------------

uint32_t UiPrompts::PopupMenu(WindowHandle owner, MenuHandle menu, int, int, uint32_t) {
    // The owner is told of the top level even though the menu closes at once, as the interface
    // asks for an announcement before a level opens.
    AnnounceMenuLevel(owner, menu, 0);
    return 0;
}

int UiPrompts::Dialog(WindowHandle, const DialogTemplate& dialog, DialogProcedure& procedure) {
    DialogModel model(dialog);
    // OnInit has to fill the model before the steps run; the empty step list stands for a player
    // who presses Escape.
    procedure.OnInit(model);
    return RunDialogSteps(model, procedure, {});
}

bool UiPrompts::SaveFileDialog(WindowHandle, SaveFileRequest&) { return false; }

// ---- InteractivePrompts -------------------------------------------------------------

int InteractivePrompts::MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                                   uint32_t style) {
    if (!DisplayCanShowBoxes()) return AnswerBoxOnStderr(text_cp932, caption_cp932, style);
    const std::vector<int> answers = BoxAnswers(style);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < answers.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        // The button id is the kAnswer value itself, so the id SDL reports can be returned without
        // a lookup.
        b.buttonid = answers[i];
        b.text = ButtonLabel(answers[i]);
        if (i == 0) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape goes to Cancel or to a lone button. Yes/No and Abort/Retry/Ignore boxes get no
        // Escape button here.
        if (answers[i] == kAnswerCancel || (answers.size() == 1)) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    // The converted strings need names: the SDL data keeps only their c_str() pointers, which must
    // outlive the SDL_ShowMessageBox call.
    const std::string text = Cp932ToUtf8(text_cp932);
    const std::string caption = Cp932ToUtf8(caption_cp932);
    SDL_MessageBoxData data{};
    data.flags = SdlIconFlags(style) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    // The owner is only handed to SDL on the window thread that owns the SDL window.
    data.window = IsWindowThread() ? SdlWindowOf(owner) : nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    // When SDL fails to show the box, the prompt still reaches standard error and gets an answer.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return AnswerBoxOnStderr(text_cp932, caption_cp932, style);
    // Closing the box without a button answers like Escape: Cancel where offered, else
    // the only or first button.
    if (pressed < 0) {
        for (const int a : answers) {
            if (a == kAnswerCancel) return a;
        }
        // A Yes/No box closed without a button counts as No, while Abort/Retry/Ignore gives Abort.
        return answers.size() == 2 && answers[1] == kAnswerNo ? kAnswerNo : answers.front();
    }
    return pressed;
}

int InteractivePrompts::SystemConfigDialog(SystemConfigDialogProcedure& procedure) {
    WriteStderrLine("SYSTEM CONFIG: the dialog cannot be shown here; the settings stay as they are\n");
    SystemConfigDialogChecks checks;
    // The procedure sees the same order as in a shown dialog, OnInit and then Cancel. A 0 from
    // Cancel is replaced, since nobody is there to press another button.
    procedure.OnInit(checks);
    const int result = procedure.OnCommand(kSysCfgCancel, checks);
    return result != 0 ? result : kAnswerCancel;
}

bool InteractivePrompts::SaveFileDialog(WindowHandle, SaveFileRequest& request) {
    WriteStderrLine(Cp932ToUtf8(request.title_cp932) + ": no file can be chosen here\n");
    return false;
}

// ---- ScriptedPrompts ----------------------------------------------------------------

namespace {

// The positions leading from the menu down to the first item with the id (the item's own
// position last), searched as FindMenuItem does; empty when there is none.
bool PathToItem(MenuHandle menu, uint32_t id, std::vector<int>& path, int depth = 0) {
    // Bounds the recursion at depths 0 to 32, so a sub-menu that leads back to itself ends the
    // search on that branch.
    if (depth > 32) return false;
    const std::vector<MenuItem> items = MenuItems(menu);
    // This level is searched completely before any sub-menu, so an id present in both is found
    // here. For an item at position 0 of the sub-menu opened by position 2, the path becomes {2,
    // 0}.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].separator && items[i].id == id) {
            path.push_back(static_cast<int>(i));
            return true;
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].submenu == kNoMenu) continue;
        // The opener's position is added before the descent and removed when nothing is found
        // below, so a failed search leaves path as it was.
        path.push_back(static_cast<int>(i));
        if (PathToItem(items[i].submenu, id, path, depth + 1)) return true;
        path.pop_back();
    }
    return false;
}

}  // namespace

void ScriptedPrompts::QueueMenuChoice(uint32_t id) {
    std::lock_guard lock(mutex_);
    menu_choices_.push_back(MenuAnswer{id, true});
}

// Shares one queue with QueueMenuChoice, so looks and choices are used up in the order they were
// queued.
void ScriptedPrompts::QueueMenuBrowse(uint32_t id) {
    std::lock_guard lock(mutex_);
    menu_choices_.push_back(MenuAnswer{id, false});
}

void ScriptedPrompts::QueueDialogSteps(std::vector<DialogStep> steps) {
    std::lock_guard lock(mutex_);
    dialog_steps_.push_back(std::move(steps));
}

void ScriptedPrompts::QueueSaveFileAnswer(std::optional<std::string> path_cp932) {
    std::lock_guard lock(mutex_);
    save_answers_.push_back(std::move(path_cp932));
}

// Returns a copy made under the lock, so the caller can walk it while other threads add records.
std::vector<ScriptedPrompts::MenuRecord> ScriptedPrompts::Menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
}

std::vector<ScriptedPrompts::TemplateDialogRecord> ScriptedPrompts::TemplateDialogs() const {
    std::lock_guard lock(mutex_);
    return template_dialogs_;
}

std::vector<ScriptedPrompts::SaveFileRecord> ScriptedPrompts::SaveFileDialogs() const {
    std::lock_guard lock(mutex_);
    return save_files_;
}

uint32_t ScriptedPrompts::PopupMenu(WindowHandle owner, MenuHandle menu, int x, int y, uint32_t flags) {
    // The default id 0 makes an empty queue act like a player who closes the menu.
    MenuAnswer answer;
    {
        std::lock_guard lock(mutex_);
        if (!menu_choices_.empty()) {
            answer = menu_choices_.front();
            menu_choices_.pop_front();
        }
    }
    const uint32_t choice = answer.id;
    // The owner's handler runs without the lock: it may show boxes through these prompts.
    MenuRecord record{owner, x, y, flags, {}, 0};
    AnnounceMenuLevel(owner, menu, 0);
    // The items are read after the announcement, so the record shows the states the owner has just
    // set.
    record.levels.push_back(MenuLevelRecord{menu, MenuItems(menu)});
    std::vector<int> path;
    if (choice != 0 && PathToItem(menu, choice, path)) {
        MenuHandle level = menu;
        bool reachable = true;
        // Walks every position but the last, which is the item itself. With path {2, 0} the loop
        // opens position 2 once, and path.back() then picks position 0 in the sub-menu.
        for (size_t step = 0; step + 1 < path.size(); ++step) {
            const std::vector<MenuItem> items = MenuItems(level);
            const MenuItem& opener = items[static_cast<size_t>(path[step])];
            // A greyed opener cannot be opened, so the levels recorded so far stand and nothing is
            // chosen.
            if (opener.greyed) {
                reachable = false;
                break;
            }
            level = opener.submenu;
            AnnounceMenuLevel(owner, level, path[step]);
            record.levels.push_back(MenuLevelRecord{level, MenuItems(level)});
        }
        if (reachable) {
            // Read afresh because the owner may have greyed the item while its level was
            // announced. A browse stops here with chosen still 0.
            const std::vector<MenuItem> items = MenuItems(level);
            const MenuItem& item = items[static_cast<size_t>(path.back())];
            if (!item.greyed && !item.separator && answer.choose) record.chosen = choice;
        }
    }
    std::lock_guard lock(mutex_);
    menus_.push_back(record);
    return record.chosen;
}

int ScriptedPrompts::Dialog(WindowHandle owner, const DialogTemplate& dialog, DialogProcedure& procedure) {
    std::vector<DialogStep> steps;
    {
        // Held only to take the steps. mutex_ is not recursive, so a procedure that showed a box
        // through these prompts would deadlock if the lock were kept.
        std::lock_guard lock(mutex_);
        if (!dialog_steps_.empty()) {
            steps = std::move(dialog_steps_.front());
            dialog_steps_.pop_front();
        }
    }
    TemplateDialogRecord record;
    record.owner = owner;
    record.resource_id = dialog.resource_id;
    record.caption_cp932 = dialog.caption_cp932;
    DialogModel model(dialog);
    procedure.OnInit(model);
    // Taken between OnInit and the first step, so the record separates what the procedure set up
    // from what the steps changed.
    record.initial = model.States();
    record.result = RunDialogSteps(model, procedure, steps);
    record.final = model.States();
    std::lock_guard lock(mutex_);
    template_dialogs_.push_back(record);
    return record.result;
}

bool ScriptedPrompts::SaveFileDialog(WindowHandle owner, SaveFileRequest& request) {
    std::optional<std::string> answer;
    // The lock can stay for the whole call here, since no caller's code runs inside it.
    std::lock_guard lock(mutex_);
    if (!save_answers_.empty()) {
        answer = std::move(save_answers_.front());
        save_answers_.pop_front();
    }
    // The request is copied before the chosen path overwrites file_name_cp932, so the record keeps
    // the name as asked.
    SaveFileRecord record{owner, request, false};
    // The extra byte is the terminating zero: a buffer_size of 2049 accepts paths of up to 2048
    // bytes. A longer path uses up its queued answer and counts as cancelled.
    if (answer && answer->size() + 1 <= request.buffer_size) {
        request.file_name_cp932 = *answer;
        record.chosen = true;
    }
    save_files_.push_back(record);
    return record.chosen;
}

void ScriptedPrompts::QueueAnswer(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedPrompts::QueueSystemConfigScript(SystemConfigDialogScript script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
}

std::vector<ScriptedPrompts::BoxRecord> ScriptedPrompts::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<ScriptedPrompts::DialogRecord> ScriptedPrompts::Dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}

// Drops unused answers together with the records, in one locked step. Whether this object is
// installed as the current prompts does not change.
void ScriptedPrompts::Clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    scripts_.clear();
    boxes_.clear();
    dialogs_.clear();
    menu_choices_.clear();
    dialog_steps_.clear();
    save_answers_.clear();
    menus_.clear();
    template_dialogs_.clear();
    save_files_.clear();
}

int ScriptedPrompts::MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                                uint32_t style) {
    std::lock_guard lock(mutex_);
    // The style's first button applies unless an answer is queued; a queued one is not checked
    // against the style.
    int answer = DefaultBoxAnswer(style);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back(BoxRecord{owner, std::string(caption_cp932), std::string(text_cp932), style, answer});
    return answer;
}

int ScriptedPrompts::SystemConfigDialog(SystemConfigDialogProcedure& procedure) {
    SystemConfigDialogScript script;
    {
        // With nothing queued the script has no steps, and RunDialogScript then presses Cancel
        // straight away.
        std::lock_guard lock(mutex_);
        if (!scripts_.empty()) {
            script = std::move(scripts_.front());
            scripts_.pop_front();
        }
    }
    // The procedure runs without the lock: it may show boxes through these prompts.
    DialogRecord record;
    SystemConfigDialogChecks checks;
    procedure.OnInit(checks);
    record.initial = checks;
    record.result = RunDialogScript(script, procedure, checks);
    record.final = checks;
    // The record is stored once the dialog has ended, so a box shown from inside the procedure is
    // already in boxes_ by then.
    std::lock_guard lock(mutex_);
    dialogs_.push_back(record);
    return record.result;
}

// ---- current prompts ----------------------------------------------------------------

UiPrompts& Prompts() {
    // The acquire load pairs with the release store in SetPrompts: a thread that sees the new
    // pointer also sees the object as it was when installed. The returned reference does not keep
    // that object alive.
    UiPrompts* current = g_prompts.load(std::memory_order_acquire);
    return current != nullptr ? *current : InteractiveInstance();
}

void SetPrompts(UiPrompts* prompts) { g_prompts.store(prompts, std::memory_order_release); }

}  // namespace mirt::platform
