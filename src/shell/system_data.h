#pragma once
// System.dat: what outlives a run: GlobalFlag, GlobalString, the hero name, the ten font
// slots, the player's settings and the play time. Little-endian, field by field:
//   header (104 bytes): 0-15 zero, 16 header size (104), 20 zero, 24/28 GlobalFlag offset
//   and size (104, 40000), 32/36 font block offset and size (764), 40 start in full
//   screen, 44 TextSpeed, 48 TransitionMode, 52/56 the two stored values, 60/64 the
//   selection flags, 68/72 hero name offset and size (with its zero), 76 the keep-voices
//   byte, 80/84 GlobalString table offset and size (80000), 88 play time in seconds,
//   92 draw mode, 96 keep resolution, 100 wait for the vertical blank;
//   body: GlobalFlag (10000 i32), the set GlobalString texts (text, zero, zero), the
//   table (10000 x {offset, size}, {0, 0} when unset), the font block (u32 record size
//   76, ten records: 60-byte logical font, advance, line height, 8 zero bytes; all zero
//   for a slot of height 0), the hero name with its zero.
// The file is replaced atomically; a copy of the previous one is kept as "System.dat.bak"
// while the write runs (and stays when it fails). A damaged or short file falls back to
// the copy; what lies outside the loaded bytes is never read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "shell/stored_font.h"
#include "shell/system_file_access.h"

namespace mirt {

struct SystemConfig;

inline constexpr uint32_t kSystemDataHeaderSize = 104;
inline constexpr uint32_t kFontRecordSize = 76;
inline constexpr uint32_t kLegacyFontBlockSize = 600;

class SystemData {
public:
    using FileWriter = SystemFileWriter;

    SystemData(SystemConfig& config, FontSlotStore& fonts, platform::UiPrompts& prompts);

    // Loads System.dat into the configuration and the font slots; true when a file was
    // read. A missing file zeroes GlobalFlag and keeps every other default.
    bool Read();
    // Writes System.dat; true when written, or when nothing was written because no Read
    // has run yet (so defaults never overwrite a file not yet read).
    bool Write();

    // The bytes Write would store now.
    std::vector<uint8_t> Serialize() const;
    // Applies the bytes of a System.dat (offsets and sizes checked against them).
    void Apply(const std::vector<uint8_t>& bytes);
    // True when every block the header names lies inside the bytes.
    static bool IsComplete(const std::vector<uint8_t>& bytes);

    bool ReadRan() const { return read_ran_; }
    // The CP932 name of the file ("System.dat", in the save folder when one is set).
    std::string FileName() const;

    // For tests: the writer (atomic replace by default) and the retry pacing.
    void SetFileWriter(FileWriter writer) { writer_ = std::move(writer); }
    void SetRetry(SystemFileRetry retry) { retry_ = retry; }

private:
    SystemConfig& config_;
    FontSlotStore& fonts_;
    platform::UiPrompts& prompts_;
    FileWriter writer_;
    SystemFileRetry retry_;
    bool read_ran_ = false;
};

}  // namespace mirt
