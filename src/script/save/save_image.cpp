/*
 * Turns the bytes of a save file into a SaveImage, or into nothing as soon as one check fails.
 * ParseSaveImage reads the file header, then its texts, and narrows the file to the body for
 * ParseState and to the history for ParseHistory. ParseState follows the state header's offsets to
 * the flags, strings, sounds, layers and frames. Offsets stay absolute in the file at every level,
 * while the ByteBlock passed down sets the range they may point into. Ranges are checked before
 * bytes are read, and a CopyBudget is charged along the way for much of what is copied.
 */
#include "script/save/save_image.h"

#include <algorithm>
#include <cstring>

namespace mirt {
namespace {

namespace sh = state_header;
namespace fr = frame_record;

// The first number is an offset and the second a size or a count, depending on the field. The
// record must hold 8 bytes from the field on.
std::pair<uint32_t, uint32_t> PairAt(const uint8_t* record, uint32_t field) {
    return {ReadU32(record + field), ReadU32(record + field + 4)};
}

// A text pair of a record: absent when its size is 0, else it must be a stored text.
bool OptionalText(const ByteBlock& block, std::pair<uint32_t, uint32_t> pair, std::optional<std::string>& out,
                  CopyBudget& budget) {
    // An absent text is a success that leaves out untouched, so false means only a failed check.
    if (pair.second == 0) return true;
    std::string text;
    if (!budget.Take(pair.second) || !block.Text(pair.first, pair.second, text)) return false;
    out = std::move(text);
    return true;
}

// Reads a frame's code words, tokens and data into script. The caller passes the frame's own range
// as body, so a script cannot draw on another frame's bytes. The result is that of
// ValidateCompiledScript, which runs last because it needs the filled script, locals_count
// included.
bool ParseStoredScript(const ByteBlock& body, const uint8_t* r, uint32_t locals_count, CompiledScript& script,
                       CopyBudget& budget) {
    const auto [code_at, code_count] = PairAt(r, fr::kCode);
    const auto [tokens_at, token_count] = PairAt(r, fr::kTokens);
    const auto [data_at, data_size] = PairAt(r, fr::kData);
    // The counts are widened before multiplying: 0x40000001 code words are 0x100000004 bytes,
    // which 32 bits would wrap to 4. Budget and ranges are both settled before the vectors are
    // sized from these counts.
    if (!budget.Take(uint64_t{code_count} * 4 + uint64_t{token_count} * kScriptTokenBytes + data_size)) return false;
    if (!body.Contains(code_at, uint64_t{code_count} * 4) ||
        !body.Contains(tokens_at, uint64_t{token_count} * kScriptTokenBytes) || !body.Contains(data_at, data_size))
        return false;
    script.code.resize(code_count);
    for (uint32_t i = 0; i < code_count; ++i) script.code[i] = ReadU32(body.At(code_at + uint64_t{i} * 4));
    script.tokens.resize(token_count);
    for (uint32_t i = 0; i < token_count; ++i) {
        const uint8_t* t = body.At(tokens_at + uint64_t{i} * kScriptTokenBytes);
        ScriptToken& token = script.tokens[i];
        token.type = ReadU32(t);
        token.name = ReadU32(t + 4);
        token.value = ReadU32(t + 8);
        // A command's cached table index is looked up again.
        token.extra = token.Type() == ScriptTokenType::Command ? 0 : ReadU32(t + 12);
    }
    script.data.assign(body.At(data_at), body.At(data_at) + data_size);
    script.locals_count = locals_count;
    return ValidateCompiledScript(script);
}

// Reads the frame record at the given offset and reports in next where the following one starts.
// The record is copied first, since the position and target accessors of out read from that copy.
bool ParseFrame(const ByteBlock& body, uint64_t at, const SaveReadOptions& options, FrameSaveImage& out,
                uint64_t& next, CopyBudget& budget) {
    if (!body.Contains(at, 4)) return false;
    // The record begins with its own size. A shorter one is accepted and the remaining bytes keep
    // what out held; of a longer one only the first 80 bytes are used.
    const uint32_t stored = std::min(ReadU32(body.At(at)), kFrameSaveRecordBytes);
    if (!body.Contains(at, stored)) return false;
    std::memcpy(out.record.data(), body.At(at), stored);
    const uint8_t* r = out.record.data();
    next = ReadU32(r + fr::kNext);
    // Requiring next to lie beyond this record makes the walk over the frames move forward each
    // time, so it cannot circle. The last frame may end exactly at the end of the body.
    if (next <= at || next > body.end) return false;
    // The frame's data lies between its record and the next one.
    const ByteBlock own{body.file, at, next};
    if (!OptionalText(own, PairAt(r, fr::kName), out.name, budget)) return false;

    const auto [locals_at, locals_count] = PairAt(r, fr::kLocals);
    if (!own.Contains(locals_at, uint64_t{locals_count} * kLocalSaveRecordBytes) ||
        !budget.Take(uint64_t{locals_count} * kLocalSaveRecordBytes))
        return false;
    out.locals_count = locals_count;
    // Sized only after the range and budget checks. An entry whose kind is neither number nor text
    // keeps the default value.
    out.locals.resize(locals_count);
    for (uint32_t i = 0; i < locals_count; ++i) {
        const uint8_t* l = own.At(locals_at + uint64_t{i} * kLocalSaveRecordBytes);
        const int32_t kind = ReadI32(l);
        if (kind == static_cast<int32_t>(ScriptValueKind::Number)) {
            out.locals[i] = ScriptValue::MakeNumber(ReadI32(l + 4));
        } else if (kind == static_cast<int32_t>(ScriptValueKind::Text)) {
            std::string text;
            // The second word is the text's offset and the third its size. Unlike OptionalText, a
            // size of 0 is not taken as absent but goes through the same checks.
            if (!budget.Take(ReadU32(l + 8)) || !own.Text(ReadU32(l + 4), ReadU32(l + 8), text)) return false;
            out.locals[i] = ScriptValue::MakeText(text);
        }
    }

    const bool stored_script = !options.without_script && ReadU32(r + fr::kCode + 4) != 0 &&
                               ReadU32(r + fr::kTokens + 4) != 0 && ReadU32(r + fr::kData + 4) != 0;
    // A frame without a stored script still counts as read. Its positions are not checked here, as
    // there is no code to check them against.
    if (!stored_script) return true;
    CompiledScript script;
    if (!ParseStoredScript(own, r, locals_count, script, budget)) return false;
    const int64_t code_count = static_cast<int64_t>(script.code.size());
    const int64_t token_count = static_cast<int64_t>(script.tokens.size());
    // A position may equal the code count, one past the last word: with 10 words, 10 passes and 11
    // fails. A target token must be an existing one, so there the count itself fails.
    if (out.position() < 0 || out.position() > code_count || out.next_position() < 0 ||
        out.next_position() > code_count)
        return false;
    if (out.has_target() != 0 && (out.target_token() < 0 || out.target_token() >= token_count)) return false;
    out.script = std::move(script);
    return true;
}

// The index is an array of 8-byte entries, offset then size, and an entry's place in it is the
// string's number. Only the strings that are set are kept, each with its number, in rising order.
bool ParseStrings(const ByteBlock& body, std::pair<uint32_t, uint32_t> index, StateSaveImage& out,
                  CopyBudget& budget) {
    if (index.second == 0) return true;
    if (!body.Contains(index.first, index.second)) return false;
    // The size is in bytes, and a remainder is ignored: 20 bytes give 2 entries.
    const uint32_t count = std::min<uint32_t>(index.second / 8, 65536);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = body.At(index.first + uint64_t{i} * 8);
        const int32_t offset = ReadI32(p);
        const int32_t size = ReadI32(p + 4);
        // Read as signed, so an offset or size of 2147483648 or more also counts as not set.
        if (offset <= 0 || size <= 0) continue;
        std::string text;
        if (!budget.Take(static_cast<uint32_t>(size)) ||
            !body.Text(static_cast<uint32_t>(offset), static_cast<uint32_t>(size), text))
            return false;
        out.strings.emplace_back(static_cast<int32_t>(i), std::move(text));
    }
    return true;
}

// Fills out from the body in one pass. On failure out may be partly filled, so the caller must
// drop it, as ParseSaveImage does.
bool ParseState(const ByteBlock& body, const SaveReadOptions& options, StateSaveImage& out) {
    if (!body.Contains(body.begin, 4)) return false;
    out.stored_bytes = std::min(ReadU32(body.At(body.begin)), kSaveStateHeaderBytes);
    if (!body.Contains(body.begin, out.stored_bytes)) return false;
    // A pair cut by the end of a short header is cleared below as well: with 320 stored bytes the
    // pair at 316 needs 324 and is zeroed, while the one at 292 stays. A zero size or count then
    // reads as nothing stored in the code that follows.
    std::memcpy(out.header.data(), body.At(body.begin), out.stored_bytes);
    // Offset pairs that the stored header does not hold are absent.
    for (const uint32_t pair : sh::kPairs)
        if (pair + 8 > out.stored_bytes) std::memset(out.header.data() + pair, 0, 8);
    const uint8_t* h = out.header.data();
    // Every block the body points at is copied at most once in a file that is not forged.
    CopyBudget budget(body.end - body.begin);

    const auto flags = PairAt(h, sh::kFlags);
    if (flags.second != 0) {
        if (!body.Contains(flags.first, flags.second)) return false;
        // The whole stored block must lie in the body, but at most one full table is taken. A
        // smaller block is accepted, so flag_bytes can be shorter than the table.
        const uint32_t taken = std::min(flags.second, kFlagTableBytes);
        out.flag_bytes.assign(body.At(flags.first), body.At(flags.first) + taken);
    }
    if (!ParseStrings(body, PairAt(h, sh::kStringIndex), out, budget)) return false;

    const auto [sounds_at, sound_count] = PairAt(h, sh::kSounds);
    // Sounds, layers and frames are chains: the header gives the first offset and the count, and
    // each record read tells where the next begins.
    uint64_t at = sounds_at;
    for (uint32_t i = 0; i < sound_count; ++i) {
        SoundSaveImage sound;
        uint64_t next = 0;
        // The added byte stands for the name's terminating zero.
        if (!ParseSoundSaveRecord(body, at, sound, next) || !budget.Take(sound.name.size() + 1)) return false;
        out.sounds.push_back(std::move(sound));
        at = next;
    }
    const auto [layers_at, layer_count] = PairAt(h, sh::kLayers);
    at = layers_at;
    for (uint32_t i = 0; i < layer_count; ++i) {
        // The layer is parsed in place, so a failed one stays in the list until the image is
        // dropped.
        LayerSaveImage& layer = out.layers.emplace_back();
        if (!ParseLayerSaveRecord(body, at, layer)) return false;
        at = layer.end_offset;
    }
    const auto [frames_at, frame_count] = PairAt(h, sh::kFrames);
    at = frames_at;
    for (uint32_t i = 0; i < frame_count; ++i) {
        FrameSaveImage frame;
        uint64_t next = 0;
        if (!ParseFrame(body, at, options, frame, next, budget)) return false;
        out.frames.push_back(std::move(frame));
        at = next;
    }
    return OptionalText(body, PairAt(h, sh::kParticleName), out.particle_name, budget) &&
           OptionalText(body, PairAt(h, sh::kPendingVoiceNames), out.pending_voice_names, budget) &&
           OptionalText(body, PairAt(h, sh::kNormalCursor), out.normal_cursor, budget) &&
           OptionalText(body, PairAt(h, sh::kSelectCursor), out.select_cursor, budget);
}

// The block stores no page count; pages are read until its end is reached exactly. Two 28-byte
// records and 10 bytes of names make a page of 4 + 56 + 4 + 10 = 74 bytes. An empty block gives no
// pages, and leftover bytes too few for a count fail the parse.
bool ParseHistory(const ByteBlock& block, std::vector<HistoryPageImage>& out) {
    uint64_t at = block.begin;
    while (at < block.end) {
        if (!block.Contains(at, 4)) return false;
        // Held in 64 bits so that the products below cannot wrap. The range check comes before the
        // records are sized from it.
        const uint64_t count = ReadU32(block.At(at));
        at += 4;
        if (!block.Contains(at, count * kHistoryCharRecordBytes)) return false;
        HistoryPageImage page;
        page.records.resize(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i)
            page.records[static_cast<size_t>(i)].Read(block.At(at + i * kHistoryCharRecordBytes), kHistoryCharRecordBytes);
        at += count * kHistoryCharRecordBytes;
        if (!block.Contains(at, 4)) return false;
        const int32_t names_size = ReadI32(block.At(at));
        at += 4;
        // A size of 0 or less means no names, and the next page follows directly.
        if (names_size >= 1) {
            std::string names;
            if (!block.Text(at, static_cast<uint32_t>(names_size), names)) return false;
            page.voice_names = std::move(names);
            at += static_cast<uint32_t>(names_size);
        }
        out.push_back(std::move(page));
    }
    return true;
}

}  // namespace

// These accessors decode the raw record on each call, so they are meaningful once ParseFrame has
// copied it.
int32_t FrameSaveImage::position() const { return ReadI32(record.data() + fr::kPosition); }
int32_t FrameSaveImage::next_position() const { return ReadI32(record.data() + fr::kNextPosition); }
int32_t FrameSaveImage::target_token() const { return ReadI32(record.data() + fr::kTargetToken); }
// This field is a single byte; the bytes after it are not part of the value.
uint8_t FrameSaveImage::has_target() const { return record[fr::kHasTarget]; }
int32_t FrameSaveImage::skip_mode() const { return ReadI32(record.data() + fr::kSkipMode); }
// Any non-zero 32-bit value becomes 1, also one whose low byte is 0, such as 256.
uint8_t FrameSaveImage::sub_menu_enabled() const { return ReadU32(record.data() + fr::kSubMenuEnabled) != 0 ? 1 : 0; }
uint8_t FrameSaveImage::select_id_set() const { return ReadU32(record.data() + fr::kSelectIdSet) != 0 ? 1 : 0; }
int32_t FrameSaveImage::select_id() const { return ReadI32(record.data() + fr::kSelectId); }

std::pair<uint32_t, uint32_t> HeaderPair(const std::array<uint8_t, kSaveFileHeaderBytes>& header, uint32_t field) {
    return PairAt(header.data(), field);
}

// Returns the header padded with zeros to its full 72 bytes. A file of exactly 72 bytes is
// refused, as nothing follows its header.
std::optional<std::array<uint8_t, kSaveFileHeaderBytes>> ReadSaveFileHeader(const std::vector<uint8_t>& file) {
    if (file.size() <= kSaveFileHeaderBytes) return std::nullopt;
    std::array<uint8_t, kSaveFileHeaderBytes> header{};
    // A shorter header leaves later pairs zero: with 64 stored bytes the title pair is 0, 0 and
    // the title reads as empty.
    const uint32_t stored = std::min(ReadU32(file.data() + save_header::kSize), kSaveFileHeaderBytes);
    std::memcpy(header.data(), file.data(), stored);
    return header;
}

std::optional<SaveImage> ParseSaveImage(const std::vector<uint8_t>& file, const SaveReadOptions& options) {
    const std::optional<std::array<uint8_t, kSaveFileHeaderBytes>> header = ReadSaveFileHeader(file);
    if (!header) return std::nullopt;
    SaveImage image;
    image.header = *header;
    const ByteBlock whole{file.data(), 0, file.size()};
    // This budget covers the file-level texts; ParseState keeps its own, sized from the body.
    CopyBudget budget(file.size());
    if (!OptionalText(whole, HeaderPair(image.header, save_header::kComment), image.comment, budget)) return std::nullopt;
    const auto index = HeaderPair(image.header, save_header::kIndex);
    // The index text also counts as absent when its offset is 0, whatever its size says.
    if (index.first != 0 && !OptionalText(whole, index, image.index_text, budget)) return std::nullopt;
    std::optional<std::string> title;
    if (!OptionalText(whole, HeaderPair(image.header, save_header::kTitle), title, budget)) return std::nullopt;
    image.title = title.value_or(std::string());
    const auto thumbnail = HeaderPair(image.header, save_header::kThumbnail);
    // Only the thumbnail's range is checked; its bytes are not copied, and the header pair in the
    // image still tells where they are.
    if (!whole.Contains(thumbnail.first, thumbnail.second)) return std::nullopt;

    const auto body = HeaderPair(image.header, save_header::kBody);
    if (!whole.Contains(body.first, body.second)) return std::nullopt;
    if (!ParseState(whole.Sub(body.first, body.second), options, image.state)) return std::nullopt;

    const auto history = HeaderPair(image.header, save_header::kHistory);
    if (!whole.Contains(history.first, history.second)) return std::nullopt;
    // The history's range must hold even when the caller did not ask for the pages; only the
    // parsing is skipped.
    if (options.history && !ParseHistory(whole.Sub(history.first, history.second), image.history)) return std::nullopt;

    const auto copy = HeaderPair(image.header, save_header::kSlot0Copy);
    if (!whole.Contains(copy.first, copy.second)) return std::nullopt;
    // The copy is taken over as raw bytes. The range check just before keeps both iterators inside
    // the file.
    if (copy.first != 0 && copy.second != 0) image.slot0_copy.assign(file.begin() + copy.first,
                                                                      file.begin() + copy.first + copy.second);
    return image;
}

}  // namespace mirt
