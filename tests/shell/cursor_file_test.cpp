/*
 * Assembles cursor and animated cursor files in memory and checks the frames that DecodeCursorFile
 * makes of them: pixels, hot spot, durations and playing order. The same files are cut at every
 * length to show that truncated input is handled. The last test goes through the disk and the
 * config instead, following a cursor from its configured name to the loaded object and its
 * replacement.
 */
#include "shell/cursor_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/in_game_folder.h"
#include "shell/cursors.h"
#include "shell/default_ini.h"
#include "shell/file_search.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Chainable byte writer for little-endian file data: u32(0x40) appends 40 00 00 00. A tag takes
// exactly four characters, which is why "seq " carries a space.
struct Bytes : std::vector<uint8_t> {
    Bytes& u8(uint8_t v) { push_back(v); return *this; }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& tag(const char* t) { insert(end(), t, t + 4); return *this; }
    Bytes& add(const std::vector<uint8_t>& b) { insert(end(), b.begin(), b.end()); return *this; }
};

Bytes DibHeader(int width, int height, int bits) {
    Bytes b;
    // A cursor's DIB counts the colour rows and the mask rows together, so a height of 2 is stored
    // as 4. The fields add up to the 40 bytes named first.
    b.u32(40).u32(width).u32(height * 2).u16(1).u16(bits).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    return b;
}

Bytes CursorFile(const Bytes& dib, int hot_x, int hot_y) {
    Bytes b;
    b.u16(0).u16(2).u16(1);
    // The image starts at 22, after a 6-byte header and one 16-byte directory entry. The entry
    // says 2 x 2 even for the 1 x 1 cursor, which still decodes to one pixel, so the DIB header
    // decides the size.
    b.u8(2).u8(2).u8(0).u8(0).u16(hot_x).u16(hot_y).u32(static_cast<uint32_t>(dib.size())).u32(22);
    return static_cast<Bytes&>(b.add(dib));
}

// 2 x 2, 1 bit: top row white, transparent; bottom row black, white.
Bytes MonochromeCursor() {
    Bytes dib = DibHeader(2, 2, 1);
    dib.u32(0x000000).u32(0xFFFFFF);          // palette: black, white
    // Each row is padded to 4 bytes, and its leftmost pixel is the top bit of the first byte. 0x40
    // is 01, black then white, for the bottom row; 0x80 is 10 for the top row. The mask's 0x40
    // then makes the top right pixel transparent.
    dib.u32(0x40).u32(0x80);                   // colour rows, bottom-up
    dib.u32(0x00).u32(0x40);                   // AND mask rows, bottom-up
    return CursorFile(dib, 1, 0);
}

// 1 x 1, 32 bits with alpha.
Bytes AlphaCursor() {
    Bytes dib = DibHeader(1, 1, 32);
    // The bytes are blue, green, red and alpha, which decode to the pixel 0x80123456.
    dib.u8(0x56).u8(0x34).u8(0x12).u8(0x80);
    dib.u32(0);
    return CursorFile(dib, 0, 0);
}

TEST(CursorFile, DecodesAMonochromeCursorWithItsMask) {
    const Bytes file = MonochromeCursor();
    const auto frames = DecodeCursorFile(file.data(), file.size());
    ASSERT_EQ(frames.size(), 1u);
    const platform::CursorImage& image = frames[0].image;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hot_x, 1);
    EXPECT_EQ(image.hot_y, 0);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0x00000000, 0xFF000000, 0xFFFFFFFF}));
}

TEST(CursorFile, DecodesAnAnimationWithRatesAndSequence) {
    Bytes anih;
    // Two stored frames are played in three steps. The last two fields are the default rate and
    // the flags, where 3 announces icon frames and a sequence chunk.
    anih.u32(36).u32(2).u32(3).u32(0).u32(0).u32(0).u32(0).u32(6).u32(3);
    Bytes rate;
    // Rates count sixtieths of a second: 6, 12 and 3 become 100, 200 and 50 ms.
    rate.u32(6).u32(12).u32(3);
    Bytes seq;
    // The steps show the second frame, the first, then the second again.
    seq.u32(1).u32(0).u32(1);
    const Bytes first = MonochromeCursor(), second = AlphaCursor();
    Bytes frames;
    frames.tag("fram");
    // RIFF chunks of odd size need a padding byte. These files have 86 and 70 bytes, so none is
    // added.
    frames.tag("icon").u32(static_cast<uint32_t>(first.size())).add(first);
    frames.tag("icon").u32(static_cast<uint32_t>(second.size())).add(second);
    Bytes body;
    body.tag("ACON");
    body.tag("anih").u32(36).add(anih);
    body.tag("rate").u32(12).add(rate);
    body.tag("seq ").u32(12).add(seq);
    body.tag("LIST").u32(static_cast<uint32_t>(frames.size())).add(frames);
    Bytes file;
    file.tag("RIFF").u32(static_cast<uint32_t>(body.size())).add(body);

    const auto decoded = DecodeCursorFile(file.data(), file.size());
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0].image.pixels, (std::vector<uint32_t>{0x80123456}));
    EXPECT_EQ(decoded[1].image.width, 2);
    EXPECT_EQ(decoded[0].duration_ms, 100u);
    EXPECT_EQ(decoded[1].duration_ms, 200u);
    EXPECT_EQ(decoded[2].duration_ms, 50u);

    // Every cut of the file is refused or decoded without reading past it.
    for (size_t cut = 0; cut < file.size(); ++cut) (void)DecodeCursorFile(file.data(), cut);
    const auto cursor = platform::Cursor::FromFrames(decoded);
    ASSERT_NE(cursor, nullptr);
    // The frames start at 0, 100 and 300 ms, so 150 falls in the second and 320 in the third.
    EXPECT_EQ(cursor->FrameAt(0), 0u);
    EXPECT_EQ(cursor->FrameAt(150), 1u);
    EXPECT_EQ(cursor->FrameAt(320), 2u);
}

TEST(CursorFile, RejectsWhatIsNoCursor) {
    const std::string junk = "not a cursor at all";
    EXPECT_TRUE(DecodeCursorFile(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()).empty());
    EXPECT_TRUE(DecodeCursorFile(nullptr, 10).empty());
    // The length is passed because the embedded zeros would otherwise end the string early.
    const std::string short_riff("RIFF\x01\0\0\0ACONan\x01\0", 16);  // a RIFF length shorter than its header
    EXPECT_TRUE(DecodeCursorFile(reinterpret_cast<const uint8_t*>(short_riff.data()), short_riff.size()).empty());
    const Bytes file = MonochromeCursor();
    for (size_t cut = 0; cut < file.size(); ++cut) EXPECT_TRUE(DecodeCursorFile(file.data(), cut).empty()) << cut;
}

TEST(Cursors, IniLoadsAndReloadReplacesTheCursor) {
    test::InGameFolder folder;
    folder.game.Write("arrow.cur", MonochromeCursor());
    auto config = std::make_unique<SystemConfig>();
    FileSearch files;
    EXPECT_TRUE(config->NormalCursor()->IsSystemArrow());
    EXPECT_EQ(LoadCursorFile(files, "missing.cur"), nullptr);

    config->configured_normal_cursor_name = "ARROW.cur";
    ReloadCursors(*config, files);
    // Held weakly on purpose: a shared pointer here would keep the old cursor alive and the expiry
    // check below would fail.
    const std::weak_ptr<platform::Cursor> first = config->NormalCursor();
    ASSERT_FALSE(first.expired());
    EXPECT_FALSE(first.lock()->IsSystemArrow());
    ReloadCursors(*config, files);
    EXPECT_TRUE(first.expired());  // the replaced cursor is freed
    EXPECT_EQ(config->SelectCursor(), nullptr);

    platform::ScriptedPrompts prompts;
    // The INI key is spelled NomalCursor, and the checks below rely on that spelling to set the
    // normal cursor's name.
    ApplyIniText("SelectCursor = arrow.cur\nNomalCursor = missing.cur", *config, files, prompts);
    EXPECT_EQ(config->current_select_cursor_name, "arrow.cur");
    ASSERT_NE(config->SelectCursor(), nullptr);
    EXPECT_EQ(config->configured_normal_cursor_name, "missing.cur");
    EXPECT_EQ(config->current_normal_cursor_name, "");  // nothing loaded: the cursor stays
    EXPECT_FALSE(config->NormalCursor()->IsSystemArrow());
}

}  // namespace
}  // namespace mirt
