#pragma once
// Puts a checked save image into the engine: the index text and the window title, the
// engine state (variables, layers, frames, settings, timers, cursors) and the history.
// The image has been parsed whole before, so every part of it is applied.
#include <cstdint>

namespace mirt {

class EngineState;
struct SaveImage;
struct FrameSaveImage;
struct ScriptFrame;
struct StateSaveImage;

// The index text, the window title, the engine state and (with SaveDataIntoHistoryData)
// the history pages. `now` is the millisecond tick the stored timers count from.
void ApplySaveImage(EngineState& engine, const SaveImage& image, uint32_t now);

// The engine-state body alone.
void ApplyStateImage(EngineState& engine, const StateSaveImage& state, uint32_t now);

// Rebuilds a frame from its record: the stored script, or the script loaded again by
// name (a frame that then has no name, or stands at or past its end, ends).
void RestoreFrame(EngineState& engine, ScriptFrame& frame, const FrameSaveImage& image);

// After a reload by name: the position moved to a statement start when it does not point
// at a command, as the stored positions belong to the script as it was.
int32_t StatementStartNear(const ScriptFrame& frame, int32_t position);

}  // namespace mirt
