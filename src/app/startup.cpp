#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/images/image_loader.h"
#include "graphics/window/main_window.h"
#include "media/cd_player.h"
#include "media/midi_player.h"
#include "media/movie_player.h"
#include "platform/files.h"
#include "platform/instance_guard.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "platform/ui_mixer.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "script/save/save_slots.h"
#include "shell/already_data.h"
#include "shell/command_line.h"
#include "shell/cursors.h"
#include "shell/default_ini.h"
#include "app/host_window.h"
#include "shell/instance_name.h"
#include "app/process_objects.h"
#include "shell/system_config.h"
#include "shell/system_config_dialog.h"
#include "shell/system_data.h"
#include "shell/thread_object.h"
#include "sound/region_sound_player.h"
#include "sound/sound_system.h"
#include "ui/in_window_prompts.h"

namespace mirt {
namespace {

// The in-window prompts once installed (never destroyed: a thread may ask while the
// process ends).
ui::InWindowPrompts* g_in_window_prompts = nullptr;

constexpr char kSystemConfigSwitch[] = "-systemconfig";
constexpr size_t kTokenBufferSize = 260;

// The boxes of start-up and shutdown (CP932).
constexpr char kDuplicateStartText[] =  // 同一アプリケーションが既に起動されています
    "\x93\xAF\x88\xEA\x83" "A\x83v\x83\x8A\x83P\x81[\x83V\x83\x87\x83\x93\x82\xAA\x8A\xF9\x82\xC9\x8BN\x93\xAE"
    "\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
constexpr char kDuplicateStartCaption[] = "\x82Q\x8F" "d\x8BN\x93\xAE Error";  // ２重起動 Error
constexpr char kSystemFileWriteText[] =  // フォルダが存在しないか権限が足りない為書き込み出来ませんでした。…
    "\x83t\x83H\x83\x8B\x83_\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x82\xA9\x8C\xA0\x8C\xC0\x82\xAA"
    "\x91\xAB\x82\xE8\x82\xC8\x82\xA2\x88\xD7\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8Fo\x97\x88\x82\xDC\x82\xB9"
    "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\n\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8C\xA0\x8C\xC0\x82\xF0\x8E"
    "\x9D\x82\xC1\x82\xBD\x83\x86\x81[\x83U\x81[\x82\xC9\x82\xC4\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE"
    "\x82\xB3\x82\xA2\x81" "B";
constexpr char kSystemFileWriteCaption[] = "SystemFile Write Error";
constexpr char kOldSystemFileWriteText[] =  // ファイル"System.dat"に書き込み出来ません。
    "\x83t\x83@\x83" "C\x83\x8B\"System.dat\"\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8Fo\x97\x88\x82\xDC"
    "\x82\xB9\x82\xF1\x81" "B";
constexpr char kFileAccessCaption[] =  // ファイルアクセス Error
    "\x83t\x83@\x83" "C\x83\x8B\x83" "A\x83N\x83Z\x83X Error";
constexpr char kDisplayText[] =  // 16bit色以上に設定出来ませんでしたので起動を中止します
    "16bit\x90" "F\x88\xC8\x8F\xE3\x82\xC9\x90\xDD\x92\xE8\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82"
    "\xB5\x82\xBD\x82\xCC\x82\xC5\x8BN\x93\xAE\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7";
constexpr char kDisplayCaption[] = "Display Error";
constexpr char kSoundOffText[] =  // DirectSoundが使用出来ませんでした。サウンドオフにて起動します
    "DirectSound\x82\xAA\x8E" "g\x97p\x8F" "o\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"
    "\x83T\x83" "E\x83\x93\x83h\x83I\x83t\x82\xC9\x82\xC4\x8B" "N\x93\xAE\x82\xB5\x82\xDC\x82\xB7";
constexpr char kConfirmCaption[] = "\x8A" "m\x94" "F";  // 確認
constexpr char kDirectDrawText[] =  // DirectDraw Objectの作成に失敗しました。通常モードで起動します。
    "DirectDraw Object\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\x92\xCA\x8F\xED\x83\x82\x81[\x83h\x82\xC5\x8BN\x93\xAE\x82\xB5\x82\xDC\x82\xB7\x81" "B";
constexpr char kDirectDrawCaption[] = "DirectDrawCreate Error";
constexpr char kShutdownWriteText[] =  // ファイル"System.dat"に書き込み出来ません
    "\x83t\x83@\x83" "C\x83\x8B\"System.dat\"\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8Fo\x97\x88\x82\xDC"
    "\x82\xB9\x82\xF1";

constexpr uint32_t kStyleExclamation = platform::kBoxOk | platform::kBoxIconExclamation;  // 0x30
constexpr uint32_t kStyleStop = platform::kBoxOk | platform::kBoxIconStop;                // 0x10
// Retry/Cancel, exclamation, foreground, default desktop only, top-most.
constexpr uint32_t kStyleShutdownWrite = 0x70035;
constexpr uint32_t kScriptThreadStopMs = 1000;

int ShowBox(const char* text, const char* caption, uint32_t style,
            platform::WindowHandle owner = platform::kNoWindow) {
    return platform::Prompts().MessageBox(owner, text, caption, style);
}

// True when the primary display has a mode at least as large as the game window with
// 16, 24 or 32 bits per pixel.
bool DisplayHasModeFor(int width, int height) {
    for (const platform::DisplayMode& mode : platform::DisplayModes()) {
        const bool depth_ok = mode.bits_per_pixel == 16 || mode.bits_per_pixel == 24 || mode.bits_per_pixel == 32;
        if (depth_ok && mode.width >= width && mode.height >= height) return true;
    }
    return false;
}

bool IsNt5OrLater() {
    const platform::OsVersion version = platform::GetOsVersion();
    return UsesGlobalNamespace(version.platform_id, version.major);
}

// What the game window needs besides its settings before the engine creates it: the
// cursors it reloads after a screen-mode switch and the script thread whose priority it
// lowers while a pop-up menu is open.
void PrepareGameWindow(ProcessObjects& objects) {
    MainWindow& window = objects.main_window();
    window.SetConfig(&objects.config());
    window.SetCursorReloadFunction([&objects] { ReloadCursors(objects.config(), objects.file_search()); });
    window.SetScriptPriorityFunction(
        [&objects](platform::ThreadPriority priority) { objects.script_thread().SetPriority(priority); });
    // Ownerless prompts (the script engine's error boxes among them) show in the game window.
    window.SetCreatedFunction([](platform::WindowHandle handle) {
        if (g_in_window_prompts != nullptr) g_in_window_prompts->SetMainWindow(handle);
    });
}

}  // namespace

void InstallInWindowPrompts() {
    if (g_in_window_prompts == nullptr) g_in_window_prompts = new ui::InWindowPrompts;
    platform::SetPrompts(g_in_window_prompts);
}

bool StartUp(ProcessObjects& objects, const char* command_line) {
    SystemConfig& config = objects.config();

    // The message system of the window thread comes up first; the program goes on
    // whatever the result (without SDL, messages still work).
    platform::InitWindowSystem();
    config.Reset();
    // Images are looked for in the component archives first, like every other file.
    SetImageFileSearch(&objects.file_search());

    // One running game per folder: one atomic create-or-fail, held until shutdown. When
    // the token cannot be made at all, the game runs unguarded rather than not at all.
    switch (objects.instance_guard().Acquire(CurrentInstanceName())) {
        case platform::InstanceAcquire::kAcquired: break;
        case platform::InstanceAcquire::kHeldElsewhere:
            ShowBox(kDuplicateStartText, kDuplicateStartCaption, kStyleExclamation);
            return false;
        case platform::InstanceAcquire::kUnavailable:
            std::fprintf(stderr, "mirt: cannot take the single-instance lock (error %u); running unguarded\n",
                         platform::LastErrorCode());
            break;
    }

    ReadIni(config, objects.file_search(), platform::Prompts());
    // What a write stopped half way left behind (nothing is written yet).
    RemoveLeftoverTemporaryFiles(config);
    objects.system_data().Read();
    objects.already_data().Configure(config.file_write_false_continue != 0, config.save_data_directory);
    objects.already_data().Read();

    if (CommandLineAsksSystemConfig(command_line)) RunSystemConfigDialog(config, platform::Prompts());
    config.draw_mode_in_effect = config.draw_mode;

    // A write test with the values just read.
    if (!objects.system_data().Write() && config.file_write_false_continue == 0) {
        objects.instance_guard().Release();
        if (IsNt5OrLater()) {
            ShowBox(kSystemFileWriteText, kSystemFileWriteCaption, kStyleStop);
        } else {
            ShowBox(kOldSystemFileWriteText, kFileAccessCaption, kStyleStop);
        }
        return false;
    }

    if (!DisplayHasModeFor(config.window_width, config.window_height)) {
        ShowBox(kDisplayText, kDisplayCaption, kStyleExclamation);
        return false;
    }

    const platform::WindowHandle host = CreateApplicationWindow(objects);
    if (host == platform::kNoWindow) return false;
    RegisterSessionNotification(host);

    // Sound: the game runs silent when no output can be had.
    SetSoundFileSearch(&objects.file_search());
    InstallRegionSoundPlayer();
    if (!SoundSystemStart(host, kSoundModeMixer)) ShowBox(kSoundOffText, kConfirmCaption, kStyleExclamation, host);
    // The volume dialog turns the mixer's wave and CD lines.
    platform::RegisterMixerLine(platform::kMixerLineWave, platform::WaveLineOf(SoundMixer()));
    platform::RegisterMixerLine(platform::kMixerLineCompactDisc, platform::CdLineOf(SoundMixer()));
    // The display device, which also starts the frame thread; without it the game runs
    // in normal mode.
    InstallDirect3DComposer();
    if (!DisplayDevice::Startup(config.draw_mode_in_effect, &objects.frame_thread()))
        ShowBox(kDirectDrawText, kDirectDrawCaption, kStyleExclamation, config.host_window);
    PrepareGameWindow(objects);

    const platform::DisplayMode desktop = platform::DesktopMode();
    config.desktop_depth = desktop.bits_per_pixel;
    config.desktop_height = desktop.height;
    config.desktop_width = desktop.width;

    objects.script_thread().Start();
    return true;
}

void ShutDown(ProcessObjects& objects) {
    SystemConfig& config = objects.config();
    // The script thread gets its bounded stop before the files are written: when the game
    // window's end stopped the loop, the engine is still finishing its last statement,
    // and the read marks and flags it sets until then belong in the files.
    objects.script_thread().Stop(kScriptThreadStopMs);
    while (!objects.system_data().Write() && config.file_write_false_continue == 0) {
        if (ShowBox(kShutdownWriteText, kFileAccessCaption, kStyleShutdownWrite) != platform::kAnswerRetry) break;
    }
    objects.already_data().Write();

    // Slot 0 and the snapshot belong to the choices of this run of the program.
    DeleteSelectionSaves(config);
    objects.instance_guard().Release();
    UnregisterSessionNotification(config.host_window);
    objects.cd_player().Shutdown();
    SoundSystemStop();
    MidiShutdown();
    // The display device's shutdown stops the frame thread (which lets the GPU device go);
    // the game window goes with it, while the window system that owns it is still up.
    objects.frame_thread().SetWindow(nullptr);
    DisplayDevice::Shutdown();
    objects.main_window().Destroy();
    objects.movie_player().SystemStop();
}


std::string BuildCommandLineText(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        // The tokenizer never keeps a double quote, so dropping them loses nothing and
        // keeps every argument exactly one token.
        std::string argument;
        for (const char c : arguments[i]) {
            if (c != '"') argument += c;
        }
        if (argument.empty() || argument.find(' ') != std::string::npos) {
            line += '"' + argument + '"';
        } else {
            line += argument;
        }
    }
    return line;
}

bool IsSystemConfigSwitch(const char* token) {
    return token && platform::EqualsIgnoreCaseCp932(token, kSystemConfigSwitch);
}

bool CommandLineAsksSystemConfig(const char* command_line) {
    int count = 0;
    if (GetCommandLineToken(command_line, 0, nullptr, 0, &count) < 0) return false;
    char token[kTokenBufferSize];
    for (int n = 1; n <= count; ++n) {
        token[0] = '\0';
        GetCommandLineToken(command_line, n, token, sizeof token, nullptr);
        // A token cut to the buffer is longer than the switch and never equals it.
        if (std::strlen(token) + 1 >= sizeof token) continue;
        if (token[0] != '\0' && IsSystemConfigSwitch(token)) return true;
    }
    return false;
}

std::optional<std::string> GameDirectoryArgument(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (!IsSystemConfigSwitch(arguments[i].c_str())) return arguments[i];
    }
    return std::nullopt;
}

uint32_t ScriptThreadProc(ProcessObjects& objects) {
    platform::SetCurrentThreadName("mirt-script");
    const int32_t result = EngineMain(objects.engine());
    platform::PostToWindow(objects.config().host_window, platform::kMsgDestroy, 0, 0);
    return static_cast<uint32_t>(result);
}

int RunApplication(ProcessObjects& objects, const char* command_line) {
    if (!StartUp(objects, command_line)) return 0;
    const int exit_code = platform::RunMessageLoop();
    ShutDown(objects);
    return exit_code;
}

}  // namespace mirt
