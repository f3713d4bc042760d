// Reading image files: the open and decode failure boxes, the silent second attempt,
// Abort, masks, and the names kept by the Surface.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "graphics/text/font_set_images.h"
#include "graphics/images/image_loader.h"
#include "graphics/images/surface.h"
#include "image_test_util.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "shell/byte_io.h"
#include "shell/file_search.h"

namespace mirt {
namespace {

using platform::ScriptedPrompts;

// Style expected of the open failure and the decode failure box alike.
constexpr uint32_t kStyle = platform::kBoxAbortRetryIgnore | platform::kBoxIconStop;

// Runs each test inside a temporary game folder with scripted prompts.
class ImageLoader : public ::testing::Test {
protected:
    // The old directory is saved before the switch so that TearDown can return to it. From here
    // the relative names in the tests resolve inside the temporary folder. If the switch fails,
    // the fatal assertion keeps the test body from running.
    void SetUp() override {
        old_directory_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        platform::SetPrompts(&prompts_);
    }
    // Runs while the fixture members still exist, so the prompts pointer is cleared before
    // prompts_ goes away and game_'s folder is left before game_ is destroyed. It also drops a
    // pointer that a test set to prompts of its own.
    void TearDown() override {
        platform::SetPrompts(nullptr);
        platform::SetCurrentDirectory(old_directory_);
    }
    // The code is compared as literal text: "3e9" when an image fails to decode, "3ea" when a mask
    // does.
    std::string DecodeBoxText(const std::string& name, const char* code) const {
        return "filename:" + name + "\nerrorcode:" + code + "\n\nerrorcomment:" + kDecodeErrorComment;
    }

    // GoogleTest builds a new fixture object for each test, so files and queued answers do not
    // carry over from one test to the next.
    test::TempGame game_;
    ScriptedPrompts prompts_;
    std::string old_directory_;
};

// The file is written as BG/Picture.BMP but asked for in lower case with a backslash. The name
// kept is the one asked for, not the spelling on disk.
TEST_F(ImageLoader, LoadsFilesCaseInsensitivelyAndKeepsTheName) {
    game_.Write("BG/Picture.BMP", test::Fixture("p16_24.bmp"));
    Surface s;
    ASSERT_TRUE(s.LoadFile("bg\\picture.bmp"));
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_EQ(s.colour_file_name(), "bg\\picture.bmp");
    EXPECT_EQ(s.Pixel(4, 4), test::FixtureColour(16, 4, 4));
    EXPECT_TRUE(prompts_.Boxes().empty());
}

// Two Retry answers and one Ignore give three boxes, one for each failed open. The Surface gets a
// 4 x 4 plane first, so the empty result shows that a failed load discards the earlier picture.
TEST_F(ImageLoader, MissingFileAsksOncePerRetryAndIgnoreLeavesItEmpty) {
    prompts_.QueueAnswer(platform::kAnswerRetry);
    prompts_.QueueAnswer(platform::kAnswerRetry);
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    Surface s;
    ASSERT_TRUE(s.Create(4, 4, 32));
    EXPECT_FALSE(s.LoadFile("missing.png"));
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    EXPECT_FALSE(s.has_colour_plane());
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption_cp932, "File Access Error");
        EXPECT_EQ(box.text_cp932, "filename:missing.png\nerrorcode:2\n\nerrorcomment:" + platform::ErrorText(2));
        EXPECT_EQ(box.style, kStyle);
        EXPECT_EQ(box.owner, platform::kNoWindow);
    }
}

// Prompts that run an action before answering, to change the game folder meanwhile.
class ActingPrompts : public ScriptedPrompts {
public:
    std::function<void()> action;
    // The action runs at each box, before the queued answer is handed back, so a file it writes is
    // already in place when the loader acts on Retry.
    int MessageBox(platform::WindowHandle owner, std::string_view text, std::string_view caption,
                   uint32_t style) override {
        if (action) action();
        return ScriptedPrompts::MessageBox(owner, text, caption, style);
    }
};

// The file is absent at the first open and is written while the box is up. A single box therefore
// means that the Retry found it.
TEST_F(ImageLoader, RetryOpensTheFileOnceItIsThere) {
    ActingPrompts acting;
    acting.action = [&] { game_.Write("late.bmp", test::Fixture("p2_1.bmp")); };
    acting.QueueAnswer(platform::kAnswerRetry);
    platform::SetPrompts(&acting);
    Surface s;
    EXPECT_TRUE(s.LoadFile("late.bmp"));
    EXPECT_EQ(acting.Boxes().size(), 1u);
    EXPECT_EQ(s.Pixel(0, 0), test::FixtureColour(2, 0, 0));
}

TEST_F(ImageLoader, DamagedFileIsReadAgainSilentlyThenAsksWithCode3e9) {
    std::vector<uint8_t> broken = test::Fixture("p16_rgb.png");
    // Sixty bytes keep the PNG signature (8) and the IHDR chunk (25), so the file is still
    // recognised as a PNG and fails further on.
    broken.resize(60);
    game_.Write("broken.png", broken);
    prompts_.QueueAnswer(platform::kAnswerRetry);
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    Surface s;
    EXPECT_FALSE(s.LoadFile("broken.png"));
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    EXPECT_EQ(s.colour_file_name(), "broken.png");  // kept also when decoding failed
    auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);  // no box for the first failure; one per Retry after that
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption_cp932, "File Access Error");
        EXPECT_EQ(box.text_cp932, DecodeBoxText("broken.png", "3e9"));
        EXPECT_EQ(box.style, kStyle);
    }
    // The next load of a damaged file gets its own silent attempt again: one box, Ignore.
    prompts_.Clear();
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    game_.Write("unknown.bin", std::string("not an image at all"));
    EXPECT_FALSE(s.LoadFile("unknown.bin"));
    boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text_cp932, DecodeBoxText("unknown.bin", "3e9"));
}

// The two magic bytes select the BMP decoder, which then fails. The good file appears only when
// the box is shown, so success after one box means that Retry went back to the disk and did not
// reuse the earlier bytes.
TEST_F(ImageLoader, RetryAfterADecodeBoxReadsTheFileAgain) {
    game_.Write("fixed.bmp", std::string("BM broken"));
    ActingPrompts acting;
    acting.action = [&] { game_.Write("fixed.bmp", test::Fixture("p16_24.bmp")); };
    acting.QueueAnswer(platform::kAnswerRetry);
    platform::SetPrompts(&acting);
    Surface s;
    EXPECT_TRUE(s.LoadFile("fixed.bmp"));
    EXPECT_EQ(acting.Boxes().size(), 1u);
    EXPECT_EQ(s.type(), kSurfaceOpaque);
}

// Opening a file of no bytes succeeds, so the box carries the decode code and not a system error
// number.
TEST_F(ImageLoader, EmptyFileIsADecodeFailure) {
    game_.Write("empty.bmp", std::string());
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    Surface s;
    EXPECT_FALSE(s.LoadFile("empty.bmp"));
    ASSERT_EQ(prompts_.Boxes().size(), 1u);
    EXPECT_EQ(prompts_.Boxes()[0].text_cp932, DecodeBoxText("empty.bmp", "3e9"));
}

// The missing name reaches the open failure box and the two-byte file the decode failure box; both
// must end the same way. EXPECT_EXIT runs its block in a child process, so the exit does not stop
// the test run, and the prompts are set up inside that block.
TEST_F(ImageLoader, AbortEndsTheProgramWithCode3) {
    game_.Write("broken.bmp", std::string("BM"));
    for (const char* name : {"missing.bmp", "broken.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                ScriptedPrompts abort;
                abort.QueueAnswer(platform::kAnswerAbort);
                platform::SetPrompts(&abort);
                Surface s;
                s.LoadFile(name);
            },
            ::testing::ExitedWithCode(3), "");
    }
}

TEST_F(ImageLoader, MaskFromBmpAndPngGoesIntoTheSecondPlane) {
    game_.Write("colour.bmp", test::Fixture("p16_24.bmp"));
    game_.Write("mask.bmp", test::Fixture("p2_1.bmp"));
    game_.Write("mask.png", test::Fixture("p24_rgb.png"));
    Surface s;
    s.LoadWithMask("colour.bmp", "mask.bmp");
    EXPECT_EQ(s.type(), kSurfaceMasked);
    EXPECT_EQ(s.mask_file_name(), "mask.bmp");
    EXPECT_EQ(s.MaskPixel(3, 2), test::FixtureColour(2, 3, 2));
    EXPECT_EQ(s.Pixel(3, 2), test::FixtureColour(16, 3, 2));
    // Loading a mask onto an already masked Surface replaces the plane: picture 2 gives way to
    // picture 24.
    EXPECT_TRUE(s.LoadMask("mask.png"));
    EXPECT_EQ(s.MaskPixel(3, 2), test::FixtureColour(24, 3, 2));
    EXPECT_TRUE(prompts_.Boxes().empty());
}

TEST_F(ImageLoader, SmallerMaskIsPlacedAtTheTopLeft) {
    game_.Write("colour.bmp", test::Fixture("p16_24.bmp"));
    // A 2 x 2 24-bit BMP mask: top row white, bottom row grey.
    Surface m;
    ASSERT_TRUE(m.Create(2, 2, 32));
    m.Fill(0x808080);
    m.FillRect({0, 0, 2, 1}, 0xFFFFFF);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(m.ExportBmp(bmp));
    game_.Write("small.bmp", bmp);
    Surface s;
    s.LoadWithMask("colour.bmp", "small.bmp");
    ASSERT_EQ(s.type(), kSurfaceMasked);
    EXPECT_EQ(s.MaskPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(s.MaskPixel(1, 1), 0x808080u);
    // Mask pixels to the right of and below the 2 x 2 file are zero.
    EXPECT_EQ(s.MaskPixel(2, 0), 0u);
    EXPECT_EQ(s.MaskPixel(0, 2), 0u);
}

// The mask file is valid, so the empty result comes from the colour load alone.
TEST_F(ImageLoader, MaskAfterAnIgnoredColourLoadLeavesAnEmptySurface) {
    game_.Write("mask.bmp", test::Fixture("p2_1.bmp"));
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    Surface s;
    s.LoadWithMask("missing.bmp", "mask.bmp");
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    EXPECT_FALSE(s.has_colour_plane());
    EXPECT_FALSE(s.has_mask_plane());
    EXPECT_EQ(prompts_.Boxes().size(), 1u);  // only the colour file's box
}

// False here means that nothing was loaded, not that something failed: no box appears and the
// picture stays.
TEST_F(ImageLoader, MaskWithEmptyNameChangesNothing) {
    game_.Write("colour.bmp", test::Fixture("p16_24.bmp"));
    Surface s;
    ASSERT_TRUE(s.LoadFile("colour.bmp"));
    EXPECT_FALSE(s.LoadMask(""));
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_TRUE(s.has_colour_plane());
    EXPECT_TRUE(prompts_.Boxes().empty());
}

TEST_F(ImageLoader, DamagedMaskAsksWithCode3eaAndKeepsTheImage) {
    game_.Write("colour.bmp", test::Fixture("p16_24.bmp"));
    game_.Write("mask.dat", std::string("XYZW"));
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    Surface s;
    s.LoadWithMask("colour.bmp", "mask.dat");
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_TRUE(s.has_colour_plane());
    EXPECT_TRUE(s.mask_file_name().empty());  // an unknown magic keeps no name
    ASSERT_EQ(prompts_.Boxes().size(), 1u);
    EXPECT_EQ(prompts_.Boxes()[0].text_cp932, DecodeBoxText("mask.dat", "3ea"));
}

// An MTG given as the mask brings its own colour part, so picture 24 takes the place of picture 2
// and the type is opaque, not masked.
TEST_F(ImageLoader, MtgAsMaskReplacesTheWholeImage) {
    game_.Write("colour.bmp", test::Fixture("p2_1.bmp"));
    std::vector<uint8_t> mtg(64, 0);
    std::memcpy(mtg.data(), "MTG", 3);
    // The header is all zero beforehand, so setting the low byte is enough for the little-endian
    // value 64. The same holds for the part offset at 40, which points just past the header.
    mtg[8] = 64;
    const std::vector<uint8_t> part = test::Fixture("p24_rgb.png");
    mtg[40] = 64;
    PutU32(mtg, 44, part.size());
    mtg.insert(mtg.end(), part.begin(), part.end());
    game_.Write("whole.mtg", mtg);
    Surface s;
    s.LoadWithMask("colour.bmp", "whole.mtg");
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_EQ(s.Pixel(5, 5), test::FixtureColour(24, 5, 5));
    EXPECT_EQ(s.mask_file_name(), "whole.mtg");
}

// A component archive with one entry: header, name, data, then the index.
std::vector<uint8_t> MakeArchive(const std::string& name, const std::vector<uint8_t>& data) {
    // For the name "bg\a.bmp" (8 characters) the name sits at 24, its terminator at 32 and the
    // data at 33; the index follows the data. The header holds the index offset at 16 and its size
    // at 20.
    std::vector<uint8_t> f(24, 0);
    const size_t name_at = f.size();
    for (char c : name) f.push_back(static_cast<uint8_t>(c));
    f.push_back(0);
    const size_t data_at = f.size();
    f.insert(f.end(), data.begin(), data.end());
    const size_t index_at = f.size();
    f.resize(index_at + 20, 0);
    PutU32(f, 16, index_at);
    PutU32(f, 20, 20);
    PutU32(f, index_at, name_at);
    // The stored length counts the terminator, so 8 characters give 9.
    PutU32(f, index_at + 4, name.size() + 1);
    PutU32(f, index_at + 8, data_at);
    PutU32(f, index_at + 12, data.size());
    return f;
}

// Archive and folder hold different pictures under one name, 16 and 2, so a single pixel tells
// which was read.
TEST_F(ImageLoader, ArchivesAreSearchedBeforeTheGameFolder) {
    game_.Write("RP01.dat", MakeArchive("bg\\a.bmp", test::Fixture("p16_24.bmp")));
    game_.Write("bg/a.bmp", test::Fixture("p2_1.bmp"));
    FileSearch search;
    SetImageFileSearch(&search);
    Surface s;
    const bool loaded = s.LoadFile("BG\\A.BMP");
    // Cleared before the assertion, because a failed ASSERT_TRUE returns at once and would leave
    // the loader pointing at a destroyed local.
    SetImageFileSearch(nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(s.Pixel(6, 2), test::FixtureColour(16, 6, 2));
    // Without the archives the loose file is read.
    ASSERT_TRUE(s.LoadFile("BG\\A.BMP"));
    EXPECT_EQ(s.Pixel(6, 2), test::FixtureColour(2, 6, 2));
}

TEST_F(ImageLoader, FontSetImagesLoadIntoTheGlobalSurfaces) {
    game_.Write("font.bmp", test::Fixture("p16_24.bmp"));
    LoadGraphicFontImage("font.bmp");
    EXPECT_EQ(GraphicFontSetImage().width(), test::kFixtureWidth);
    LoadOriginalFontImage("font.bmp");
    EXPECT_EQ(OriginalFontSetImage().type(), kSurfaceOpaque);
    // These Surfaces are global and outlive the test, so their pictures are released here.
    GraphicFontSetImage().Release();
    OriginalFontSetImage().Release();
}

}  // namespace
}  // namespace mirt
