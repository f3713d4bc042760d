/*
 * Names, reads, copies, changes, writes, deletes and loads the save files. A slot number or name
 * first becomes a length-checked game file name and then a host path, and contents are read or
 * replaced while a lease from OpenSlotFile is held: kRead to read, kReplace to replace, copy onto
 * or delete, kExclusive to change in place. Saving runs through WriteSaveFile, which builds the
 * bytes and replaces the file; loading runs through ReadSaveFile, which parses the whole file
 * before the engine state is restored. Slot 0 and the snapshot file hold states kept for
 * selections and area scripts, and SavePlayerSlot copies from them.
 */
#include "script/save/save_slots.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "graphics/images/blitter.h"
#include "graphics/images/surface.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "platform/files.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "script/save/save_display.h"
#include "script/save/save_file_layout.h"
#include "script/save/save_image.h"
#include "script/save/save_restore.h"
#include "script/save/save_writer.h"
#include "script/save/slot_file_registry.h"
#include "script/skip_modes.h"
#include "shell/byte_io.h"
#include "shell/directories.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The result is put directly in front of a file name, so a configured directory must bring its own
// trailing separator. Empty when no folder is set, which leaves the bare file name.
std::string SaveFolder(const SystemConfig& config) {
    return config.save_folder_set != 0 ? config.save_data_directory : std::string();
}

// A name built in 260 bytes: nullopt when it does not fit.
std::optional<std::string> Fits(int length, const char* buffer) {
    // snprintf returns the length the whole text would need, so a name cut to the buffer shows up
    // here as too long. The buffers have one byte more than the limit, so a name of exactly
    // kSaveFileNameMax characters still fits with its ending zero.
    if (length < 0 || static_cast<size_t>(length) > kSaveFileNameMax) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

std::optional<std::string> HostPath(std::string_view file_name, bool for_write) {
    return GameNameToHostPath(file_name, for_write);
}

// Reads the whole file while sharing it with other readers.
std::optional<std::vector<uint8_t>> ReadShared(std::string_view file_name) {
    const std::optional<std::string> path = HostPath(file_name, false);
    if (!path) return std::nullopt;
    // Lives until the function returns and so covers the read. A missing host path, a refused
    // lease and a failed read all give nullopt, and callers cannot tell them apart.
    std::optional<SlotFileLease> lease = OpenSlotFile(*path, SlotShare::kRead);
    if (!lease) return std::nullopt;
    return platform::ReadWholeFile(*path);
}

// Replaces the file with the bytes while no change in place has it.
bool ReplaceShared(std::string_view file_name, const std::vector<uint8_t>& bytes) {
    const std::optional<std::string> path = HostPath(file_name, true);
    if (!path) return false;
    // Has to stay alive across the replacement, so it is a named variable and not a temporary in
    // the condition.
    std::optional<SlotFileLease> lease = OpenSlotFile(*path, SlotShare::kReplace);
    return lease && platform::ReplaceFileAtomically(*path, bytes);
}

bool CopyShared(std::string_view from, std::string_view to) {
    const std::optional<std::string> source = HostPath(from, false);
    const std::optional<std::string> target = HostPath(to, true);
    if (!source || !target || !platform::FileExists(*source)) return false;
    // Both leases are held during the copy: the source cannot be taken for a conflicting change
    // while it is read, nor the target while it is written.
    std::optional<SlotFileLease> reading = OpenSlotFile(*source, SlotShare::kRead);
    if (!reading) return false;
    std::optional<SlotFileLease> writing = OpenSlotFile(*target, SlotShare::kReplace);
    return writing && platform::CopyFile(*source, *target, false);
}

bool DeleteShared(std::string_view file_name) {
    const std::optional<std::string> path = HostPath(file_name, false);
    if (!path) return false;
    std::optional<SlotFileLease> lease = OpenSlotFile(*path, SlotShare::kReplace);
    return lease && platform::DeleteFile(*path);
}

// The text of a header pair, when it lies inside the file.
std::string HeaderText(const std::vector<uint8_t>& file, const std::array<uint8_t, kSaveFileHeaderBytes>& header,
                       uint32_t field) {
    // Gives an empty text for a pair of size 0 as well as for one that reaches outside the file,
    // so a caller cannot tell these from a stored empty text.
    const auto [offset, size] = HeaderPair(header, field);
    std::string text;
    if (size == 0 || !ByteBlock{file.data(), 0, file.size()}.Contains(offset, size)) return text;
    return TextAt(file, offset, size);
}

bool HasSaveTag(const std::vector<uint8_t>& file) {
    // The tag must be followed by a zero byte, hence the size of one more than the tag. The size
    // test stands first because the comparison and the index rely on it.
    return file.size() >= sizeof kSaveFileTag + 1 && std::memcmp(file.data(), kSaveFileTag, sizeof kSaveFileTag) == 0 &&
           file[sizeof kSaveFileTag] == 0;
}

// The read-modify-replace of a change in place: the file to itself (tried as often as
// SlotChangeRetry says), its bytes handed to `change`, the result written back.
template <typename Change>
bool ChangeInPlace(std::string_view file_name, Change change) {
    // Taken as a copy, so one change keeps to the same number of attempts and the same pause
    // throughout.
    const InPlaceChangeRetry retry = SlotChangeRetry();
    for (int attempt = 0; attempt < retry.attempts; ++attempt) {
        // Pauses only between attempts: three attempts make two pauses. A missing file, a refused
        // lease and a failed read lead to another attempt, while a file that is no save or a
        // `change` that returns false ends the call at once.
        if (attempt > 0) platform::SleepMs(retry.pause_ms);
        const std::optional<std::string> path = HostPath(file_name, false);
        if (!path || !platform::FileExists(*path)) continue;
        // Held from the read to the replacement. If it were given up in between, another change
        // could be written meanwhile and then be lost under these bytes.
        std::optional<SlotFileLease> lease = OpenSlotFile(*path, SlotShare::kExclusive);
        if (!lease) continue;
        std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(*path);
        if (!bytes) continue;
        // The header must be complete, as AppendBlock writes its pairs into the header bytes
        // already there.
        if (bytes->size() < kSaveFileHeaderBytes || !HasSaveTag(*bytes)) return false;
        // `change` works on the bytes in memory, so when it refuses, the file on disk stays as it
        // was.
        if (!change(*bytes)) return false;
        return platform::ReplaceFileAtomically(*path, *bytes);
    }
    return false;
}

// Appends a block at the end of the file and points the header pair at it.
void AppendBlock(std::vector<uint8_t>& file, uint32_t field, const void* data, size_t size) {
    // The offset is the file's size before the block is added, so it must be stored before the
    // insert. A 12-byte block added to a 5000-byte file gets the pair (5000, 12) and the file
    // grows to 5012. The block used before stays in the file with nothing pointing at it. `data`
    // must not point into `file`, since the insert may move its memory.
    PutU32(file, field, static_cast<uint32_t>(file.size()));
    PutU32(file, field + 4, static_cast<uint32_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    file.insert(file.end(), p, p + size);
}

// A 32-bit Surface of the thumbnail size with the whole image stretched onto it.
bool StretchToThumbnail(Surface& image, Surface& thumbnail) {
    // The image is stretched to the configured size whatever its proportions. It may also be
    // changed here, its type set to opaque, so callers pass an image of their own.
    const SaveDataDisplay& display = SaveDisplay();
    if (!thumbnail.Create(display.thumbnail_width, display.thumbnail_height, 32)) return false;
    // The stretch takes the colour plane; a mask does not belong in a thumbnail.
    if (image.has_colour_plane()) image.set_type(kSurfaceOpaque);
    StretchBlit(thumbnail, 0, 0, thumbnail.width(), thumbnail.height(), image, 0, 0, image.width(), image.height());
    return true;
}

void RemoveModeIcons(EngineState& engine) {
    for (int n = 0; n < kModeIconCount; ++n) engine.RemoveModeIcon(n);
}

}  // namespace

// Gives nullopt when the folder and name together are too long. The number is not limited: three
// digits are a minimum, so slot 1234 becomes savedata.1234.
std::optional<std::string> SlotFileName(const SystemConfig& config, int32_t n) {
    char buffer[kSaveFileNameMax + 1];
    // At least three digits, zero-padded: slot 7 is savedata.007.
    const int length = std::snprintf(buffer, sizeof buffer, "%ssavedata.%.3d", SaveFolder(config).c_str(), n);
    return Fits(length, buffer);
}

std::optional<std::string> NamedFileName(const SystemConfig& config, std::string_view name) {
    char buffer[kSaveFileNameMax + 1];
    // Copied because a string_view need not end in a zero, which %s depends on.
    const std::string text(name);
    const int length = std::snprintf(buffer, sizeof buffer, "%s%s", SaveFolder(config).c_str(), text.c_str());
    return Fits(length, buffer);
}

// Fills only the parts that are asked for, where a text maximum of 0 means not wanted. `out` is
// not cleared and stays untouched when the file has no usable header, so ReadHeaderFields empties
// it beforehand.
void ParseHeaderFields(const std::vector<uint8_t>& file, const SaveHeaderRequest& request, SaveHeaderFields& out) {
    const std::optional<std::array<uint8_t, kSaveFileHeaderBytes>> header = ReadSaveFileHeader(file);
    if (!header) return;
    if (request.comment_max > 0) out.comment = CutText(HeaderText(file, *header, save_header::kComment), request.comment_max);
    if (request.second_max > 0) {
        std::string second = HeaderText(file, *header, save_header::kTitle);
        // The index text takes the place of the title as soon as its pair has a size. The choice
        // goes by that size alone: if the index text lies outside the file, the second text is
        // empty and the title is not used.
        if (HeaderPair(*header, save_header::kIndex).second > 0) second = HeaderText(file, *header, save_header::kIndex);
        out.second_text = CutText(second, request.second_max);
    }
    if (request.thumbnail) {
        const auto [offset, size] = HeaderPair(*header, save_header::kThumbnail);
        // Tested before the iterators are formed, since an iterator past the end of the file's
        // bytes must not even be computed.
        if (size > 0 && ByteBlock{file.data(), 0, file.size()}.Contains(offset, size))
            out.thumbnail.emplace(file.begin() + offset, file.begin() + offset + size);
    }
}

// True means that the file could be read, not that it holds a valid header. For a file without one
// the fields are simply left empty.
bool ReadHeaderFields(const std::string& file_name, const SaveHeaderRequest& request, SaveHeaderFields& out) {
    out = SaveHeaderFields{};
    const std::optional<std::string> path = HostPath(file_name, false);
    if (!path) return false;
    std::optional<std::vector<uint8_t>> bytes;
    {
        // The lease covers both the bytes and the write time, so the two belong to the same state
        // of the file. It ends with this block, and the parsing works on the copy in memory.
        std::optional<SlotFileLease> lease = OpenSlotFile(*path, SlotShare::kRead);
        if (!lease) return false;
        bytes = platform::ReadWholeFile(*path);
        if (!bytes) return false;
        if (request.time) {
            platform::LocalDateTime local;
            const std::optional<platform::TimeStamp> written = platform::LastWriteTime(*path);
            // A time that cannot be read or converted is left unset and does not make the call
            // fail.
            if (written && platform::ToLocalDateTime(*written, &local)) out.time = local;
        }
    }
    ParseHeaderFields(*bytes, request, out);
    return true;
}

bool SlotTime(const SystemConfig& config, int32_t n, platform::LocalDateTime* time) {
    const std::optional<std::string> name = SlotFileName(config, n);
    if (!name) return false;
    const std::optional<std::string> path = HostPath(*name, false);
    if (!path || !platform::FileExists(*path)) return false;
    std::optional<SlotFileLease> lease = OpenSlotFile(*path, SlotShare::kRead);
    if (!lease) return false;
    const std::optional<platform::TimeStamp> written = platform::LastWriteTime(*path);
    if (!written) return false;
    // `time` may be null when only the slot's existence matters. If the conversion fails, the
    // caller gets a default time and still true, as the file is there.
    if (time != nullptr && !platform::ToLocalDateTime(*written, time)) *time = platform::LocalDateTime{};
    return true;
}

bool SlotComment(const SystemConfig& config, int32_t n, std::string& comment, size_t max) {
    std::string second;
    const std::optional<std::string> name = SlotFileName(config, n);
    SaveHeaderFields fields;
    if (!name || !ReadHeaderFields(*name, SaveHeaderRequest{max, 0, false, false}, fields)) {
        comment.clear();
        return false;
    }
    comment = fields.comment;
    return true;
}

bool SlotComments(const SystemConfig& config, int32_t n, std::string& comment, std::string& second_text, size_t max) {
    const std::optional<std::string> name = SlotFileName(config, n);
    SaveHeaderFields fields;
    const bool opened = name && ReadHeaderFields(*name, SaveHeaderRequest{max, max, false, false}, fields);
    // Assigned on failure too: ReadHeaderFields empties the fields before it tries the file, so
    // both texts are cleared and keep nothing from an earlier slot.
    comment = fields.comment;
    second_text = fields.second_text;
    return opened;
}

bool SlotThumbnail(const SystemConfig& config, int32_t n, std::vector<uint8_t>& thumbnail) {
    const std::optional<std::string> name = SlotFileName(config, n);
    SaveHeaderFields fields;
    if (!name || !ReadHeaderFields(*name, SaveHeaderRequest{0, 0, false, true}, fields)) return false;
    // True means only that the file was read. When it has no thumbnail, the caller's vector keeps
    // what it held.
    if (fields.thumbnail) thumbnail = std::move(*fields.thumbnail);
    return true;
}

bool CopySlot(const SystemConfig& config, int32_t a, int32_t b) {
    const std::optional<std::string> from = SlotFileName(config, a);
    const std::optional<std::string> to = SlotFileName(config, b);
    return from && to && CopyShared(*from, *to);
}

bool CopyNamedToSlot(const SystemConfig& config, std::string_view name, int32_t n) {
    const std::optional<std::string> from = NamedFileName(config, name);
    const std::optional<std::string> to = SlotFileName(config, n);
    return from && to && CopyShared(*from, *to);
}

bool DeleteSlot(const SystemConfig& config, int32_t n) {
    const std::optional<std::string> name = SlotFileName(config, n);
    return name && DeleteShared(*name);
}

bool DeleteNamed(const SystemConfig& config, std::string_view name) {
    const std::optional<std::string> file = NamedFileName(config, name);
    return file && DeleteShared(*file);
}

InPlaceChangeRetry& SlotChangeRetry() {
    // Created on first use and not deleted, so the reference stays valid even while static objects
    // are destroyed at exit. It is not const, so callers can adjust the retry settings through it.
    static InPlaceChangeRetry* const retry = new InPlaceChangeRetry();
    return *retry;
}

bool ChangeComment(std::string_view file_name, std::string_view text) {
    return ChangeInPlace(file_name, [&](std::vector<uint8_t>& file) {
        std::vector<uint8_t> block(text.begin(), text.end());
        // The ending zero counts in the stored size: "abc" makes a block of 4 bytes. An empty
        // comment makes one of 1 byte, so its pair does not have the size 0 that stands for no
        // text.
        block.push_back(0);
        AppendBlock(file, save_header::kComment, block.data(), block.size());
        return true;
    });
}

bool ChangeSlotComment(const SystemConfig& config, int32_t n, std::string_view text) {
    const std::optional<std::string> name = SlotFileName(config, n);
    return name && ChangeComment(*name, text);
}

bool ChangeThumbnail(std::string_view file_name, std::string_view image_file) {
    // The image is made before the file is taken, so the file is not held while a box
    // about a missing image waits for the player.
    Surface image;
    Surface thumbnail;
    if (!image.LoadFile(std::string(image_file)) || !StretchToThumbnail(image, thumbnail)) return false;
    std::vector<uint8_t> bmp;
    if (!thumbnail.ExportBmp(bmp)) return false;
    return ChangeInPlace(file_name, [&](std::vector<uint8_t>& file) {
        AppendBlock(file, save_header::kThumbnail, bmp.data(), bmp.size());
        return true;
    });
}

// Takes the mode icons away, builds the file in memory and replaces the target in one step. The
// icons come back from the flags whether or not the write succeeded.
bool WriteSaveFile(EngineState& engine, std::string_view file_name, const std::optional<std::string>& comment) {
    SystemConfig& config = engine.config();
    RemoveModeIcons(engine);
    SaveFileInputs inputs;
    inputs.comment = comment;
    inputs.thumbnail_width = SaveDisplay().thumbnail_width;
    inputs.thumbnail_height = SaveDisplay().thumbnail_height;
    inputs.now = platform::TickCount();
    if (config.select_point_save_data_enable == 1) {
        // With the setting on, the copy is present from here on, though perhaps empty. It stays
        // empty when slot 0 cannot be read, and with the setting off there is none at all.
        inputs.slot0_copy.emplace();
        const std::optional<std::string> slot0 = SlotFileName(config, 0);
        // A save into slot 0 itself does not carry a copy of the old slot 0.
        if (slot0 && *slot0 != file_name) {
            if (std::optional<std::vector<uint8_t>> bytes = ReadShared(*slot0)) inputs.slot0_copy = std::move(*bytes);
        }
    }
    const std::vector<uint8_t> file = BuildSaveFile(engine, inputs);
    const bool written = ReplaceShared(file_name, file);
    UpdateModeIconsFromFlags(engine);
    return written;
}

bool SaveSlot(EngineState& engine, int32_t n) {
    const std::optional<std::string> name = SlotFileName(engine.config(), n);
    return name && WriteSaveFile(engine, *name, std::nullopt);
}

bool SaveSlotWithComment(EngineState& engine, int32_t n, const std::string& comment) {
    const std::optional<std::string> name = SlotFileName(engine.config(), n);
    return name && WriteSaveFile(engine, *name, comment);
}

bool SaveNamed(EngineState& engine, std::string_view name, const std::optional<std::string>& comment) {
    const std::optional<std::string> file = NamedFileName(engine.config(), name);
    return file && WriteSaveFile(engine, *file, comment);
}

// Saves the live state only outside area scripts and choices; otherwise it copies a state kept
// earlier. Inside an area script, or when a script asks during a choice, that is the snapshot
// file; when the request during a choice comes from elsewhere, it is slot 0. The copy then gets
// the player's comment.
bool SavePlayerSlot(EngineState& engine, int32_t n, const std::string& comment, SaveRequester from) {
    const SystemConfig& config = engine.config();
    const bool area_script = engine.top_frame != nullptr && engine.top_frame->area_script != 0;
    const bool choosing = engine.selection_kind == 1 || engine.selection_kind == 2;
    if (!area_script && !choosing) return SaveSlotWithComment(engine, n, comment);
    // Slot 0 holds the last choice's state, which inside an area script is older than the
    // snapshot taken when it began.
    const bool copied = area_script || from == SaveRequester::kScript ? CopyNamedToSlot(config, kSnapshotFileName, n)
                                                                        : CopySlot(config, 0, n);
    // A slot that was not written keeps its own comment.
    if (copied) ChangeSlotComment(config, n, comment);
    // Reports the copy alone. A comment that could not be changed leaves the slot saved with the
    // copied comment, and the call still succeeds.
    return copied;
}

// Restores nothing itself: it checks the slot, records the request in the configuration and passes
// a destroy message to the window's hooks.
bool RequestSlotLoad(EngineState& engine, int32_t n) {
    // Tried first, so that no request is recorded and no message sent for a file that would be
    // refused.
    if (!SlotLoads(engine, n)) return false;
    SystemConfig& config = engine.config();
    // Both values are set before the message goes out, so a hook that reads them finds the request
    // complete.
    config.load_slot = n;
    config.load_request = 1;
    if (WindowBase* window = GameWindowOf(engine)) window->DeliverToHooks(engine.game_window, platform::kMsgDestroy, 0, 0);
    return true;
}

namespace {

// Shared by SlotLoads and ReadSaveFile, so the check in advance and the load itself judge a file
// by the same settings.
SaveReadOptions ReadOptionsOf(const SystemConfig& config) {
    return SaveReadOptions{config.save_data_into_history_data == 1, config.save_data_without_script_data == 1};
}

}  // namespace

// Reads and parses the whole file and drops the image, so it costs about as much as the reading
// half of a load and leaves the engine state alone.
bool SlotLoads(EngineState& engine, int32_t n) {
    const std::optional<std::string> name = SlotFileName(engine.config(), n);
    if (!name) return false;
    const std::optional<std::vector<uint8_t>> bytes = ReadShared(*name);
    return bytes && ParseSaveImage(*bytes, ReadOptionsOf(engine.config())).has_value();
}

// Restores the engine only if the whole file parses. The automatic and skip modes, the mode icons
// and the work surfaces are dropped before that is known, and the window is redrawn at the end in
// either case, so a failed load has these effects too.
bool ReadSaveFile(EngineState& engine, std::string_view file_name) {
    SystemConfig& config = engine.config();
    config.auto_mode = 0;
    config.read_skip_mode = 0;
    RemoveModeIcons(engine);
    if (engine.layer_manager != nullptr) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        engine.layer_manager->DropWorkSurfaces();
    }
    bool applied = false;
    const std::optional<std::vector<uint8_t>> bytes = ReadShared(file_name);
    if (bytes && bytes->size() >= kSmallestLoadableSaveFile) {
        if (const std::optional<SaveImage> image = ParseSaveImage(*bytes, ReadOptionsOf(config))) {
            ApplySaveImage(engine, *image, platform::TickCount());
            applied = true;
            // The slot 0 on disk belongs to the state before the load, so it goes even if the file
            // brings no copy to replace it. Loading slot 0 itself works as well: its contents are
            // already in memory, and the name test below keeps it from being written again.
            DeleteSlot(config, 0);
            const std::optional<std::string> slot0 = SlotFileName(config, 0);
            if (config.select_point_save_data_enable == 1 && !image->slot0_copy.empty() && slot0 &&
                *slot0 != file_name)
                ReplaceShared(*slot0, image->slot0_copy);
        }
    }
    if (WindowBase* window = GameWindowOf(engine)) {
        {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            // Marks the whole client area, since a load can change the picture anywhere in the
            // window.
            if (GraphicLayerManager* manager = window->layer_manager())
                manager->AddDirtyRect(0, 0, window->client_width, window->client_height);
        }
        window->RedrawLocked();
    }
    return applied;
}

bool LoadSlot(EngineState& engine, int32_t n) {
    const std::optional<std::string> name = SlotFileName(engine.config(), n);
    if (!name) {
        // Called for its side effects: the modes are switched off and the window redrawn, as with
        // any other load that fails. The result is not needed.
        ReadSaveFile(engine, std::string_view());
        return false;
    }
    return ReadSaveFile(engine, *name);
}

// The results are ignored, because either file may well not exist.
void DeleteSelectionSaves(const SystemConfig& config) {
    DeleteSlot(config, 0);
    DeleteNamed(config, kSnapshotFileName);
}

namespace {

// Folds only the letters A to Z and does not depend on the locale; other bytes must match exactly.
// The size test comes first so that b[i] stays in range.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The files besides the saves that the game replaces in its save folder.
constexpr std::string_view kSystemFiles[] = {"System.dat", "System.dat.bak", "Already.dat"};

}  // namespace

// Gives the file a leftover temporary was meant to replace, or nullopt if the name does not fit or
// the target is not one of the game's own files. For ".savedata.007.tmp-aB3xY9", 24 characters
// long, the marker starts at 24 - 6 - 5 = 13 and the target is the 12 characters after the dot,
// "savedata.007".
std::optional<std::string> LeftoverTemporaryTarget(std::string_view name) {
    // "." + the file's name + ".tmp-" + six letters or digits, as a replacement names its
    // temporary file.
    constexpr std::string_view kMarker = ".tmp-";
    constexpr size_t kUnique = 6;
    // The 2 stands for the leading dot and at least one character of target name, so the shortest
    // name that passes has 13 characters.
    if (name.size() < 2 + kMarker.size() + kUnique || name[0] != '.') return std::nullopt;
    const size_t marker = name.size() - kUnique - kMarker.size();
    // Compared at its one possible place and not searched for, so a target whose own name contains
    // ".tmp-" is still split correctly.
    if (name.substr(marker, kMarker.size()) != kMarker) return std::nullopt;
    for (const char c : name.substr(name.size() - kUnique)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    }
    const std::string_view target = name.substr(1, marker - 1);
    // Save files ("savedata." and more, in any case) and the system files.
    constexpr std::string_view kSavePrefix = "savedata.";
    // Something must follow the prefix, so "savedata." alone is not accepted. Slashes are refused
    // because the target is later joined to the save folder and must stay a plain file name.
    bool ours = target.size() > kSavePrefix.size() && SameIgnoringCase(target.substr(0, kSavePrefix.size()), kSavePrefix) &&
                target.find_first_of("/\\") == std::string_view::npos;
    for (const std::string_view system_file : kSystemFiles) ours = ours || SameIgnoringCase(target, system_file);
    if (!ours) return std::nullopt;
    return std::string(target);
}

// Looks through the save folder for temporary files left by replacements and deletes those whose
// target is one of the game's files.
void RemoveLeftoverTemporaryFiles(const SystemConfig& config) {
    const std::optional<std::string> slot0 = SlotFileName(config, 0);
    if (!slot0) return;
    const std::optional<std::string> slot0_path = HostPath(*slot0, true);
    if (!slot0_path) return;
    // The folder is cut from slot 0's host path, so the search goes where the saves are written. A
    // path without a slash gives an empty folder.
    const size_t separator = slot0_path->rfind('/');
    const std::string folder = separator == std::string::npos ? std::string() : slot0_path->substr(0, separator);
    // The pattern only narrows the search. LeftoverTemporaryTarget decides, so another file that
    // happens to match is kept.
    for (const platform::FoundFile& found : platform::FindFiles(folder, ".*.tmp-*")) {
        if (found.is_directory) continue;
        const std::optional<std::string> target = LeftoverTemporaryTarget(found.name_cp932);
        if (!target) continue;
        // Only while nobody in the process replaces that file (its temporary is its own).
        const std::optional<std::string> target_path = HostPath(SaveFolder(config) + *target, true);
        if (!target_path) continue;
        // The lease is for the target, not for the temporary file. If it is refused, the temporary
        // stays where it is.
        std::optional<SlotFileLease> lease = OpenSlotFile(*target_path, SlotShare::kReplace);
        if (lease) platform::DeleteFile(found.path);
    }
}

}  // namespace mirt
