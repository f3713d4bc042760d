// The save file format byte for byte: a small engine state against a file built here by
// hand from the format's tables, read back; and damaged copies of it (cut at every byte,
// a bit flipped in every field), which load in full or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/particles.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"
#include "save_fixture.h"
#include "script/save/save_image.h"
#include "script/save/save_restore.h"
#include "script/save/save_writer.h"
#include "script/save/sound_save_record.h"
#include "script_builder.h"
#include "shell/byte_io.h"

namespace mirt::test {
namespace {

// An engine without a game window: no thumbnail, no title.
struct SmallEngine {
    // Members are built in declaration order: the engine needs config, and the text output needs
    // the engine and the fonts. The manager is built last, so its address is handed over here in
    // the body.
    SmallEngine() : engine(config), out(engine, fonts) {
        engine.layer_manager = &manager;
        config.save_enabled = 1;
        config.load_enabled = 1;
    }
    // The manager is the last member and so the first to be destroyed, before the engine. Frames
    // are popped and the pointer cleared while it is still alive.
    ~SmallEngine() {
        engine.PopAllFrames();
        engine.layer_manager = nullptr;
    }
    SystemConfig config;
    EngineState engine;
    FontTable fonts;
    TextOutput out;
    GraphicLayerManager manager;
};

// One statement, "KeyWait" without arguments. The first code word is token 0, whose name starts at
// offset 0 of the data; the second is the argument count, 0. The data takes 8 bytes, because
// sizeof counts the closing zero.
CompiledScript KeyWaitScript() {
    CompiledScript s;
    s.code = {0, 0};
    s.tokens = {ScriptToken{0, 0, 0, 0}, ScriptToken{4, 0, 0, 0}};  // KeyWait and a literal
    const char name[] = "KeyWait";
    s.data.assign(name, name + sizeof name);
    s.locals_count = 2;
    return s;
}

// HandBuiltFile spells out the bytes of exactly this state, so a value changed here must be
// changed there too.
void BuildSmallState(SmallEngine& s) {
    s.engine.flags[2] = 0x01020304;
    s.engine.strings[1] = "ab";
    // An empty text next to strings[2], which is never set: the file has to keep the two apart.
    s.engine.strings[3] = "";
    s.engine.index_text = "ix";
    s.config.current_normal_cursor_name = "n.cur";
    GraphicLayer* layer = s.manager.CreateLayer(5);
    layer->visible = true;
    layer->x = 3;
    layer->y = 4;
    auto* sprite = new Sprite();
    sprite->kind = kSpriteOwnedImage;
    sprite->x = 1;
    layer->AddSprite(sprite);
    s.engine.current_text_layer = layer;
    s.engine.current_text_layer_number = 5;
    ScriptFrame* frame = s.engine.PushFrame();
    frame->name = "s.mts";
    frame->script = KeyWaitScript();
    frame->locals = {ScriptValue::MakeNumber(9), ScriptValue::MakeText("t")};
    frame->next_position = 2;
    frame->skip_mode = 1;
    s.out.history.Push({HistoryCharRecord{5, 3, 1, 2, {'A', 0}, 0, 0x112233}}, std::string("v"));
}

// The file of that state, from the tables.
std::vector<uint8_t> HandBuiltFile() {
    // Works in two passes. The first appends the blocks in file order, with zeros where the
    // records go, and notes where each block starts. The second fills the records in, now that the
    // offsets they must hold are known.
    ByteWriter f;
    auto at = [&] { return static_cast<uint32_t>(f.Position()); };
    f.Zeros(72);
    const uint32_t comment = at();
    f.Text("hi");
    const uint32_t index = at();
    f.Text("ix");
    const uint32_t title = at();
    f.Text("");
    // Without a window there is no picture, so nothing is written between these two positions and
    // the thumbnail's offset equals the body's, with length 0.
    const uint32_t thumbnail = at();
    const uint32_t body = at();
    f.Zeros(332);
    const uint32_t flags = at();
    // 65536 flags of 4 bytes make the 262144 bytes given in the state record.
    for (int i = 0; i < 65536; ++i) f.I32(i == 2 ? 0x01020304 : 0);
    const uint32_t string1 = at();
    f.Text("ab");
    const uint32_t string3 = at();
    f.Text("");
    const uint32_t string_index = at();
    // Each entry is an offset and a length that counts the closing zero: "ab" has length 3 and the
    // empty text length 1, while a string that is not set is 0, 0. 65536 entries of 8 bytes make
    // 524288.
    for (int i = 0; i < 65536; ++i) {
        f.U32(i == 1 ? string1 : i == 3 ? string3 : 0);
        f.U32(i == 1 ? 3 : i == 3 ? 1 : 0);
    }
    // Layer 5: the record, then its one sprite record.
    const uint32_t layer = at();
    f.Zeros(280);
    const uint32_t sprite = at();
    // The first word is the record's own size: 20 bytes up to x, then 28, 4, 4 and 64 make 120.
    f.U32(120);
    f.U32(0);
    f.I32(6);      // kind
    f.Zeros(4);    // visible and reserved
    f.I32(1);      // x
    f.Zeros(28);   // y, width, height, source rectangle
    f.I32(0);      // remaining time
    f.I32(-1);     // no layer's own image
    f.Zeros(64);   // loop mode ... border colour, frames
    const uint32_t layer_end = at();
    // The frame: record, name, code, token, data, local text, local records.
    const uint32_t frame = at();
    f.Zeros(80);
    const uint32_t name = at();
    f.Text("s.mts");
    const uint32_t code = at();
    f.U32(0);
    f.U32(0);
    const uint32_t tokens = at();
    // Two tokens of 16 bytes: the first is all zeros, the second starts with 4, as in
    // KeyWaitScript.
    f.Zeros(16);
    f.U32(4);
    f.Zeros(12);
    const uint32_t data = at();
    f.Text("KeyWait");
    // The text is written ahead of the local records so that its offset is known when the second
    // record needs it.
    const uint32_t local_text = at();
    f.Text("t");
    const uint32_t locals = at();
    // A local takes 12 bytes: its type, then the number or the text's offset, then the text's
    // length. The number 9 gives 1, 9, 0; the text "t" gives 2, its offset and 2, closing zero
    // included.
    f.I32(1);
    f.I32(9);
    f.U32(0);
    f.I32(2);
    f.U32(local_text);
    f.U32(2);
    const uint32_t frame_end = at();
    const uint32_t normal_cursor = at();
    f.Text("n.cur");
    const uint32_t select_cursor = at();
    f.Text("");
    // The body ends here: the history that follows has its own pair in the header and is not
    // counted in the body's length.
    const uint32_t body_end = at();
    const uint32_t history = at();
    // One entry with one character: the count, seven fields of 4 bytes, then the length of the
    // voice names with their closing zero, 2 for "v", and the text itself.
    f.U32(1);
    f.I32(5);
    f.I32(3);
    f.I32(1);
    f.I32(2);
    f.Bytes("A\0\0\0", 4);
    f.I32(0);
    f.I32(0x112233);
    f.U32(2);
    f.Text("v");
    const uint32_t history_end = at();

    std::vector<uint8_t>& b = f.Buffer();
    std::memcpy(b.data(), "Mirt  ", 6);
    // Overwrites four bytes in place, so the offsets noted above stay valid.
    auto put = [&](uint32_t offset, uint32_t v) { PutU32(b, offset, v); };
    // The header states its own size. A reader goes by this word to tell which of the pairs after
    // it are present, as ShortOrTinyFilesAreNotLoaded shows.
    put(8, 72);
    put(16, comment), put(20, 3);
    put(24, index), put(28, 3);
    put(32, body), put(36, body_end - body);
    put(40, history), put(44, history_end - history);
    put(48, thumbnail), put(52, 0);
    put(64, title), put(68, 1);

    // The offset given here counts from the start of the body, but the positions stored as values
    // count from the start of the file. In a pair, the second word is a byte length for texts and
    // for the flag and string tables, and a number of records for layers and frames.
    auto state = [&](uint32_t offset, uint32_t v) { put(body + offset, v); };
    state(0, 332);
    state(8, 5);
    state(20, flags), state(24, 262144);
    state(36, layer), state(40, 1);
    state(44, frame), state(48, 1);
    state(52, 1), state(56, 1);
    state(68, 2), state(72, 0xFFFFFFFFu);
    // Ten words in a row, at 104 to 140, hold 0xFFFFFFFF, which is -1 as a signed number; leaving
    // them zero would not match the written file.
    for (uint32_t i = 0; i < 10; ++i) state(104 + 4 * i, 0xFFFFFFFFu);
    state(152, 0x030303), state(156, 0xFFFFFF);
    state(188, 30);
    state(192, 127);
    state(272, string_index), state(276, 524288);
    state(304, 0xFFFFFFFFu), state(308, 0xFFFFFFFFu);
    state(316, normal_cursor), state(320, 6);
    state(324, select_cursor), state(328, 1);

    auto layer_field = [&](uint32_t offset, uint32_t v) { put(layer + offset, v); };
    layer_field(0, 280);
    // The second word of a layer record is the position just past the layer and its sprites, where
    // a following layer record would start. Frame records use the same scheme.
    layer_field(4, layer_end);
    layer_field(8, 5);
    layer_field(32, 3);
    layer_field(36, 4);
    // One byte, not a word; the three bytes after it keep their zeros.
    b[layer + 40] = 1;
    layer_field(48, 0xFFFFFF);
    layer_field(108, sprite), layer_field(112, 1);
    layer_field(128, 0xFFFFFFFFu), layer_field(132, 0xFFFFFFFFu);

    auto frame_field = [&](uint32_t offset, uint32_t v) { put(frame + offset, v); };
    frame_field(0, 80);
    frame_field(4, frame_end);
    frame_field(8, name), frame_field(12, 6);
    // Code, tokens and locals are counted in items: 2 code words take 8 bytes and 2 tokens take
    // 32. The name and the data are counted in bytes.
    frame_field(16, code), frame_field(20, 2);
    frame_field(24, tokens), frame_field(28, 2);
    frame_field(32, data), frame_field(36, 8);
    frame_field(44, 2);
    frame_field(56, 1);
    frame_field(64, locals), frame_field(68, 2);
    // b is a reference into the writer, so a plain return would copy nearly 800 KB. Moving takes
    // the buffer out of f, which ends here anyway.
    return std::move(b);
}

class SaveFormatGoldenTest : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        ParticleImage().Release();
    }
};

TEST_F(SaveFormatGoldenTest, ASmallStateIsWrittenByteForByteAsTheTablesSay) {
    SmallEngine s;
    BuildSmallState(s);
    SaveFileInputs inputs;
    inputs.comment = "hi";
    const std::vector<uint8_t> written = BuildSaveFile(s.engine, inputs);
    const std::vector<uint8_t> expected = HandBuiltFile();
    // Sizes are compared first so that the loop can index both files, and it stops at the first
    // byte that differs, since one wrong length would shift everything behind it.
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(written[i], expected[i]) << "first difference at byte " << i;
    }
}

// The opposite direction, checked without the writer: an error made alike in writing and reading
// would pass a round trip but not this.
TEST_F(SaveFormatGoldenTest, TheHandBuiltFileReadsBack) {
    const std::optional<SaveImage> image = ParseSaveImage(HandBuiltFile(), SaveReadOptions{});
    ASSERT_TRUE(image.has_value());
    SmallEngine s;
    ApplySaveImage(s.engine, *image, 1000);
    EXPECT_EQ(s.engine.flags[2], 0x01020304);
    EXPECT_EQ(s.engine.strings[1], std::optional<std::string>("ab"));
    EXPECT_EQ(s.engine.strings[3], std::optional<std::string>(""));
    // Entry 2 is 0, 0 in the index and stays unset, while entry 3 has length 1 and comes back as
    // an empty text.
    EXPECT_FALSE(s.engine.strings[2].has_value());
    EXPECT_EQ(s.engine.index_text, std::optional<std::string>("ix"));
    ASSERT_NE(s.manager.FindLayer(5), nullptr);
    EXPECT_EQ(s.manager.FindLayer(5)->sprite_count, 1);
    // The file can only hold the layer's number, so the pointer has to be found again among the
    // layers that the load has just created.
    EXPECT_EQ(s.engine.current_text_layer, s.manager.FindLayer(5));
    ASSERT_NE(s.engine.top_frame, nullptr);
    EXPECT_EQ(s.engine.top_frame->script, KeyWaitScript());
    EXPECT_EQ(s.engine.top_frame->locals[1].text, "t");
    EXPECT_EQ(s.engine.top_frame->next_position, 2);
    EXPECT_EQ(s.out.history.head(), 1);
    EXPECT_EQ(s.out.history.slot(0).voice_names, std::optional<std::string>("v"));
    EXPECT_EQ(s.config.current_normal_cursor_name, "") << "cursors come back only with SaveDataIntoMouseCursor";
}

TEST_F(SaveFormatGoldenTest, ShortOrTinyFilesAreNotLoaded) {
    std::vector<uint8_t> file = HandBuiltFile();
    // Exactly the header and nothing of the body.
    file.resize(72);
    EXPECT_FALSE(ParseSaveImage(file, SaveReadOptions{}).has_value()) << "72 bytes are never loaded";
    // A stored header of 40 bytes reads the rest of its pairs as absent.
    std::vector<uint8_t> short_header = HandBuiltFile();
    // A header of 40 bytes covers offsets 0 to 39. The comment, index text and body pairs lie
    // inside it, while the history pair at 40 and the title pair at 64 lie outside, so those two
    // read as empty although their bytes are still in the file.
    PutU32(short_header, 8, 40);
    const std::optional<SaveImage> image = ParseSaveImage(short_header, SaveReadOptions{});
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->history.empty());
    EXPECT_EQ(image->title, "");
}

TEST(SoundSaveRecord, ThirtyTwoBytesAndTheName) {
    ByteWriter out;
    // Eight bytes in front put the record at a position other than 0, so offsets counted from the
    // record instead of the buffer would show up.
    out.Zeros(8);
    WriteSoundSaveRecord(SoundSaveImage{7, 1, 1, 0, "bgm.ogg", 800, 3}, out);
    const std::vector<uint8_t>& b = out.Buffer();
    ASSERT_EQ(b.size(), 8u + 32u + 8u);
    // The record starts at 8 and its 32 bytes end at 40, where the name begins; 8 more bytes for
    // "bgm.ogg" and its zero give 48 as the next position. The values 1, 1 and 0 after the number
    // are single bytes that share one word, 0x00000101.
    const uint32_t expected[] = {32, 48, 7, 0x00000101, 40, 8, 800, 3};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ReadU32(b.data() + 8 + 4 * i), expected[i]) << "word " << i;
    SoundSaveImage read;
    uint64_t next = 0;
    ASSERT_TRUE(ParseSoundSaveRecord(ByteBlock{b.data(), 0, b.size()}, 8, read, next));
    EXPECT_EQ(next, 48u);
    EXPECT_EQ(read.name, "bgm.ogg");
    EXPECT_EQ(read.volume, 800);
    EXPECT_EQ(read.loop_back, 3);
    // A next record that does not lie after this one, or a name without its zero: refused.
    std::vector<uint8_t> bad = b;
    // Byte 12 is the record's second word, the next position. Set to 8 it points back at the
    // record itself, and a reader that followed it would never finish.
    PutU32(bad, 12, 8);
    EXPECT_FALSE(ParseSoundSaveRecord(ByteBlock{bad.data(), 0, bad.size()}, 8, read, next));
    bad = b;
    // Byte 28 holds the name's length. With 7 instead of 8 the closing zero falls outside the
    // name.
    PutU32(bad, 28, 7);
    EXPECT_FALSE(ParseSoundSaveRecord(ByteBlock{bad.data(), 0, bad.size()}, 8, read, next));
}

TEST_F(SaveFormatGoldenTest, RecordsThatAllPointAtTheSameBytesAreRefused) {
    // Four String entries that each claim the whole Flag table as their text: a forged
    // file may not make the reader take more than the file holds.
    std::vector<uint8_t> file = HandBuiltFile();
    const uint32_t body = ReadU32(file.data() + 32);
    const uint32_t flags = ReadU32(file.data() + body + 20);
    const uint32_t index = ReadU32(file.data() + body + 272);
    // The file must load before it is changed, so that the refusal below can come only from the
    // forged entries.
    ASSERT_TRUE(ParseSaveImage(file, SaveReadOptions{}).has_value());
    // Entries 10 to 13 were unset. Each now claims 262144 bytes, together 1048576, while the whole
    // file has 787452. Every claim lies inside the file on its own, so checking them one at a time
    // would not be enough.
    for (uint32_t entry = 10; entry < 14; ++entry) {
        PutU32(file, index + 8 * entry, flags);
        PutU32(file, index + 8 * entry + 4, 262144);
    }
    EXPECT_FALSE(ParseSaveImage(file, SaveReadOptions{}).has_value());
    // One such entry fits.
    std::vector<uint8_t> one = HandBuiltFile();
    // Entry 10 again: 8 bytes per entry put its offset at 80 and its length at 84.
    PutU32(one, index + 80, flags);
    PutU32(one, index + 84, 262144);
    EXPECT_TRUE(ParseSaveImage(one, SaveReadOptions{}).has_value());
}

// The flag table and the string index are large and plain; inside them a cut is tried
// every 509 bytes, elsewhere at every byte.
std::vector<size_t> CutPoints(const std::vector<uint8_t>& file) {
    const uint32_t body = ReadU32(file.data() + 32);
    const uint32_t flags = ReadU32(file.data() + body + 20);
    const uint32_t index = ReadU32(file.data() + body + 272);
    std::vector<size_t> cuts;
    // Runs from the empty file to the file without its last byte; the complete file is not among
    // the cuts.
    for (size_t n = 0; n < file.size(); ++n) {
        // The first and last 8 bytes of each table are left out of the thinning, so the borders
        // are still cut at every byte. As 509 is odd, the cuts inside fall on varying places
        // within the 4-byte flags and 8-byte entries.
        const bool in_flags = n > flags + 8 && n + 8 < flags + 262144;
        const bool in_index = n > index + 8 && n + 8 < index + 524288;
        if ((in_flags || in_index) && n % 509 != 0) continue;
        cuts.push_back(n);
    }
    return cuts;
}

TEST_F(SaveFormatGoldenTest, AFileCutAnywhereIsRefused) {
    const std::vector<uint8_t> file = HandBuiltFile();
    for (const size_t n : CutPoints(file)) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(ParseSaveImage(cut, SaveReadOptions{}).has_value()) << "cut at " << n;
    }
}

// Every 4-byte field of the structures (not the bulk of the two tables) with one of three
// bits flipped: the file is either refused or applied in full without harm.
TEST_F(SaveFormatGoldenTest, ABitFlippedInAnyFieldLoadsInFullOrNotAtAll) {
    const std::vector<uint8_t> file = HandBuiltFile();
    const uint32_t body = ReadU32(file.data() + 32);
    const uint32_t index = ReadU32(file.data() + body + 272);
    const uint32_t layer = ReadU32(file.data() + body + 36);
    std::vector<uint32_t> fields;
    // The two tables themselves are passed over, apart from four index entries: a flipped flag is
    // merely another valid number.
    for (uint32_t o = 0; o < 72; o += 4) fields.push_back(o);
    for (uint32_t o = 0; o < 332; o += 4) fields.push_back(body + o);
    for (uint32_t o = 0; o < 32; o += 4) fields.push_back(index + o);  // entries 0 to 3
    // The test against the size keeps the four bytes read and written inside the file.
    for (uint32_t o = layer; o + 4 <= file.size(); o += 4) fields.push_back(o);  // layer, frame, names, history
    int refused = 0;
    int accepted = 0;
    for (const uint32_t field : fields) {
        // The three bits change a value by 1, by 128 and by half the 32-bit range, so an offset or
        // a count is slightly off, clearly off, or far outside the file.
        for (const uint32_t bit : {0x1u, 0x80u, 0x80000000u}) {
            std::vector<uint8_t> bad = file;
            PutU32(bad, field, ReadU32(bad.data() + field) ^ bit);
            const std::optional<SaveImage> image = ParseSaveImage(bad, SaveReadOptions{});
            if (!image) {
                ++refused;
                continue;
            }
            ++accepted;
            // A fresh engine for each accepted image, so that no load builds on what an earlier
            // one left. Nothing is compared afterwards: the check is that applying the image and
            // taking the engine down run through.
            SmallEngine s;
            ApplySaveImage(s.engine, *image, 1000);
        }
    }
    // Both outcomes must occur. A parser that refused everything, or one that checked nothing,
    // would otherwise pass unnoticed.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

// The whole load path on damaged files: the engine and slot 0 stay as they were.
TEST_F(SaveFormatGoldenTest, ARefusedSlotLeavesTheEngineAndSlotZeroAlone) {
    SaveTestEngine t;
    t.config->select_point_save_data_enable = 1;
    game.Write("savedata.000", std::string("slot zero"));
    // Flag 9 is 0 in the file and layer 77 is not in it, so even a load that stopped halfway could
    // be noticed by either.
    t.engine->flags[9] = 42;
    t.manager().CreateLayer(77);
    const std::vector<uint8_t> file = HandBuiltFile();
    const uint32_t body = ReadU32(file.data() + 32);
    for (const uint32_t field : {8u + 24u /* body pair */, body + 44 /* frames */, body + 272, body + 36}) {
        std::vector<uint8_t> bad = file;
        // Close to the top of the 32-bit range, so that offset plus length wraps around. For the
        // body, 0xFFFFFFF0 plus its length 787335 gives 787319 in 32 bits, which looks as if it
        // lay inside the file.
        PutU32(bad, field, 0xFFFFFFF0u);
        game.Write("savedata.004", bad);
        EXPECT_FALSE(SlotLoads(*t.engine, 4));
        EXPECT_FALSE(LoadSlot(*t.engine, 4));
        EXPECT_EQ(t.engine->flags[9], 42);
        EXPECT_NE(t.manager().FindLayer(77), nullptr);
        EXPECT_EQ(Slot(0), std::vector<uint8_t>({'s', 'l', 'o', 't', ' ', 'z', 'e', 'r', 'o'}));
    }
    std::vector<uint8_t> cut = file;
    // Just the closing zero of the voice name at the end of the history is gone, yet the load must
    // fail before it has touched anything.
    cut.resize(file.size() - 1);
    game.Write("savedata.004", cut);
    EXPECT_FALSE(LoadSlot(*t.engine, 4));
    EXPECT_EQ(t.engine->flags[9], 42);
    EXPECT_TRUE(SlotExists(0));
}

}  // namespace
}  // namespace mirt::test
