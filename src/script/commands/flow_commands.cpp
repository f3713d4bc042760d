/*
 * Steers script execution by moving positions in script frames. A handler does not run the target
 * itself: it sets `next_position` in a frame, or puts a new frame on top, and leaves execution to
 * continue from there. A position equal to CodeCount() ends a frame, which is how jumps, returns
 * and exits leave a script. Conditions work the other way round: the block after them runs unless
 * the handler moves the position past it. Restart and the exit that asks first are passed to the
 * game window as messages.
 */
#include "script/commands/flow_commands.h"

#include <string>

#include "graphics/window/main_window.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/script_token_kinds.h"
#include "shell/host_messages.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

constexpr const char kLabelErrorCaption[] = "Label Error";

bool IsFileNameType(uint8_t type) { return type == 3 || type == 5 || type == 7 || type == 9; }

// Starts the frame at the slot of its first token named `label`; false (and the frame
// ended at once) when there is no such token with a slot of 0 or more.
bool StartAtLabel(ScriptFrame& frame, const char* label) {
    const int32_t token = frame.FindTokenByName(label);
    const int32_t slot = token >= 0 ? frame.script.WordSlot(static_cast<uint32_t>(token)) : -1;
    // Code positions run from 0 to CodeCount() - 1; the -1 of a missing token fails here too.
    if (slot >= 0 && slot < frame.CodeCount()) {
        // Both positions are set, so the new frame begins at the label and not at the start of the
        // file.
        frame.position = frame.next_position = slot;
        return true;
    }
    frame.position = frame.next_position = frame.CodeCount();
    return false;
}

// Runs `file` in a new frame from its label `label`; false when the file has no such label.
bool PushFrameAtLabel(EngineState& engine, const std::string& file, const std::string& label) {
    // The frame is pushed before the label is known. When the label is missing the frame stays on
    // the stack but is already at its end, so the script below can go on.
    ScriptFrame* frame = engine.PushFrame();
    engine.LoadFrame(*frame, file.c_str());
    return StartAtLabel(*frame, label.c_str());
}

int32_t WordSlotParameter(const ParameterArea& params, int i) {
    const Parameter& p = params[i];
    // -1 stands for a word without a position and fails the caller's range check.
    return p.number ? *p.number : -1;
}

void ShowParameterError(const ScriptFrame& caller) {
    ShowScriptErrorBox(FormatText("ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[%s]"
                                  "\n\nParameter is NotLabelType and NotStringType",
                                  caller.name.c_str()),
                       kLabelErrorCaption);
}

}  // namespace

void SkipFollowingBlock(EngineState& engine) {
    ScriptFrame* frame = engine.top_frame;
    if (!frame) return;
    const int32_t next = frame->next_position;
    if (next < 0 || next >= frame->CodeCount()) return;
    const uint32_t token = frame->script.code[static_cast<size_t>(next)];
    // Only a block in braces can be skipped. A plain statement after the condition runs whatever
    // the condition gave.
    if (!frame->script.IsWord(token, "{")) return;
    const int32_t slot = frame->script.WordSlot(token);
    if (slot >= 0) frame->next_position = slot;  // a brace without a match has no block to pass
}

std::optional<ScriptValue> CommandIf(EngineState& engine, int32_t argc, ParameterArea& params) {
    // Without an argument the block runs, as if the condition were true.
    if (argc >= 1 && params.Number(0) == 0) SkipFollowingBlock(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandTte(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    const uint32_t limit = static_cast<uint32_t>(params.Number(0));
    // With a value of 3, a limit of 5 runs the block and clears the value, so a following TTE
    // skips its block. A limit of 3 skips and keeps the 3 for a later test. The limit is unsigned:
    // -1 becomes 4294967295.
    if (engine.tte_value != 0 && engine.tte_value < limit) {
        engine.tte_value = 0;
    } else {
        SkipFollowingBlock(engine);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandScriptJump(EngineState& engine, int32_t argc, ParameterArea& params) {
    ScriptFrame* caller = engine.top_frame;
    if (!caller) return std::nullopt;
    if (argc == 1) {
        const uint8_t type = params.TokenType(0);
        if (type == kWordTokenType) {
            const int32_t slot = WordSlotParameter(params, 0);
            if (slot >= 0 && slot < caller->CodeCount()) {
                // A bare label stays in the same frame, so nothing is pushed and there is nothing
                // to return to.
                caller->next_position = slot;
            } else {
                ShowScriptErrorBox(
                    FormatText("ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[%s]"
                               "\n\nJumpLabel[%s]",
                               caller->name.c_str(), params.Text(0)),
                    kLabelErrorCaption);
            }
        } else if (IsFileNameType(type)) {
            engine.RunScriptFile(params.Text(0));
            // Ends the saved caller and not `top_frame`, which may be the new script by now.
            caller->next_position = caller->CodeCount();
        } else {
            ShowParameterError(*caller);
        }
    } else if (argc == 2) {
        const std::string file = params.Text(0), label = params.Text(1);
        if (PushFrameAtLabel(engine, file, label)) {
            // The caller ends only when the label was found; otherwise it continues after the
            // error box.
            caller->next_position = caller->CodeCount();
        } else {
            ShowScriptErrorBox(
                FormatText("ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[%s]"
                           "\n\nJumpFile[%s]\nJumpLabel[%s]",
                           caller->name.c_str(), file.c_str(), label.c_str()),
                kLabelErrorCaption);
        }
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandScriptCall(EngineState& engine, int32_t argc, ParameterArea& params) {
    ScriptFrame* caller = engine.top_frame;
    if (!caller) return std::nullopt;
    if (argc == 1) {
        const uint8_t type = params.TokenType(0);
        if (type == kWordTokenType) {
            const std::string own_name = caller->name, label = params.Text(0);
            // Loads the caller's own file into a second frame, so the caller keeps its position
            // and resumes after the call.
            if (!PushFrameAtLabel(engine, own_name, label)) {
                ShowScriptErrorBox(
                    FormatText("ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[%s]"
                               "\n\nCallLabel[%s]",
                               own_name.c_str(), label.c_str()),
                    kLabelErrorCaption);
            }
        } else if (IsFileNameType(type)) {
            engine.RunScriptFile(params.Text(0));
        } else {
            ShowParameterError(*caller);
        }
    } else if (argc == 2) {
        const std::string file = params.Text(0), label = params.Text(1);
        if (!PushFrameAtLabel(engine, file, label)) {
            ShowScriptErrorBox(
                FormatText("ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[%s]"
                           "\n\nCallFile[%s]\nCallLabel[%s]",
                           caller->name.c_str(), file.c_str(), label.c_str()),
                kLabelErrorCaption);
        }
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandReturn(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (ScriptFrame* frame = engine.top_frame) frame->next_position = frame->CodeCount();
    if (argc == 1) return ScriptValue::MakeNumber(params.Number(0));
    // An empty value, unlike nullopt, still counts as a result for a pending assignment.
    return ScriptValue::MakeEmpty();
}

std::optional<ScriptValue> CommandRestart(EngineState& engine, int32_t argc, ParameterArea& params) {
    const intptr_t ask = argc >= 1 ? params.Number(0) : 0;  // 0: the game window asks first
    platform::SendToWindow(engine.game_window, platform::kMsgCommand, kCommandReturnToTitle, ask);
    return std::nullopt;
}

std::optional<ScriptValue> CommandScriptExit(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc >= 1 && params.Number(0) != 0) {
        engine.config().quit_flag = 1;
        platform::SendToWindow(engine.config().host_window, kHostWriteSystemData, 0, 0);
        platform::SendToWindow(engine.config().host_window, kHostWriteAlreadyData, 0, 0);
        // Ends every frame from the bottom up, so no calling script resumes when the top one
        // finishes.
        for (ScriptFrame* f = engine.bottom_frame; f; f = f->above) f->next_position = f->CodeCount();
    } else {
        // The game window asks the player and sets the quit flag on OK.
        platform::SendToWindow(engine.game_window, platform::kMsgClose, 0, 0);
    }
    return std::nullopt;
}

}  // namespace mirt
