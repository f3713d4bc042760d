#pragma once
// The font description kept in System.dat: the 60-byte logical-font record (height,
// width, escapement, orientation, weight as i32; italic, underline, strike-out, character
// set, output precision, clip precision, quality, pitch and family as bytes; a 32-byte
// zero-terminated face name) and a slot's advance and line height.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shell/byte_io.h"

namespace mirt {

inline constexpr size_t kStoredLogFontSize = 60;
inline constexpr int kFontSlotCount = 10;

struct StoredLogFont {
    int32_t height = 24;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t char_set = 128;  // Shift-JIS
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    std::array<char, 32> face_name{};

    bool operator==(const StoredLogFont&) const = default;

    // Reads the 60 bytes at offset; false (and nothing changed) when they do not lie in the buffer.
    bool ReadFrom(const std::vector<uint8_t>& bytes, size_t offset) {
        if (!RangeInside(offset, kStoredLogFontSize, bytes.size())) return false;
        height = ReadI32(bytes, offset);
        width = ReadI32(bytes, offset + 4);
        escapement = ReadI32(bytes, offset + 8);
        orientation = ReadI32(bytes, offset + 12);
        weight = ReadI32(bytes, offset + 16);
        const uint8_t* b = bytes.data() + offset + 20;
        italic = b[0];
        underline = b[1];
        strike_out = b[2];
        char_set = b[3];
        out_precision = b[4];
        clip_precision = b[5];
        quality = b[6];
        pitch_and_family = b[7];
        std::memcpy(face_name.data(), b + 8, face_name.size());
        face_name.back() = '\0';
        return true;
    }
    void WriteTo(ByteWriter& out) const {
        out.I32(height);
        out.I32(width);
        out.I32(escapement);
        out.I32(orientation);
        out.I32(weight);
        const uint8_t b[8] = {italic, underline, strike_out, char_set, out_precision, clip_precision, quality,
                              pitch_and_family};
        out.Bytes(b, sizeof b);
        out.Bytes(face_name.data(), face_name.size());
    }
};

struct StoredFontSlot {
    StoredLogFont log_font;
    int32_t advance = 24;
    int32_t line_height = 24;
    bool operator==(const StoredFontSlot&) const = default;
};

// The ten font slots as System.dat sees them. The font table implements it; a plain
// table serves tests and a run without one.
class FontSlotStore {
public:
    virtual ~FontSlotStore() = default;
    virtual StoredFontSlot GetSlot(int slot) const = 0;
    // Replaces the slot's logical font only (the legacy block keeps advances and heights).
    virtual void SetLogFont(int slot, const StoredLogFont& log_font) = 0;
    virtual void SetSlot(int slot, const StoredFontSlot& value) = 0;
};

class StoredFontTable : public FontSlotStore {
public:
    StoredFontSlot GetSlot(int slot) const override { return slots[static_cast<size_t>(slot)]; }
    void SetLogFont(int slot, const StoredLogFont& log_font) override {
        slots[static_cast<size_t>(slot)].log_font = log_font;
    }
    void SetSlot(int slot, const StoredFontSlot& value) override { slots[static_cast<size_t>(slot)] = value; }

    std::array<StoredFontSlot, kFontSlotCount> slots{};
};

}  // namespace mirt
