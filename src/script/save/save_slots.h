#pragma once
// Save slots: one save file per slot in the save folder, "savedata.%03.3d" by number, and
// named files beside them such as the snapshot "savedata.---" taken before a sub-menu
// script, an area script or a choice. Slot 0 keeps the state at the last choice.
//
// Every file is replaced in one step (a new file written and checked, then renamed over
// the old one), so a failed or interrupted save leaves the old slot as it was. A load reads
// and checks the whole file before it changes anything.
//
// Threads: the script thread saves, loads and runs the slot commands; the game window's
// menu saves on the window thread while it holds the script thread (ScriptHold), and its
// save-menu watcher reads slot times and comments on its own thread. The operations that
// take only the configuration may run on any thread; they share the files through the
// slot file registry. The operations that take the engine must run where nothing else
// changes it: on the script thread, or while the script thread is held.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace mirt {

class EngineState;
struct SystemConfig;

inline constexpr char kSnapshotFileName[] = "savedata.---";
// Names are built in 260 bytes; a longer one names no file.
inline constexpr size_t kSaveFileNameMax = 259;

// ---- names -------------------------------------------------------------------------

// "%ssavedata.%03.3d" with the save folder (empty without one); nullopt when too long.
std::optional<std::string> SlotFileName(const SystemConfig& config, int32_t n);
// "%s%s" with the save folder and the name; nullopt when too long.
std::optional<std::string> NamedFileName(const SystemConfig& config, std::string_view name);

// ---- reading a slot's header ---------------------------------------------------------

struct SaveHeaderFields {
    std::string comment;      // the player's comment
    std::string second_text;  // the index text, else the window title
    std::optional<platform::LocalDateTime> time;     // the file's last write, local time
    std::optional<std::vector<uint8_t>> thumbnail;   // the BMP file image, when asked for
};
struct SaveHeaderRequest {
    size_t comment_max = 0;  // bytes of comment wanted (0: none)
    size_t second_max = 0;   // bytes of the second text wanted (0: none)
    bool time = false;
    bool thumbnail = false;
};

// Opens the file (shared with readers), reads it whole and takes the asked-for fields;
// false when it cannot be opened. Fields that lie outside the file are left empty.
bool ReadHeaderFields(const std::string& file_name, const SaveHeaderRequest& request, SaveHeaderFields& out);
// The same on the bytes of a file already read (no time).
void ParseHeaderFields(const std::vector<uint8_t>& file, const SaveHeaderRequest& request, SaveHeaderFields& out);

// Whether slot n exists: its file opened and its last-write time read (into `time`).
bool SlotTime(const SystemConfig& config, int32_t n, platform::LocalDateTime* time);
bool SlotComment(const SystemConfig& config, int32_t n, std::string& comment, size_t max = 255);
bool SlotComments(const SystemConfig& config, int32_t n, std::string& comment, std::string& second_text,
                  size_t max = 255);
bool SlotThumbnail(const SystemConfig& config, int32_t n, std::vector<uint8_t>& thumbnail);

// ---- files -------------------------------------------------------------------------

// Copies slot a (or a named file) over slot b, keeping the source's last-write time.
bool CopySlot(const SystemConfig& config, int32_t a, int32_t b);
bool CopyNamedToSlot(const SystemConfig& config, std::string_view name, int32_t n);
bool DeleteSlot(const SystemConfig& config, int32_t n);
bool DeleteNamed(const SystemConfig& config, std::string_view name);

// How often, and how far apart, a change in place tries to have the file to itself.
struct InPlaceChangeRetry {
    int attempts = 1001;
    uint32_t pause_ms = 10;
};
InPlaceChangeRetry& SlotChangeRetry();

// A new comment (not cut) appended to the file and the header pointed at it; false when the
// file is not a save file or cannot be had.
bool ChangeComment(std::string_view file_name, std::string_view text);
bool ChangeSlotComment(const SystemConfig& config, int32_t n, std::string_view text);
// A new thumbnail from an image file, stretched to the SaveDataDisplay size; likewise.
bool ChangeThumbnail(std::string_view file_name, std::string_view image_file);

// ---- saving and loading (the engine) ---------------------------------------------------

// Writes a whole save file of the engine as it is now; false (the old file untouched) when
// it could not be written. The mode icons are left out of the thumbnail.
bool WriteSaveFile(EngineState& engine, std::string_view file_name, const std::optional<std::string>& comment);
bool SaveSlot(EngineState& engine, int32_t n);
bool SaveSlotWithComment(EngineState& engine, int32_t n, const std::string& comment);
bool SaveNamed(EngineState& engine, std::string_view name, const std::optional<std::string>& comment);

// A save the player asked for, from a script (SaveDataSave) or from the game menu. Inside
// an area script slot n gets the state from before the area script began (the snapshot
// file); during a choice outside one, the state from before the choice (the snapshot file
// for a script, slot 0 for the menu); both with the new comment. Otherwise the state of
// this moment. The menu calls it on the window thread while it holds the script thread
// (EngineState::script_hold). False when the slot was not written.
enum class SaveRequester { kScript, kMenu };
bool SavePlayerSlot(EngineState& engine, int32_t n, const std::string& comment, SaveRequester from);

// Asks the interpreter to load slot n at its next turn, when the slot holds a file that
// loads (the frames are discarded before the load): the request is raised and every hook
// of the game window is handed WM_DESTROY, which ends a running wait. Any thread; false
// when nothing was asked for.
bool RequestSlotLoad(EngineState& engine, int32_t n);

// Whether slot n holds a file the engine can load.
bool SlotLoads(EngineState& engine, int32_t n);
// Puts the engine back to slot n; false when the file could not be read or was refused
// (then nothing of the engine is changed but the modes and the picture).
bool LoadSlot(EngineState& engine, int32_t n);
bool ReadSaveFile(EngineState& engine, std::string_view file_name);

// Slot 0 and the snapshot file, removed when the game starts and when it ends.
void DeleteSelectionSaves(const SystemConfig& config);

// The temporary files that replacements of the save files and of System.dat, its backup
// and Already.dat left in the save folder when the program was stopped half way through a
// write (".savedata.001.tmp-Ab12Cd"); removed at start-up, before any of them is written.
// The files themselves are never touched.
void RemoveLeftoverTemporaryFiles(const SystemConfig& config);
// The file a leftover temporary file's name belongs to ("savedata.001"), or nullopt for a
// name that is not one of those.
std::optional<std::string> LeftoverTemporaryTarget(std::string_view name);

}  // namespace mirt
