/*
 * Loads and saves System.dat: the global flags and strings, the font slots, the hero's name and
 * the player's settings. The file is a fixed header of 32-bit fields, some of which give the
 * offset and size of blocks that follow. Read picks the main file or its backup, and Apply copies
 * into the configuration and font store whatever lies inside the buffer. Serialize builds the same
 * layout from those two, and Write puts it on disk with a backup held during the replacement. Read
 * has to run before Write, which otherwise does nothing.
 */
#include "shell/system_data.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "platform/clock.h"
#include "platform/files.h"
#include "shell/byte_io.h"
#include "shell/directories.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

constexpr uint32_t kGlobalFlagBlockSize = kGlobalFlagCount * 4;
// Each string has a pair of 32-bit numbers, offset and size, so the table takes 10000 * 8 = 80000
// bytes however many strings are set.
constexpr uint32_t kGlobalStringTableSize = kGlobalStringCount * 8;
// The leading 4 bytes hold the record size, which lets Apply step over records longer than the
// part it knows.
constexpr uint32_t kFontBlockSize = 4 + kFontSlotCount * kFontRecordSize;

// Header offsets.
enum : size_t {
    // These positions are the file format, so existing ones must not move. A field added at the
    // end reads as 0 from files with a shorter header, and kSystemDataHeaderSize must grow to
    // cover it.
    kHeaderSizeAt = 16,
    kFlagOffsetAt = 24,
    kFlagSizeAt = 28,
    kFontOffsetAt = 32,
    kFontSizeAt = 36,
    kFullScreenAt = 40,
    kTextSpeedAt = 44,
    kTransitionModeAt = 48,
    kStoredValue1At = 52,
    kStoredValue2At = 56,
    kSelectFlag1At = 60,
    kSelectFlag2At = 64,
    kHeroOffsetAt = 68,
    kHeroSizeAt = 72,
    kKeepVoicesAt = 76,
    kStringTableOffsetAt = 80,
    kStringTableSizeAt = 84,
    kPlayTimeAt = 88,
    kDrawModeAt = 92,
    kKeepResolutionAt = 96,
    kWaitVblankAt = 100,
};

uint8_t Flag(uint32_t v) { return v != 0 ? 1 : 0; }

// Whether the bytes hold at least the header fields up to the font block and the whole
// header that they say they have.
bool HoldsItsHeader(const std::vector<uint8_t>& bytes) {
    // The 32 bytes required first also cover the header size at 16. A 60-byte file that claims a
    // 104-byte header is refused.
    return bytes.size() >= kFontOffsetAt && ReadU32(bytes, kHeaderSizeAt) <= bytes.size();
}

std::optional<std::vector<uint8_t>> LoadIfPresent(const std::string& name_cp932) {
    if (!FileExists(name_cp932)) return std::nullopt;
    const auto path = GameNameToHostPath(name_cp932, false);
    if (!path) return std::nullopt;
    return platform::ReadWholeFile(*path);
}

}  // namespace

SystemData::SystemData(SystemConfig& config, FontSlotStore& fonts, platform::UiPrompts& prompts)
    : config_(config), fonts_(fonts), prompts_(prompts) {
    // Write passes on whatever writer_ holds at that time, so replacing this member redirects the
    // saving of the main file.
    writer_ = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        return platform::ReplaceFileAtomically(path, bytes);
    };
}

std::string SystemData::FileName() const { return SystemFileName(config_, "System.dat"); }

// Returns true only after Apply has run. On false the global flags are zero and the other settings
// keep what they had before the call.
bool SystemData::Read() {
    // Set ahead of every return, so that a first run, which finds no file, may still create one
    // through Write.
    read_ran_ = true;
    const std::string name = FileName();
    if (!FileExists(name)) {
        config_.global_flag.fill(0);
        return false;
    }
    std::optional<std::vector<uint8_t>> bytes =
        ReadSystemFile(name, config_.file_write_false_continue != 0, prompts_, retry_);
    if (!bytes) {
        config_.global_flag.fill(0);
        return false;
    }
    if (!IsComplete(*bytes)) {
        // A damaged or cut file: the copy of the previous file is used when it is whole.
        auto backup = LoadIfPresent(name + ".bak");
        // The backup is taken only when it is whole itself. Otherwise the damaged main file goes
        // on, and Apply saves what it can from it.
        if (backup && IsComplete(*backup)) bytes = std::move(backup);
    }
    if (!HoldsItsHeader(*bytes)) {
        // Too short to hold its own header: read as missing, so the defaults stay.
        config_.global_flag.fill(0);
        return false;
    }
    Apply(*bytes);
    return true;
}

// Tests that the header and the four blocks it names lie inside the file. A string table at 100000
// with 80000 bytes needs 180000, so a file cut at 150000 fails. The string offsets inside the
// table and the font record size are not looked at here; Apply checks them as it reads.
bool SystemData::IsComplete(const std::vector<uint8_t>& bytes) {
    const uint64_t total = bytes.size();
    const uint32_t header_size = ReadU32(bytes, kHeaderSizeAt);
    if (header_size < kFlagSizeAt + 4 || header_size > total) return false;
    std::vector<uint8_t> header(kSystemDataHeaderSize, 0);
    // Block fields beyond a short stored header stay 0, so a 32-byte header is judged by its flag
    // block, with the other three blocks taken as offset 0 and size 0.
    std::copy_n(bytes.begin(), std::min<uint32_t>(header_size, kSystemDataHeaderSize), header.begin());
    const auto block_inside = [&](size_t offset_at, size_t size_at) {
        return RangeInside(ReadU32(header, offset_at), ReadU32(header, size_at), total);
    };
    return block_inside(kFlagOffsetAt, kFlagSizeAt) && block_inside(kFontOffsetAt, kFontSizeAt) &&
           block_inside(kHeroOffsetAt, kHeroSizeAt) && block_inside(kStringTableOffsetAt, kStringTableSizeAt);
}

// Each block is bounded on its own, because a file that failed IsComplete can still arrive here.
// Strings, fonts and the hero's name keep their present values when their block is absent, while
// flags and plain header fields are always overwritten.
void SystemData::Apply(const std::vector<uint8_t>& bytes) {
    const uint64_t total = bytes.size();
    // The header: a shorter stored header reads as zeros beyond its end.
    std::vector<uint8_t> h(kSystemDataHeaderSize, 0);
    const uint32_t stored_header = ReadU32(bytes, kHeaderSizeAt);
    const size_t header_bytes = std::min<uint64_t>({stored_header, kSystemDataHeaderSize, total});
    std::copy_n(bytes.begin(), header_bytes, h.begin());

    config_.global_flag.fill(0);
    {
        const uint32_t offset = ReadU32(h, kFlagOffsetAt);
        const uint64_t size = std::min<uint64_t>(ReadU32(h, kFlagSizeAt), kGlobalFlagBlockSize);
        if (offset <= total) {
            // Only whole flags present in the file are read. A 40000-byte block at offset 104 in a
            // file of 20104 bytes leaves 20000 bytes, so flags 0 to 4999 are loaded and the rest
            // stay 0.
            const uint64_t available = std::min<uint64_t>(size, total - offset);
            for (size_t i = 0; i < available / 4; ++i) config_.global_flag[i] = ReadI32(bytes, offset + i * 4);
        }
    }

    const uint32_t table_offset = ReadU32(h, kStringTableOffsetAt);
    const uint32_t table_size = ReadU32(h, kStringTableSizeAt);
    if (table_offset > 0 && table_size > 0) {
        for (auto& s : config_.global_string) s.reset();
        const size_t count = std::min<size_t>(table_size / 8, kGlobalStringCount);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(table_offset) + i * 8;
            // The pairs lie in rising order, so once one falls outside the file the later ones do
            // too.
            if (!RangeInside(at, 8, total)) break;
            const uint32_t offset = ReadU32(bytes, at);
            const uint32_t size = ReadU32(bytes, at + 4);
            // A pair of zeros means unset and leaves the string without a value. A bad range skips
            // that string alone.
            if (offset > 0 && size > 0 && RangeInside(offset, size, total))
                config_.global_string[i] = TextAt(bytes, offset, size);
        }
    }

    const uint32_t font_offset = ReadU32(h, kFontOffsetAt);
    const uint32_t font_size = ReadU32(h, kFontSizeAt);
    // The block size alone tells the old layout apart: 60-byte fonts in a row with no leading
    // record size, slot 3 starting at 180. The current block size must therefore never equal
    // kLegacyFontBlockSize.
    if (font_size == kLegacyFontBlockSize) {
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            StoredLogFont log_font;
            if (!log_font.ReadFrom(bytes, static_cast<size_t>(font_offset) + slot * kStoredLogFontSize)) break;
            // Height 0 marks an empty record, and the slot keeps the font it already has.
            if (log_font.height != 0) fonts_.SetLogFont(slot, log_font);
        }
    } else if (font_size > 0 && RangeInside(font_offset, 4, total)) {
        const uint32_t record_size = ReadU32(bytes, font_offset);
        const uint64_t block_end = std::min<uint64_t>(static_cast<uint64_t>(font_offset) + font_size, total);
        uint64_t at = static_cast<uint64_t>(font_offset) + 4;
        // The record must reach past the line height at 64, hence at least 68 bytes. Stepping by
        // the stored size skips extra bytes: with records of 80, slot 2 starts 4 + 160 bytes into
        // the block.
        for (int slot = 0; slot < kFontSlotCount && record_size >= kStoredLogFontSize + 8; ++slot) {
            if (at + record_size > block_end) break;
            StoredFontSlot value;
            value.log_font.ReadFrom(bytes, static_cast<size_t>(at));
            value.advance = ReadI32(bytes, static_cast<size_t>(at) + kStoredLogFontSize);
            value.line_height = ReadI32(bytes, static_cast<size_t>(at) + kStoredLogFontSize + 4);
            if (value.log_font.height != 0) fonts_.SetSlot(slot, value);
            at += record_size;
        }
    }

    // These fields are taken without a presence test, so one that lies beyond a short stored
    // header becomes 0 instead of keeping its default.
    config_.start_in_full_screen = Flag(ReadU32(h, kFullScreenAt));
    config_.transition_mode = ReadI32(h, kTransitionModeAt);
    config_.text_speed = ReadI32(h, kTextSpeedAt);
    config_.stored_value1 = ReadI32(h, kStoredValue1At);
    config_.stored_value2 = ReadI32(h, kStoredValue2At);
    config_.select_flag1 = Flag(ReadU32(h, kSelectFlag1At));
    config_.select_flag2 = Flag(ReadU32(h, kSelectFlag2At));
    const uint32_t hero_offset = ReadU32(h, kHeroOffsetAt);
    const uint32_t hero_size = ReadU32(h, kHeroSizeAt);
    if (hero_size > 0 && RangeInside(hero_offset, hero_size, total))
        config_.hero_name = TextAt(bytes, hero_offset, hero_size);
    config_.keep_voices_on_click = Flag(ReadU32(h, kKeepVoicesAt));
    // play_time_start is not touched, so the time since Reset is still added to this total at the
    // next save.
    config_.play_time_total = ReadU32(h, kPlayTimeAt);
    config_.draw_mode = ReadI32(h, kDrawModeAt);
    config_.keep_resolution = Flag(ReadU32(h, kKeepResolutionAt));
    config_.wait_vertical_blank = Flag(ReadU32(h, kWaitVblankAt));
}

// The header is reserved as zeros and filled in as each block's position becomes known. Blocks may
// change order freely, since readers find them by offset.
std::vector<uint8_t> SystemData::Serialize() const {
    ByteWriter out;
    out.Zeros(kSystemDataHeaderSize);
    out.PutU32(kHeaderSizeAt, kSystemDataHeaderSize);

    out.PutU32(kFlagOffsetAt, static_cast<uint32_t>(out.Position()));
    out.PutU32(kFlagSizeAt, kGlobalFlagBlockSize);
    // The script thread may still be setting flags (a shutdown whose bounded stop timed
    // out): they are read as it stores them, as relaxed atomics.
    for (int32_t& v : config_.global_flag) out.I32(std::atomic_ref<int32_t>(v).load(std::memory_order_relaxed));

    // The texts are written before the table, so their positions are gathered here first.
    std::vector<std::pair<uint32_t, uint32_t>> table(kGlobalStringCount, {0, 0});
    for (size_t i = 0; i < config_.global_string.size(); ++i) {
        const auto& text = config_.global_string[i];
        if (!text) continue;
        // The size counts two bytes beyond the text. A string set to empty thus has size 2 and
        // stays distinct from an unset one, whose size is 0.
        table[i] = {static_cast<uint32_t>(out.Position()), static_cast<uint32_t>(text->size() + 2)};
        out.Text(*text, 1);
    }
    out.PutU32(kStringTableOffsetAt, static_cast<uint32_t>(out.Position()));
    out.PutU32(kStringTableSizeAt, kGlobalStringTableSize);
    for (const auto& [offset, size] : table) {
        out.U32(offset);
        out.U32(size);
    }

    out.PutU32(kFontOffsetAt, static_cast<uint32_t>(out.Position()));
    out.PutU32(kFontSizeAt, kFontBlockSize);
    out.U32(kFontRecordSize);
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        const StoredFontSlot value = fonts_.GetSlot(slot);
        // An all-zero record has height 0, which Apply skips, and it keeps the later slots at
        // their places.
        if (value.log_font.height == 0) {
            out.Zeros(kFontRecordSize);
            continue;
        }
        value.log_font.WriteTo(out);
        out.I32(value.advance);
        out.I32(value.line_height);
        // Pads the 68 bytes written to the full record, so kFontRecordSize must not be below 68.
        out.Zeros(kFontRecordSize - kStoredLogFontSize - 8);
    }

    out.PutU32(kHeroOffsetAt, static_cast<uint32_t>(out.Position()));
    out.PutU32(kHeroSizeAt, static_cast<uint32_t>(config_.hero_name.size() + 1));
    out.Text(config_.hero_name);

    // Unsigned subtraction survives one wrap of the tick counter: from 0xFFFFFF00 to 0x100 gives
    // 0x200, or 512 ms.
    const uint32_t played_ms = platform::TickCount() - config_.play_time_start;
    out.PutU32(kFullScreenAt, config_.start_in_full_screen != 0);
    out.PutU32(kTextSpeedAt, static_cast<uint32_t>(config_.text_speed.load()));
    out.PutU32(kTransitionModeAt, static_cast<uint32_t>(config_.transition_mode.load()));
    out.PutU32(kStoredValue1At, static_cast<uint32_t>(config_.stored_value1));
    out.PutU32(kStoredValue2At, static_cast<uint32_t>(config_.stored_value2));
    out.PutU32(kSelectFlag1At, config_.select_flag1 != 0);
    out.PutU32(kSelectFlag2At, config_.select_flag2 != 0);
    out.PutU32(kKeepVoicesAt, config_.keep_voices_on_click != 0);
    // The sum goes to the file only, so saving twice does not count the same time twice. A total
    // of 100 s and 90500 ms played store 190.
    out.PutU32(kPlayTimeAt, config_.play_time_total + played_ms / 1000);
    out.PutU32(kDrawModeAt, static_cast<uint32_t>(config_.draw_mode));
    out.PutU32(kKeepResolutionAt, config_.keep_resolution != 0);
    out.PutU32(kWaitVblankAt, config_.wait_vertical_blank != 0);
    return std::move(out.Buffer());
}

bool SystemData::Write() {
    // Without a prior Read the configuration may hold mere defaults, which would replace the
    // player's stored data; skipping counts as success.
    if (!read_ran_) return true;
    const std::string name = FileName();
    const std::vector<uint8_t> bytes = Serialize();
    const auto main_path = GameNameToHostPath(name, true);
    const auto backup_path = GameNameToHostPath(name + ".bak", true);
    const bool had_file = main_path && platform::FileExists(*main_path);
    // The copy is made before the main file is touched, so Read has something to fall back on if
    // the replacement is cut short.
    if (had_file && backup_path) platform::CopyFile(*main_path, *backup_path, false);
    if (!WriteSystemFile(name, bytes, writer_, config_.file_write_false_continue != 0, prompts_, retry_)) return false;
    // Reached only after a successful write; a failed one returns earlier and leaves the backup in
    // place.
    if (had_file && backup_path) platform::DeleteFile(*backup_path);
    return true;
}

}  // namespace mirt
