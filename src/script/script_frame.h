#pragma once
// One running script on the engine state's frame stack: its compiled code, locals, the
// positions of the statement being executed and of the next one, the pending assignment
// target and the progress of a text-output statement. Only the top frame runs.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "script/compiled_script.h"
#include "script/script_value.h"

namespace mirt {

class FileSearch;
class ScriptPreConvertHook;

constexpr int kTextOutputProgressWords = 16;

struct ScriptFrame {
    ScriptFrame* below = nullptr;  // the frame under this one; null for the bottom frame
    ScriptFrame* above = nullptr;  // the frame pushed on this one; null for the top frame
    std::string name;              // the script name it was loaded with
    int32_t position = 0;          // code index of the statement being executed
    int32_t next_position = 0;     // code index of the statement to execute after it
    CompiledScript script;         // code words, tokens and data area
    std::vector<ScriptValue> locals;
    int32_t select_id = 0;      // SelectID
    int32_t select_id_set = 0;
    int32_t target_token = 0;   // token index of the pending assignment target
    uint8_t has_target = 0;     // 1 while a target is pending
    std::array<uint32_t, kTextOutputProgressWords> text_progress{};  // bytes typed of each text
    int32_t skip_mode = 0;          // ScriptSkipMode: 0, 1 skippable, 2 skip to the end
    uint8_t sub_menu_enabled = 0;   // SubMenuEnableMode
    uint8_t area_script = 0;        // started by a script area
    // One mark per code word, owned by the read-marks store; relaxed atomics, because the
    // window thread writes Already.dat while the script thread sets them.
    std::atomic<uint8_t>* read_marks = nullptr;
    // The save record of the frame comes with the save files.

    int32_t CodeCount() const { return static_cast<int32_t>(script.code.size()); }

    // Fills the frame from the script of that name; false when it could not be read or did
    // not compile (the frame then holds no code and ends at once).
    // The archives of `file_search` are searched first, then the game folder.
    bool Load(const char* name, ScriptPreConvertHook* pre_convert = nullptr,
              FileSearch* file_search = nullptr);

    // Positions 0; code, tokens, data and locals released; progress and select id cleared.
    void Release();

    // Index of the first token whose name equals `name`, or -1.
    int32_t FindTokenByName(const char* name) const;
};

}  // namespace mirt
