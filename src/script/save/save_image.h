#pragma once
// A save file read into memory and checked as a whole, before anything of the engine is
// touched: ParseSaveImage takes the file's bytes and either gives a SaveImage that can be
// applied in full or refuses the file. Every stored offset and size is checked in 64 bits
// against the file and the block it belongs to; every text must end inside its size; every
// record lies inside the body after the one before; a stored script must pass the checks of
// a loaded script, with its positions and target inside it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/layers/layer_save_record.h"
#include "script/compiled_script.h"
#include "script/history_ring.h"
#include "script/save/save_file_layout.h"
#include "script/save/sound_save_record.h"
#include "script/script_value.h"

namespace mirt {

// One stored script frame.
struct FrameSaveImage {
    std::array<uint8_t, kFrameSaveRecordBytes> record{};  // zeroed beyond the stored bytes
    std::optional<std::string> name;
    // The stored script, when the record carries one and the reader takes it; otherwise
    // the frame is loaded again by its name.
    std::optional<CompiledScript> script;
    uint32_t locals_count = 0;         // the record's count
    std::vector<ScriptValue> locals;   // as stored: numbers, texts, empty

    int32_t position() const;
    int32_t next_position() const;
    int32_t target_token() const;
    uint8_t has_target() const;
    int32_t skip_mode() const;
    uint8_t sub_menu_enabled() const;
    uint8_t select_id_set() const;
    int32_t select_id() const;
};

// The engine-state body.
struct StateSaveImage {
    // The stored bytes of the state header (at most 332) and how many there were.
    std::array<uint8_t, kSaveStateHeaderBytes> header{};
    uint32_t stored_bytes = 0;
    std::vector<uint8_t> flag_bytes;  // the first min(stored size, 262144) bytes of Flag
    std::vector<std::pair<int32_t, std::string>> strings;  // the String entries that are set
    std::vector<SoundSaveImage> sounds;
    std::vector<LayerSaveImage> layers;
    std::vector<FrameSaveImage> frames;
    std::optional<std::string> particle_name;
    std::optional<std::string> pending_voice_names;
    std::optional<std::string> normal_cursor;
    std::optional<std::string> select_cursor;
};

// One stored history page.
struct HistoryPageImage {
    std::vector<HistoryCharRecord> records;
    std::optional<std::string> voice_names;
};

struct SaveImage {
    std::array<uint8_t, kSaveFileHeaderBytes> header{};  // zeroed beyond the stored header
    std::optional<std::string> comment;
    std::optional<std::string> index_text;
    std::string title;
    StateSaveImage state;
    std::vector<HistoryPageImage> history;
    std::vector<uint8_t> slot0_copy;  // empty when there is none
};

// How the reader takes a file: the settings that decide which parts it reads.
struct SaveReadOptions {
    bool history = true;         // SaveDataIntoHistoryData: read the history block
    bool without_script = false; // SaveDataWithoutScriptData: reload every frame by name
};

// The smallest file a load takes: the header and one byte more.
inline constexpr size_t kSmallestLoadableSaveFile = kSaveFileHeaderBytes + 1;

// Reads and checks a whole save file; nullopt when it is refused.
std::optional<SaveImage> ParseSaveImage(const std::vector<uint8_t>& file, const SaveReadOptions& options);

// The pair (offset, size) at `field` of a stored header.
std::pair<uint32_t, uint32_t> HeaderPair(const std::array<uint8_t, kSaveFileHeaderBytes>& header, uint32_t field);

// The file header as a reader takes it: the first min(header size field, 72) bytes, zeros
// after them. Files of 72 bytes or less give none.
std::optional<std::array<uint8_t, kSaveFileHeaderBytes>> ReadSaveFileHeader(const std::vector<uint8_t>& file);

}  // namespace mirt
