#pragma once
// Selections: a Select or MouseSelect statement followed by a block whose first level holds
// Case-family statements, each with its own block. The selection reads that block without
// running it, offers one region of a click-region wait per choice (text drawn in two
// colours, pictures, rectangles, mouse buttons, typed key sequences, hover areas), adds the
// system areas it is allowed to offer, runs TimeInterrupt blocks ahead of the choice while
// the player decides, and continues the script in the chosen block. Answers chosen are kept
// in the read-marks store under ".SELECT:%d", so later runs show them as already chosen.
// Slot 0 keeps the state at the selection, so loading it offers the same choice again.
#include <array>
#include <cstdint>

#include "script/parameter_area.h"

namespace mirt {

class AlreadyData;
class EngineState;
struct ScriptFrame;

// How a selection measures its wait (the TTE value).
enum class SelectTiming { kNone, kTte, kTteLoop };

// The selection of the running Select (kind 1) or MouseSelect (kind 2) statement of the
// top frame; `params` are that statement's parameters (none, or a time limit). The caller
// has set the engine's selection kind.
void RunSelection(EngineState& engine, int32_t argc, const ParameterArea& params, SelectTiming timing);

// Shows the picture the layers now describe on the frozen game window with transition
// `type` (a negative time: the type's default) and ends the freeze; without a game window
// that runs transitions the picture is shown at once.
void ShowNewPicture(EngineState& engine, int32_t type, int32_t time_ms);

// Whether `choice` of selection `id` was chosen before; looks up without making records.
bool SelectAlreadyCheck(AlreadyData& store, int32_t id, int32_t choice);
// Marks `choice` of selection `id` with `value`, the mark array made at least
// max(count, 5) bytes (its old marks kept).
void SelectAlreadySet(AlreadyData& store, int32_t id, int32_t count, int32_t choice, uint8_t value);

// The parameters of one statement read where they are kept, as the statement executor
// binds them: literals through copies in `cells`, variables at their cells. An index
// outside its table shows the out-of-area box of its table and leaves the parameter
// without a value; unset strings read as the empty text without being made.
struct BoundStatement {
    ParameterArea params;
    std::array<int32_t, 128> cells{};
    int32_t argc = 0;
};
void BindStatementParameters(EngineState& engine, ScriptFrame& frame, int32_t position, BoundStatement& out);

}  // namespace mirt
