// Files of the settings and system commands: entries extracted from the component
// archives, and the file test.
#include <cstdio>

#include "graphics/window/window_base.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "script/commands/settings_commands.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/skip_modes.h"
#include "shell/directories.h"
#include "shell/file_search.h"
#include "shell/system_config.h"
#include "shell/system_file_access.h"

namespace mirt {

namespace {

constexpr char kTitle[] = "\x83t\x83@\x83" "C\x83\x8B\x8Fo\x97\xCD\x90\xE6\x82\xCC\x91I\x91\xF0";  // ファイル出力先の選択
constexpr char kMissingEntryCaption[] = "ComponentFile Access Error";
constexpr size_t kFileNameBuffer = 2049;  // the file-name buffer of the dialog, with its zero
constexpr size_t kChosenPathLimit = 256;  // a chosen path this long or longer fails

std::optional<ScriptValue> Number(int32_t n) { return ScriptValue::MakeNumber(n); }

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    return platform::ReplaceFileAtomically(path, bytes);
}

// The host path of the player's choice: a full path as chosen, else a name in the game folder.
std::optional<std::string> ChosenHostPath(const std::string& chosen_cp932) {
    if (!chosen_cp932.empty() && chosen_cp932[0] == '/') return platform::Cp932ToUtf8(chosen_cp932);
    return platform::ResolveGameFileForWrite(chosen_cp932);
}

std::optional<ScriptValue> Extract(EngineState& engine, int32_t argc, ParameterArea& params, bool with_dialog) {
    if (argc < 1) return Number(0);
    const std::string entry = params.Text(0);
    const std::string destination = argc >= 2 ? params.Text(1) : entry;
    return Number(ExtractComponentFile(engine, entry, destination, with_dialog, WriteAtomically) ? 1 : 0);
}

}  // namespace

std::string SaveFolderHostPath(const SystemConfig& config) {
    const std::string folder = SystemFileName(config, "");
    if (folder.empty()) return platform::CurrentDirectory();
    if (const auto resolved = GameNameToHostPath(folder, false)) return *resolved;
    return platform::CurrentDirectory();
}

bool ExtractComponentFile(EngineState& engine, std::string_view entry_cp932, std::string_view destination_cp932,
                          bool with_dialog, const ExtractWriter& writer) {
    // The archives only: a loose file of that name is no entry.
    std::optional<std::vector<uint8_t>> bytes;
    if (engine.file_search != nullptr) bytes = engine.file_search->FindBytes(entry_cp932);
    if (!bytes) {
        const std::string text = "filename:" + std::string(entry_cp932) + "\n";
        platform::Prompts().MessageBox(platform::kNoWindow, text, kMissingEntryCaption,
                                       platform::kBoxOk | platform::kBoxIconExclamation);
        return false;
    }
    // A name the dialog's buffer could not hold is refused rather than cut.
    if (destination_cp932.size() + 1 > kFileNameBuffer) return false;
    std::optional<std::string> path;
    if (with_dialog) {
        platform::SaveFileRequest request;
        request.title_cp932 = kTitle;
        request.file_name_cp932 = std::string(destination_cp932);
        request.buffer_size = kFileNameBuffer;
        request.flags = platform::kSaveOverwritePrompt | platform::kSaveNoChangeDir | platform::kSavePathMustExist;
        request.initial_folder = SaveFolderHostPath(engine.config());
        const WindowBase* window = GameWindowOf(engine);
        const platform::WindowHandle handle =
            window != nullptr && window->window.load() != platform::kNoWindow ? window->window.load() : engine.game_window;
        if (platform::SendToWindow(handle, kMsgSaveFileDialog, reinterpret_cast<uintptr_t>(&request), 0) == 0)
            return false;
        if (request.file_name_cp932.size() >= kChosenPathLimit) return false;
        path = ChosenHostPath(request.file_name_cp932);
    } else {
        // Without the dialog the file stays inside the game folder.
        path = platform::ResolveGameFileForWrite(destination_cp932);
    }
    return path.has_value() && writer(*path, *bytes);
}

std::optional<ScriptValue> CommandFileExtract(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Extract(engine, argc, params, false);
}

std::optional<ScriptValue> CommandFileExtractDialog(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Extract(engine, argc, params, true);
}

std::optional<ScriptValue> CommandFileExistCheck(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return Number(0);
    const char* name = params.Text(0);
    // Only names inside the game folder are looked at.
    if (!platform::SplitGameName(name)) return Number(0);
    return Number(FileExists(name) ? 1 : 0);
}

}  // namespace mirt
