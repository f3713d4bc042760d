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

void WriteStderrLine(const std::string& line) {
    std::lock_guard lock(g_stderr_mutex);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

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

int StderrBox(std::string_view text_cp932, std::string_view caption_cp932, uint32_t style) {
    static std::mutex repeat_mutex;
    static std::string last_box;
    static int repeats = 0;

    const std::string line = BoxFallbackLine(text_cp932, caption_cp932);
    WriteStderrLine(line);
    const std::vector<int> answers = BoxAnswers(style);
    std::lock_guard lock(repeat_mutex);
    repeats = line == last_box ? repeats + 1 : 1;
    last_box = line;
    if (answers.front() == kAnswerRetry && answers.size() > 1 && repeats > kUnattendedRetryLimit) {
        repeats = 0;
        return answers[1];
    }
    return answers.front();
}

bool IsRadio(int id) { return id == kSysCfgNormalMode || id == kSysCfgDirect3DMode; }

// Plays a scripted player's steps against the dialog procedure; returns the end code.
int RunDialogScript(const SystemConfigDialogScript& script, SystemConfigDialogProcedure& procedure,
                    SystemConfigDialogChecks& checks) {
    for (const SystemConfigDialogStep& step : script.steps) {
        if (step.kind == SystemConfigDialogStep::Kind::kClose) return procedure.OnClose(checks);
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
    const int result = procedure.OnCommand(kSysCfgCancel, checks);
    return result != 0 ? result : kAnswerCancel;
}

std::atomic<UiPrompts*> g_prompts{nullptr};

UiPrompts& InteractiveInstance() {
    // Never destroyed: a thread may still show a box while the process ends.
    static InteractivePrompts* prompts = new InteractivePrompts;
    return *prompts;
}

}  // namespace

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

// ---- InteractivePrompts -------------------------------------------------------------

int InteractivePrompts::MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                                   uint32_t style) {
    if (!DisplayCanShowBoxes()) return StderrBox(text_cp932, caption_cp932, style);
    const std::vector<int> answers = BoxAnswers(style);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < answers.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = answers[i];
        b.text = ButtonLabel(answers[i]);
        if (i == 0) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (answers[i] == kAnswerCancel || (answers.size() == 1)) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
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
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return StderrBox(text_cp932, caption_cp932, style);
    // Closing the box without a button answers like Escape: Cancel where offered, else
    // the only or first button.
    if (pressed < 0) {
        for (const int a : answers) {
            if (a == kAnswerCancel) return a;
        }
        return answers.size() == 2 && answers[1] == kAnswerNo ? kAnswerNo : answers.front();
    }
    return pressed;
}

int InteractivePrompts::SystemConfigDialog(SystemConfigDialogProcedure& procedure) {
    WriteStderrLine("SYSTEM CONFIG: the dialog cannot be shown here; the settings stay as they are\n");
    SystemConfigDialogChecks checks;
    procedure.OnInit(checks);
    const int result = procedure.OnCommand(kSysCfgCancel, checks);
    return result != 0 ? result : kAnswerCancel;
}

// ---- ScriptedPrompts ----------------------------------------------------------------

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

void ScriptedPrompts::Clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    scripts_.clear();
    boxes_.clear();
    dialogs_.clear();
}

int ScriptedPrompts::MessageBox(WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                                uint32_t style) {
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    dialogs_.push_back(record);
    return record.result;
}

// ---- current prompts ----------------------------------------------------------------

UiPrompts& Prompts() {
    UiPrompts* current = g_prompts.load(std::memory_order_acquire);
    return current != nullptr ? *current : InteractiveInstance();
}

void SetPrompts(UiPrompts* prompts) { g_prompts.store(prompts, std::memory_order_release); }

}  // namespace mirt::platform
