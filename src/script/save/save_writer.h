#pragma once
// Builds the bytes of a whole save file from the engine as it is now, in memory: the header
// with its pairs, the comment, the index text, the window title, the thumbnail, the
// engine-state body, the history and the copy of save slot 0. Nothing is written to disk
// here; the slot code replaces the file with the result in one step.
//
// The sound records are taken under SoundLock and the layers and the thumbnail under
// DrawLock, never both at once; the rest needs no lock (the script thread is the only one
// that changes it, and it is held while another thread saves).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirt {

class EngineState;
class ByteWriter;

struct SaveFileInputs {
    std::optional<std::string> comment;  // cut to 255 bytes; none: the empty text
    int32_t thumbnail_width = 80;        // the SaveDataDisplay thumbnail size
    int32_t thumbnail_height = 60;
    // The bytes of slot 0 to keep inside the file (SelectPointSaveDataEnable on), or none
    // (the setting off). An empty copy is a copy of size 0.
    std::optional<std::vector<uint8_t>> slot0_copy;
    uint32_t now = 0;  // the millisecond tick the timers are stored against
};

std::vector<uint8_t> BuildSaveFile(EngineState& engine, const SaveFileInputs& inputs);

// The engine-state body at the writer's position; the engine keeps a copy of the state
// header it wrote.
void WriteStateBody(EngineState& engine, uint32_t now, ByteWriter& out);

// The thumbnail: the game screen as last composed, stretched with smoothing to the given
// size, as a 24-bit BMP file image; empty without a game window.
std::vector<uint8_t> BuildThumbnail(EngineState& engine, int32_t width, int32_t height);

// A text cut to at most `max` bytes without splitting a double-byte character.
std::string CutText(const std::string& text, size_t max);

}  // namespace mirt
